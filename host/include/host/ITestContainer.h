// A test element that holds other test elements, in order (1-based).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <automation/object.h>

namespace host {

class ITestElement;

class ITestContainer : public virtual automation::Object {
  public:
    virtual std::int32_t Count() const = 0;
    // index from 1; Nothing outside 1 to Count.
    virtual std::shared_ptr<ITestElement> Item(std::int32_t index) const = 0;
    // Inserts element before `before` (appends when Nothing); the system passes flags 1.
    virtual void Add(const std::shared_ptr<ITestElement>& element,
                     const std::shared_ptr<ITestElement>& before, std::int32_t flags) = 0;
    // The first element (depth first) with that test ID, or Nothing.
    virtual std::shared_ptr<ITestElement> FindElement(std::int32_t testID) const = 0;
    virtual void Remove(const std::shared_ptr<ITestElement>& element) = 0;
    // The children in order, for enumeration.
    virtual std::vector<std::shared_ptr<ITestElement>> NewEnum() const = 0;
};

}  // namespace host
