// A form: a top-level window. Declare one by deriving from Form, creating the controls in
// the constructor with add<T>(name) and connecting their events there:
//
//     class FScan : public forms::Form {
//     public:
//         FScan() : Form("FScan") {
//             btnStop = add<forms::CommandButton>("btnStop");
//             btnStop->Click.connect([this] { Hide(); });
//             Load.connect([this] { ... });
//         }
//         std::shared_ptr<forms::CommandButton> btnStop;
//     };
//     auto form = std::make_shared<FScan>();   // forms live in shared pointers
//     form->Show(forms::modal);               // returns when the form hides
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/Captioned.h"
#include "forms/ControlHost.h"
#include "forms/Picture.h"

namespace forms {

class Menu;

enum ShowMode : std::int32_t { modeless = 0, modal = 1 };
// Why a form is being unloaded (QueryUnload's UnloadMode).
enum UnloadMode : std::int32_t {
    unloadFromControlMenu = 0,
    unloadFromCode = 1,
    unloadAppWindows = 2,
    unloadTaskManager = 3,
    unloadMDIForm = 4,
    unloadOwner = 5,
};
// PopupMenu flags.
enum PopupMenuFlags : std::int32_t {
    popupLeftAlign = 0,
    popupCenterAlign = 4,
    popupRightAlign = 8,
    popupLeftButton = 0,
    popupRightButton = 2,
};

class Form : public ControlHost, public Captioned {
  public:
    explicit Form(std::string name);

    const PicturePtr& Icon() const { return icon_; }
    void Icon(PicturePtr value) { icon_ = std::move(value); }
    bool TopMost() const { return topMost_; }
    void TopMost(bool value) { topMost_ = value; }

    // The client area: the window less its borders and caption bar.
    double ScaleWidth() const override;
    double ScaleHeight() const override;

    bool isLoaded() const { return loaded_; }
    std::optional<std::pair<int, int>> popupScreenPoint(double x, double y) const override;
    bool popupOwnerOpen() const override { return loaded_; }
    // Shows the form, loading it first: Load (once per load), Resize (the first show after a
    // load, so layout code runs before the window is seen), Activate. Modal: runs a nested
    // loop until the form is hidden or unloaded; the operator is told that it is shown. A
    // modal show of a form that is already showing raises 400.
    void Show(std::int32_t mode = modeless);
    void Hide();
    bool isModal() const { return modal_; }
    // The window it came up over, taken as it shows: the innermost modal form running, else
    // the form shown last that still shows (nullptr: none, or gone since). At its first show
    // after a load a form that has one is centred on it, kept on the screen, before Activate:
    // a dialog or notice comes up over its window, wherever that window was moved.
    std::shared_ptr<Form> owner() const { return owner_.lock(); }

    automation::Event<> Load;
    automation::Event<> Activate;
    automation::Event<std::int16_t&, std::int16_t> QueryUnload;  // Cancel, UnloadMode
    automation::Event<std::int16_t&> Unload;                     // Cancel

  private:
    friend void Load(Form& form);
    friend bool Unload(Form& form, std::int32_t unloadMode);
    // The owner for a show now (see owner()).
    std::weak_ptr<Form> ownerNow() const;
    void placeOverOwner();

    PicturePtr icon_;
    bool topMost_ = false;
    bool loaded_ = false;
    bool shownSinceLoad_ = false;
    bool modal_ = false;
    std::weak_ptr<Form> owner_;
    std::uint64_t shownOrder_ = 0;  // when it last came up, among all forms' shows
};

// The loaded forms in the order they were loaded (the run-time's Forms collection), shown
// or hidden, modal or modeless; a form leaves it when it is unloaded or destroyed.
std::vector<std::shared_ptr<Form>> Forms();

// Load: loads the form (raises Load once per load); nothing when it is loaded.
void Load(Form& form);
// Unload: QueryUnload and Unload may cancel (false); otherwise the form hides and counts as
// not loaded, so a later Show loads it again and raises Load anew.
bool Unload(Form& form, std::int32_t unloadMode = unloadFromCode);

}  // namespace forms
