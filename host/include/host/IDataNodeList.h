// The child elements of a data element, in document order.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>

namespace host {

class IDataNode;

class IDataNodeList : public virtual automation::Object {
  public:
    virtual std::int32_t Count() const = 0;
    // index from 0; raises 9 outside 0 to Count - 1.
    virtual std::shared_ptr<IDataNode> Item(std::int32_t index) const = 0;
};

}  // namespace host
