// A test element's configuration as the host sees it.
#pragma once

#include <memory>

#include <automation/object.h>

namespace host {

class IDialog;
class IDataElement;
class IDataDocument;
class ILoadLog;
class IReport;

class IConfigData : public virtual automation::Object {
  public:
    virtual bool HasDialog() const = 0;
    virtual std::shared_ptr<IConfigData> Clone() = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& element,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    // The element, created by the document and not yet placed; Nothing after a failure.
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report) = 0;
};

}  // namespace host
