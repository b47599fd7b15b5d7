// The interface through which the host drives a plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>

namespace host {

class ISetup;
class ITestContainer;
class ITestElement;
class IPlugInMenu;
class IConfigData;

class IPlugIn : public virtual automation::Object {
  public:
    virtual std::string ID() const = 0;
    // A picture for a test ID, or Nothing.
    virtual automation::ObjectPtr Icon(std::int32_t lTestID, std::int32_t eisSize,
                                       std::int32_t eicColors) = 0;
    virtual std::string Name() const = 0;
    virtual std::int32_t Flags() const = 0;
    virtual std::shared_ptr<ISetup> Setup() const = 0;
    virtual automation::ObjectPtr ControlPanel() const = 0;
    virtual std::shared_ptr<ITestContainer> Tests() = 0;
    virtual std::string Version() const = 0;
    virtual std::shared_ptr<IPlugInMenu> PlugInMenu() const = 0;
    // iprLog: the host's log object, held for the call.
    virtual void Initialize(const automation::ObjectPtr& iprLog) = 0;
    virtual std::shared_ptr<ITestElement> CreateTest(std::int32_t lTestID) = 0;
    virtual std::shared_ptr<IConfigData> CreateDutData() = 0;
};

}  // namespace host
