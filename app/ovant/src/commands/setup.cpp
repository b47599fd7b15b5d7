#include "Commands.h"

#include <filesystem>

#include <host/IDataDocument.h>
#include <host/IDataDocumentFile.h>
#include <host/IDataElement.h>
#include <host/PersistenceService.h>
#include <host/RegistryAccess.h>

#include "CommandSupport.h"

namespace ovant {

namespace {

// The template installed beside the plug-in library: in the lib folder next to the
// program's own folder (<prefix>/bin/ovant, <prefix>/lib). The program is found through
// /proc/self/exe, so a program started through PATH, from any folder, finds it too.
std::filesystem::path installedTemplate() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw CommandError("cannot find the program's folder (/proc/self/exe: " + error.message() +
                           "); give the template with --template FILE");
    }
    return program.parent_path().parent_path() / "lib" / "Ovant Halvex.mpc";
}

}  // namespace

// Installs the plug-in's preferences as an installer does: the key, and "Configuration"
// naming the template when it names none, names a file that is gone (a build that moved), or
// another than the one given. Other values stay as they are.
int setup(const Options& options, std::ostream& out) {
    const auto file = std::filesystem::absolute(
        options.templateFile ? std::filesystem::path(*options.templateFile) : installedTemplate());
    try {
        const auto document = host::persistenceService().CreateDocument();
        document->LoadFile(file.string());
        const auto root = document->RootElement();
        if (!root || !root->FindChild("TemplateData", 0)) {
            throw CommandError(file.string() + " is no test template (no TemplateData)");
        }
    } catch (const automation::Error& error) {
        throw CommandError("cannot read the template " + file.string() + ": " +
                           describeNamedFile(error));
    }
    host::RegistryAccess registry;
    registry.CreateKey(host::HKEY_LOCAL_MACHINE, kHalvexKey);
    const auto current = registry.GetValue("Configuration");
    const auto currentText = current.isEmpty() ? std::string() : current.toString();
    std::error_code error;
    const bool gone = !currentText.empty() && !std::filesystem::exists(currentText, error);
    if (currentText.empty() || gone || (options.templateFile && currentText != file.string())) {
        registry.SetValue("Configuration", automation::Variant(file.string()));
        if (gone) {
            out << "Configuration named " << currentText << ", which does not exist; ";
        }
        out << "Configuration set to " << file.string() << "\n";
    } else {
        out << "Configuration already names " << currentText << "; nothing changed\n";
    }
    return kExitOK;
}

}  // namespace ovant
