/*
 * Hosts a control created from a program id on a form and offers it as a dialog that can sit
 * inside another window. CreateSetupCtrl adds the control and fills site_, its place on the form,
 * and page_, the same control seen as host::ICustomControl; the later calls go to one of the two.
 * Once Dock has set docked_, Hide, Show and Move act on the site instead of the form. Unload ends
 * the cycle: it undocks, unloads the form and drops both pointers.
 */
#include "testlib/FDialogWrapper.h"

#include <cmath>
#include <limits>

#include <automation/error.h>
#include <host/ICustomControl.h>

namespace testlib {

FDialogWrapper::FDialogWrapper(bool moveAnyHeight)
    : Form("FDialogWrapper"), moveAnyHeight_(moveAnyHeight) {
    Caption("CTestGroup setup");
    lblNote = add<forms::Label>("lblNote");
    lblNote->Caption("This window is always docked into another window and never shown by itself.");
    // Reads page_ when focus arrives, since the page does not exist yet while the constructor
    // runs.
    GotFocus.connect([this] { automation::skipOnError([&] { page_->SetFocus(); }); });
}

automation::Variant FDialogWrapper::CreateSetupCtrl(const std::string& progId) {
    if (!progId.empty() && !automation::skipOnError([&] {
            auto site = Controls().Add(progId, "isc");
            site_ = site;
            // site_ is already set here, so a control that lacks this interface can leave a site
            // without a page; CreatePageDialog therefore tests page() and not the returned
            // Variant.
            page_ = automation::queryInterface<host::ICustomControl>(site);
        })) {
        return {};
    }
    return automation::Variant(automation::ObjectPtr(site_));
}

std::shared_ptr<host::ICallBack> FDialogWrapper::CallBack() const {
    std::shared_ptr<host::ICallBack> callBack;
    automation::skipOnError([&] { callBack = automation::objectRef(page_).CallBack(); });
    return callBack;
}

void FDialogWrapper::CallBack(const std::shared_ptr<host::ICallBack>& callBack) {
    automation::skipOnError([&] { automation::objectRef(page_).CallBack(callBack); });
}

bool FDialogWrapper::Locked() const {
    bool locked = false;
    automation::skipOnError([&] { locked = automation::objectRef(page_).Locked(); });
    return locked;
}

void FDialogWrapper::Locked(bool locked) {
    automation::skipOnError([&] { automation::objectRef(page_).Locked(locked); });
}

void FDialogWrapper::Initialize(const automation::Variant& data) {
    automation::skipOnError([&] {
        if (page_) {
            page_->Initialize(data);
        }
    });
}

void FDialogWrapper::Hide() {
    automation::skipOnError([&] {
        if (docked_) {
            automation::objectRef(site_).Visible(false);
        } else {
            Form::Hide();
        }
    });
}

void FDialogWrapper::Show(std::int32_t) {
    automation::skipOnError([&] {
        if (docked_) {
            automation::objectRef(site_).Visible(true);
        }
    });
}

void FDialogWrapper::setPageParent(std::int64_t parentWindow) {
    // A handle beyond 32 bits is refused before the casts below, which would cut it down to
    // another window's handle: 4294967297 would become 1.
    if (parentWindow <= 0 || parentWindow > std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    const auto pageWindow =
        forms::controlFromHandle(static_cast<std::int32_t>(automation::objectRef(page_).hWnd()));
    const auto parent = forms::controlFromHandle(static_cast<std::int32_t>(parentWindow));
    if (!pageWindow || !parent) {
        return;
    }
    // In its own host the page sits in the host itself.
    pageWindow->Container(parent.get() == pageWindow->Host() ? nullptr : parent.get());
}

void FDialogWrapper::Dock(std::int64_t parentWindow) {
    if (parentWindow == 0) {
        return;
    }
    automation::skipOnError([&] { setPageParent(parentWindow); });
    docked_ = true;
}

void FDialogWrapper::UnDock() {
    automation::skipOnError([&] { setPageParent(hWnd()); });
}

void FDialogWrapper::Unload() {
    // The page goes back to this form first, while both still exist, because unloading the form
    // destroys it.
    if (docked_) {
        UnDock();
    }
    automation::skipOnError([&] { forms::Unload(*this); });
    // Unloading the form destroys its page.
    automation::skipOnError([&] {
        if (site_) {
            Controls().Remove("isc");
        }
    });
    site_.reset();
    page_.reset();
    docked_ = false;
}

void FDialogWrapper::Move(float left, float top, float width, float height) {
    // Written as a negation so that NaN is refused along with zero and negative heights;
    // moveAnyHeight_ lets them all through.
    if (!(height > 0) && !moveAnyHeight_) {
        return;
    }
    automation::skipOnError([&] {
        if (docked_) {
            automation::objectRef(site_).Move(left, top, width, height);
        } else {
            Form::Move(left, top, width, height);
        }
    });
}

void FDialogWrapper::Refresh() {
    automation::skipOnError([&] { automation::objectRef(page_).Refresh(); });
}

void FDialogWrapper::SetFocus() {
    automation::skipOnError([&] { automation::objectRef(page_).SetFocus(); });
}

std::shared_ptr<host::IDialog> CreatePageDialog(const std::string& progId,
                                                const automation::Variant& data) {
    std::shared_ptr<host::IDialog> dialog;
    automation::skipOnError([&] {
        auto wrapper = std::make_shared<FDialogWrapper>();
        forms::Load(*wrapper);
        wrapper->CreateSetupCtrl(progId);
        if (!wrapper->page()) {
            wrapper->Unload();
            return;
        }
        wrapper->Initialize(data);
        // Assigned last, so an error in a step above returns null and not a half-prepared dialog.
        dialog = wrapper;
    });
    return dialog;
}

}  // namespace testlib
