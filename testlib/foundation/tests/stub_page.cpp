#include "stub_page.h"

#include <automation/object.h>

namespace testlib::testing {

std::weak_ptr<StubPage> StubPage::last;

StubPage::StubPage() : UserControl("XStubConfigPage") {
    cmdOK = add<forms::CommandButton>("cmdOK");
    cmdOK->Click.connect([this] {
        if (callBack_) {
            callBack_->Notify("Change", {});
        }
    });
}

// Publishes last here because shared_from_this needs an owning shared_ptr, which the constructor
// lacks.
void StubPage::Initialize(const automation::Variant& value) {
    data = value;
    calls.push_back("Initialize");
    last = std::dynamic_pointer_cast<StubPage>(shared_from_this());
}

AUTOMATION_REGISTER_CLASS(StubPage::kProgId, StubPage);

}  // namespace testlib::testing
