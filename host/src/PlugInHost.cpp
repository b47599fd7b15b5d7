/*
 * Creates plug-ins by program identifier and keeps them until the host is destroyed. A plug-in is
 * held in load order for the teardown, by lower-cased identifier for repeated loads, and in the
 * shared plug-in table for lookup by ID.
 */
#include "host/PlugInHost.h"

#include <automation/object.h>
#include <automation/strings.h>

#include "host/ErrorReporter.h"
#include "host/IPlugIn.h"
#include "host/LoadLog.h"
#include "host/PlugInTable.h"

namespace host {

PlugInHost::PlugInHost() : log_(std::make_shared<LoadLog>()) {}

PlugInHost::~PlugInHost() {
    // The newest first, as a later plug-in may use an earlier one's elements.
    for (auto it = plugIns_.rbegin(); it != plugIns_.rend(); ++it) {
        const auto& plugIn = *it;
        // The try stands inside the loop so that one plug-in's error does not keep the others from
        // being taken down.
        try {
            plugInTable().Remove(plugIn->ID());
            plugIn->Initialize(log_);
        } catch (const automation::Error& error) {
            errorReporter().LogError(error, "PlugInHost");
        }
    }
}

std::shared_ptr<IPlugIn> PlugInHost::Load(const std::string& progId) {
    // Identifiers name classes whatever their letter case.
    const std::string key = automation::LCase(progId);
    if (const auto loaded = byProgId_.find(key); loaded != byProgId_.end()) {
        return loaded->second;
    }
    auto plugIn = automation::createObjectAs<IPlugIn>(progId);
    if (!plugIn) {
        automation::raise(automation::err::kCannotCreateObject, progId);
    }
    // Initialised before it is recorded: a plug-in that raises here is not remembered, and the
    // next Load creates it anew.
    plugIn->Initialize(log_);
    plugIns_.push_back(plugIn);
    byProgId_.emplace(key, plugIn);
    plugInTable().Add(plugIn);
    return plugIn;
}

}  // namespace host
