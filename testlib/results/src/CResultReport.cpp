// The printed result: one table of every stored exposure's rows, the calculations with the
// last exposure, and the waveforms as charts. The header's first limit column is limit 0 (the
// high limit), as in every row.
//
// The print selection. The result views hand their column visibility lists to the print
// comment (one list each time another exposure is shown: a summary flag, then "1" or "0" for
// each listed column), and the element appends that comment to the result's. Read for what
// it is, the first list (exposure 1) says which of the view's columns the person saw; a
// column the view hid leaves the row it shows out of every exposure only when that row holds
// no value and no limit judged it: a stored value never leaves the record, and a judged row
// prints, pass or fail, with its limits. Nothing else is switched off by it: the calculated
// rows print under "Calculations". A list that does not read as the view wrote it hides
// nothing.
//
// A label ("Exposure n", "Calculations") stands only above rows printed under it (or an
// exposure's charts): a test whose every row the selection left out prints no bare label.
//
// The values over the series print with the last exposure, an earlier exposure's too where a
// limit judged them (they count toward the verdict), named for the exposures they cover; what a
// person wrote beside a row's status prints under the row, as written.
//
// A row prints the limits that judged it, and beside them only their standards, its failed
// mark beside those whose limits it breaks, as the judgement recorded on the row when it was
// evaluated names them (a stored result is judged again as it is read): one the evaluation
// reads or passes without them (the linearity's adjacency flag, a kVp error the exposure's
// criterion leaves out) prints its value alone; a standard whose limit for the row judged
// nothing (a bound that did not read, the low above the high) stands beside it with "not
// judged" where its limits would stand; one a limit was meant to judge and none did (its adjacency
// did not read, it has no value, no limit of its own) prints no limits and "not judged" where its
// standard would stand, why standing under the test's heading. A standard the run did not
// select judged nothing: it stands beside no row.
#include <algorithm>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/IReport.h>
#include <host/LanguageService.h>
#include <host/report/TableText.h>

#include "ResultShared.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

// The columns one list of a result view names: the row position (in the result's rows) of
// its first listed column, and how many columns the list of exposure 1 and of a later
// exposure hold. The views show the row at position p in their column p (the list view
// counts from 1: its column p + 1).
struct ListedColumns {
    std::size_t first = 1;
    std::size_t atFirstExposure = 0;
    std::size_t later = 0;
};

// The flags of one list, read from parts[at] on; empty when they are not a list the view
// wrote: a summary flag 0, 1 or 2 that agrees with count column flags 0 or 1.
std::vector<bool> readList(const automation::Array<std::string>& parts, std::int32_t& at,
                           std::size_t count) {
    if (count == 0 || at + static_cast<std::int32_t>(count) > parts.UBound()) {
        return {};
    }
    const std::string summary = parts(at);
    std::vector<bool> shown;
    for (std::size_t k = 1; k <= count; ++k) {
        const std::string& flag = parts(at + static_cast<std::int32_t>(k));
        if (flag != "0" && flag != "1") {
            return {};
        }
        shown.push_back(flag == "1");
    }
    const bool any = std::find(shown.begin(), shown.end(), true) != shown.end();
    const bool all = std::find(shown.begin(), shown.end(), false) == shown.end();
    if (summary != (!any ? "0" : (all ? "1" : "2"))) {
        return {};
    }
    at += static_cast<std::int32_t>(count) + 1;
    return shown;
}

// The row positions whose column the view hid, read from the comment's lists.
std::vector<bool> hiddenPositions(const std::string& comment, const ListedColumns& columns) {
    // The lists follow the merge marker's flag; a comment carried over from an earlier run
    // without the marker holds them from its first "!".
    std::string lists;
    const auto marker = comment.find(CommentOverrideMarker);
    if (marker != std::string::npos) {
        const auto flag = comment.find('!', marker);
        lists = flag == std::string::npos ? std::string() : comment.substr(flag + 1);
    } else {
        const std::string plain = host::languageService().ToPlainText(comment, true);
        lists = plain.empty() ? plain : plain.substr(1);
    }
    const auto parts = automation::Split(lists, "!");
    std::int32_t at = 0;
    std::vector<bool> hidden;
    const auto take = [&](const std::vector<bool>& shown, std::size_t from) {
        hidden.resize(std::max(hidden.size(), columns.first + shown.size()), false);
        for (std::size_t k = from; k < shown.size(); ++k) {
            hidden[columns.first + k] = !shown[k];
        }
    };
    const auto first = readList(parts, at, columns.atFirstExposure);
    take(first, 0);
    // A later list names more columns (the linearity's last one): it tells those.
    if (!first.empty() && columns.later > columns.atFirstExposure) {
        take(readList(parts, at, columns.later), columns.atFirstExposure);
    }
    return hidden;
}

// The caption of an earlier exposure's value over the series, naming the exposures it is
// computed over ("CV Exposure (exposures 1 to 2)").
std::string soFarCaption(const std::string& caption, std::uint8_t n) {
    if (caption.empty()) {
        return caption;
    }
    return caption +
           (n == 1 ? std::string(" (exposure 1)") : " (exposures 1 to " + std::to_string(n) + ")");
}

// What a person wrote beside a row's status, as a row of its own printed under it, as written
// (what stands before: the row's caption where the row itself does not print).
std::string writtenRow(const std::string& written, const std::string& before) {
    return "|" + automation::Space(9) + "{\\i " +
           host::escapeReportText(before +
                                  "written beside its status: " + automation::quoted(written)) +
           "};";
}

}  // namespace

struct CResultCommon::PrintState {
    std::shared_ptr<host::IReport> report;
    std::string format;
    std::string header;  // the header row; the label or row follows it
    std::int32_t page = 0;
    bool headerPrinted = false;

    void table(const std::string& headerText, const std::string& body) {
        std::string f = format;
        std::string h = headerText;
        std::string b = body;
        report->PrintTable(f, h, b, 0, 0, 0);
    }
    bool pageChanged() const { return report->PageNumber() != page; }
    void prepare() {
        report->FontSize(7);
        report->Indent(0);
        report->TableBorder(1);
    }
    // Empty rows that take the room of what follows; whether they stayed on the page tells
    // whether it fits.
    void probe(std::int32_t rows) {
        std::string empty;
        for (std::int32_t i = 0; i < rows; ++i) {
            empty += ";";
        }
        table("", empty);
    }
    // How many table rows the text holds: a row and what a person wrote beside its status
    // below it are printed, and probed, as one.
    static std::int32_t rowsIn(const std::string& text) {
        return static_cast<std::int32_t>(host::report::splitTableRows(text).size());
    }
    // A label and the first row under it (none: ""), kept together: a label never ends a
    // page alone. withoutHeader is the label as printed when the header stands already,
    // atTop the label under a new header.
    void label(const std::string& atTop, const std::string& withoutHeader,
               const std::string& firstRow) {
        prepare();
        const std::int32_t y = report->CurrentY();
        probe(2 + rowsIn(firstRow));
        if (pageChanged()) {
            report->CurrentY(report->PageTop(1) + 35);
            table("", ";");
            table(header, atTop + firstRow);
            page = report->PageNumber();
            headerPrinted = true;
            return;
        }
        report->CurrentY(y);
        if (!headerPrinted) {
            table(header, atTop + firstRow);
            page = report->PageNumber();
            headerPrinted = true;
        } else {
            table("", withoutHeader + firstRow);
        }
    }
    void row(const std::string& text) {
        prepare();
        const std::int32_t y = report->CurrentY();
        probe(std::max(1, rowsIn(text)));
        if (pageChanged()) {
            report->CurrentY(report->PageTop(1) + 35);
            table("", ";");
            table(header, text);
            page = report->PageNumber();
            headerPrinted = true;
            return;
        }
        report->CurrentY(y);
        table("", text);
    }
    // A label with its rows under it.
    void block(const std::string& atTop, const std::string& withoutHeader,
               const std::vector<std::string>& rows) {
        label(atTop, withoutHeader, rows.empty() ? std::string() : rows.front());
        for (std::size_t i = 1; i < rows.size(); ++i) {
            row(rows[i]);
        }
    }
};

bool CResultCommon::waveformHasValues(const std::vector<std::shared_ptr<IWaveform>>& list,
                                      std::size_t i) const {
    return i < list.size() && list[i] && list[i]->ValueCount() > 0;
}

bool CResultCommon::CheckReportRow(const std::string& key, bool& calculationStart,
                                   std::int32_t mode, std::uint8_t n) const {
    if (mode == 1) {
        const bool beforeLast = n < storedCount_;
        switch (testID_) {
            case kRadioRepro:
                return beforeLast && overTheSeries(key);
            case kMammoAccRepro:
            case kMammoAec:
                return beforeLast && automation::Left(key, 2) == "ER";
            case kRadioAccuracy:
            case kRadioLinearity:
                return (key == kAdjacentKey || key == kNonAdjacentKey) && n == 1;
            default:
                return false;
        }
    }
    std::string first;
    if (testID_ == kRadioRepro) {
        if (detector_ == 1 || detector_ == 4) {
            first = kAvgKVpAvgKey;
        } else if (detector_ == 2) {
            first = kAvgMAKey;
        } else if (detector_ == 3 || detector_ == 5) {
            first = tvMode_ != 0 ? kAvgExposureRateKey : kAvgExposureKey;
        }
    } else if (testID_ == kMammoAec) {
        if (detector_ == 1 || detector_ == 4) {
            first = kEnergyCorrectedMeanValuesKey;
        } else if ((detector_ == 3 || detector_ == 5) && tvMode_ == 0) {
            first = kStandardDeviationsKey;
        }
    }
    if (!first.empty() && key == first) {
        calculationStart = true;
    }
    return false;
}

RowJudgement CResultCommon::printedJudgement(const CMeasurement& row) {
    if (!row.Judgement()) {
        return {};
    }
    // As recorded when the row was evaluated, each standard as the limits printed it.
    const auto& printed = ReportStandards();
    const auto asPrinted = [&](const std::vector<std::shared_ptr<host::IStandard>>& standards) {
        std::vector<std::shared_ptr<host::IStandard>> found;
        for (const auto& standard : standards) {
            const auto at = std::find_if(printed.begin(), printed.end(), [&](const auto& p) {
                return p && standard && p->ID() == standard->ID() && p->Name() == standard->Name();
            });
            if (at != printed.end()) {
                found.push_back(*at);
            }
        }
        return found;
    };
    RowJudgement judgement = *row.Judgement();
    judgement.by = asPrinted(judgement.by);
    judgement.broke = asPrinted(judgement.broke);
    judgement.idle = asPrinted(judgement.idle);
    return judgement;
}

bool CResultCommon::judgedRow(const CMeasurement& row) {
    if (row.Status() == host::kStatusFail) {
        return true;
    }
    const auto judgement = printedJudgement(row);
    return !judgement.by.empty() || judgement.leftUnjudged;
}

void CResultCommon::PrintReport(const std::shared_ptr<host::IReport>& report,
                                const automation::ObjectPtr&) {
    if (!report) {
        return;
    }
    PrintState state;
    state.report = report;
    // The header and the column format.
    automation::skipOnError([&] {
        const auto t = [&](const char* key) { return report->GetText("Halvex", key, {}); };
        const std::int32_t w = report->PageWidth(10);
        const std::int32_t a = (w - 3360) / 6 - 50;
        const bool limits = (report->Options() & 2) != 0 && ReportStandards().size() >= 2;
        std::string header = "|{\\i\\b " + t("312::Result:") + "}|{\\i\\b }|{\\i\\b " +
                             t("231::Value") + "}|{\\i\\b " + t("234::Unit") + "}";
        if (limits) {
            header += "|{\\i\\b " + t("232::High limit") + "}|{\\i\\b " + t("233::Low limit") +
                      "}|{\\i\\b " + t("22322::Standard") + "}";
        }
        state.header = header + ";";
        std::string format = "<+560|<2440";
        for (const std::int32_t width : {a - 1000, a + 200, a - 100, a - 50, a, a + 500}) {
            format += "|>+" + std::to_string(width);
        }
        state.format = format + "|<+!554|<+560;";
    });
    if (storedCount_ == 0) {
        return;
    }
    // The columns of the view that showed the exposures: the grid for tests 100 and 300, the
    // list for the others; the grid leaves its first column out of the lists (the linearity
    // also its "Adjacent" column, and its last column at exposure 1).
    std::vector<bool> hidden;
    automation::skipOnError([&] {
        const auto columns = static_cast<std::size_t>(
            std::max(0, rows_->Count() - (testID_ == kRadioRepro ? calculatedRows_ : 0)));
        ListedColumns listed;
        if (testID_ == kRadioLinearity) {
            listed = {2, columns >= 3 ? columns - 3 : 0, columns >= 2 ? columns - 2 : 0};
        } else if (testID_ == kFluoroExposureRate || testID_ == kMammoAccRepro ||
                   testID_ == kMammoAec) {
            const std::size_t n = detector_ == 4 || detector_ == 5 ? 12 : 8;
            listed = {1, n - 1, n - 1};
        } else {
            listed = {1, columns >= 1 ? columns - 1 : 0, columns >= 1 ? columns - 1 : 0};
        }
        hidden = hiddenPositions(comment_, listed);
    });
    const std::int32_t options = report->Options();
    const bool failedOnly = (options & 16) != 0;
    const bool waveforms = report->ReportKind() == 3 && (options & 8) != 0;
    state.table("", ";");
    state.page = report->PageNumber();
    bool labelShownForWaveforms = false;

    const auto hasWaveforms = [&](std::size_t index) {
        return waveforms &&
               (waveformHasValues(kvWaves_, index) || waveformHasValues(maWaves_, index));
    };
    const auto printWaveforms = [&](std::size_t index) {
        if (!hasWaveforms(index)) {
            return;
        }
        automation::skipOnError([&] {
            if (waveformHasValues(kvWaves_, index)) {
                kvWaves_[index]->WaveformType(1);
                kvWaves_[index]->PrintReport(report);
            }
            if (waveformHasValues(maWaves_, index)) {
                maWaves_[index]->WaveformType(3);
                maWaves_[index]->PrintReport(report);
            }
        });
        if (report->PageNumber() != state.page) {
            state.page = report->PageNumber();
            state.headerPrinted = false;
        }
    };
    const bool grouped =
        testID_ == kRadioRepro || testID_ == kMammoAccRepro || testID_ == kMammoAec;

    std::uint8_t n = 1;
    for (std::size_t index = 0; index < snapshots_.size(); ++index, ++n) {
        const auto snapshot = snapshots_[index];
        if (!snapshot) {
            continue;
        }
        // The exposure's printed rows, and with the last exposure the calculated ones.
        std::vector<std::string> rows;
        std::vector<std::string> calculated;
        bool calculations = false;
        std::size_t position = 0;
        for (const auto& row : *snapshot) {
            const std::size_t at = position++;
            const std::string key = row->Key();
            bool start = false;
            // Test 700's phantom thickness and mode, the configuration's as the exposure was
            // set up, print where they hold a value: a stored value never leaves the record.
            const bool setUpCopy =
                testID_ == kFluoroExposureRate && (key == "Phantom Thickness" || key == "Mode");
            // An earlier exposure's value over the series prints with it where a limit judged
            // it: it counts toward the verdict (not the last one's copies, printed with it).
            const bool judgedSoFar = n < storedCount_ && overTheSeries(key) &&
                                     !copiedOverTheSeries(key) && judgedRow(*row);
            // What a person wrote beside a row's status stands under it; beside a row the table
            // leaves out, under its exposure with the row's caption.
            const std::string written = row->PersonsText();
            if (key == "Import Waveform" || (CheckReportRow(key, start, 1, n) && !judgedSoFar) ||
                (setUpCopy && valueText(row->Value()).empty())) {
                if (!written.empty() && (!failedOnly || row->Status() == host::kStatusFail)) {
                    rows.push_back(writtenRow(written, automation::quoted(report->GetText(
                                                           "Halvex", row->DescriptionKey(), {})) +
                                                           ": "));
                }
                continue;
            }
            if (testID_ == kRadioRepro || testID_ == kMammoAec) {
                CheckReportRow(key, start, 3, 0);
            } else if (testID_ == kMammoAccRepro) {
                start = key == kHalfMeanKVpKey;
            }
            calculations = calculations || (n == storedCount_ && start);
            // A measured row prints whatever the view hid: only an empty one is left out.
            if (!calculations && at < hidden.size() && hidden[at] &&
                valueText(row->Value()).empty() && !judgedRow(*row)) {
                continue;
            }
            std::optional<std::string> caption;
            automation::skipOnError([&] {
                caption = rowCaption(*row, [&](const std::string& textKey, const auto& arguments) {
                    return report->GetText("Halvex", textKey, arguments);
                });
                if (judgedSoFar) {
                    caption = soFarCaption(*caption, n);
                }
            });
            std::string text;
            automation::skipOnError(
                [&] { text = row->GetReportRow(report, printedJudgement(*row), caption); });
            if (text.empty()) {
                continue;
            }
            // What a person wrote beside the status stays on the row's page.
            auto& printed = calculations ? calculated : rows;
            printed.push_back(written.empty() ? text : text + writtenRow(written, ""));
        }

        const std::string labelText =
            "|" + report->GetText("Halvex", "22847::Exposure ", {}) + std::to_string(n) + ";";
        if (!rows.empty() || hasWaveforms(index)) {
            labelShownForWaveforms = labelShownForWaveforms || (failedOnly && hasWaveforms(index));
            state.block(labelText, ";" + labelText, rows);
        }
        if (calculations) {
            printWaveforms(index);
            if (!calculated.empty()) {
                const std::string title =
                    "|" + report->GetText("Halvex", "23011::Calculations", {}) + ";";
                const bool withGap = !failedOnly || labelShownForWaveforms;
                state.block(title, withGap ? ";" + title : title, calculated);
            }
        } else if (!(grouped && n == storedCount_)) {
            printWaveforms(index);
        }
    }
}

}  // namespace testlib
