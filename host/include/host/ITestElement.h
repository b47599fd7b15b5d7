// A test element as the host sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

// Joins the parts of a test element: its texts, filter, configuration, limits and result are each
// reached through an accessor returning a shared pointer. Perform runs the element within a run
// context, and Load and Save exchange it with a data document.
class IElementInfo;
class IElementFilter;
class IResultData;
class ILimitData;
class IConfigData;
class IRunContext;
class IDataElement;
class IDataDocument;
class ILoadLog;
class IReport;

class ITestElement : public virtual automation::Object {
  public:
    virtual std::string PlugInID() const = 0;
    virtual std::int32_t TestID() const = 0;
    virtual std::string ID() const = 0;
    virtual void ID(const std::string& id) = 0;
    // The parent comes back as a shared pointer, and ITestContainer hands out its children the
    // same way; an implementation storing owning pointers in both directions would form a cycle
    // that is never freed.
    virtual std::shared_ptr<ITestElement> Parent() const = 0;
    virtual void Parent(const std::shared_ptr<ITestElement>& parent) = 0;
    virtual std::shared_ptr<IElementInfo> Info() const = 0;
    virtual std::shared_ptr<IElementFilter> Filter() const = 0;
    virtual std::shared_ptr<IResultData> Result() const = 0;
    virtual std::shared_ptr<ILimitData> Limits() const = 0;
    virtual std::shared_ptr<IConfigData> Configuration() const = 0;
    virtual void Initialize(const std::string& category, std::int32_t testID,
                            std::int32_t kind) = 0;
    virtual std::shared_ptr<ITestElement> Clone() = 0;
    // On return the element leaves a navigation code in the context's Status, for example
    // kNavigateNext (0) or kNavigateAbort (2).
    virtual void Perform(const std::shared_ptr<IRunContext>& runContext) = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& node,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document,
                                               std::int32_t flags) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report, std::int32_t option) = 0;
    virtual bool QuerySetParent(const std::shared_ptr<ITestElement>& newParent) = 0;
    virtual void Terminate() = 0;
    virtual void UpdateReferences() = 0;
    virtual automation::Variant GetMeasurementList() = 0;
};

}  // namespace host
