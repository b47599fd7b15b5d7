// The instruments used in a run, in the order they were added (1-based).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <automation/object.h>

namespace host {

class ITestEquipment;

class ITestEquipmentList : public virtual automation::Object {
  public:
    virtual std::int32_t Count() const = 0;
    // index 1 to Count; raises 9 outside.
    virtual std::shared_ptr<ITestEquipment> Item(std::int32_t index) const = 0;
    virtual void Add(const std::shared_ptr<ITestEquipment>& record) = 0;
    virtual std::vector<std::shared_ptr<ITestEquipment>> NewEnum() const = 0;
};

}  // namespace host
