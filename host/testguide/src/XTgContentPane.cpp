/*
 * Holds a result control, a details control and any number of added pages, and shows one page at a
 * time. Page 0 is the result page, where the result and details controls appear together; added
 * pages count from 1, and selected_ holds the current number. Changes to the controls, the pages
 * or the selection go through arrange, which puts the controls into the pane and sets their
 * visibility, but only between Attach and Detach. Before that, the changes are just remembered.
 */
#include "host/testguide/XTgContentPane.h"

#include <algorithm>

#include <automation/error.h>
#include <forms/Form.h>

namespace host::testguide {

XTgContentPane::XTgContentPane() : UserControl("XTgContentPane", 8895, 5175) {
    Resize.connect([this] { arrange(); });
}

void XTgContentPane::SetTestElement(const std::shared_ptr<host::ITestElement>& element,
                                    const std::shared_ptr<host::IRunContext>& runContext) {
    element_ = element;
    runContext_ = runContext;
}

void XTgContentPane::ResultControl(std::shared_ptr<forms::VisualControl> control) {
    result_ = std::move(control);
    arrange();
}

void XTgContentPane::DetailsControl(std::shared_ptr<forms::VisualControl> control) {
    details_ = std::move(control);
    arrange();
}

std::int16_t XTgContentPane::AddPage(const std::shared_ptr<TgPaneItem>& item,
                                     const std::shared_ptr<forms::VisualControl>& control) {
    if (!item || !control) {
        automation::raise(automation::err::kObjectNotSet);
    }
    // The page number is returned as a signed 16-bit value, so 32767 is the last one that fits.
    if (pages_.size() >= 0x7FFF) {
        automation::raise(automation::err::kOverflow);
    }
    pages_.push_back({item, control, true});
    arrange();
    return static_cast<std::int16_t>(pages_.size());
}

// Turns a page number into an index: with three pages, 1 gives 0 and 3 gives 2, while -1 and 4 are
// out of range. Page 0 has no entry in pages_ and gets an error of its own.
std::size_t XTgContentPane::pageIndex(std::int32_t number) const {
    if (number < 0 || number > PageCount()) {
        automation::raise(automation::err::kSubscriptOutOfRange);
    }
    if (number == 0) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    return static_cast<std::size_t>(number - 1);
}

void XTgContentPane::ShowPage(std::int32_t number, bool available) {
    pages_[pageIndex(number)].available = available;
    // A page that is withdrawn while selected gives way to the result page. PageSelected is not
    // raised for this.
    if (!available && selected_ == number) {
        selected_ = 0;
    }
    arrange();
}

void XTgContentPane::SelectPage(std::int32_t number) {
    // Page 0 must skip the lookup, which would refuse it; it can be selected at any time.
    if (number != 0 && !pages_[pageIndex(number)].available) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    select(number);
}

void XTgContentPane::select(std::int32_t number) {
    selected_ = number;
    arrange();
}

// Answers false for a number out of range where pageIndex would raise an error, so choosePage can
// simply ignore such a number.
bool XTgContentPane::PageAvailable(std::int32_t number) const {
    return number == 0 || (number > 0 && number <= PageCount() &&
                           pages_[static_cast<std::size_t>(number - 1)].available);
}

const std::shared_ptr<TgPaneItem>& XTgContentPane::PageItem(std::int32_t number) const {
    return pages_[pageIndex(number)].item;
}

void XTgContentPane::Attach(forms::Form& window) {
    // Attaching the same window again only arranges anew; a different one has to wait until the
    // first is detached.
    if (window_ != nullptr && window_ != &window) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    window_ = &window;
    arrange();
}

void XTgContentPane::Detach(forms::Form& window) {
    if (window_ != &window) {
        return;
    }
    // Cleared before the controls are given back, so that an arrange set off meanwhile returns at
    // once and does not take them in again.
    window_ = nullptr;
    auto giveBack = [](const std::shared_ptr<forms::VisualControl>& control) {
        if (control) {
            control->Container(nullptr);
        }
    };
    giveBack(result_);
    giveBack(details_);
    for (const auto& p : pages_) {
        giveBack(p.control);
    }
}

// Drops the references without touching the controls' containers. Detach has to come first where
// controls are to be given back, as it finds them through these members.
void XTgContentPane::Clear() {
    pages_.clear();
    result_.reset();
    details_.reset();
    element_.reset();
    runContext_.reset();
    selected_ = 0;
}

void XTgContentPane::choosePage(std::int32_t number) {
    if (!Enabled() || !PageAvailable(number) || number == selected_) {
        return;
    }
    // The new page is in place before the event is raised, so a handler already sees it.
    // SelectPage, the way for code, raises no event.
    select(number);
    RaiseEvent(PageSelected, "PageSelected", number);
}

void XTgContentPane::pressMouse(std::int16_t button, std::int16_t shift, float x, float y) {
    RaiseEvent(MouseDown, "MouseDown", button, shift, x, y);
}

bool XTgContentPane::dispatch(std::int32_t dispid,
                              const std::vector<automation::Variant>& arguments,
                              automation::Variant& result) {
    if (dispid != kDispSelectPage) {
        return false;
    }
    SelectPage(argument(arguments, 0).toLong());
    return true;
}

void XTgContentPane::arrange() {
    if (window_ == nullptr) {
        return;
    }
    const bool onResultPage = selected_ == 0;
    for (const auto& control : {result_, details_}) {
        if (control) {
            control->Container(this);
            control->Visible(onResultPage);
        }
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        auto& control = *pages_[i].control;
        control.Container(this);
        // Added pages fill the pane below the tab row; the result and details controls keep the
        // position and size they came with.
        control.Move(0, kTabRowHeight, ScaleWidth(), std::max(0.0, ScaleHeight() - kTabRowHeight));
        control.Visible(static_cast<std::int32_t>(i) + 1 == selected_);
    }
}

}  // namespace host::testguide
