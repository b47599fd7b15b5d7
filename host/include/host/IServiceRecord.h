// The short record of an element's result that the host keeps for service reports.
#pragma once

#include <memory>
#include <string>

#include <automation/object.h>

namespace host {

class IElementFilter;
class IDataElement;
class IDataDocument;
class ILoadLog;

class IServiceRecord : public virtual automation::Object {
  public:
    virtual void Initialize(const std::shared_ptr<IElementFilter>& filter, const std::string& code,
                            const std::string& list) = 0;
    // An element named "ServiceRecord".
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& element,
                      const std::shared_ptr<ILoadLog>& log) = 0;
};

}  // namespace host
