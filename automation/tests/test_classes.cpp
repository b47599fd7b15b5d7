// A component library loaded on demand by createObject("AutomationTestClasses.CGreeter").
#include <automation/object.h>

#include "test_interfaces.h"

namespace {

class CGreeter : public automation::testing::IGreeter, public automation::testing::ICounter {
  public:
    std::string Greet() const override { return "loaded on demand"; }
    int Next() override { return ++count_; }

  private:
    int count_ = 0;
};

}  // namespace

AUTOMATION_REGISTER_CLASS("AutomationTestClasses.CGreeter", CGreeter);
