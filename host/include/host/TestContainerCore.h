// The host's core of a test container: a test element core that also holds child elements,
// in order. Containers of a plug-in delegate to it; the plug-in's template library is one.
#pragma once

#include <vector>

#include "host/ITestContainer.h"
#include "host/LoadLog.h"
#include "host/TestElementCore.h"

namespace host {

class TestContainerCore : public TestElementCore, public virtual ITestContainer {
  public:
    std::int32_t Count() const override { return static_cast<std::int32_t>(children_.size()); }
    std::shared_ptr<ITestElement> Item(std::int32_t index) const override;
    // Raises errors::kElementMissing for Nothing, errors::kElementAlreadyHeld for an element
    // already held here or refusing this parent, errors::kElementNotInContainer for a
    // `before` that is not held here. The element's Parent becomes this core.
    void Add(const std::shared_ptr<ITestElement>& element,
             const std::shared_ptr<ITestElement>& before, std::int32_t flags) override;
    std::shared_ptr<ITestElement> FindElement(std::int32_t testID) const override;
    // Raises errors::kElementNotInContainer for an element not held here; Nothing does
    // nothing.
    void Remove(const std::shared_ptr<ITestElement>& element) override;
    std::vector<std::shared_ptr<ITestElement>> NewEnum() const override { return children_; }

    // Terminates the children too.
    void Terminate() override;
    void UpdateReferences() override;
    // The container's own part only: the children are not copied (the container that holds
    // the core clones them itself).
    std::shared_ptr<TestElementCore> CopyTo() const override;

  protected:
    // Replaces the children by the stored ones; a child that cannot be made again is left out
    // and named in the log.
    void loadContent(const std::shared_ptr<IDataElement>& node,
                     const std::shared_ptr<ILoadLog>& log) override;
    void saveContent(const std::shared_ptr<IDataDocument>& document,
                     const std::shared_ptr<IDataElement>& node, std::int32_t flags) override;
    void printContent(const std::shared_ptr<IReport>& report, std::int32_t option) override;
    bool holdsChildren() const override { return true; }

  private:
    std::vector<std::shared_ptr<ITestElement>> children_;
};

}  // namespace host
