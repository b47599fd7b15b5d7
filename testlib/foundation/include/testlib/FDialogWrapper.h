// The window through which the host shows one page of the system (a user control offering
// host::ICustomControl): the page is created by identifier as the control "isc", docked into
// a host window by its handle, and shown, moved, hidden and unloaded there. Undocked, the
// wrapper itself is never shown: it only holds the page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/variant.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/UserControl.h>
#include <host/IDialog.h>

namespace host {
class ICustomControl;
}

namespace testlib {

class FDialogWrapper : public forms::Form, public host::IDialog {
  public:
    // moveAnyHeight: Move acts also for a height of 0 or less (the plug-in's copy).
    explicit FDialogWrapper(bool moveAnyHeight = false);

    // Creates the page (not for an empty identifier) and returns its site: the site kept at
    // the end, or Empty when creating failed (the earlier page then stays).
    automation::Variant CreateSetupCtrl(const std::string& progId);

    std::shared_ptr<host::ICallBack> CallBack() const override;
    void CallBack(const std::shared_ptr<host::ICallBack>& callBack) override;
    bool IsDocked() const override { return docked_; }
    bool Locked() const override;
    void Locked(bool locked) override;
    void Initialize(const automation::Variant& data) override;
    void Hide() override;
    void Show(std::int32_t mode) override;
    void Dock(std::int64_t parentWindow) override;
    void UnDock() override;
    void Unload() override;
    void Move(float left, float top, float width, float height) override;
    void Refresh() override;
    void SetFocus() override;

    // The page and its site (none before CreateSetupCtrl).
    const std::shared_ptr<host::ICustomControl>& page() const { return page_; }
    const std::shared_ptr<forms::UserControl>& pageSite() const { return site_; }

    std::shared_ptr<forms::Label> lblNote;

  private:
    // Makes the page's window a child of the window with the given handle.
    void setPageParent(std::int64_t parentWindow);

    bool moveAnyHeight_;
    bool docked_ = false;
    std::shared_ptr<host::ICustomControl> page_;
    std::shared_ptr<forms::UserControl> site_;
};

// A loaded wrapper holding the page of that identifier, initialised with data (a result or a
// configuration); Nothing when the page cannot be created or a step fails.
std::shared_ptr<host::IDialog> CreatePageDialog(const std::string& progId,
                                                const automation::Variant& data);

}  // namespace testlib
