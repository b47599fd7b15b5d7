// The plug-ins the host has loaded, by their ID. Stored test elements name their plug-in;
// the element cores create them again through it (IPlugIn::CreateTest).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class IPlugIn;

class PlugInTable {
  public:
    // Enters the plug-in under its ID, replacing one of the same ID.
    void Add(const std::shared_ptr<IPlugIn>& plugIn);
    void Remove(const std::string& id);
    // Nothing when no plug-in of that ID is loaded.
    std::shared_ptr<IPlugIn> Find(const std::string& id) const;
    // The IDs of the plug-ins loaded, in order.
    std::vector<std::string> IDs() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<IPlugIn>> plugIns_;
};

// The process-wide table.
PlugInTable& plugInTable();

}  // namespace host
