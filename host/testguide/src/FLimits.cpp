#include "host/testguide/FLimits.h"

#include <optional>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Operator.h>
#include <host/FormatService.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/Standards.h>

namespace host::testguide {
namespace {

// The standards write numbers with "."; a person reads and types them with the decimal
// separator of their locale.
std::string inUserLocale(const std::string& text) {
    const std::string separator = automation::userLocale().decimalSeparator;
    return separator == "." ? text : automation::Replace(text, ".", separator);
}

// Y of a limit as the standard stores it ("" for none).
std::string storedY(const host::IExpectedResult& expected, std::int32_t index) {
    if (const auto* own = dynamic_cast<const host::ExpectedResult*>(&expected)) {
        return own->LimitValue(index);
    }
    return expected.HasLimit(index)
               ? formatService().NumberToText(automation::Variant(expected.Limit(index)))
               : std::string();
}

// Y as a person reads it: the stored value in the user's locale, its "%" kept.
std::string shownY(const std::string& stored) {
    const std::optional<double> value = readLimitValue(stored);
    if (!value) {
        return inUserLocale(stored);
    }
    const bool percent = automation::RTrim(stored).ends_with('%');
    return automation::CStr(automation::Variant(*value)) + (percent ? "%" : "");
}

// Y as typed, in the user's locale, as the standard stores it: "" for none; nothing when the
// standard would not read it.
std::optional<std::string> typedY(const std::string& typed) {
    const std::string trimmed = automation::Trim(typed);
    const std::string separator = automation::userLocale().decimalSeparator;
    const std::string stored =
        separator == "." ? trimmed : automation::Replace(trimmed, separator, ".");
    if (!stored.empty() && !readLimitValue(stored)) {
        return std::nullopt;
    }
    return stored;
}

// A limit as the list shows it: typed Y in its row's form ("CV 0,07", "X+2"), as the
// standard writes it once stored; a text that is no Y as typed.
std::string listedLimit(const host::IExpectedResult& result, std::int32_t index,
                        const std::string& typed) {
    const auto* own = dynamic_cast<const host::ExpectedResult*>(&result);
    const std::optional<std::string> y = typedY(typed);
    if (own == nullptr || !y) {
        return typed;
    }
    host::ExpectedResult shown;
    shown.LimitType(index, own->LimitType(index));
    shown.LimitValue(index, *y);
    return inUserLocale(shown.LimitText(index));
}

}  // namespace

FLimits::FLimits() : Form("FLimits") {
    Caption("Limits");
    // The standard on top, its expected results below, the chosen row's values under the
    // list, OK (Enter) and Cancel (Escape) at the bottom right.
    Move(0, 0, 7200 + (Width() - ScaleWidth()), 4080 + (Height() - ScaleHeight()));
    lblStandard = add<forms::Label>("lblStandard");
    lblStandard->Caption("Standard:");
    lblStandard->Move(120, 150, 1080, 255);
    cboStandard = add<forms::ComboBox>("cboStandard", nullptr, -1, forms::comboDropdownList);
    cboStandard->Move(1260, 105, 5820, 315);
    lvwLimits = add<forms::ListView>("lvwLimits");
    lvwLimits->View(forms::viewReport);
    lvwLimits->FullRowSelect(true);
    lvwLimits->Move(120, 540, 6960, 2400);
    lvwLimits->ColumnHeaders().Add({}, "key", "Measurement", 2700);
    lvwLimits->ColumnHeaders().Add({}, "unit", "Unit", 1200);
    lvwLimits->ColumnHeaders().Add({}, "high", "High", 1500);
    lvwLimits->ColumnHeaders().Add({}, "low", "Low", 1500);
    lblHigh = add<forms::Label>("lblHigh");
    lblHigh->Caption("High:");
    lblHigh->Move(120, 3135, 840, 255);
    txtHigh = add<forms::TextBox>("txtHigh");
    txtHigh->Move(1020, 3090, 1500, 315);
    lblLow = add<forms::Label>("lblLow");
    lblLow->Caption("Low:");
    lblLow->Move(2700, 3135, 840, 255);
    txtLow = add<forms::TextBox>("txtLow");
    txtLow->Move(3600, 3090, 1500, 315);
    cmdOK = add<forms::CommandButton>("cmdOK");
    cmdOK->Caption("OK");
    cmdOK->Default(true);
    cmdCancel = add<forms::CommandButton>("cmdCancel");
    cmdCancel->Caption("Cancel");
    cmdCancel->Cancel(true);
    cmdCancel->Move(ScaleWidth() - 1215 - 120, 3585, 1215, 375);
    cmdOK->Move(cmdCancel->Left() - 1215 - 120, 3585, 1215, 375);

    cboStandard->Click.connect([this] { showStandard(); });
    lvwLimits->ItemClick.connect([this](forms::ListItem& item) {
        row_ = item.Index();
        showRow();
    });
    txtHigh->Change.connect([this] { edited(); });
    txtLow->Change.connect([this] { edited(); });
    cmdOK->Click.connect([this] { accept(); });
    cmdCancel->Click.connect([this] { Hide(); });
}

bool FLimits::Edit(const std::shared_ptr<host::ILimitData>& limits) {
    limits_ = limits;
    edits_.clear();
    accepted_ = false;
    cboStandard->Clear();
    const auto standards = limits ? limits->Standards() : nullptr;
    for (std::int32_t i = 1; standards && i <= standards->Count(); ++i) {
        std::string id;
        std::string name;
        const auto standard = standards->Item(i, id, name);
        cboStandard->AddItem(standard->ID() + " - " + standard->Name());
    }
    if (cboStandard->ListCount() > 0) {
        cboStandard->ListIndex(0);
    }
    showStandard();
    Show(forms::modal);
    limits_.reset();
    return accepted_;
}

std::shared_ptr<host::IExpectedResult> FLimits::expected(std::int32_t standard,
                                                         std::int32_t row) const {
    std::string id;
    std::string name;
    const auto standards = limits_ ? limits_->Standards() : nullptr;
    if (!standards || standard < 1 || standard > standards->Count()) {
        return nullptr;
    }
    const auto results = standards->Item(standard, id, name)->ExpectedResults();
    if (!results || row < 1 || row > results->Count()) {
        return nullptr;
    }
    return results->Item(row);
}

FLimits::Values FLimits::valuesOf(std::int32_t standard, std::int32_t row) const {
    if (const auto found = edits_.find({standard, row}); found != edits_.end()) {
        return found->second;
    }
    return shownValues(standard, row);
}

FLimits::Values FLimits::shownValues(std::int32_t standard, std::int32_t row) const {
    const auto result = expected(standard, row);
    return result ? Values{shownY(storedY(*result, 0)), shownY(storedY(*result, 1))} : Values{};
}

void FLimits::showStandard() {
    showing_ = true;
    lvwLimits->ListItems().Clear();
    const std::int32_t standard = cboStandard->ListIndex() + 1;
    for (std::int32_t row = 1; expected(standard, row); ++row) {
        const auto result = expected(standard, row);
        forms::ListItem& item = lvwLimits->ListItems().Add({}, {}, result->Key());
        item.SubItems(1, result->Unit());
        // A row edited before shows what was typed, as the boxes do when it is chosen.
        const auto typed = edits_.find({standard, row});
        item.SubItems(2, typed != edits_.end() ? listedLimit(*result, 0, typed->second.first)
                                               : inUserLocale(result->LimitText(0)));
        item.SubItems(3, typed != edits_.end() ? listedLimit(*result, 1, typed->second.second)
                                               : inUserLocale(result->LimitText(1)));
    }
    row_ = lvwLimits->ListItems().Count() > 0 ? 1 : 0;
    if (row_ > 0) {
        lvwLimits->SelectedItem(&lvwLimits->ListItems().Item(row_));
    }
    showing_ = false;
    showRow();
}

void FLimits::showRow() {
    showing_ = true;
    const Values values = valuesOf(cboStandard->ListIndex() + 1, row_);
    txtHigh->Text(values.first);
    txtLow->Text(values.second);
    txtHigh->Enabled(row_ > 0);
    txtLow->Enabled(row_ > 0);
    showing_ = false;
}

void FLimits::edited() {
    if (showing_ || row_ == 0) {
        return;
    }
    edits_[{cboStandard->ListIndex() + 1, row_}] = {txtHigh->Text(), txtLow->Text()};
    // The list shows the row's values as typed, whichever row is chosen later.
    const auto result = expected(cboStandard->ListIndex() + 1, row_);
    if (result && row_ <= lvwLimits->ListItems().Count()) {
        forms::ListItem& item = lvwLimits->ListItems().Item(row_);
        item.SubItems(2, listedLimit(*result, 0, txtHigh->Text()));
        item.SubItems(3, listedLimit(*result, 1, txtLow->Text()));
    }
}

void FLimits::accept() {
    // Each limit as the standard will store it: one nobody edited keeps its stored text, a
    // typed one is read once, as the standard reads it.
    std::map<std::pair<std::int32_t, std::int32_t>, Values> stored;
    for (const auto& [where, values] : edits_) {
        const auto result = expected(where.first, where.second);
        if (!result) {
            continue;
        }
        const Values shown = shownValues(where.first, where.second);
        const auto limit = [&](const std::string& typed, const std::string& before,
                               std::int32_t index) -> std::optional<std::string> {
            return typed == before ? std::optional(storedY(*result, index)) : typedY(typed);
        };
        const auto high = limit(values.first, shown.first, 0);
        const auto low = limit(values.second, shown.second, 1);
        if (!high || !low) {
            forms::MsgBox("The limits of " + result->Key() + " must be numbers, or empty for none.",
                          forms::okOnly + forms::iconExclamation, Caption());
            return;
        }
        stored[where] = {*high, *low};
    }
    for (const auto& [where, values] : stored) {
        const auto result = expected(where.first, where.second);
        result->Initialize(result->Key(), result->Unit(), values.first, values.second);
    }
    accepted_ = !stored.empty();
    Hide();
}

}  // namespace host::testguide
