// The plug-ins of one host session: each is created by its programmatic identifier (its
// library lib<Library>.so is loaded on first use), initialised, and entered in plugInTable()
// so that stored test elements naming it can be made again. The session tears them down.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {

class IPlugIn;
class LoadLog;

class PlugInHost {
  public:
    PlugInHost();
    PlugInHost(const PlugInHost&) = delete;
    PlugInHost& operator=(const PlugInHost&) = delete;
    // Tears every plug-in down (its later Initialize undoes the first) and takes it out of
    // the table.
    ~PlugInHost();

    // Creates the plug-in "Library.Class", calls its Initialize and enters it in the table.
    // An identifier loaded before (in any letter case) gives that plug-in again, loaded once.
    // Raises 429 when no such class can be created (an identifier that is not two plain
    // names never loads a library), 13 when the class is no plug-in, and whatever its
    // Initialize raises (the plug-in is then not entered).
    std::shared_ptr<IPlugIn> Load(const std::string& progId);

    const std::vector<std::shared_ptr<IPlugIn>>& PlugIns() const { return plugIns_; }
    // The host's log object that every Initialize is given.
    const std::shared_ptr<LoadLog>& Log() const { return log_; }

  private:
    std::shared_ptr<LoadLog> log_;
    std::vector<std::shared_ptr<IPlugIn>> plugIns_;
    std::map<std::string, std::shared_ptr<IPlugIn>> byProgId_;  // by the identifier in lower case
};

}  // namespace host
