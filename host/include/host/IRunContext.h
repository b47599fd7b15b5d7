// The state of one run of a sequence, shared by the elements it performs.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>

namespace host {

class ITestElement;
class IStandardCollection;
class ITestEquipmentList;

// The navigation code an element leaves in Status when it returns.
enum NavigationCode : std::int32_t {
    kNavigateNext = 0,
    kNavigatePrevious = 1,
    kNavigateAbort = 2,
    kNavigateSkip = 3,
};

class IRunContext : public virtual automation::Object {
  public:
    virtual bool CanPerform(const std::shared_ptr<ITestElement>& element) = 0;
    virtual std::int32_t Status() const = 0;
    virtual void Status(std::int32_t status) = 0;
    virtual std::shared_ptr<IStandardCollection> SelectedStandards() const = 0;
    virtual std::shared_ptr<ITestEquipmentList> TestEquipment() const = 0;
    virtual void ElementDone(const std::shared_ptr<ITestElement>& element) = 0;
};

}  // namespace host
