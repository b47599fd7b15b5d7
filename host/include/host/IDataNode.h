// A node of a host data document. Every node the documents hand out is an element.
#pragma once

#include <string>

#include <automation/object.h>

namespace host {

class IDataNode : public virtual automation::Object {
  public:
    virtual std::string Name() const = 0;
};

}  // namespace host
