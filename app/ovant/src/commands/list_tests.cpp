/*
 * Prints one line for each loaded plug-in and, below it, its tests as an indented tree. The first
 * plug-in whose tests cannot be read ends the command with an error, and what was printed before
 * it stays on the output.
 */
#include "Commands.h"

#include <host/IElementInfo.h>
#include <host/IPlugIn.h>
#include <host/ITestContainer.h>
#include <host/PlugInHost.h>

#include "CommandSupport.h"

namespace ovant {

namespace {

// Walks depth first, two spaces deeper a level: a test inside a plug-in's top-level group starts
// after four. An element without info still gets its line, with an empty name.
void listElements(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                  const std::string& indent, std::ostream& out) {
    for (const auto& element : elements) {
        const auto info = element->Info();
        out << indent << element->TestID() << "  " << (info ? info->Name() : std::string{}) << "\n";
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            listElements(container->NewEnum(), indent + "  ", out);
        }
    }
}

}  // namespace

int listTests(const Options& options, std::ostream& out, std::ostream& err) {
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, true, &err);
    for (const auto& plugIn : plugIns.PlugIns()) {
        out << plugIn->ID() << "  " << plugIn->Name() << "  " << plugIn->Version() << "\n";
        try {
            listElements(plugIn->Tests()->NewEnum(), "  ", out);
        } catch (const automation::Error& error) {
            throw CommandError("the plug-in " + plugIn->ID() +
                               " offers no tests: " + describe(error));
        }
    }
    return kExitOK;
}

}  // namespace ovant
