// The texts that describe a test element.
#pragma once

#include <string>

#include <automation/object.h>

namespace host {

// Abstract access to the texts describing one test element. Name and description can each be
// replaced alone, while type and parameter are read separately but set together in one SetType
// call.
class IElementInfo : public virtual automation::Object {
  public:
    virtual std::string Name() const = 0;
    virtual void Name(const std::string& name) = 0;
    virtual std::string Description() const = 0;
    virtual void Description(const std::string& description) = 0;
    virtual std::string Type() const = 0;
    virtual std::string Parameter() const = 0;
    virtual void SetType(const std::string& type, const std::string& parameter) = 0;
};

}  // namespace host
