// The survey's pass/fail marks: the preliminary results and the summary page from what the
// physicist entered, and the instrument rows of both from the nine process-wide statuses.
//
// Both evaluations run every check under an error trap: a check whose cell the table lacks
// (a smaller table handed to a let) counts as failed, except the density control steps,
// which then make no comparison. Each evaluation keeps its own rules, which differ in detail.
//
// A row whose tables hold nothing the physicist entered is judged by no limit: it reads "Not
// measured", neither pass nor fail. Once a table holds an entry its row is judged by its checks,
// an empty cell beside the entry reading as the checks say (the physicist left it so). A cell a
// check reads that holds text but no number judges nothing: its check is not made, and a row
// that no other check failed reads "Not evaluated", the cell named in the survey's status text.
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/LanguageService.h>

#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"

namespace testlib {

namespace {

using Table = automation::Array<std::string>;

// A cell holding text but no number: a run-time error (type mismatch) that a check's trap
// tells apart from the others.
struct NoNumber : automation::Error {
    NoNumber() : automation::Error(automation::err::kTypeMismatch) {}
};

// The cells a row's checks found holding text but no number, each told once.
class Unread {
  public:
    void note(std::string cell) {
        if (std::find(cells_.begin(), cells_.end(), cell) == cells_.end()) {
            cells_.push_back(std::move(cell));
        }
    }
    std::vector<std::string> take() { return std::exchange(cells_, {}); }

  private:
    std::vector<std::string> cells_;
};

// A survey table read as the evaluations read cells; a missing cell raises 9. Read in place:
// the evaluations write only the status tables, so the tables they read need no copy.
class Cells {
  public:
    Cells(const SurveyRecord& record, SurveyTableId id, Unread& unread)
        : table_(record.table(id)), id_(id), unread_(unread) {}
    const std::string& text(std::int32_t row, std::int32_t column) const {
        return table_(row, column);
    }
    bool filled(std::int32_t row, std::int32_t column) const { return !text(row, column).empty(); }
    // An empty cell reads 0, as the checks take it; text that is no number throws NoNumber.
    double number(std::int32_t row, std::int32_t column) const {
        const std::string& cell = text(row, column);
        return cell.empty() ? 0.0 : read(cell, row, column);
    }
    // The number of the text without its last character, whatever that is (the "%" the view
    // writes), of a cell that holds a number; an empty cell has none and raises 5, a cell of
    // one character reads 0.
    double numberWithoutLast(std::int32_t row, std::int32_t column) const {
        const std::string& cell = text(row, column);
        if (cell.empty()) {
            automation::raise(automation::err::kInvalidProcedureCall);
        }
        read(cell, row, column);
        const std::string_view rest = std::string_view(cell).substr(0, cell.size() - 1);
        return rest.empty() ? 0.0 : read(rest, row, column);
    }

  private:
    double read(std::string_view number, std::int32_t row, std::int32_t column) const {
        if (const auto value = ReadInvariantNumber(number)) {
            return *value;
        }
        unread_.note(describe(row, column));
        throw NoNumber{};
    }
    // 'the value "abc" of Viewbox row 3 ("Viewbox luminance (cd/m2)"), column 2'
    std::string describe(std::int32_t row, std::int32_t column) const {
        std::string label;
        automation::skipOnError([&] { label = automation::Trim(table_(row, 0)); });
        return "the value " + automation::quoted(text(row, column)) + " of " +
               std::string(surveyTable(id_).name) + " row " + std::to_string(row) +
               (label.empty() || column == 0 ? "" : " (" + automation::quoted(label) + ")") +
               ", column " + std::to_string(column);
    }

    const Table& table_;
    SurveyTableId id_;
    Unread& unread_;
};

// The survey tables the evaluations read, each as cells.
struct SurveyCells {
    SurveyCells(const SurveyRecord& record, Unread& unread)
        : lightField(record, SurveyTableId::DeviXrayLightField, unread),
          edges(record, SurveyTableId::DeviXrayEdgeImageReceptor, unread),
          alignment(record, SurveyTableId::Alignment, unread),
          resolution(record, SurveyTableId::Resolution, unread),
          thickness(record, SurveyTableId::ThicknesskVpTracking, unread),
          imageMode(record, SurveyTableId::ImageModeTracking, unread),
          density(record, SurveyTableId::DensityControlFunction, unread),
          small(record, SurveyTableId::SmallCassettes, unread),
          large(record, SurveyTableId::LargeCassettes, unread),
          artifacts(record, SurveyTableId::ArtifactEvaluation, unread),
          quality(record, SurveyTableId::ImageQuality, unread),
          viewbox(record, SurveyTableId::Viewbox, unread) {}
    Cells lightField, edges, alignment, resolution, thickness, imageMode, density, small, large,
        artifacts, quality, viewbox;
};

// A check: true when it fails, and when its reading raises; a cell holding no number makes no
// check (the row tells it).
template <typename Condition>
bool fails(Condition&& condition) {
    return automation::conditionOrThen([&] {
        try {
            return static_cast<bool>(condition());
        } catch (const NoNumber&) {
            return false;
        }
    });
}

// A computed difference as 15 significant digits read back, so 0.35 - 0.15 is 0.2.
double normalised(double value) {
    return ParseInvariantNumber(automation::generalNumberText(value, "."));
}

double roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double rest = value - lower;
    if (rest > 0.5) {
        return lower + 1.0;
    }
    if (rest < 0.5) {
        return lower;
    }
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

bool outsideSteps(double difference) {
    const double k = roundHalfEven(normalised(std::fabs(difference)));
    return k < 12.0 || k > 15.0;
}

// The two evaluations differ in these steps of the density control function.
struct DensityRules {
    bool belowReadsNeighbourFirst;  // below normal: the step above is read before the step
    bool aboveNeedsBothFilled;      // above normal: both cells filled, else an empty one is 0
};

// True when a density control step fails. A cell that cannot be read, or holds no number, makes
// no comparison: that step passes and the walk goes on.
bool densityControlFails(const Cells& dcf, const DensityRules& rules) {
    for (std::int32_t r = 5; r <= 8; ++r) {
        bool failed = false;
        automation::skipOnError([&] {
            if (dcf.filled(r, 4)) {
                double p = 0;
                double q = 0;
                if (rules.belowReadsNeighbourFirst) {
                    q = dcf.numberWithoutLast(r + 1, 4);
                    p = dcf.numberWithoutLast(r, 4);
                } else {
                    p = dcf.numberWithoutLast(r, 4);
                    q = dcf.numberWithoutLast(r + 1, 4);
                }
                failed = outsideSteps(p - q);
            }
        });
        if (failed) {
            return true;
        }
        automation::skipOnError([&] {
            if (dcf.filled(r, 5)) {
                failed = normalised(std::fabs(dcf.number(r, 5) - dcf.number(r + 1, 5))) > 0.2;
            }
        });
        if (failed) {
            return true;
        }
    }
    for (std::int32_t r = 10; r <= 13; ++r) {
        bool failed = false;
        const auto guard = [&](std::int32_t column) {
            return dcf.filled(r, column) &&
                   (!rules.aboveNeedsBothFilled || dcf.filled(r - 1, column));
        };
        automation::skipOnError([&] {
            if (guard(4)) {
                failed = outsideSteps(dcf.number(r, 4) - dcf.number(r - 1, 4));
            }
        });
        if (failed) {
            return true;
        }
        automation::skipOnError([&] {
            if (guard(5)) {
                failed = normalised(std::fabs(dcf.number(r, 5) - dcf.number(r - 1, 5))) > 0.2;
            }
        });
        if (failed) {
            return true;
        }
    }
    return false;
}

// Filled and above the limit in any of the set-up columns 1 to 5 of the rows given: the
// limits the collimation captions state in % of SID.
bool anyAbove(const Cells& table, std::initializer_list<std::int32_t> rows, double limit) {
    for (const std::int32_t r : rows) {
        for (std::int32_t c = 1; c <= 5; ++c) {
            if (fails([&] { return table.filled(r, c) && table.number(r, c) > limit; })) {
                return true;
            }
        }
    }
    return false;
}

bool isYes(const std::string& text) {
    const std::string answer = automation::LCase(automation::Trim(text));
    return answer == "y" || answer == "yes";
}

// An artifact acceptability cell that fails: the text of False in any case, or "0" (not
// acceptable, as the view writes it) under a question answered yes.
bool artifactFails(const Cells& artifacts, std::int32_t r, std::int32_t c) {
    return fails([&] {
        const std::string cell = artifacts.text(r, c);
        const std::string no = host::languageService().GetText("Halvex", "22236::False");
        if (automation::LCase(cell) == automation::LCase(no)) {
            return true;
        }
        return automation::Trim(cell) == "0" && isYes(artifacts.text(r - 1, c));
    });
}

// The light-field table's first two rows are the configuration's set-up headings, which the
// result view copies in: the physicist's entries start below them.
std::int32_t firstEntryRow(SurveyTableId id) {
    return id == SurveyTableId::DeviXrayLightField ? 2 : 0;
}

// Whether the physicist entered anything in these tables: a cell holding other text than
// its label or nothing (a label left empty is no entry either). A table of another shape
// than a new record makes (rows left out) is judged by the checks, which fail what they
// fail, and so is one that cannot be read.
bool anyEntered(const SurveyRecord& record, std::initializer_list<SurveyTableId> ids) {
    return automation::conditionOrThen([&] {
        for (const SurveyTableId id : ids) {
            const Table& table = record.table(id);
            const SurveyTable& made = surveyTable(id);
            if (table.LBound(1) != 0 || table.UBound(1) != made.rows - 1 || table.LBound(2) != 0 ||
                table.UBound(2) != made.columns - 1) {
                return true;
            }
            Table created = table;
            for (auto& cell : created) {
                cell.clear();
            }
            WriteSurveyLabels(created, id);
            for (std::int32_t r = firstEntryRow(id); r <= table.UBound(1); ++r) {
                for (std::int32_t c = 0; c <= table.UBound(2); ++c) {
                    if (table(r, c) != created(r, c) && !automation::Trim(table(r, c)).empty()) {
                        return true;
                    }
                }
            }
        }
        return false;
    });
}

// The status keys a row of a status table is written with.
class StatusTable {
  public:
    // told gathers why rows are not evaluated, each with the row's caption.
    StatusTable(Table& table, const SurveyRecord& record, bool summaryPage, Unread& unread,
                std::vector<std::string>& told)
        : table_(table), record_(record), summaryPage_(summaryPage), unread_(unread), told_(told) {}
    void mark(std::int32_t row, const char* key) {
        markColumn(row, 0, key);
        markColumn(row, 1, key);
    }
    void markColumn(std::int32_t row, std::int32_t column, const char* key) {
        automation::skipOnError([&] { table_(row, column) = key; });
    }
    // Whether the row still passes in that column (a cell that cannot be read does).
    bool passes(std::int32_t row, std::int32_t column = 0) const {
        return automation::conditionOrThen([&] { return table_(row, column) == kSurveyPass; });
    }
    // Whether the tables the row's checks read hold an entry; without one the row is marked
    // not measured in its columns (both, or the one given) and its checks are not made. Starts
    // the row's checks.
    bool measured(std::int32_t row, std::initializer_list<SurveyTableId> ids,
                  std::int32_t column = -1) {
        unread_.take();
        if (anyEntered(record_, ids)) {
            return true;
        }
        if (column < 0) {
            mark(row, kSurveyNotMeasured);
        } else {
            markColumn(row, column, kSurveyNotMeasured);
        }
        return false;
    }
    // Ends the checks of the rows given: the cells they found holding no number are told, and
    // a row's column that no check failed reads not evaluated (both columns, or the one given).
    void settle(std::initializer_list<std::int32_t> rows, std::int32_t column = -1) {
        const std::vector<std::string> cells = unread_.take();
        if (cells.empty()) {
            return;
        }
        std::string which;
        for (const std::string& cell : cells) {
            which += (which.empty() ? "" : " and ") + cell;
        }
        which += cells.size() == 1 ? " does not read as a number" : " do not read as numbers";
        for (const std::int32_t row : rows) {
            bool failed = false;
            for (std::int32_t c = 0; c <= 1; ++c) {
                if (column < 0 || column == c) {
                    if (passes(row, c)) {
                        markColumn(row, c, kSurveyNotEvaluated);
                    } else {
                        failed = true;
                    }
                }
            }
            told_.push_back(
                std::string(summaryPage_ ? "the summary's " : "the preliminary results' ") +
                automation::quoted(SurveyRowCaption(summaryPage_, row)) +
                (failed ? " fails, and " : " is not evaluated: ") + which);
        }
    }

  private:
    Table& table_;
    const SurveyRecord& record_;
    bool summaryPage_;
    Unread& unread_;
    std::vector<std::string>& told_;
};

const char* instrumentKey(std::int32_t status) {
    return status == host::kStatusFail   ? kSurveyFail
           : status == host::kStatusPass ? kSurveyPass
                                         : kSurveyNA;
}

// Fail when any of the 13 assembly items failed, else Pass when any passed, else NA.
const char* assemblyMark(const std::shared_ptr<CResultMQSA::Checklist>& checklist) {
    const char* key = kSurveyNA;
    if (!checklist) {
        return key;
    }
    for (std::int32_t position = 1; position <= 13; ++position) {
        if (fails([&] { return checklist->Item(position)->Status() == host::kStatusFail; })) {
            return kSurveyFail;
        }
        if (automation::conditionOrThen(
                [&] { return checklist->Item(position)->Status() == host::kStatusPass; })) {
            key = kSurveyPass;
        }
    }
    return key;
}

// The density control row, column 0 only (the ACR guides).
void markDensityControl(StatusTable& table, std::int32_t row, const Cells& density,
                        const DensityRules& rules) {
    table.markColumn(row, 0, kSurveyPass);
    if (densityControlFails(density, rules)) {
        table.markColumn(row, 0, kSurveyFail);
    }
}

// Screen speed uniformity: the control densities' spread, then their range, small cassettes
// before large, until one fails. With filledTest an empty cell is skipped, else it reads 0.
void markUniformity(StatusTable& table, std::int32_t row, const Cells& small, const Cells& large,
                    bool filledTest) {
    table.mark(row, kSurveyPass);
    const std::pair<const Cells*, double> checks[] = {
        {&small, 0.05}, {&small, 0.3}, {&large, 0.05}, {&large, 0.3}};
    for (std::size_t i = 0; i < std::size(checks); ++i) {
        const Cells* cassettes = checks[i].first;
        const double limit = checks[i].second;
        const std::int32_t cell = i % 2 == 0 ? 6 : 34;
        if (!table.passes(row)) {
            break;
        }
        if (fails([&] {
                return (!filledTest || cassettes->filled(cell, 3)) &&
                       cassettes->number(cell, 3) > limit;
            })) {
            table.mark(row, kSurveyFail);
        }
    }
}

}  // namespace

void CResultMQSA::EvaluatePreliminaryResults(const std::shared_ptr<host::ITestElement>&) {
    Unread unread;
    StatusTable p(record_.PreliminaryResults, record_, false, unread, notEvaluated_);
    const SurveyCells tables(record_, unread);

    using Id = SurveyTableId;
    p.mark(0, assemblyMark(checklist_));

    // Collimation.
    if (p.measured(1, {Id::DeviXrayLightField, Id::DeviXrayEdgeImageReceptor, Id::Alignment})) {
        p.mark(1, kSurveyPass);
        if (fails([&] {
                return tables.lightField.filled(3, 1) && tables.lightField.number(3, 1) > 200.0;
            })) {
            p.mark(1, kSurveyFail);
        }
        if (p.passes(1) && fails([&] {
                return tables.lightField.filled(7, 1) && tables.lightField.number(7, 1) > 200.0;
            })) {
            p.mark(1, kSurveyFail);
        }
        if (p.passes(1)) {
            for (const std::int32_t r : {1, 3, 5, 7}) {
                if (fails([&] {
                        return tables.edges.filled(r, 1) && tables.edges.number(r, 1) > 200.0;
                    })) {
                    p.mark(1, kSurveyFail);
                    break;
                }
            }
        }
        if (p.passes(1) && fails([&] {
                return tables.alignment.filled(1, 1) && tables.alignment.number(1, 1) > 200.0;
            })) {
            p.mark(1, kSurveyFail);
        }
        if (p.passes(1) &&
            (anyAbove(tables.lightField, {5, 9}, 2.0) ||
             anyAbove(tables.edges, {1, 3, 5, 7}, 2.0) || anyAbove(tables.alignment, {1}, 1.0))) {
            p.mark(1, kSurveyFail);
        }
        p.settle({1});
    }

    // Focal spot performance.
    if (p.measured(2, {Id::Resolution})) {
        p.mark(2, kSurveyPass);
        for (std::int32_t c = 2; c <= 5; ++c) {
            if (fails([&] {
                    return tables.resolution.filled(7, c) && tables.resolution.number(7, c) < 13.0;
                }) ||
                fails([&] {
                    return tables.resolution.filled(8, c) && tables.resolution.number(8, c) < 11.0;
                })) {
                p.mark(2, kSurveyFail);
                break;
            }
        }
        p.settle({2});
    }

    // AEC compensation for tables.thickness and imaging mode (MQSA): no filled test but at 8 cm.
    if (p.measured(3, {Id::ThicknesskVpTracking, Id::ImageModeTracking}, 1)) {
        const auto failAec = [&] { p.markColumn(3, 1, kSurveyFail); };
        p.markColumn(3, 1, kSurveyPass);
        if (fails([&] { return tables.thickness.number(9, 5) > tables.thickness.number(9, 2); })) {
            failAec();
        }
        if (p.passes(3, 1) &&
            fails([&] { return tables.thickness.number(9, 7) < tables.thickness.number(9, 4); })) {
            failAec();
        }
        if (p.passes(3, 1)) {
            for (std::int32_t r = 4; r <= 6; ++r) {
                if (fails([&] { return tables.thickness.number(r, 7) < 1.2; })) {
                    failAec();
                    break;
                }
            }
        }
        if (p.passes(3, 1) && fails([&] {
                return tables.thickness.filled(7, 7) && !(tables.thickness.number(7, 7) > 1.2);
            })) {
            failAec();
        }
        if (p.passes(3, 1) && fails([&] {
                return tables.imageMode.number(10, 5) > tables.imageMode.number(10, 2);
            })) {
            failAec();
        }
        if (p.passes(3, 1) && fails([&] {
                return tables.imageMode.number(10, 7) < tables.imageMode.number(10, 4);
            })) {
            failAec();
        }
        if (p.passes(3, 1)) {
            for (std::int32_t r = 4; r <= 6; ++r) {
                if (fails([&] { return tables.imageMode.number(r, 7) < 1.2; })) {
                    failAec();
                    break;
                }
            }
        }
        p.settle({3}, 1);
    }

    // AEC tables.density control (ACR).
    if (p.measured(3, {Id::DensityControlFunction}, 0)) {
        markDensityControl(p, 3, tables.density,
                           {.belowReadsNeighbourFirst = true, .aboveNeedsBothFilled = false});
        p.settle({3}, 0);
    }

    // Screen speed uniformity.
    if (p.measured(4, {Id::SmallCassettes, Id::LargeCassettes})) {
        markUniformity(p, 4, tables.small, tables.large, true);
        p.settle({4});
    }

    // Artifacts.
    if (p.measured(5, {Id::ArtifactEvaluation})) {
        p.mark(5, kSurveyPass);
        for (const std::int32_t r : {5, 8, 11}) {
            if (!p.passes(5)) {
                break;
            }
            for (std::int32_t c = 1; c <= 5; ++c) {
                if (artifactFails(tables.artifacts, r, c)) {
                    p.mark(5, kSurveyFail);
                    break;
                }
            }
        }
    }

    // Viewbox luminance and room illuminance (ACR).
    const bool viewboxEntered = p.measured(12, {Id::Viewbox}, 0);
    [&] {
        if (!viewboxEntered) {
            return;
        }
        p.markColumn(12, 0, kSurveyPass);
        for (std::int32_t c = 1; c <= 4; ++c) {
            if (fails([&] {
                    return tables.viewbox.filled(3, c) && tables.viewbox.number(3, c) < 3000.0;
                })) {
                p.markColumn(12, 0, kSurveyFail);
                return;
            }
        }
        if (!p.passes(12)) {
            return;
        }
        for (const std::int32_t r : {4, 5}) {
            for (std::int32_t c = 1; c <= 4; ++c) {
                if (fails([&] {
                        return tables.viewbox.filled(r, c) && tables.viewbox.number(r, c) > 50.0;
                    })) {
                    p.markColumn(12, 0, kSurveyFail);
                    return;
                }
            }
        }
    }();
    if (viewboxEntered) {
        p.settle({12}, 0);
    }
}

void CResultMQSA::EvaluateSummaryPage(const std::shared_ptr<host::ITestElement>&) {
    Unread unread;
    StatusTable s(record_.SummaryPage, record_, true, unread, notEvaluated_);
    const SurveyCells tables(record_, unread);
    // Filled and beyond the limit (above for upper, below for lower limits).
    const auto above = [](const Cells& t, std::int32_t r, std::int32_t c, double limit) {
        return fails([&] { return t.filled(r, c) && t.number(r, c) > limit; });
    };
    const auto below = [](const Cells& t, std::int32_t r, std::int32_t c, double limit) {
        return fails([&] { return t.filled(r, c) && t.number(r, c) < limit; });
    };

    using Id = SurveyTableId;
    s.mark(0, assemblyMark(checklist_));

    // X-ray field against light field: both tables.edges, also after a failure.
    if (s.measured(2, {Id::DeviXrayLightField})) {
        s.mark(2, kSurveyPass);
        if (above(tables.lightField, 3, 1, 200.0)) {
            s.mark(2, kSurveyFail);
        }
        if (above(tables.lightField, 7, 1, 200.0)) {
            s.mark(2, kSurveyFail);
        }
        if (s.passes(2) && anyAbove(tables.lightField, {5, 9}, 2.0)) {
            s.mark(2, kSurveyFail);
        }
        s.settle({2});
    }

    // X-ray field against image receptor.
    if (s.measured(3, {Id::DeviXrayEdgeImageReceptor})) {
        s.mark(3, kSurveyPass);
        for (const std::int32_t r : {1, 3, 5, 7}) {
            if (above(tables.edges, r, 1, 200.0)) {
                s.mark(3, kSurveyFail);
                break;
            }
        }
        if (s.passes(3) && anyAbove(tables.edges, {1, 3, 5, 7}, 2.0)) {
            s.mark(3, kSurveyFail);
        }
        s.settle({3});
    }

    // Compression paddle against film.
    if (s.measured(4, {Id::Alignment})) {
        s.mark(4, kSurveyPass);
        if (above(tables.alignment, 1, 1, 200.0)) {
            s.mark(4, kSurveyFail);
        }
        if (s.passes(4) && anyAbove(tables.alignment, {1}, 1.0)) {
            s.mark(4, kSurveyFail);
        }
        s.settle({4});
    }

    // Focal spot performance, two rows: both marked not measured alike.
    const bool focalSpotEntered = s.measured(6, {Id::Resolution});
    if (s.measured(7, {Id::Resolution}) && focalSpotEntered) {
        s.mark(6, kSurveyPass);
        s.mark(7, kSurveyPass);
        for (std::int32_t c = 2; c <= 5; ++c) {
            if (below(tables.resolution, 7, c, 13.0) || below(tables.resolution, 8, c, 11.0)) {
                s.mark(6, kSurveyFail);
                s.mark(7, kSurveyFail);
                break;
            }
        }
        s.settle({6, 7});
    }

    // Exposure reproducibility.
    if (s.measured(9, {Id::SmallCassettes, Id::LargeCassettes})) {
        s.mark(9, kSurveyPass);
        if (above(tables.small, 6, 3, 0.05)) {
            s.mark(9, kSurveyFail);
        }
        if (s.passes(9) && above(tables.large, 6, 3, 0.05)) {
            s.mark(9, kSurveyFail);
        }
        s.settle({9});
    }

    // AEC compensation: every step tests its cells filled.
    const auto bothFilled = [](const Cells& t, std::int32_t r, std::int32_t a, std::int32_t b) {
        return t.filled(r, a) && t.filled(r, b);
    };
    const auto aecSteps = {
        std::function<bool()>([&] {
            return bothFilled(tables.thickness, 9, 2, 5) &&
                   tables.thickness.number(9, 5) > tables.thickness.number(9, 2);
        }),
        std::function<bool()>([&] {
            return bothFilled(tables.thickness, 9, 4, 7) &&
                   tables.thickness.number(9, 7) < tables.thickness.number(9, 4);
        }),
        std::function<bool()>([&] {
            for (std::int32_t r = 4; r <= 6; ++r) {
                if (fails([&] {
                        return tables.thickness.filled(r, 7) && tables.thickness.number(r, 7) < 1.2;
                    })) {
                    return true;
                }
            }
            return false;
        }),
        std::function<bool()>([&] {
            return tables.thickness.filled(7, 7) && !(tables.thickness.number(7, 7) > 1.2);
        }),
        std::function<bool()>([&] {
            return bothFilled(tables.imageMode, 10, 2, 5) &&
                   tables.imageMode.number(10, 5) > tables.imageMode.number(10, 2);
        }),
        std::function<bool()>([&] {
            return bothFilled(tables.imageMode, 10, 4, 7) &&
                   tables.imageMode.number(10, 7) < tables.imageMode.number(10, 4);
        }),
        std::function<bool()>([&] {
            for (std::int32_t r = 4; r <= 6; ++r) {
                if (fails([&] {
                        return tables.imageMode.filled(r, 7) && tables.imageMode.number(r, 7) < 1.2;
                    })) {
                    return true;
                }
            }
            return false;
        }),
    };
    if (s.measured(10, {Id::ThicknesskVpTracking, Id::ImageModeTracking})) {
        s.mark(10, kSurveyPass);
        for (const auto& step : aecSteps) {
            if (!s.passes(10)) {
                break;
            }
            if (fails(step)) {
                s.mark(10, kSurveyFail);
            }
        }
        s.settle({10});
    }

    // AEC tables.density control function (ACR).
    if (s.measured(11, {Id::DensityControlFunction}, 0)) {
        markDensityControl(s, 11, tables.density,
                           {.belowReadsNeighbourFirst = false, .aboveNeedsBothFilled = true});
        s.settle({11}, 0);
    }

    // Screen speed uniformity: no filled test, an empty cell reads 0.
    if (s.measured(13, {Id::SmallCassettes, Id::LargeCassettes})) {
        markUniformity(s, 13, tables.small, tables.large, false);
        s.settle({13});
    }

    // Artifacts: each acceptability row is walked.
    if (s.measured(15, {Id::ArtifactEvaluation})) {
        s.mark(15, kSurveyPass);
        for (const std::int32_t r : {5, 8, 11}) {
            for (std::int32_t c = 1; c <= 5; ++c) {
                if (artifactFails(tables.artifacts, r, c)) {
                    s.mark(15, kSurveyFail);
                    break;
                }
            }
        }
    }

    // Phantom image tables.quality on the current film.
    if (s.measured(17, {Id::ImageQuality})) {
        s.mark(17, kSurveyPass);
        const std::pair<std::int32_t, double> seen[] = {{7, 1.2}, {13, 4.0}, {16, 3.0}, {19, 3.0}};
        for (const auto& [row, limit] : seen) {
            if (!s.passes(17)) {
                break;
            }
            if (below(tables.quality, row, 2, limit)) {
                s.mark(17, kSurveyFail);
            }
        }
        s.settle({17});
    }

    // Viewbox luminance (ACR).
    if (s.measured(31, {Id::Viewbox}, 0)) {
        s.markColumn(31, 0, kSurveyPass);
        for (std::int32_t c = 1; c <= 4; ++c) {
            if (below(tables.viewbox, 3, c, 3000.0)) {
                s.markColumn(31, 0, kSurveyFail);
                break;
            }
        }
        s.settle({31}, 0);
    }

    // Room illuminance (ACR).
    if (s.measured(32, {Id::Viewbox}, 0)) {
        s.markColumn(32, 0, kSurveyPass);
        for (const std::int32_t r : {4, 5}) {
            if (!s.passes(32)) {
                break;
            }
            for (std::int32_t c = 1; c <= 4; ++c) {
                if (above(tables.viewbox, r, c, 50.0)) {
                    s.markColumn(32, 0, kSurveyFail);
                    break;
                }
            }
        }
        s.settle({32}, 0);
    }
}

void CResultMQSA::UpdateInstrumentTestRows() {
    namespace rs = RegistrySettings;
    Unread unread;
    std::vector<std::string> told;
    StatusTable s(record_.SummaryPage, record_, true, unread, told);
    StatusTable p(record_.PreliminaryResults, record_, false, unread, told);
    s.mark(22, instrumentKey(rs::kVpL38()));
    s.mark(23, instrumentKey(rs::kVpL39()));
    s.markColumn(25, 0, instrumentKey(rs::BQC79()));
    s.markColumn(25, 1, instrumentKey(rs::BQC69()));
    s.mark(27, instrumentKey(rs::Dose80()));
    s.mark(28, instrumentKey(rs::Dose80()));
    s.markColumn(29, 0, instrumentKey(rs::Dose82()));
    s.markColumn(29, 1, instrumentKey(rs::Dose75()));

    // Phantom image quality is no instrument test: its line shows the summary page's
    // evaluation of the phantom image, not the kVp status.
    for (const std::int32_t column : {0, 1}) {
        automation::skipOnError(
            [&] { record_.PreliminaryResults(6, column) = record_.SummaryPage(17, column); });
    }
    p.mark(7, instrumentKey(rs::kVpL36()));
    p.markColumn(8, 0, instrumentKey(rs::BQC79()));
    p.markColumn(8, 1, instrumentKey(rs::BQC69()));
    p.mark(9, instrumentKey(rs::Dose78()));
    p.mark(10, instrumentKey(rs::Dose80()));
    p.markColumn(11, 0, instrumentKey(rs::Dose82()));
    p.markColumn(11, 1, instrumentKey(rs::Dose75()));
}

}  // namespace testlib
