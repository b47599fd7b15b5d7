/*
 * Runs a bottom-edge toolbar of test buttons with a status label and a drop-down of standards at
 * its right. CreateButtons fills the row and SetTestElement the drop-down; SetRunMode and
 * SetNavigationState then decide which buttons can be pressed. Clicks are matched to the toolbar's
 * own button objects and passed on as events. buttons_ and the control's Buttons() stay in the
 * same order, since a position in one is used for the other. A changed caption, visibility or
 * Value calls back into layoutButtons, which wraps the row and adapts the height.
 */
#include "host/testguide/XTgToolbar.h"

#include "host/testguide/FLimits.h"

#include <algorithm>

#include <automation/error.h>
#include <host/ILimitData.h>
#include <host/IRunContext.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

namespace host::testguide {

namespace {

// One row needs 390 + 240 = 630, which is kMinimumHeight; layoutButtons adds the same 240 to its
// rows, so these values belong together.
constexpr double kRowHeight = 390;
constexpr double kMinimumHeight = 630;
constexpr double kPartWidth = 2400;  // progress part and standard selector
constexpr double kPictureButtonWidth = 570;
constexpr double kCaptionPadding = 240;

// The prefix keeps the key from reading as a plain number, as Buttons() is also addressed by
// index. Id 7 becomes ID7.
std::string buttonKey(std::int32_t id) {
    return "ID" + std::to_string(id);
}

struct HostButton {
    std::int32_t id;
    const char* caption;
};

constexpr HostButton kHostButtons[] = {
    {kButtonAbort, "9101::Abort"},       {kButtonPrevious, "9102::Previous"},
    {kButtonNext, "9103::Next"},         {kButtonStop, "9104::Stop"},
    {kButtonStart, "9105::Start"},       {kButtonNA, "9106::NA"},
    {kButtonSkip, "9107::Skip"},         {kButtonLimits, "9108::Limits"},
    {kButtonSettings, "9109::Settings"},
};

// Colours of the progress part by status: not evaluated, pass, fail, not applicable.
constexpr forms::Color kStatusColors[] = {forms::sysButtonFace, 0x0000C000, 0x000000FF, 0x00C0C0C0};

// Compares ID and name, not pointers, so an equal standard from another collection counts. A
// missing set contains nothing.
bool isStandardIn(const IStandard& standard, const std::shared_ptr<IStandardCollection>& set) {
    if (!set) {
        return false;
    }
    for (std::int32_t i = 1; i <= set->Count(); ++i) {
        auto other = set->Item(i);
        if (other && other->ID() == standard.ID() && other->Name() == standard.Name()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void TgToolbarButton::Checked(bool value) {
    button_->Value(value ? forms::buttonPressed : forms::buttonUnpressed);
}

// changed_ is empty until insertButton sets it, hence the test. Hiding a button can alter the
// number of rows, so the layout runs again.
void TgToolbarButton::Visible(bool value) {
    button_->Visible(value);
    if (changed_) {
        changed_();
    }
}

void TgToolbarButton::Caption(const std::string& value) {
    button_->Caption(value);
    if (changed_) {
        changed_();
    }
}

// A flag separate from the pressed state of Checked: layoutButtons gives a button with it the
// width of its caption even if it has a picture.
void TgToolbarButton::Value(bool value) {
    value_ = value;
    if (changed_) {
        changed_();
    }
}

// A status outside 0 to 3 gets the plain button colour and no word. Colour and word share one
// index, so both tables need the same order and length.
void TgProgress::Value(std::int32_t value) {
    value_ = value;
    const bool known = value >= 0 && value < static_cast<std::int32_t>(std::size(kStatusColors));
    label_->BackColor(known ? kStatusColors[value] : forms::sysButtonFace);
    show();
}

void TgProgress::Caption(const std::string& value) {
    text_ = value;
    show();
}

// A caption wins over the status word. With an empty caption, value 2 shows Failed.
void TgProgress::show() {
    static constexpr const char* kStatusWords[] = {"", "Passed", "Failed", "Not applicable"};
    const bool known = value_ >= 0 && value_ < static_cast<std::int32_t>(std::size(kStatusWords));
    label_->Caption(!text_.empty() || !known ? text_ : kStatusWords[value_]);
}

// The list position indexes standards_ directly, which holds because SetTestElement fills both
// together. The pointer is borrowed and may not outlast the next SetTestElement; null means
// nothing is chosen.
const IStandard* TgStandardSelector::chosen() const {
    const std::int32_t index = list_->ListIndex();
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return standards_[static_cast<std::size_t>(index)].get();
}

std::string TgStandardSelector::AlphaName() const {
    const auto* standard = chosen();
    return standard ? standard->ID() : std::string();
}

std::string TgStandardSelector::CompleteName() const {
    const auto* standard = chosen();
    return standard ? standard->Name() : std::string();
}

bool TgStandardSelector::Calculate() const {
    const std::int32_t index = list_->ListIndex();
    return index >= 0 && index < Count() && evaluated_[static_cast<std::size_t>(index)];
}

XTgToolbar::XTgToolbar() : UserControl("XTgToolbar", 8895, kMinimumHeight) {
    BackColor(forms::sysButtonFace);
    // Its window keeps it along the bottom edge, full width, as the window is resized.
    Align(forms::alignBottom);
    tbrButtons = add<forms::Toolbar>("tbrButtons");
    tbrButtons->ButtonHeight(kRowHeight);
    lblProgress = add<forms::Label>("lblProgress");
    cboStandard = add<forms::ComboBox>("cboStandard", nullptr, -1, forms::comboDropdownList);
    lblProgress->Alignment(forms::alignCenter);
    progress_ = std::make_shared<TgProgress>(lblProgress);
    selector_ = std::make_shared<TgStandardSelector>(cboStandard);
    // The control reports its own button object, so the match is by address. The limits dialog
    // runs before ButtonClick is raised, so a handler finds the edit already done.
    tbrButtons->ButtonClick.connect([this](forms::Button& clicked) {
        auto it = std::find_if(buttons_.begin(), buttons_.end(),
                               [&](const auto& b) { return b->button_.get() == &clicked; });
        if (it != buttons_.end()) {
            auto button = *it;  // the handler may remove buttons
            if (button->ID() == kButtonLimits) {
                editLimits();
            }
            RaiseEvent(ButtonClick, "ButtonClick", button, true);
        }
    });
    cboStandard->Click.connect([this] {
        if (!filling_) {
            RaiseEvent(StandardChanged, "StandardChanged");
        }
    });
    Resize.connect([this] { layoutButtons(); });
    layoutButtons();
}

// Starts from scratch: buttons from AddButton are dropped too, so callers add theirs again
// afterwards. The flags are kept for SetNavigationState.
void XTgToolbar::CreateButtons(std::int32_t& flags, std::int32_t layout) {
    buttons_.clear();
    tbrButtons->Buttons().Clear();
    flags_ = flags;
    layout_ = layout;
    for (const auto& host : kHostButtons) {
        insertButton(host.id, languageService().GetText("", host.caption), host.id);
    }
    setEnabled(kButtonSkip, (flags & kFlagSkipEnabled) != 0);
    setEnabled(kButtonNA, (flags & kFlagNAEnabled) != 0);
    // The new buttons know nothing of the current mode, so it is applied again; a mode set before
    // they existed takes effect here.
    SetRunMode(runMode_);
}

// Null standards are skipped, so list positions can differ from the collection's numbers; the
// list, standards_ and evaluated_ grow together. Without an element or limits the list stays
// empty.
void XTgToolbar::SetTestElement(const std::shared_ptr<ITestElement>& element,
                                const std::shared_ptr<IRunContext>& runContext) {
    element_ = element;
    runContext_ = runContext;
    selector_->standards_.clear();
    selector_->evaluated_.clear();
    cboStandard->Clear();
    std::shared_ptr<IStandardCollection> standards;
    if (element && element->Limits()) {
        standards = element->Limits()->Standards();
    }
    const auto selected = runContext ? runContext->SelectedStandards() : nullptr;
    std::int32_t first = -1;
    for (std::int32_t i = 1; standards && i <= standards->Count(); ++i) {
        auto standard = standards->Item(i);
        if (!standard) {
            continue;
        }
        const bool evaluated = isStandardIn(*standard, selected);
        // Count() is read before the standard is added, so it is the position it will get. With A,
        // B, C listed and B, C selected, first becomes 1 and stays there.
        if (evaluated && first < 0) {
            first = selector_->Count();
        }
        cboStandard->AddItem(standard->ID().empty() ? standard->Name() : standard->ID());
        selector_->standards_.push_back(std::move(standard));
        selector_->evaluated_.push_back(evaluated);
    }
    if (first < 0 && selector_->Count() > 0) {
        first = 0;
    }
    if (first >= 0) {
        // Choosing from code is no choice of the operator's.
        filling_ = true;
        cboStandard->ListIndex(first);
        filling_ = false;
    }
}

std::shared_ptr<TgToolbarButton> XTgToolbar::AddButton(std::int32_t id, const std::string& caption,
                                                       const automation::Variant& after) {
    return insertButton(id, caption, after.isEmpty() ? id : after.toLong());
}

// Buttons with the same anchor keep the order they were added in. If P and then Q are added after
// 4, P is matched through its group and Q lands behind it. With an unknown anchor the button goes
// to the end.
std::shared_ptr<TgToolbarButton> XTgToolbar::insertButton(std::int32_t id,
                                                          const std::string& caption,
                                                          std::int32_t after) {
    // Behind the last button of the run that starts with the button named by after.
    std::size_t position = buttons_.size();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->ID() == after || (buttons_[i]->Group() == after && after != id)) {
            position = i + 1;
        }
    }
    auto& added =
        tbrButtons->Buttons().Add(static_cast<std::int32_t>(position) + 1, buttonKey(id), caption);
    auto button =
        std::make_shared<TgToolbarButton>(id, after, tbrButtons->Buttons().itemPtr(added.Index()));
    // The button may outlive the toolbar.
    button->changed_ = [toolbar = weak_from_this()] {
        if (auto alive = toolbar.lock()) {
            static_cast<XTgToolbar&>(*alive).layoutButtons();
        }
    };
    buttons_.insert(buttons_.begin() + static_cast<std::ptrdiff_t>(position), button);
    layoutButtons();
    return button;
}

std::shared_ptr<TgToolbarButton> XTgToolbar::Button(std::int32_t id) const {
    auto it = std::find_if(buttons_.begin(), buttons_.end(),
                           [id](const auto& b) { return b->ID() == id; });
    return it == buttons_.end() ? nullptr : *it;
}

void XTgToolbar::setEnabled(std::int32_t id, bool enabled) {
    if (auto button = Button(id)) {
        button->Enabled(enabled);
    }
}

// The range is checked before anything is stored, so a refused mode changes nothing. Buttons that
// do not exist yet are passed over.
void XTgToolbar::SetRunMode(std::int32_t mode) {
    if (mode < kRunIdle || mode > kRunEvaluated) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    runMode_ = mode;
    if (auto start = Button(kButtonStart)) {
        start->Checked(mode == kRunRunning);
    }
    setEnabled(kButtonStop, mode == kRunRunning);
    setEnabled(kButtonNext, mode == kRunEvaluated);
}

// An empty next leaves the Next button as it was. Skip and NA need both no run going on and their
// flag from CreateButtons.
void XTgToolbar::SetNavigationState(const automation::Variant& next, bool running, bool locked) {
    if (!next.isEmpty()) {
        setEnabled(kButtonNext, next.toBool());
    }
    setEnabled(kButtonPrevious, !running);
    setEnabled(kButtonSkip, !running && (flags_ & kFlagSkipEnabled) != 0);
    setEnabled(kButtonNA, !running && (flags_ & kFlagNAEnabled) != 0);
    cboStandard->Enabled(!locked);
}

void XTgToolbar::editLimits() {
    // The host's own dialog; after a change the window judges its values anew.
    const auto limits = element_ ? element_->Limits() : nullptr;
    if (!limits || !limits->HasDialog()) {
        return;
    }
    const auto dialog = std::make_shared<FLimits>();
    const bool changed = dialog->Edit(limits);
    // The dialog is unloaded before the events are raised, so handlers run after it has gone.
    forms::Unload(*dialog);
    if (changed) {
        RaiseEvent(LimitsChanged, "LimitsChanged");
        RaiseEvent(StandardChanged, "StandardChanged");
    }
}

std::vector<std::shared_ptr<TgToolbarButton>> XTgToolbar::callerButtons() const {
    std::vector<std::shared_ptr<TgToolbarButton>> added;
    for (const auto& button : buttons_) {
        if (std::none_of(std::begin(kHostButtons), std::end(kHostButtons),
                         [&](const HostButton& own) { return own.id == button->ID(); })) {
            added.push_back(button);
        }
    }
    return added;
}

bool XTgToolbar::FocusButton(std::int32_t id) {
    const auto button = Button(id);
    if (!button || !button->Enabled() || !button->Visible() || !tbrButtons->Enabled() ||
        !tbrButtons->isShowing()) {
        return false;
    }
    tbrButtons->hotButton(tbrButtons->Buttons().Item(buttonKey(id)).Index());
    tbrButtons->SetFocus();
    return true;
}

void XTgToolbar::clickButton(std::int32_t id) {
    if (Button(id)) {
        tbrButtons->clickButton(buttonKey(id));
    }
}

// A locked list ignores the call. filling_ stays unset here, so a Click that follows raises
// StandardChanged, unlike the choice made in SetTestElement.
void XTgToolbar::chooseStandard(std::int32_t index) {
    if (cboStandard->Enabled()) {
        cboStandard->chooseItem(index);
    }
}

// Resize is connected to this method, so laying_ stops the Move below from starting a second
// layout inside the first. It is cleared before SizeChanged, so a handler that resizes the toolbar
// gets a fresh layout.
void XTgToolbar::layoutButtons() {
    if (laying_) {
        return;
    }
    laying_ = true;
    const double room = std::max(kPictureButtonWidth, Width() - kPartWidth);
    for (const auto& button : buttons_) {
        // A button without a picture shows its caption in its place.
        const bool caption = button->Value() || button->button_->Image().isEmpty();
        button->button_->Width(
            caption ? std::max(kPictureButtonWidth, TextWidth(button->Caption()) + kCaptionPadding)
                    : kPictureButtonWidth);
    }
    // Widths must be set first, as they decide where the row wraps. A last button at top 390 lies
    // in row 2, so the height becomes 2 * 390 + 240 = 1020.
    const auto placed = tbrButtons->buttonRects(room);
    const int rows =
        placed.empty() ? 1 : static_cast<int>(placed.back().top / tbrButtons->ButtonHeight()) + 1;
    const double height = std::max(kMinimumHeight, rows * kRowHeight + 240);
    tbrButtons->Move(0, 0, room, height);
    // The selector right under the progress part, so that it fits a one-row toolbar.
    const double progressHeight = kRowHeight / 2 + 60;
    lblProgress->Move(room, 0, Width() - room, progressHeight);
    cboStandard->Move(room, progressHeight, Width() - room);
    const bool grew = height != Height();
    if (grew) {
        // The toolbar lies along its window's bottom edge: it grows and shrinks upwards.
        Move(Left(), std::max(0.0, Top() + Height() - height), Width(), height);
    }
    laying_ = false;
    if (grew) {
        RaiseEvent(SizeChanged, "SizeChanged");
    }
}

}  // namespace host::testguide
