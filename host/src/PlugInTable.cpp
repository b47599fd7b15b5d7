/*
 * Keeps plug-ins by ID under one mutex, so threads can share the table; Find hands out shared
 * ownership, so a plug-in found stays alive after its removal.
 */
#include "host/PlugInTable.h"

#include <automation/error.h>

#include "host/IPlugIn.h"

namespace host {

void PlugInTable::Add(const std::shared_ptr<IPlugIn>& plugIn) {
    if (!plugIn) {
        automation::raise(automation::err::kObjectNotSet, "PlugInTable");
    }
    // Asked before locking, so the plug-in's code does not run under the mutex. A second plug-in
    // with the same ID replaces the first.
    const std::string id = plugIn->ID();
    std::lock_guard lock(mutex_);
    plugIns_[id] = plugIn;
}

void PlugInTable::Remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    plugIns_.erase(id);
}

std::shared_ptr<IPlugIn> PlugInTable::Find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = plugIns_.find(id);
    return it == plugIns_.end() ? nullptr : it->second;
}

std::vector<std::string> PlugInTable::IDs() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, plugIn] : plugIns_) {
        ids.push_back(id);
    }
    return ids;
}

PlugInTable& plugInTable() {
    static PlugInTable table;
    return table;
}

}  // namespace host
