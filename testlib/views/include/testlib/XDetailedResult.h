// The page that shows a result's comment, read-only, inside the host's dialog (the survey
// result opens it through the dialog wrapper).
#pragma once
#include <memory>

#include <forms/Label.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/ICallBack.h>
#include <host/ICustomControl.h>

namespace testlib {

class XDetailedResult : public forms::UserControl, public host::ICustomControl {
  public:
    XDetailedResult();

    // The page edits nothing: it keeps no call-back and follows no Locked state.
    std::shared_ptr<host::ICallBack> CallBack() const override { return nullptr; }
    void CallBack(const std::shared_ptr<host::ICallBack>&) override {}
    std::int64_t hWnd() const override { return forms::UserControl::hWnd(); }
    bool Visible() const override { return forms::UserControl::Visible(); }
    void Visible(bool visible) override { forms::UserControl::Visible(visible); }
    bool Locked() const override { return false; }
    void Locked(bool) override {}
    // data: the result (IResultData) whose comment is shown.
    void Initialize(const automation::Variant& data) override;
    void Refresh() override { forms::UserControl::Refresh(); }
    void SetFocus() override;

    std::shared_ptr<forms::Label> lblTitle;
    std::shared_ptr<forms::TextBox> txtComment;

  private:
    void layout();
};

}  // namespace testlib
