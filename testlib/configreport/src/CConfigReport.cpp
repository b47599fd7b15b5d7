// The configuration report: CConfigCommon's settings as a two-column table and, for a Halvex
// detector, the set-points of every configured exposure as a framed table whose columns
// depend on the test ID. Every statement is skipped when it fails; the configuration is only
// read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/IReport.h>

#include "testlib/CConfigCommon.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMammoPrintConstant.h"
#include "testlib/MMiscUtils.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

// Automation's true has all bits set, hence -1 and not 1. It is passed to the page measurement
// calls.
constexpr std::int32_t kTrue = -1;
// Detector kinds.
constexpr std::int32_t kHalvex = 1;
constexpr std::int32_t kMasMeter = 2;
constexpr std::int32_t kTavrin = 3;
constexpr std::int32_t kHalvexMas = 4;
constexpr std::int32_t kTavrinMas = 5;
// The header row prints at 5 points, the rows at 7.
constexpr std::int32_t kRowFont = 7;
constexpr std::int32_t kHeaderFont = 5;

// The report's text of a key; "" when the lookup fails.
std::string T(host::IReport& report, const char* key) {
    std::string text;
    // A failed lookup costs only this one text: the row that asked for it still prints, with an
    // empty label or value.
    automation::skipOnError([&] { text = report.GetText("Halvex", key, {}); });
    return text;
}

std::string spaces(std::int32_t n) {
    // A text longer than its cell gives a negative count, which must become no padding. Cast to
    // size_t it would ask for an enormous string. Width 10 less 12 characters is -2, so the result
    // is "".
    return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

// Characters, not bytes, so a stored "°" counts once as the operator sees it.
std::int32_t characters(std::string_view text) {
    std::int32_t n = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. "°" is C2 B0: C2
        // masked with C0 gives C0 and counts, B0 gives 80 and does not, so the sum is 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string itemRow(const std::string& label, const std::string& value) {
    // Label and value go in unescaped, and "|" and ";" delimit the table. Free text therefore has
    // to pass through escapeReportText before it gets here, or it could split the row.
    return "|" + ReportIndent() + label + "|" + value + ";";
}

// "|" before every cell, ";" after the last; the braces keep the lookups in order.
std::string cellsRow(const std::vector<std::string>& cells) {
    std::string row;
    for (const auto& cell : cells) {
        // The cells "a" and "b" give "|a|b;". The number of cells has to match the columns of the
        // format the row is printed with.
        row += "|" + cell;
    }
    return row + ";";
}

std::string titleRow(const std::string& title) {
    return "|" + title + ";";
}

// A single-precision set-point: 7 significant digits, the user's separator.
std::string singleText(float value) {
    std::string text;
    // The Variant has to hold a float for the short form. Widened to double first, 0.1 would come
    // out as 0.100000001490116.
    automation::skipOnError([&] { text = automation::CStr(automation::Variant(value)); });
    return text;
}

// A number read from a stored text: up to 15 significant digits, the user's separator.
std::string storedNumberText(const std::string& stored) {
    std::string text;
    automation::skipOnError(
        [&] { text = automation::CStr(automation::Variant(ParseInvariantNumber(stored))); });
    return text;
}

// The value cell: the width less the stored text's own length in spaces, then its number.
std::string valueCell(const std::string& stored, std::int32_t width) {
    // With width 10, a stored "80.5" has 4 characters and gets 6 spaces before its number. A text
    // wider than the cell gets none and is not cut.
    return spaces(width - characters(stored)) + storedNumberText(stored);
}

// A free text right-aligned in 21 characters, counted on the text as stored.
std::string textCell(const std::string& stored) {
    // The length is taken before escaping, so characters added by the escape do not use up
    // padding. Text over 21 characters is printed whole, without padding.
    return spaces(21 - characters(stored)) + host::escapeReportText(stored);
}

// A focal-spot or adjacency code: the leading number, "." the only point, exactly 1.
bool codeIsOne(const std::string& stored) {
    // The value starts at 0, so a code that cannot be read counts as not 1. "1" gives true, while
    // "2" and "1.5" give false.
    double value = 0;
    automation::skipOnError([&] { value = automation::Val(stored); });
    return value == 1.0;
}

bool hasNonBlank(const std::string& text) {
    // Only the space character is blank here; a tab counts as content.
    return text.find_first_not_of(' ') != std::string::npos;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    // The all-blank case must leave before substr, which throws for a start of npos. For "  ab "
    // the first character is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// a + b, raising 6 beyond 32 bits so that the statement is skipped.
std::int32_t add(std::int32_t a, std::int32_t b) {
    std::int32_t sum = 0;
    // Signed overflow is undefined in C++, so it is detected before the sum is used.
    if (__builtin_add_overflow(a, b, &sum)) {
        automation::raise(automation::err::kOverflow, CConfigCommon::kSource, "Overflow");
    }
    return sum;
}

// What one exposure table has of its own; the skeleton below does the rest.
struct ExposureTable {
    std::int32_t width = 0;  // length of every rule
    // Column widths in the order of the cells. The header and every row have to supply one cell
    // for each entry.
    std::vector<std::int32_t> columns;
    // Called once for each print, after the header font is set. If it fails, an empty header is
    // printed and the table goes on.
    std::function<std::string()> header;
    std::function<void()> beforeRows;  // a step of the table's own before the first row
    // Receives the exposure index counted from 0, up to one less than the count given to print.
    std::function<std::string(std::int32_t)> row;
};

// The skeleton common to the six exposure tables: framed rows with a line along the right
// edge of the printable area, continued over page breaks with a rule on top of each page.
class ExposureTablePrinter {
  public:
    ExposureTablePrinter(host::IReport& report, const ExposureTable& table)
        : report_(report), table_(table) {
        // The widths are converted once here, because columnsFormat needs them as variants again
        // for the header and after each row.
        std::vector<automation::Variant> widths;
        for (const std::int32_t w : table.columns) {
            widths.emplace_back(w);
        }
        widths_ = MMammoPrintConstant::Widths::fromVector(std::move(widths));
    }

    // Prints the frame, the header and then count rows. Layout runs through rowTop_, where the
    // current row starts, and mark_, the page last noted: each print is followed by a comparison
    // with both, and that decides where lines are drawn. A count of 0 would leave just the header.
    void print(std::int32_t count) {
        step([&] { report_.Indent(0); });
        // The table starts on this page only if 500 units remain below the current position. With
        // the bottom at 15000 and the position at 14600, 15100 is past the bottom and a new page
        // begins.
        if (automation::conditionOrThen(
                [&] { return report_.PageBottom(kTrue) < add(report_.CurrentY(), 500); })) {
            step([&] { report_.NewPage(); });
        }
        // The mark is noted just before something that may break the page, so that a different
        // value afterwards shows that it did.
        noteMark();
        // The edge is drawn before the spacer prints, while the current position is still the one
        // beside it.
        edgeBelow(250);
        spacer();
        if (markChanged()) {
            step([&] {
                // The spacer went to a new page, so the right edge restarts at the top of that
                // page and covers 500 units, down past the spacer.
                const std::int32_t top = report_.PageTop(kTrue);
                edge(top, add(top, 500));
            });
        } else {
            edgeBelow(250);
        }
        step([&] { rowTop_ = report_.CurrentY(); });
        // The top rule is drawn only if 195 units below it still lie on the page, so that no rule
        // is left alone at the bottom. With the bottom at 15000, a start at 14800 reaches 14995
        // and is drawn; 14805 reaches 15000 and is not.
        if (automation::conditionOrThen(
                [&] { return add(rowTop_, 195) < report_.PageBottom(kTrue); })) {
            ruleHere();
        }
        noteMark();
        // This second spacer is a trial: it shows whether a row still fits before the header is
        // printed.
        spacer();
        if (markChanged()) {
            // The trial row moved to another page. The rule is repeated there, the row start is
            // taken again from the new position, and the new page becomes the one compared
            // against.
            ruleHere();
            step([&] { rowTop_ = report_.CurrentY(); });
            rowFont();
            noteMark();
        } else {
            // The trial row stayed on the page, so the position goes back and the header is
            // printed over the room it took.
            step([&] { report_.CurrentY(rowTop_); });
        }
        // The font is set after the trial, since the branch for a new page switches to the row
        // font.
        step([&] { report_.FontSize(kHeaderFont); });
        step([&] { report_.TextStyle(0); });
        ruleHere();

        // Declared outside the step, so a failure while building it leaves an empty string that
        // can still be printed.
        std::string header;
        step([&] { header = table_.header(); });
        edgeBelow(250);
        // The format is derived from rowTop_, so it is built only after the start of the header is
        // settled.
        std::string format = columnsFormat();
        noteMark();
        // The header has to start at the stored row top, because closeRow compares the position
        // after printing with that value.
        step([&] { report_.CurrentY(rowTop_); });
        printRow(format, header);
        closeRow();
        ruleHere();
        // Built again because closeRow changes rowTop_ when the header moved to another page.
        format = columnsFormat();

        // The header font applied until here. Without this, the rows would keep the 5 point size
        // unless closeRow had met a page break.
        rowFont();
        noteMark();
        if (table_.beforeRows) {
            // Runs once before the first row function is called, so rows can rely on what it
            // prepared. It is a step, so a failure here does not stop the rows.
            step(table_.beforeRows);
        }
        // The mark is not noted for each row. It stands for the page in use until closeRow finds a
        // move and notes the new one.
        for (std::int32_t i = 0; i < count; ++i) {
            std::string row;
            // Text and position are separate steps: a row whose text fails is still printed as an
            // empty string, and its start is still recorded.
            step([&] { row = table_.row(i); });
            step([&] { rowTop_ = report_.CurrentY(); });
            // Every row is printed: a row taller than the room left can move to a page whose
            // mark was not noted, and skipping it then would drop it unseen.
            edgeBelow(250);
            printRow(format, row);
            closeRow();
            // The next row's format is taken after closeRow, so it reflects a row top that was
            // moved to a new page.
            format = columnsFormat();
            ruleHere();
        }
    }

  private:
    template <typename Step>
    static void step(Step&& s) {
        // Each step is an error boundary of its own: an error drops the rest of that step and the
        // printer continues with the next. Calls that depend on one another therefore belong in
        // the same step.
        automation::skipOnError(std::forward<Step>(s));
    }

    void noteMark() {
        step([&] { mark_ = report_.CanFormat(); });
    }
    bool markChanged() {
        // Any difference from the noted mark is taken as a page change; the size or direction of
        // the difference does not matter.
        return automation::conditionOrThen([&] { return report_.CanFormat() != mark_; });
    }
    void rowFont() {
        step([&] { report_.FontSize(kRowFont); });
        step([&] { report_.TextStyle(0); });
    }
    void edge(std::int32_t y1, std::int32_t y2) {
        // This has no step of its own and can raise, so callers have to wrap it in one. The line
        // is vertical at the right page margin, and its two ends may be given in either order.
        const std::int32_t right = report_.PageRight(kTrue);
        report_.DrawLine(right, y1, right, y2);
    }
    void edgeBelow(std::int32_t length) {
        step([&] {
            // The position is read once, so both ends of the line start from the same value.
            const std::int32_t y = report_.CurrentY();
            edge(y, add(y, length));
        });
    }
    void rule(std::int32_t y) {
        step([&] {
            // The rule begins at the left margin and is as long as the table's width, which can be
            // less than the width of the page.
            const std::int32_t left = report_.PageLeft(kTrue);
            report_.DrawLine(left, y, add(left, table_.width), y);
        });
    }
    void ruleHere() {
        step([&] { rule(report_.CurrentY()); });
    }
    void spacer() {
        step([&] {
            // One empty row in a single column as wide as the page. A page width of 9000 gives the
            // format "<+9000", and the body ";" is a row without content.
            std::string format = "<+" + std::to_string(report_.PageWidth(kTrue));
            std::string header;
            std::string body = ";";
            report_.PrintTable(format, header, body, 0, 0, 0);
        });
    }
    // The strings are taken by value, so nothing the table call does to its arguments can reach
    // the caller's copies.
    void printRow(std::string format, std::string body) {
        step([&] {
            std::string header;
            report_.PrintTable(format, header, body, 0, 0, 0);
        });
    }
    std::string columnsFormat() {
        // The result depends on rowTop_ at the moment of the call, so it has to be asked for again
        // whenever the row top may have moved.
        return MMammoPrintConstant::ColumnsFormat(
            report_, static_cast<std::int32_t>(table_.columns.size()), rowTop_, widths_);
    }
    // After a header or row: on a new page the rule over it and the right edge start 225
    // below the page top; else the right edge runs beside it. The page mark also tells of a
    // move, for a row so tall that it ends below where it began.
    void closeRow() {
        // A position above the row's start means the row continued on a later page: starting at
        // 14700 and ending at 900 is a move. A tall row may end at 14800 on the next page, and
        // then only the mark shows it.
        const bool moved = automation::conditionOrThen(
            [&] { return rowTop_ > report_.CurrentY() || report_.CanFormat() != mark_; });
        if (moved) {
            rowFont();
            // The new row top has to be known before the rule is drawn, since the rule is placed
            // at it. With a page top of 1000 it becomes 1225.
            step([&] { rowTop_ = add(report_.PageTop(report_.FontSize()), 225); });
            rule(rowTop_);
            step([&] { edge(add(report_.PageTop(kTrue), 225), report_.CurrentY()); });
            // Noted last, so that the rows after this one are compared with the page the table is
            // on now.
            noteMark();
        } else {
            // No page break: the edge joins the end of the row to its start, so a row of several
            // lines is covered in full.
            step([&] { edge(report_.CurrentY(), rowTop_); });
        }
    }

    // Report and table are held by reference and have to outlive the printer. The callers use a
    // temporary printer within one statement, while their table is still in scope.
    host::IReport& report_;
    const ExposureTable& table_;
    MMammoPrintConstant::Widths widths_;
    // Vertical position where the current row starts. print sets it before each row, and closeRow
    // sets it again after a page break.
    std::int32_t rowTop_ = 0;
    // The value of CanFormat when the page was last noted; it is only compared for equality.
    std::int32_t mark_ = 0;
};

// A rate's unit over a dose unit that did not read.
constexpr const char* kDoseUnitNotRead = "not known (its dose unit does not read)";

// A choice that did not read prints as written, never the value taken in its place.
std::string asWritten(const CConfigCommon& config, std::string_view key, std::string shown) {
    // The caller has already worked out the shown text, and it is dropped when an unread value
    // exists. The unread text is the operator's own, so it is escaped, while shown is returned as
    // it came.
    const CConfigCommon::UnreadValue* unread = config.NotRead(key);
    return unread != nullptr ? host::escapeReportText(unread->text) + " (does not read)" : shown;
}

}  // namespace

std::string CConfigCommon::exposureText(Column c, std::int32_t i) const {
    const TextColumn& list = columns_[c];
    std::string text;
    automation::skipOnError([&] {
        // The dimension test comes first, so the bounds are not asked of a column that is not
        // one-dimensional. For bounds 0 to 254, index 255 leaves the text empty, as does any error
        // on the way.
        if (list.dimensions() == 1 && i >= list.LBound() && i <= list.UBound()) {
            text = list(i);
        }
    });
    return text;
}

std::string CConfigCommon::setPointCell(Column c, std::int32_t i, std::int32_t width) const {
    const std::string entry = exposureText(c, i);
    // There are three outcomes: a stored entry prints as a padded number, an entry that did not
    // read prints its original text, and one left out gives an empty cell. The unread entry is
    // found under the column's key followed by the index, so index 3 adds "3".
    if (!trimmed(entry).empty()) {
        return valueCell(entry, width);
    }
    // Left empty: left out, or it did not read; never a 0 nobody wrote.
    const UnreadValue* unread = Unread(exposureKeyOf(c) + std::to_string(i));
    return unread != nullptr ? host::escapeReportText(unread->text) + " (does not read)"
                             : std::string();
}

void CConfigCommon::PrintReport(const std::shared_ptr<host::IReport>& report) {
    if (!report) {
        return;
    }
    // This outer boundary keeps any error from reaching the caller. An error outside the inner
    // steps ends the report at that point, while the inner ones lose only their own call.
    automation::skipOnError([&] {
        host::IReport& r = *report;
        std::string format;
        std::string header;
        GetReportHeading(r, format, header);
        std::string body = PrintMeasurementSettings(report);
        // An empty body means the detector kind has no settings to show, so neither the settings
        // table nor an exposure table is printed.
        if (body.empty()) {
            return;
        }
        const std::int32_t kind = DetectorName();
        if (kind == kHalvexMas || kind == kTavrinMas || kind == kMasMeter) {
            std::string choice;
            // The manual choice is tested first and wins over MASInput, which only decides between
            // shunt and clamp.
            if (ManualSelectedInTestGuide()) {
                choice = T(r, "25614::Manual");
            } else if (MASInput()) {
                choice = T(r, "25612::Shunt");
            } else {
                choice = T(r, "25613::Clamp");
            }
            // Added to the body before the table is printed, so the row is part of the settings
            // table.
            body += itemRow(T(r, "25611::mAs Input Type"), choice);
        }
        // Each call is a step of its own, so the table is still printed when a font, indent or
        // border setting fails.
        automation::skipOnError([&] { r.FontSize(kRowFont); });
        automation::skipOnError([&] { r.Indent(0); });
        automation::skipOnError([&] { r.TableBorder(1); });
        automation::skipOnError([&] { r.PrintTable(format, header, body, 0, 0, 0); });
        // Exposure tables exist only for the two Halvex kinds. The count test also means that the
        // printers below are called with at least one row.
        if ((kind != kHalvex && kind != kHalvexMas) || pNoOfExposures() < 1) {
            return;
        }
        // The test ID alone selects the columns. A test not listed ends with the settings table.
        switch (OwnerTestID()) {
            case kRadioAccuracy:
                PrintRadioAccuracyTable(r);
                break;
            case kRadioLinearity:
                PrintRadioLinearityTable(r);
                break;
            case kFluoroAccuracy:
                PrintFluoroAccuracyTable(r);
                break;
            case kFluoroExposureRate:
                PrintFluoroRateTable(r);
                break;
            case kMammoAec:
                PrintMammoAECTable(r);
                break;
            case kMammoRadiation:
                PrintMammoOutputTable(r);
                break;
            default:
                break;
        }
    });
}

void CConfigCommon::GetReportHeading(host::IReport& report, std::string& format,
                                     std::string& header) const {
    const std::string configuration = T(report, "310::Configuration");
    const std::string value = T(report, "231::Value");
    // "{\i\b ...}" is an RTF group, so italic and bold end with the cell. The header is set before
    // the page width is asked for and stays valid if that call fails; the format is then left
    // empty.
    header = "|{\\i\\b " + configuration + "}|{\\i\\b " + value + "};";
    automation::skipOnError([&] {
        // Column widths follow from the page width, in 64 bits so that doubling cannot overflow,
        // with the division truncated. A width of 11240 gives 9000 / 6 - 50 = 1450, and so columns
        // of 2100, 1850 and three of 1450.
        const std::int64_t c = (static_cast<std::int64_t>(report.PageWidth(7)) - 2240) / 6 - 50;
        const auto n = [](std::int64_t v) { return std::to_string(v); };
        format = "<+560|<2440|>+" + n(2 * c - 800) + "|>+" + n(c + 400) + "|>+" + n(c) + "|>+" +
                 n(c) + "|>+" + n(c) + "|>+!504!|<+560;";
    });
}

std::string CConfigCommon::PrintMeasurementSettings(
    const std::shared_ptr<host::IReport>& report) const {
    // The report is dereferenced without a check; PrintReport has already turned away a null one.
    host::IReport& r = *report;
    std::string text;
    const std::int32_t kind = DetectorName();
    if (kind == kHalvex || kind == kHalvexMas) {
        text += titleRow(T(r, "22005::Measurement Settings"));
        text += itemRow(
            T(r, "22364::Detector Mode"),
            asWritten(*this, "MeasurementMode", DetectorModeText(MeasurementMode(), report)));
        text += itemRow(T(r, "22365::Detector Settings"),
                        asWritten(*this, "MeasurementSettings",
                                  DetectorSettingsText(MeasurementSettings(), report)));
        text += itemRow(T(r, "22366::Exposure Unit"),
                        asWritten(*this, "MeasurementExposure",
                                  ExposureUnitText(MeasurementExposure(), report)));
        // Mode 3 prints a rate unit and no time rows. The rate's spelling depends on the dose unit
        // too, so an unread dose unit makes the rate unknown even if the rate choice itself was
        // read.
        if (MeasurementMode() == 3) {
            // As the rows spell the unit they are in.
            text += itemRow(
                T(r, "22367::Exposure Rate Unit"),
                NotRead("MeasurementExposure") != nullptr
                    ? std::string(kDoseUnitNotRead)
                    : asWritten(*this, "MeasurementExposureRateUnit",
                                T(r, DetectorRateUnitKey(MeasurementMode(), MeasurementExposure(),
                                                         MeasurementExposureRateUnit())
                                         .c_str())));
            if (MeasurementSettings() != 1) {
                text += itemRow(T(r, "22008::Fluoro Type"),
                                asWritten(*this, "MeasurementFluoroType",
                                          FluoroTypeText(MeasurementFluoroType(), report)));
            }
        } else if (MeasurementSettings() != 1) {
            text += itemRow(
                T(r, "22009::Time Units"),
                asWritten(
                    *this, "MeasurementTimeUnit",
                    T(r, DetectorTimeUnitKey(MeasurementMode(), MeasurementTimeUnit()).c_str())));
            text += itemRow(T(r, "22010::%KV"), std::to_string(MeasurementPercentKV()));
            text += itemRow(T(r, "22011::Delay"), std::to_string(MeasurementDelay()));
            text += itemRow(T(r, "22013::Include Delay"),
                            IncludeDelayText(MeasurementIncludeDelay(), report));
        }
        // A name made only of spaces is treated as not given, and its row is left out.
        if (hasNonBlank(pTargetFilterName())) {
            text +=
                itemRow(T(r, "22373::Target/Filter"), host::escapeReportText(pTargetFilterName()));
        }
        // The machine settings follow in the same body, and only for the Halvex kinds; the Tavrin
        // branch does not add them.
        text += PrintMachineSettings(report);
        return text;
    }
    // The mAs meter alone has no measurement settings: nothing is printed for it.
    if (kind != kTavrin && kind != kTavrinMas) {
        return text;
    }
    const auto onOff = [](bool on) { return HalvexText(on ? "25100::ON" : "25101::OFF"); };
    text += titleRow(T(r, "25050::Tavrin Mode Settings"));
    text += itemRow(T(r, "25052::Air Density Correction"), onOff(AirDensityCorrection()));
    // The user's temperature and pressure and the reference temperature are listed only while the
    // correction is on. The same condition guards the sensor offsets further down.
    if (AirDensityCorrection()) {
        text += itemRow(T(r, "25053::User Set Temperature"), singleText(TemperatureValue()));
        text += itemRow(T(r, "25054::User Set Pressure"), singleText(PressureValue()));
        text +=
            itemRow(T(r, "25055::Reference Temperature"), std::to_string(ReferenceTemperature()));
    }
    // A mode outside 0 to 2 leaves this empty. If the stored choice did not read, asWritten
    // replaces it with the stored text.
    std::string mode;
    switch (TVMode()) {
        case 0:
            mode = HalvexText("25111::Dose");
            break;
        case 1:
            mode = HalvexText("25112::Rate");
            break;
        case 2:
            mode = HalvexText("25113::Low Rate");
            break;
        default:
            break;
    }
    text += itemRow(T(r, "25056::Mode"), asWritten(*this, "TVMode", mode));
    text += itemRow(T(r, "25057::Automatic Reset"), onOff(AutoReset()));
    text += titleRow(T(r, "25051::Tavrin Unit Settings"));
    text += itemRow(T(r, "25058::Dose Unit"),
                    asWritten(*this, "TVDoseUnit", TVDoseUnitText(TVDoseUnit())));
    // A rate is a dose unit over a time, so it cannot be named from its own choice alone. An
    // unread dose unit is therefore reported first.
    text += itemRow(
        T(r, "25059::Dose Rate Unit"),
        NotRead("TVDoseUnit") != nullptr
            ? std::string(kDoseUnitNotRead)
            : asWritten(*this, "TVDoseRateUnit", TVRateUnitText(TVDoseUnit(), TVDoseRateUnit())));
    text += itemRow(T(r, "25060::Frame Rate"), host::escapeReportText(TVFrameRate()));
    text += itemRow(T(r, "25061::Temperature Unit"),
                    asWritten(*this, "TVTempUnit", TVTemperatureUnitText(TVTemperatureUnit())));
    text += itemRow(T(r, "25062::Pressure Unit"),
                    asWritten(*this, "TVPresUnit", TVPressureUnitText(TVPressureUnit())));
    if (AirDensityCorrection()) {
        text += titleRow(T(r, "25063::Temperature & Pressure Sensor Adjust"));
        // Each row its own member, though they are stored under each other's value names.
        text += itemRow(T(r, "25064::Internal Temperature Offset"),
                        singleText(InternalTemperatureOffset()));
        text +=
            itemRow(T(r, "25065::Internal Pressure Offset"), singleText(InternalPressureOffset()));
    }
    const auto chamberRow = [](const std::string& label, const std::string& value) {
        // Unlike itemRow, this adds no indent, so the chamber rows start at the left like the
        // titles.
        return "|" + label + "|" + value + ";";
    };
    // The calibration factor and constant belong to a chamber, so without a name they are omitted
    // and one row states that there is none.
    if (!IonChamberName().empty()) {
        text +=
            chamberRow(T(r, "25261::Ion Chamber Name"), host::escapeReportText(IonChamberName()));
        text += chamberRow(T(r, "25262::Cal Factor"), host::escapeReportText(CalFactor()));
        text += chamberRow(T(r, "25263::Cal Constant"), host::escapeReportText(CalConstant()));
    } else {
        text += chamberRow(T(r, "25261::Ion Chamber Name"), HalvexText("25137::No Ion Chamber"));
    }
    return text;
}

std::string CConfigCommon::PrintMachineSettings(
    const std::shared_ptr<host::IReport>& report) const {
    host::IReport& r = *report;
    // The enumerators serve as indexes into storedKeys, so both lists have to change together and
    // Phantom has to remain last. GenSetup is 1 and finds "GeneratorSetup".
    enum Row {
        SDD,
        GenSetup,
        Focal,
        KVp,
        MAs,
        MA,
        Time,
        MachineSDD,
        Anode,
        MachineFilter,
        Breast,
        Glandular,
        NominalKV,
        SourceToDetector,
        SourceToBucky,
        Correction,
        Density,
        Cassette,
        Sid,
        Film,
        Filter,
        AECMode,
        Field,
        Imaging,
        Screen,
        Target,
        HVL,
        Phantom
    };
    // The stored key of each row, in the order of Row.
    static constexpr const char* storedKeys[] = {"SDDValue",
                                                 "GeneratorSetup",
                                                 "FocalSpotSize",
                                                 "MachineKV",
                                                 "MachinemAs",
                                                 "MachinemA",
                                                 "MachineTime",
                                                 "SDD",
                                                 "Anode",
                                                 "Filter",
                                                 "BreastThickness",
                                                 "GlandularFraction",
                                                 "NominalKV",
                                                 "SourceToDetectorDistance",
                                                 "SouceToBuckyDistance",
                                                 "CorrectionFactor",
                                                 "DensityControlSettings",
                                                 "CassetteSize",
                                                 "SID",
                                                 "FilmType",
                                                 "Filter",
                                                 "AECMode",
                                                 "FieldRestriction",
                                                 "ImagingMode",
                                                 "ScreenType",
                                                 "TargetMaterial",
                                                 "MeasuredHVL",
                                                 "Phantom"};
    // This catches a missing or surplus key, 28 for Phantom = 27, but not two keys in the wrong
    // order.
    static_assert(std::size(storedKeys) == Phantom + 1);
    // The rows judged rows are computed from or set against: the kV, and test 1100's set-up.
    static constexpr std::array computedFrom = {
        KVp, NominalKV, Breast, Glandular, SourceToDetector, Correction, Target, Filter};
    std::vector<Row> rows;
    switch (OwnerTestID()) {
        case kRadioRepro:
            rows = {SDD, GenSetup, Focal, KVp};
            // A generator set by mAs has one product to show; otherwise the current and the time
            // are listed separately.
            if (GeneratorSetup() == 1) {
                rows.push_back(MAs);
            } else {
                rows.insert(rows.end(), {MA, Time});
            }
            break;
        case kRadioAccuracy:
            rows = {SDD, GenSetup};
            break;
        case kRadioLinearity:
            rows = {SDD, GenSetup, KVp, Time};
            break;
        case kFluoroAccuracy:
        case kFluoroExposureRate:
            rows = {SDD, Focal};
            break;
        case kMammoAccRepro:
            rows = {Focal, KVp, MA, MAs, Time};
            break;
        case kMammoAec:
            // These rows come from the mammography AEC set-up. Its Filter row is not
            // MachineFilter, which reads another member although both use the stored key "Filter".
            rows = {Breast,        Glandular,  NominalKV, SourceToDetector,
                    SourceToBucky, Correction, Density,   Cassette,
                    Sid,           Film,       Filter,    AECMode,
                    Field,         Imaging,    Screen,    Target,
                    HVL,           Phantom};
            break;
        case kMammoRadiation:
            rows = {MachineSDD, KVp, Time, Anode, MachineFilter};
            break;
        default:
            // A test without machine settings returns nothing at all, so not even the title is
            // printed.
            return {};
    }
    const auto withUnit = [&](float value, const char* unit) {
        return singleText(value) + " " + T(r, unit);
    };
    const auto optional = [&](const std::string& stored, const char* unit) -> std::string {
        // A blank entry gives an empty value, so that no unit stands alone without a number.
        if (trimmed(stored).empty()) {
            return {};
        }
        return storedNumberText(stored) + " " + T(r, unit);
    };
    const auto stored = [](const std::string& value) { return host::escapeReportText(value); };
    // The leading ";" ends an empty row, which separates this block from the settings above it.
    std::string text = ";" + titleRow(T(r, "22107::Machine Settings"));
    // Each pass first builds label and value from the members, then lets the check on the stored
    // key overrule or mark the value. A new kind of row needs a case here as well as an enumerator
    // and a key.
    for (const Row row : rows) {
        std::string label;
        std::string value;
        switch (row) {
            case SDD:
                label = T(r, "22374::SDD");
                // Only the unit is checked here. A distance that did not read is caught after the
                // switch, and its text then replaces the number and the unit together.
                value = singleText(pSDDValue()) + " " +
                        asWritten(*this, "SDDUnit", SDDUnitText(SDDUnit(), report));
                break;
            case GenSetup:
                label = T(r, "22139::Generator Setup");
                value = asWritten(*this, "GeneratorSetup",
                                  GeneratorSetupText(GeneratorSetup(), report));
                break;
            case Focal:
                label = T(r, "22106::Focal Spot Size");
                // Any size other than 1 would read as small, which is why an unread choice has to
                // go through asWritten.
                value = asWritten(*this, "FocalSpotSize",
                                  T(r, FocalSpotSize() == 1 ? "23001::Large" : "23002::Small"));
                break;
            case KVp:
                label = T(r, "22524::kVp");
                value = withUnit(pMachineKV(), "22200::KV");
                break;
            case MAs:
                label = T(r, "22103::mAs");
                value = withUnit(pMachineMAS(), "22103::mAs");
                break;
            case MA:
                label = T(r, "22110::mA");
                value = withUnit(pMachineMA(), "22110::mA");
                break;
            case Time:
                label = T(r, "22136::Time");
                value = withUnit(pMachineTime(), "22012::ms");
                break;
            case MachineSDD:
                label = T(r, "22374::SDD");
                value = withUnit(pMachineSDD(), "22217::cm");
                break;
            case Anode:
                label = T(r, "22138::Anode(Target)");
                value = stored(pMachineAnode());
                break;
            case MachineFilter:
                label = T(r, "22125::Filter");
                value = stored(pMachineFilter());
                break;
            case Breast:
                label = T(r, "22616::Breast Thickness");
                value = optional(pBreastThickness(), "22217::cm");
                break;
            case Glandular:
                label = T(r, "22119::Glandular Fraction");
                value = storedNumberText(pGlandularFraction());
                break;
            case NominalKV:
                label = T(r, "22606::Nominal KV");
                value = optional(pNominalKV(), "22200::KV");
                break;
            case SourceToDetector:
                label = T(r, "22619::Source to Detector Distance");
                value = optional(pSourceToDetectorDistance(), "22217::cm");
                break;
            case SourceToBucky:
                label = T(r, "22618::Souce to Bucky Distance");
                value = optional(pSourceToBuckyDistance(), "22217::cm");
                break;
            case Correction:
                label = T(r, "22617::Correction Factor");
                value = storedNumberText(pEnergyCorrectionFactor());
                break;
            case Density:
                label = T(r, "22123::Density Control Settings");
                value = stored(pDensityControlSettings());
                break;
            case Cassette:
                label = T(r, "22974::Cassette Size");
                value = optional(pCassetteSize(), "22217::cm");
                break;
            case Sid:
                label = T(r, "22393::SID");
                value = optional(pSID(), "22217::cm");
                break;
            case Film:
                label = T(r, "22124::Film Type");
                value = stored(pFilmType());
                break;
            case Filter:
                label = T(r, "22125::Filter");
                value = stored(pFilter());
                break;
            case AECMode:
                label = T(r, "22126::AEC Mode");
                value = stored(pAECMode());
                break;
            case Field:
                label = T(r, "22127::Field Restriction");
                value = stored(pFileldRestriction());
                break;
            case Imaging:
                label = T(r, "22128::Imaging Mode");
                value = stored(pImagingMode());
                break;
            case Screen:
                label = T(r, "22129::Screen Type");
                value = stored(pScreenType());
                break;
            case Target:
                label = T(r, "22130::Target Material");
                value = stored(pTargetMaterial());
                break;
            case HVL:
                label = T(r, "22134::Measured HVL");
                value = optional(pMeasuredHVL(), "22207::mm Al");
                break;
            case Phantom:
                label = T(r, "22120::Phantom");
                value = stored(pPhantom());
                break;
        }
        // A value that did not read prints as written, never the value it left in its place;
        // one rows are computed from that was left out is the test's default, and says so.
        const char* key = storedKeys[static_cast<std::size_t>(row)];
        // Unread text takes precedence over the default mark, since something was written, and it
        // replaces the whole value, unit included.
        if (const UnreadValue* unread = Unread(key)) {
            value = host::escapeReportText(unread->text) + " (does not read)";
        } else if (std::find(computedFrom.begin(), computedFrom.end(), row) != computedFrom.end() &&
                   LeftOut(key)) {
            // The mark is added only for rows in computedFrom, because results depend on them. A
            // default nominal kV of 28 prints with its unit and then this text; a film type left
            // out prints without it.
            value += " (default: not written)";
        }
        text += itemRow(label, value);
    }
    return text;
}

void CConfigCommon::PrintRadioAccuracyTable(host::IReport& report) const {
    // This one choice decides width, columns, header and rows, and all four have to agree: 1700 +
    // 1000 + 1000 = 3700 by mAs, and 4700 with the time column.
    const bool byMas = GeneratorSetup() == 1;
    ExposureTable table;
    table.width = byMas ? 3700 : 4700;
    table.columns = byMas ? std::vector<std::int32_t>{1700, 1000, 1000}
                          : std::vector<std::int32_t>{1700, 1000, 1000, 1000};
    // The functions capture locals by reference. That holds because print runs to its end before
    // this method returns.
    table.header = [&] {
        std::vector<std::string> cells{spaces(2) + T(report, "22106::Focal Spot Size"),
                                       spaces(5) + T(report, "22524::kVp"),
                                       spaces(5) + T(report, byMas ? "22103::mAs" : "22110::mA")};
        // The set time in the unit its exposure's time row is printed in.
        if (!byMas) {
            cells.push_back(spaces(4) + T(report, "22012::ms"));
        }
        return cellsRow(cells);
    };
    table.row = [&](std::int32_t i) {
        std::vector<std::string> cells{
            spaces(12) + T(report, codeIsOne(exposureText(ExposureFocalSpot, i)) ? "23001::Large"
                                                                                 : "23002::Small"),
            setPointCell(ExposureKV, i, 10), setPointCell(byMas ? ExposureMAS : ExposureMA, i, 10)};
        // The time cell is added under the same condition as its header cell, so the row keeps the
        // column count of the format.
        if (!byMas) {
            cells.push_back(setPointCell(ExposureTime, i, 10));
        }
        return cellsRow(cells);
    };
    ExposureTablePrinter(report, table).print(pNoOfExposures());
}

void CConfigCommon::PrintRadioLinearityTable(host::IReport& report) const {
    // Here the choice changes only the last column; the widths are 1200 + 1600 + 1500 = 4300
    // either way.
    const bool byMas = GeneratorSetup() == 1;
    ExposureTable table;
    table.width = 4300;
    table.columns = {1200, 1600, 1500};
    table.header = [&] {
        return cellsRow({spaces(2) + T(report, "23126::Adjacent"),
                         T(report, "22106::Focal Spot Size"),
                         byMas ? spaces(5) + T(report, "22538::Set mAs")
                               : spaces(6) + T(report, "22537::Set mA")});
    };
    table.row = [&](std::int32_t i) {
        std::string adjacent;
        // The first exposure has none before it to be adjacent to, so its cell stays empty. The
        // padding of 8 before "Yes" and 9 before "No" ends both at 11 characters.
        if (i > 0) {
            // One that did not read prints as written, never as what it counts as.
            adjacent = asWritten(*this, exposureKeyOf(ExposureAdjacent) + std::to_string(i),
                                 codeIsOne(exposureText(ExposureAdjacent, i))
                                     ? spaces(8) + T(report, "22240::Yes")
                                     : spaces(9) + T(report, "22241::No"));
        }
        return cellsRow(
            {adjacent,
             spaces(12) + T(report, codeIsOne(exposureText(ExposureFocalSpot, i)) ? "23001::Large"
                                                                                  : "23002::Small"),
             byMas ? setPointCell(ExposureMAS, i, 14) : setPointCell(ExposureMA, i, 15)});
    };
    ExposureTablePrinter(report, table).print(pNoOfExposures());
}

void CConfigCommon::PrintFluoroAccuracyTable(host::IReport& report) const {
    ExposureTable table;
    table.width = 3000;
    table.columns = {1500, 1500};
    table.header = [&] {
        return cellsRow(
            {spaces(10) + T(report, "22524::kVp"), spaces(10) + T(report, "22110::mA")});
    };
    table.row = [&](std::int32_t i) {
        // The padding differs by column: "80.5" gets 13 spaces in the kV cell, and a current of
        // "3" gets 14 in its own.
        return "|" + setPointCell(ExposureKV, i, 17) + "|" + setPointCell(ExposureMA, i, 15) + ";";
    };
    ExposureTablePrinter(report, table).print(pNoOfExposures());
}

void CConfigCommon::PrintFluoroRateTable(host::IReport& report) const {
    // Declared ahead of the functions that share it by reference: beforeRows sets it and each row
    // reads it. If the locale cannot be read it stays false and the points are kept.
    bool decimalComma = false;
    ExposureTable table;
    table.width = 6500;
    table.columns = {1000, 1000, 2000, 2000};
    table.header = [&] {
        return cellsRow({spaces(4) + T(report, "22524::kVp"), spaces(5) + T(report, "22110::mA"),
                         spaces(1) + T(report, "22565::Phantom Thickness"),
                         spaces(15) + T(report, "22386::Mode")});
    };
    table.beforeRows = [&] { decimalComma = LocaleUsesDecimalComma(); };
    table.row = [&](std::int32_t i) {
        std::string phantom = exposureText(ExposurePhantomThickness, i);
        // The thickness is stored as text and is not converted to a number, so its separator is
        // exchanged by hand: "2.5" becomes "2,5". The length does not change, so the padding to 21
        // characters holds. The kV and mA cells get the user's separator from the number
        // conversion.
        if (decimalComma) {
            for (char& c : phantom) {
                if (c == '.') {
                    c = ',';
                }
            }
        }
        return "|" + setPointCell(ExposureKV, i, 10) + "|" + setPointCell(ExposureMA, i, 9) + "|" +
               textCell(phantom) + "|" + textCell(exposureText(ExposureMode, i)) + ";";
    };
    ExposureTablePrinter(report, table).print(pNoOfExposures());
}

void CConfigCommon::PrintMammoAECTable(host::IReport& report) const {
    ExposureTable table;
    table.width = 1000;
    table.columns = {1000};
    table.header = [&] { return "|" + spaces(4) + T(report, "22103::mAs") + ";"; };
    // The single column holds the mAs of each exposure, padded to 10 characters; an entry left out
    // gives an empty cell, but its row is still printed.
    table.row = [&](std::int32_t i) { return "|" + setPointCell(ExposureMAS, i, 10) + ";"; };
    ExposureTablePrinter(report, table).print(pNoOfExposures());
}

void CConfigCommon::PrintMammoOutputTable(host::IReport& report) const {
    ExposureTable table;
    table.width = 3000;
    table.columns = {1500, 1500};
    table.header = [&] {
        return cellsRow(
            {spaces(10) + T(report, "22131::SID(cm)"), spaces(10) + T(report, "22103::mAs")});
    };
    table.row = [&](std::int32_t i) {
        // The distance comes from the exposure's own column, not from the SID of the machine
        // settings, and its unit appears only in the header.
        return "|" + setPointCell(ExposureSID, i, 17) + "|" + setPointCell(ExposureMAS, i, 15) +
               ";";
    };
    ExposureTablePrinter(report, table).print(pNoOfExposures());
}

}  // namespace testlib
