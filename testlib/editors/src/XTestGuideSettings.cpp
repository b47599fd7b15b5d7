/*
 * Shows two options as check boxes that fill the whole control and ties each to one bit of the
 * config's Flags. Initialize keeps the shared config and copies its bits into the items. From then
 * on itemChecked writes each tick back to the config and raises Change. Both paths use kItemBits,
 * so the order in which the constructor adds the items must match that table.
 */
#include "testlib/XTestGuideSettings.h"

#include <automation/error.h>
#include <host/ITestGuideConfig.h>
#include <host/LanguageService.h>

namespace testlib {

namespace {
// Item index → bit of Flags.
constexpr std::int32_t kItemBits[] = {1, 2};
}  // namespace

XTestGuideSettings::XTestGuideSettings() : UserControl("XTestGuideSettings", 2295, 960) {
    lstSettings = add<forms::ListBox>("lstSettings", nullptr, -1, forms::listCheckbox);
    lstSettings->Move(0, 0, Width(), Height());
    lstSettings->TabIndex(0);
    // These two are the host's own texts: no category.
    for (const char* key : {"171::Enable Skip button", "172::Enable NA button"}) {
        automation::skipOnError(
            [&] { lstSettings->AddItem(host::languageService().GetText("", key)); });
    }
    lstSettings->ItemCheck.connect([this](std::int16_t& item) { itemChecked(item); });
    Resize.connect([this] {
        automation::skipOnError([&] { lstSettings->Move(0, 0, ScaleWidth(), ScaleHeight()); });
    });
}

void XTestGuideSettings::Initialize(std::shared_ptr<host::ITestGuideConfig> itgSettings) {
    // Held while the items are set, so that itemChecked returns at once and loading neither writes
    // Flags back nor raises Change.
    loading_ = true;
    settings_ = std::move(itgSettings);
    if (!settings_) {
        lstSettings->Enabled(false);
        loading_ = false;
        return;
    }
    automation::ResumeNext next;
    std::int32_t flags = 0;
    next([&] { flags = settings_->Flags(); });
    lstSettings->Visible(false);
    for (std::int32_t item = 0; item < 2; ++item) {
        next([&] { lstSettings->Selected(item, (flags & kItemBits[item]) != 0); });
    }
    lstSettings->Visible(true);
    // A locked page stays locked through a second Initialize.
    lstSettings->Enabled(!locked_);
    loading_ = false;
}

bool XTestGuideSettings::Locked() const {
    return !lstSettings->Enabled();
}

void XTestGuideSettings::Locked(bool fLock) {
    locked_ = fLock;
    lstSettings->Enabled(!fLock);
}

void XTestGuideSettings::itemChecked(std::int16_t item) {
    if (loading_ || item < 0 || item > 1) {
        return;
    }
    automation::ResumeNext next;
    bool checked = false;
    next([&] { checked = lstSettings->Selected(item); });
    next([&] {
        std::int32_t flags = settings_->Flags();
        // Only this item's bit changes, the rest of Flags is kept: with 5 stored, ticking item 1
        // gives 7 and clearing it gives 5 again.
        flags = checked ? (flags | kItemBits[item]) : (flags & ~kItemBits[item]);
        settings_->Flags(flags);
    });
    RaiseEvent(Change, "Change");
}

}  // namespace testlib
