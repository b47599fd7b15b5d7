// The test container of the library: a test element holding other test elements (instrument
// tests, surveys, nested groups) that it runs one after the other with the navigation codes each
// child leaves in the run context. Almost everything is held by the host's container core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <host/ITestContainer.h>
#include <host/ITestElement.h>

namespace host {
class TestContainerCore;
}  // namespace host

namespace testlib {

class CTestGroup : public virtual host::ITestElement,
                   public virtual host::ITestContainer,
                   public std::enable_shared_from_this<CTestGroup> {
  public:
    CTestGroup();
    ~CTestGroup() override;
    CTestGroup(const CTestGroup&) = delete;
    CTestGroup& operator=(const CTestGroup&) = delete;

    // ITestContainer
    std::int32_t Count() const override;
    std::shared_ptr<host::ITestElement> Item(std::int32_t index) const override;
    void Add(const std::shared_ptr<host::ITestElement>& element,
             const std::shared_ptr<host::ITestElement>& before, std::int32_t flags) override;
    std::shared_ptr<host::ITestElement> FindElement(std::int32_t testID) const override;
    void Remove(const std::shared_ptr<host::ITestElement>& element) override;
    std::vector<std::shared_ptr<host::ITestElement>> NewEnum() const override;

    // ITestElement
    std::string PlugInID() const override;
    std::int32_t TestID() const override;
    std::string ID() const override;
    void ID(const std::string& id) override;
    std::shared_ptr<host::ITestElement> Parent() const override;
    void Parent(const std::shared_ptr<host::ITestElement>& parent) override;
    std::shared_ptr<host::IElementInfo> Info() const override;
    std::shared_ptr<host::IElementFilter> Filter() const override;
    std::shared_ptr<host::IResultData> Result() const override;
    std::shared_ptr<host::ILimitData> Limits() const override;
    std::shared_ptr<host::IConfigData> Configuration() const override;
    // The category passed in is not used: groups belong to "Halvex".
    void Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) override;
    std::shared_ptr<host::ITestElement> Clone() override;
    void Perform(const std::shared_ptr<host::IRunContext>& runContext) override;
    // "TestElement" or "ResultItem"; any other node raises 0x8004A2C8.
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    // Nothing when the core wrote an empty node.
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>& document,
                                             std::int32_t flags) override;
    void PrintReport(const std::shared_ptr<host::IReport>& report, std::int32_t option) override;
    bool QuerySetParent(const std::shared_ptr<host::ITestElement>& newParent) override;
    void Terminate() override;
    void UpdateReferences() override;
    // A group has no measurements of its own.
    automation::Variant GetMeasurementList() override;

    // Library members.
    std::shared_ptr<host::TestContainerCore> CoreCopy() const;
    void CopyFrom(const std::shared_ptr<CTestGroup>& source);

  private:
    void CreateResult();
    void RunChildren(const std::shared_ptr<host::IRunContext>& runContext);
    void TrailingPass(const std::shared_ptr<host::IRunContext>& runContext, std::int32_t from,
                      bool skipped);
    void UpdateGroupResult(const std::shared_ptr<host::IRunContext>& runContext);
    void ClaimLimits();

    std::shared_ptr<host::TestContainerCore> core_;
};

}  // namespace testlib
