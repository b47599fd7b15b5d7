/*
 * Lists measurements with their units, under a note that can be shown or hidden. Each row is kept
 * in rows_ with its key and limit forms, while the list box holds only the caption, so both are
 * filled and cleared together. Limit data comes in through Initialize, and refreshing depends on
 * the auto refresh switch.
 */
#include "host/testguide/XLimitView.h"

#include <algorithm>

#include <automation/error.h>
#include <automation/strings.h>
#include <host/ILimitData.h>

namespace host::testguide {

namespace {

constexpr std::string_view kFormsStart = "<op>";
constexpr std::string_view kFormsEnd = "</op>";

// Splits a text such as "<op>a;b</op>" into "a" and "b". A missing marker, an empty form as in
// "a;;b", or no form at all raises an error, so a stored row has at least one form.
std::vector<std::string> parseLimitForms(const std::string& text) {
    if (text.size() < kFormsStart.size() + kFormsEnd.size() || !text.starts_with(kFormsStart) ||
        !text.ends_with(kFormsEnd)) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    const std::string inner =
        text.substr(kFormsStart.size(), text.size() - kFormsStart.size() - kFormsEnd.size());
    std::vector<std::string> forms;
    for (const auto& form : automation::Split(inner, ";")) {
        if (form.empty()) {
            automation::raise(automation::err::kInvalidProcedureCall);
        }
        forms.push_back(form);
    }
    if (forms.empty()) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    return forms;
}

}  // namespace

XLimitView::XLimitView() : UserControl("XLimitView", 9000, 4800) {
    lblNote = add<forms::Label>("lblNote");
    lblNote->WordWrap(true);
    lblNote->Move(120, 120, Width() - 240, 495);
    lblNote->Visible(false);
    lstRows = add<forms::ListBox>("lstRows");
    lstRows->Move(120, 720, Width() - 240, Height() - 840);
}

void XLimitView::AddMeasurement(const std::string& key, std::string& caption,
                                const std::string& unit, std::string& limitForms) {
    // Parsing and the duplicate check come before any change, so a refused call leaves the rows
    // and the list as they were.
    auto forms = parseLimitForms(limitForms);
    if (std::any_of(rows_.begin(), rows_.end(), [&](const Row& row) { return row.key == key; })) {
        automation::raise(automation::err::kDuplicateKey);
    }
    rows_.push_back({key, caption, unit, std::move(forms)});
    // The caption "Voltage" with the unit "V" is listed as "Voltage [V]"; without a unit there are
    // no brackets.
    lstRows->AddItem(unit.empty() ? caption : caption + " [" + unit + "]");
}

void XLimitView::ShowNote(bool show, const std::string& text) {
    lblNote->Caption(text);
    lblNote->Visible(show);
}

// Forgets the keys too, so the same measurements can be added again. The limit data and the auto
// refresh setting stay.
void XLimitView::PrepareRows() {
    rows_.clear();
    lstRows->Clear();
    ShowNote(false, {});
}

void XLimitView::AutoRefresh(bool value) {
    autoRefresh_ = value;
    // Refresh does nothing while the switch is off, so turning it on refreshes at once.
    if (value) {
        Refresh();
    }
}

void XLimitView::Initialize(const automation::Variant& data) {
    // An empty value and a null object both mean no limits, and drop the ones held before.
    if (data.isEmpty() || (data.isObject() && !data.toObject())) {
        limits_.reset();
    } else {
        limits_ = data.toObjectAs<host::ILimitData>();
    }
    Refresh();
}

void XLimitView::Refresh() {
    if (autoRefresh_) {
        ++refreshes_;
    }
}

bool XLimitView::dispatch(std::int32_t dispid, const std::vector<automation::Variant>& arguments,
                          automation::Variant& result) {
    switch (dispid) {
        case kDispShowNote:
            ShowNote(argument(arguments, 0).toBool(), argument(arguments, 1).toString());
            return true;
        case kDispAutoRefresh:
            AutoRefresh(argument(arguments, 0).toBool());
            return true;
        default:
            // An unknown number is left to Invoke, which turns the false into an error.
            return false;
    }
}

}  // namespace host::testguide
