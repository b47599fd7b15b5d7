// The survey record of CResultMQSA: what a new survey holds and the table and list lets.
#include <algorithm>
#include <array>

#include <automation/dates.h>
#include <automation/error.h>
#include <host/LanguageService.h>

#include "testlib/CResultMQSA.h"
#include "testlib/FrmTimer.h"
#include "testlib/SeparatedTable.h"

namespace testlib {

namespace {

// Summary lines without a mark of their own.
constexpr std::array<std::int32_t, 13> kUnmarkedSummaryRows{1,  5,  8,  12, 14, 16, 18,
                                                            19, 20, 21, 24, 26, 30};

// ReDim takes inclusive bounds, so the counts become upper bounds less one: makeTable(13, 2) has
// rows 0 to 12 and columns 0 to 1.
automation::Array<std::string> makeTable(std::int32_t rows, std::int32_t columns) {
    automation::Array<std::string> table;
    table.ReDim({{0, rows - 1}, {0, columns - 1}});
    return table;
}

}  // namespace

// Hands out the member itself, so what a caller assigns through the reference lands in the record;
// createRecord relies on this.
automation::Array<std::string>& SurveyRecord::table(SurveyTableId id) {
    switch (id) {
        case SurveyTableId::Evaluation:
            return Evaluation;
        case SurveyTableId::DeviXrayLightField:
            return DeviXrayLightField;
        case SurveyTableId::DeviXrayEdgeImageReceptor:
            return DeviXrayEdgeImageReceptor;
        case SurveyTableId::Alignment:
            return Alignment;
        case SurveyTableId::Resolution:
            return Resolution;
        case SurveyTableId::ThicknesskVpTracking:
            return ThicknesskVpTracking;
        case SurveyTableId::DensityControlFunction:
            return DensityControlFunction;
        case SurveyTableId::SmallCassettes:
            return SmallCassettes;
        case SurveyTableId::LargeCassettes:
            return LargeCassettes;
        case SurveyTableId::ArtifactEvaluation:
            return ArtifactEvaluation;
        case SurveyTableId::ImageQuality:
            return ImageQuality;
        case SurveyTableId::Viewbox:
            return Viewbox;
        case SurveyTableId::ImageModeTracking:
            return ImageModeTracking;
    }
    // The switch has no default, so an id that matches no case ends here. A new table id needs a
    // case above.
    automation::raise(automation::err::kSubscriptOutOfRange);
}

const automation::Array<std::string>& SurveyRecord::table(SurveyTableId id) const {
    // The cast lets both overloads share one switch. The other overload only picks a member and
    // changes nothing.
    return const_cast<SurveyRecord*>(this)->table(id);
}

// Fills the record in guarded steps, so a step that fails leaves its own fields and the rest still
// run. The order counts: the date parts come before the picker that reads them, and the tables
// before their labels.
void CResultMQSA::createRecord() {
    auto& r = record_;
    automation::skipOnError([&] {
        r.PreliminaryResults = makeTable(13, 2);
        for (auto& cell : r.PreliminaryResults) {
            cell = kSurveyPass;
        }
        // Row 12 is the viewbox line of the preliminary page, and column 1 prints under the MQSA
        // heading.
        r.PreliminaryResults(12, 1) = kSurveyNA;
    });
    automation::skipOnError([&] {
        r.SummaryPage = makeTable(33, 2);
        for (std::int32_t row = 0; row <= 32; ++row) {
            const bool unmarked =
                std::ranges::find(kUnmarkedSummaryRows, row) != kUnmarkedSummaryRows.end();
            // These rows keep a pass in column 0 and get NA only in column 1. Row 0 becomes pass
            // and pass, row 11 pass and NA, row 12 "-" and "-".
            const bool acrOnly = row == 11 || row == 31 || row == 32;
            r.SummaryPage(row, 0) = unmarked ? "-" : kSurveyPass;
            r.SummaryPage(row, 1) = unmarked ? "-" : acrOnly ? kSurveyNA : kSurveyPass;
        }
    });
    r.pLBIndex = 0;
    automation::skipOnError([&] {
        // Read once, so day, month and year belong to the same date even when midnight passes
        // between the lines.
        const auto today = automation::Today();
        r.Day = std::to_string(automation::Day(today));
        r.Month = std::to_string(automation::Month(today));
        r.Year = std::to_string(automation::Year(today));
        r.IQDay1 = r.IQDay2 = r.Day;
        r.IQMonth1 = r.IQMonth2 = r.Month;
        r.IQYear1 = r.IQYear2 = r.Year;
    });
    automation::skipOnError([&] {
        const auto picker = std::make_shared<FrmTimer>();
        picker->SetDTPicketDate(r.Day, r.Month, r.Year);
        r.SurveyDate = picker->GetDTPicketDate();
        r.IQDate1 = r.SurveyDate;
        r.IQDate2 = r.SurveyDate;
    });
    for (const auto& description : kSurveyTables) {
        automation::skipOnError(
            [&] { r.table(description.id) = makeTable(description.rows, description.columns); });
    }
    // Ten entries, 0 to 9, one for each heading that PrintComment goes through.
    automation::skipOnError([&] { r.pComment = automation::Array<std::string>(0, 9); });
    // Runs after the loop above, because assigning a new table would wipe labels already written.
    for (const auto id : kSurveyLabelOrder) {
        WriteSurveyLabels(r.table(id), id);
    }
}

void WriteSurveyLabels(automation::Array<std::string>& table, SurveyTableId id,
                       const SurveyLabelLookup& lookup) {
    // Each label has its own guard, so one that fails leaves the others. A label without a key
    // writes just its suffix; without a lookup the text comes from the language service.
    for (const auto& label : surveyTable(id).labels) {
        automation::skipOnError([&] {
            std::string text;
            if (!label.key.empty()) {
                const std::string key(label.key);
                text = lookup ? lookup(key) : host::languageService().GetText("Halvex", key);
            }
            table(label.row, label.column) = text + std::string(label.suffix);
        });
    }
}

void CResultMQSA::letTable(automation::Array<std::string>& field,
                           const automation::Array<std::string>& value) {
    if (value.dimensions() != 2) {
        return;
    }
    // The cells are cleaned in a copy, so a failure halfway leaves the field as it was.
    auto copy = value;
    for (auto& cell : copy) {
        cell = WithoutTableSeparator(std::move(cell));
    }
    field = std::move(copy);
}

void CResultMQSA::ImageQuality(const automation::Array<std::string>& value) {
    // Repeats the test of letTable, which returns silently; without it a refused value would still
    // refresh the scores from the old table.
    if (value.dimensions() != 2) {
        return;
    }
    letTable(record_.ImageQuality, value);
    const auto& table = record_.ImageQuality;
    automation::skipOnError([&] { record_.pSummPage1Fiber = table(14, 2); });
    automation::skipOnError([&] { record_.pSummPage1Speck = table(17, 2); });
    automation::skipOnError([&] { record_.pSummPage1Mass = table(20, 2); });
}

void CResultMQSA::pComment(const automation::Array<std::string>& value) {
    // Only the number of dimensions is checked, so the list may have other bounds than 0 to 9.
    if (value.dimensions() == 1) {
        record_.pComment = value;
    }
}

}  // namespace testlib
