// What pages and views tell the host ("Change" when their data changed).
#pragma once

#include <string>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

class ICallBack : public virtual automation::Object {
  public:
    virtual void Notify(const std::string& eventName,
                        const automation::VariantArray& arguments) = 0;
};

}  // namespace host
