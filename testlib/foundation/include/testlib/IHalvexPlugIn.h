// What the test library asks of the plug-in that loaded it: the standard of a test ID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>

namespace host {
class IStandard;
}

namespace testlib {

class IHalvexPlugIn : public virtual automation::Object {
  public:
    // The standard for the test ID, or Nothing; may fill in the two names.
    virtual std::shared_ptr<host::IStandard> LoadStandard(std::int32_t lTestID,
                                                          std::string& sAlphaName,
                                                          std::string& sCompleteName) = 0;
};

}  // namespace testlib
