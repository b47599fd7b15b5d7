// An ordered collection of standards (1-based).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>

namespace host {

class IStandard;
class ITestElement;
class IDataElement;
class IDataDocument;
class ILoadLog;

class IStandardCollection : public virtual automation::Object {
  public:
    virtual std::int32_t Count() const = 0;
    // index 1 to Count: that standard (9 outside). index 0: the first standard whose ID is id
    // and whose Name is name (an empty text matches any); Nothing when none does. The found
    // standard's ID and Name are written back into id and name.
    virtual std::shared_ptr<IStandard> Item(std::int32_t index, std::string& id,
                                            std::string& name) const = 0;
    virtual void Add(const std::shared_ptr<IStandard>& standard) = 0;
    // A deep copy.
    virtual std::shared_ptr<IStandardCollection> Clone() const = 0;
    virtual void Clear() = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& node,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
    virtual void UpdateReferences(const std::shared_ptr<ITestElement>& element) = 0;

    std::shared_ptr<IStandard> Item(std::int32_t index) const {
        std::string id;
        std::string name;
        return Item(index, id, name);
    }
};

}  // namespace host
