// The test-guide toolbar along the bottom of the test-guide window: the host's navigation and
// run buttons, the caller's own buttons, a progress part (status and text) and a standard
// selector. Buttons are known by their numeric ID. The toolbar arranges its visible buttons
// in rows across its width and grows a row when they do not fit (SizeChanged).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/event.h>
#include <automation/object.h>
#include <automation/variant.h>
#include <forms/ComboBox.h>
#include <forms/Label.h>
#include <forms/Toolbar.h>
#include <forms/UserControl.h>

namespace host {
class ITestElement;
class IRunContext;
class IStandard;
}  // namespace host

namespace host::testguide {

// IDs of the host's own buttons (CreateButtons).
enum ToolbarButtonId : std::int32_t {
    kButtonAbort = 101,
    kButtonPrevious = 102,
    kButtonNext = 103,
    kButtonStop = 201,
    kButtonStart = 202,
    kButtonNA = 301,
    kButtonSkip = 302,
    kButtonLimits = 500,
    kButtonSettings = 501,
};

// CreateButtons flags.
enum ToolbarFlags : std::int32_t {
    kFlagSkipEnabled = 1,
    kFlagNAEnabled = 2,
    kFlagCallerButtons = 4,
};

// Run modes (SetRunMode).
enum RunMode : std::int32_t { kRunIdle = 0, kRunRunning = 1, kRunEvaluated = 2 };

class TgToolbarButton : public virtual automation::Object {
  public:
    TgToolbarButton(std::int32_t id, std::int32_t group, std::shared_ptr<forms::Button> button)
        : id_(id), group_(group), button_(std::move(button)) {}

    std::int32_t ID() const { return id_; }
    // The button that this one is placed after (its own ID when none was given).
    std::int32_t Group() const { return group_; }
    const std::string& Caption() const { return button_->Caption(); }
    // A button the caller made may be captioned anew (a target/filter button reused for
    // another detector's names).
    void Caption(const std::string& value);
    // Pressed state; set by the caller, a click does not change it.
    bool Checked() const { return button_->Value() == forms::buttonPressed; }
    void Checked(bool value);
    bool Enabled() const { return button_->Enabled(); }
    void Enabled(bool value) { button_->Enabled(value); }
    bool Visible() const { return button_->Visible(); }
    void Visible(bool value);
    // True: the caption is shown beside the picture (the caller's buttons); the host's own
    // buttons show only their picture.
    bool Value() const { return value_; }
    void Value(bool value);

  private:
    friend class XTgToolbar;
    std::int32_t id_;
    std::int32_t group_;
    std::shared_ptr<forms::Button> button_;
    bool value_ = false;
    // Set by the toolbar: lays the buttons out again when one is shown or hidden.
    std::function<void()> changed_;
};

// Status and text of the toolbar's progress part.
class TgProgress : public virtual automation::Object {
  public:
    explicit TgProgress(std::shared_ptr<forms::Label> label) : label_(std::move(label)) {}
    // The result status shown: 0 not evaluated, 1 pass, 2 fail, 3 not applicable.
    std::int32_t Value() const { return value_; }
    void Value(std::int32_t value);
    // The text the system gave; while it is empty the part names the status instead, so a
    // coloured bar is never without words.
    const std::string& Caption() const { return text_; }
    void Caption(const std::string& value);

  private:
    void show();
    std::shared_ptr<forms::Label> label_;
    std::int32_t value_ = 0;
    std::string text_;
};

// The standard that the result view shows: one of the element's standards, chosen by the
// operator in the selector's list.
class TgStandardSelector : public virtual automation::Object {
  public:
    explicit TgStandardSelector(std::shared_ptr<forms::ComboBox> list) : list_(std::move(list)) {}
    // The short and the complete name of the chosen standard; empty when none is chosen.
    std::string AlphaName() const;
    std::string CompleteName() const;
    // True when the chosen standard is one the run evaluates (selected in the run context).
    bool Calculate() const;
    std::int32_t Count() const { return static_cast<std::int32_t>(standards_.size()); }

  private:
    friend class XTgToolbar;
    const host::IStandard* chosen() const;
    std::shared_ptr<forms::ComboBox> list_;
    std::vector<std::shared_ptr<host::IStandard>> standards_;
    std::vector<bool> evaluated_;
};

class XTgToolbar : public forms::UserControl {
  public:
    XTgToolbar();

    // Creates the host's buttons: Abort 101, Previous 102, Next 103, Stop 201, Start 202, NA
    // 301, Skip 302, Limits 500, Settings 501. Flags: 1 Skip enabled, 2 NA enabled, 4 the
    // caller adds buttons of its own; flags is left as given. layout is kept (3: the
    // test-guide layout, the only one there is). Buttons made earlier are removed first.
    void CreateButtons(std::int32_t& flags, std::int32_t layout);
    // The element being run and its run context; fills the standard selector with the
    // element's standards, the first one the run evaluates chosen.
    void SetTestElement(const std::shared_ptr<host::ITestElement>& element,
                        const std::shared_ptr<host::IRunContext>& runContext);
    // Adds a button of the caller's. With after, it is placed behind the button of that ID
    // and the buttons already placed behind it; otherwise at the end. An ID in use raises
    // 35602.
    std::shared_ptr<TgToolbarButton> AddButton(std::int32_t id, const std::string& caption,
                                               const automation::Variant& after = {});
    // The button with that ID; Nothing when there is none.
    std::shared_ptr<TgToolbarButton> Button(std::int32_t id) const;
    // The buttons the caller added (AddButton), in toolbar order.
    std::vector<std::shared_ptr<TgToolbarButton>> callerButtons() const;
    const std::shared_ptr<TgProgress>& Progress() const { return progress_; }
    const std::shared_ptr<TgStandardSelector>& StandardSelector() const { return selector_; }
    // 0 idle: Start released, Stop and Next disabled; 1 running: Start pressed (it stops),
    // Stop enabled, Next disabled; 2 idle with an evaluated result: as idle but Next
    // enabled. Any other mode raises 5.
    void SetRunMode(std::int32_t mode);
    std::int32_t RunMode() const { return runMode_; }
    // next: Empty leaves Next as it is, otherwise Next's Enabled. running: Previous, Skip and
    // NA are disabled (Skip and NA are enabled afterwards only where the flags allow).
    // locked: the standard selector cannot be changed.
    void SetNavigationState(const automation::Variant& next, bool running, bool locked);
    std::int32_t Layout() const { return layout_; }
    std::int32_t Flags() const { return flags_; }
    const std::shared_ptr<host::ITestElement>& TestElement() const { return element_; }

    // Gives the toolbar the keyboard focus with the button of that ID as the one the keyboard
    // presses; false when it has no such button that can be pressed, or cannot take the focus.
    bool FocusButton(std::int32_t id);
    // The operator clicks a button (only an enabled, visible one reacts).
    void clickButton(std::int32_t id);
    // The operator chooses the standard at a 0-based position of the selector's list.
    void chooseStandard(std::int32_t index);

    // A button was clicked: the button and True (the operator clicked it).
    automation::Event<const std::shared_ptr<TgToolbarButton>&, bool> ButtonClick;
    // The toolbar's height changed.
    automation::Event<> SizeChanged;
    // The operator chose another standard.
    automation::Event<> StandardChanged;
    // The limits dialog stored changed limits: the window judges its values anew.
    automation::Event<> LimitsChanged;

    std::shared_ptr<forms::Toolbar> tbrButtons;
    std::shared_ptr<forms::Label> lblProgress;
    std::shared_ptr<forms::ComboBox> cboStandard;

  private:
    std::shared_ptr<TgToolbarButton> insertButton(std::int32_t id, const std::string& caption,
                                                  std::int32_t after);
    void setEnabled(std::int32_t id, bool enabled);
    void layoutButtons();
    // The Limits button: the host's limits dialog for the element's limits.
    void editLimits();

    std::vector<std::shared_ptr<TgToolbarButton>> buttons_;  // in toolbar order
    std::shared_ptr<TgProgress> progress_;
    std::shared_ptr<TgStandardSelector> selector_;
    std::shared_ptr<host::ITestElement> element_;
    std::shared_ptr<host::IRunContext> runContext_;
    std::int32_t flags_ = 0;
    std::int32_t layout_ = 0;
    std::int32_t runMode_ = kRunIdle;
    bool laying_ = false;
    bool filling_ = false;
};

}  // namespace host::testguide
