// The details pane of the test-guide window: the instructions for the current step, as one
// text or as a list of lines of which the caller marks the ones that apply now. It shows
// the texts it is given as they are (the caller looks its keys up), whole: lines beyond its
// height are scrolled to, by the wheel, the scroll bar or the keys once Tab reached it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/variant.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>

#include "host/testguide/LateBound.h"

namespace host::testguide {

// Dispatch identifiers of ShowTextList and SetActiveItems.
inline constexpr std::int32_t kDispShowTextList = 0x60030002;
inline constexpr std::int32_t kDispSetActiveItems = 0x60030004;

class XTestWizard : public forms::UserControl, public LateBound {
  public:
    XTestWizard();

    // A text, or an array of texts shown one per line. Anything else raises 13.
    void ShowText(const automation::Variant& text);
    // A list of lines (an array of texts); all of them apply until SetActiveItems. A value
    // that is no array raises 13.
    void ShowTextList(const automation::Variant& lines);
    // The 1-based numbers of the lines that apply (an array of numbers); only those are
    // shown. Numbers that name no line are passed over. A value that is no array raises 13.
    void SetActiveItems(const automation::Variant& items);

    const std::vector<std::string>& Lines() const { return lines_; }
    // The line numbers that apply, in line order.
    std::vector<std::int32_t> ActiveItems() const;
    // What the pane shows: the lines that apply, separated by CR LF.
    const std::string& Text() const { return txtText->Text(); }

    // Read-only, multi-line, with a vertical scroll bar.
    std::shared_ptr<forms::TextBox> txtText;

  protected:
    bool dispatch(std::int32_t dispid, const std::vector<automation::Variant>& arguments,
                  automation::Variant& result) override;

  private:
    void setLines(const automation::Variant& value);
    void showActive();

    std::vector<std::string> lines_;
    std::vector<bool> active_;
};

}  // namespace host::testguide
