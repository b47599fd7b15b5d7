// A configuration page for tests, registered by the test binary under an identifier of its
// own: it records what the dialog host asks of it. Tests stand it in for a real page with
// automation::ScopedClassReplacement(page, StubPage::factory).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <automation/object.h>
#include <automation/variant.h>
#include <forms/CommandButton.h>
#include <forms/UserControl.h>
#include <host/ICallBack.h>
#include <host/ICustomControl.h>

namespace testlib::testing {

class StubPage : public forms::UserControl, public host::ICustomControl {
  public:
    static constexpr const char* kProgId = "OvantHalvexTest.XStubConfigPage";
    static automation::ObjectPtr factory() { return std::make_shared<StubPage>(); }

    StubPage();

    std::shared_ptr<host::ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<host::ICallBack>& callBack) override {
        callBack_ = callBack;
    }
    std::int64_t hWnd() const override { return VisualControl::hWnd(); }
    bool Visible() const override { return VisualControl::Visible(); }
    void Visible(bool visible) override { VisualControl::Visible(visible); }
    bool Locked() const override { return locked_; }
    void Locked(bool locked) override { locked_ = locked; }
    void Initialize(const automation::Variant& data) override;
    void Refresh() override { calls.push_back("Refresh"); }
    void SetFocus() override { calls.push_back("SetFocus"); }

    std::shared_ptr<forms::CommandButton> cmdOK;
    automation::Variant data;
    std::vector<std::string> calls;
    // The page most recently made.
    static std::weak_ptr<StubPage> last;

  private:
    std::shared_ptr<host::ICallBack> callBack_;
    bool locked_ = false;
};

}  // namespace testlib::testing
