// The host's core of a test element: what every element holds (identity, texts, filter,
// configuration, limits, result) and its storage. Elements of a plug-in delegate to it.
//
// Stored form (Save, Load):
//   <TestElement PlugIn="Halvex" TestID="100" Kind="100" ID="..." Filter="1">
//     <Name>...</Name> <Description>...</Description> <Type>...</Type> <Parameter>...</Parameter>
//     <Configuration> the configuration's own element </Configuration>
//     <ExpectedResult> the limits' element </ExpectedResult>
//     <ResultItem> the result's element (Save flag kSaveResult) </ResultItem>
//     <TestElement> ... the children of a container, in order </TestElement>
//   </TestElement>
// A "ResultItem" is loaded by handing it to the element's Load on its own (loadElement), so
// that the element can put a fresh result in place first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/DataDocument.h"
#include "host/ITestElement.h"

namespace host {

class ElementInfo;
class ElementFilter;

// Save flag: store the result too.
inline constexpr std::int32_t kSaveResult = 1;

class TestElementCore : public virtual ITestElement,
                        public std::enable_shared_from_this<TestElementCore> {
  public:
    TestElementCore();
    ~TestElementCore() override;

    // The category given to Initialize: the plug-in's ID.
    std::string PlugInID() const override { return category_; }
    std::int32_t TestID() const override { return testID_; }
    std::string ID() const override { return id_; }
    void ID(const std::string& id) override { id_ = id; }
    std::shared_ptr<ITestElement> Parent() const override { return parent_.lock(); }
    void Parent(const std::shared_ptr<ITestElement>& parent) override { parent_ = parent; }
    std::shared_ptr<IElementInfo> Info() const override;
    std::shared_ptr<IElementFilter> Filter() const override;
    std::shared_ptr<IResultData> Result() const override { return result_; }
    std::shared_ptr<ILimitData> Limits() const override { return limits_; }
    std::shared_ptr<IConfigData> Configuration() const override { return configuration_; }
    void Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) override;
    // A copy made by CopyTo.
    std::shared_ptr<ITestElement> Clone() override;
    // A core runs nothing; the element that holds it does.
    void Perform(const std::shared_ptr<IRunContext>& runContext) override;
    void Load(const std::shared_ptr<IDataElement>& node,
              const std::shared_ptr<ILoadLog>& log) override;
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document,
                                       std::int32_t flags) override;
    // Prints limits (so the result's rows know the standards), configuration and result;
    // nothing for an element that is not included.
    void PrintReport(const std::shared_ptr<IReport>& report, std::int32_t option) override;
    bool QuerySetParent(const std::shared_ptr<ITestElement>& newParent) override;
    // Releases configuration, limits, result and parent.
    void Terminate() override;
    void UpdateReferences() override;
    automation::Variant GetMeasurementList() override;

    void Result(const std::shared_ptr<IResultData>& result) { result_ = result; }
    void Limits(const std::shared_ptr<ILimitData>& limits) { limits_ = limits; }
    void Configuration(const std::shared_ptr<IConfigData>& configuration) {
        configuration_ = configuration;
    }
    std::int32_t Kind() const { return kind_; }

    // A new core with this one's category, test ID, kind, texts and filter, and clones of its
    // configuration and limits; no result, no parent, no children, an ID of its own.
    virtual std::shared_ptr<TestElementCore> CopyTo() const;

  protected:
    // The element's own part of Load and Save; containers add their children.
    virtual void loadContent(const std::shared_ptr<IDataElement>& node,
                             const std::shared_ptr<ILoadLog>& log);
    virtual void saveContent(const std::shared_ptr<IDataDocument>& document,
                             const std::shared_ptr<IDataElement>& node, std::int32_t flags);
    virtual void printContent(const std::shared_ptr<IReport>& report, std::int32_t option);
    // Whether stored children ("TestElement") are part of it: a container's are.
    virtual bool holdsChildren() const { return false; }
    void copyInto(TestElementCore& copy) const;

  private:
    std::string category_;
    std::int32_t testID_ = 0;
    std::int32_t kind_ = 0;
    std::string id_;
    std::weak_ptr<ITestElement> parent_;
    std::shared_ptr<ElementInfo> info_;
    std::shared_ptr<ElementFilter> filter_;
    std::shared_ptr<IConfigData> configuration_;
    std::shared_ptr<ILimitData> limits_;
    // A second "ExpectedResult" as written: saved again after the first, so that the element
    // read back passes its limits over again.
    std::optional<WrittenElement> limitsAgain_;
    std::shared_ptr<IResultData> result_;
};

// Loads a stored "TestElement" into element, then its "ResultItem" when there is one. The
// errors the element logs and goes past meanwhile are noted in the log (kPassedOverNote) in a
// section of the element, the first few each, the rest counted; a child's are its own.
void loadElement(const std::shared_ptr<ITestElement>& element,
                 const std::shared_ptr<IDataElement>& node, const std::shared_ptr<ILoadLog>& log);

// A new element for a stored "TestElement" node, made by the plug-in it names and loaded
// from the node. Raises errors::kElementNodeInvalid or errors::kElementNotCreatable.
std::shared_ptr<ITestElement> createStoredElement(const std::shared_ptr<IDataElement>& node,
                                                  const std::shared_ptr<ILoadLog>& log);

}  // namespace host
