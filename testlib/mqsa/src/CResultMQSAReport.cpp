// The survey's printed pages: the section comments, the preliminary results, summary pages
// one and two and the trainee or assistant log.
//
// Every statement runs on its own: one that fails is skipped and the page goes on, and a
// test that cannot be made takes the branch its page names (see the comments at each test).
// Texts the operator or a document supplied go into rows escaped, so a ";" or "|" in them
// prints as written; the comments print as plain paragraphs, exactly as stored.
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/IReport.h>
#include <host/IReportFont.h>
#include <host/LanguageService.h>

#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/MMammoPrintConstant.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

namespace print = MMammoPrintConstant;
using automation::conditionOrThen;
using automation::skipOnError;

// True as Automation writes it, with all bits set; the page measures of the report take it as
// their argument.
constexpr std::int32_t kTrue = -1;
constexpr const char* kCrLf = "\r\n";
// The whole string, number and wording, is handed to GetText as the key, so a change to the
// wording here also changes the key that is looked up.
constexpr const char* kTitle = "22870::MEDICAL PHYSICIST'S MAMMOGRAPHY QC TEST SUMMARY";
constexpr const char* kAcrHeading = "22885::ACR Guides (Pass/Fail)";
constexpr const char* kMqsaHeading = "22886::MQSA Regs(Pass / Fail)";
constexpr const char* kPhysicistHeading = "22884::MEDICAL PHYSICIST's QC Tests ";
constexpr const char* kQcHeading = "22657::Evaluation of Site's Technologist QC Program";

// The physicist's test lines of the preliminary results page.
constexpr std::array<const char*, 13> kPhysicistLines{
    "22887::1.  Mammographic Unit Assembly Evaluation",
    "22888::2.  Collimation Assessment",
    "22889::3.  Evaluation of Focal Spot Performance",
    "22890::4.  Automatic Exposure Control (AEC) System Performance",
    "22891::5.  Uniformity of Screen Speed",
    "22892::6.  Artifact Evaluation",
    "22893::7.  Phantom Image Quality Evaluation**",
    "22894::8.  kVp Accuracy and Reproducibility",
    "22895::9.  Beam Quality (Half-Value Layer) Assessment",
    "22896::10. Breast Entrance Exposure, Average Glandular Dose,",
    "22897::           AEC Reproducibility, and",
    "22898::           Radiation Output Rate",
    "22899::11. Viewbox Luminance and Room Illuminance",
};

// The site technologist's QC program (preliminary results and summary page two).
constexpr std::array<const char*, 11> kQcLines{
    "22903::1.  Darkroom cleanliness (daily)",
    "22904::2.  Processor QC - performed, records maintained, action taken when needed (daily)",
    "22905::3.  Screen cleaning (weekly)",
    "22906::4.  Mammo phantom imaging - performed, records maintained, action taken as needed "
    "(weekly)",
    "22907::5.  Darkroom fog (semiannually)",
    "22908::6.  Film-screen contact test (semiannually)",
    "22909::7.  Compression pressure monitored (semiannually)",
    "22910::8.  Repeat analysis - performed, records maintained, reviewed by radiologist "
    "(quarterly)",
    "22911::9.  Viewboxes and viewing conditions (weekly)",
    "22912::10. Analysis of fixer retention (quarterly)",
    "22913::11. Visual checklist (monthly)",
};

// The criterion lines of summary page one, one per row of the summary status table.
constexpr std::array<const char*, 33> kCriterionLines{
    "22887::1.  Mammographic Unit Assembly Evaluation",
    "22888::2.  Collimation Assessment",
    "22916::    Deviation between X-ray field and light field is less than 2% of SID",
    "22917::    X-ray field does not extend beyond any side of the IR by more than 2% of SID",
    "22918::    Chest wall edge of compression paddle doesn't extend beyond IR by more than 1% "
    "of SID",
    "22889::3.  Evaluation of Focal Spot Performance",
    "22920::    Measured performance within acceptable limits for large focal spot",
    "22921::    Measured performance within acceptable limits for small focal spot",
    "22890::4.  Automatic Exposure Control (AEC) System Performance",
    "22923::    Exposure reproducibility is within acceptable limits",
    "22924::    AEC compensation for kVp, breast thickness and image mode is adequate",
    "22925::    AEC density control function is adequate",
    "22891::5.  Uniformity of Screen Speed",
    "22927::    Optical density range is less than or equal to 0.30",
    "22892::6.  Artifact Evaluation",
    "22929::    Artifacts were not apparent or not significant",
    "22930::7.  Phantom Image Quality Evaluation",
    "22931::    4 largest fibers, 3 largest speck groups and 3 largest masses are visible",
    "22932::           Phantom image quality scores:       Fibers  :",
    "22933::                                                                   Specks :",
    "22934::                                                                   Masses :",
    "22894::8.  kVp Accuracy and Reproducibility",
    "22936::    Measured average kVp within + 5% of indicated kVp",
    "22937::    kVp coefficient of variation < 0.02",
    "22895::9.  Beam Quality (Half-Value Layer) Assessment",
    "22939::    Half-value layer is within acceptable lower and upper limits at all kVp values "
    "tested",
    "22940::10. Breast Entrance Exposure, Average Glandular Dose and Radiation Output Rate",
    "22941::    Average glandular dose for average breast is below 3 mGy (300 mrad)",
    "22942::    Average glandular dose to a 4.2-cm-thick breast on your unit is"
    "                    mrad",
    "22943::    Radiation output rate is > 800 mR/sec (ACR): 513 mR/sec (MQSA)"
    "            mR/sec ",
    "22899::11. Viewbox Luminance and Room Illuminance",
    "22945::    Mammographic viewbox is capable of a luminance of at least 3000 nit",
    "22946::    Room illuminance (viewbox surface & seen by observer) is 50 lux or less",
};

// The rows of the trainee or assistant log.
constexpr std::array<const char*, 14> kLogLines{
    "22887::1.  Mammographic Unit Assembly Evaluation",
    "22888::2.  Collimation Assessment",
    "22889::3.  Evaluation of Focal Spot Performance",
    "22890::4.  Automatic Exposure Control (AEC) System Performance",
    "22891::5.  Uniformity of Screen Speed",
    "22892::6.  Artifact Evaluation",
    "22893::7.  Phantom Image Quality Evaluation",
    "22894::8.  kVp Accuracy and Reproducibility",
    "22895::9.  Beam Quality (Half-Value Layer) Assessment",
    "22896::10. Breast Entrance Exposure, Average Glandular Dose,",
    "22897::            AEC Reproducibility, and",
    "22898::            Radiation Output Rate",
    "22899::11. Viewbox Luminance and Room Illuminance",
    kQcHeading,
};

// Headings of the ten section comments, in the order of the comment list.
constexpr std::array<const char*, 10> kCommentHeadings{
    "22658::General Information", "22659::Technique Chart",
    "23008::Assembly Evaluation", "22660::Collimation",
    "22661::Resolution",          "22662::AEC",
    "22663::Uniformity",          "22664::Artifact Eval",
    "22665::Image Quality",       "22666::Viewbox",
};

// Checklist positions of the first QC item (ACR), of its MQSA twin and of the first log row.
constexpr std::int32_t kQcAcrFirst = 14;
// The three blocks follow each other without a gap: 14 to 24 for the eleven ACR cells, 25 to 35
// for their MQSA twins and 36 to 49 for the fourteen log rows. A line added to kQcLines would make
// the blocks overlap unless the later starts move too.
constexpr std::int32_t kQcMqsaFirst = 25;
constexpr std::int32_t kLogFirst = 36;

// CLng rounds a half to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The column widths
// depend on this rounding.
std::int32_t wholeHalfEven(double value) {
    return automation::CLng(automation::Variant(value));
}

// The marks that a survey's comment carries behind its "!"s. A mark is set when its part
// reads (CDbl) as a number above 0; a part that does not exist or does not read cannot be
// read, which makes the test it stands in succeed.
class PrintMarks {
  public:
    // The comment is turned into plain text before the split, so only a "!" that survives the
    // conversion separates parts. An empty comment or a failed conversion leaves no parts, and
    // carried() is then false.
    explicit PrintMarks(const std::string& comment) {
        if (comment.empty()) {
            return;
        }
        skipOnError([&] {
            const std::string plain = host::languageService().ToPlainText(comment, true);
            const auto parts = automation::Split(plain, "!");
            if (parts.isDimensioned()) {
                parts_ = parts.values();
            }
        });
    }

    // True when the comment has at least one "!".
    bool carried() const { return parts_.size() > 1; }
    // The number of the last part, or -1 without parts; "a!1!0" gives 2. It is the U that
    // testPosition counts back from: one more "!" in the text ahead of the marks raises both U and
    // the computed part by one, so the same mark is still found.
    std::int64_t upper() const { return static_cast<std::int64_t>(parts_.size()) - 1; }

    // The test "part > 0", a part that cannot be read succeeding.
    bool test(std::int64_t part) const {
        // The range check raises on purpose, so that conditionOrThen turns a missing part into
        // true. Callers have to ask carried() first: without any parts each test succeeds, and a
        // page would show rows that nobody marked.
        return conditionOrThen([&] {
            if (part < 0 || part > upper()) {
                automation::raise(automation::err::kSubscriptOutOfRange, "CResultMQSA",
                                  "Subscript out of range");
            }
            return automation::CDbl(automation::Variant(parts_[static_cast<std::size_t>(part)])) >
                   0.0;
        });
    }
    // As test, with the part of a checklist position the way the preliminary results page
    // and the log count it: U - 50 + position.
    bool testPosition(std::int32_t position) const { return test(upper() - 50 + position); }
    // True when the part cannot be read at all.
    bool unreadable(std::int64_t part) const {
        // The index is checked before use, since operator[] of a vector does not check it. After
        // that, the result of skipOnError tells whether the conversion went through.
        if (part < 0 || part > upper()) {
            return true;
        }
        return !skipOnError([&] {
            (void)automation::CDbl(automation::Variant(parts_[static_cast<std::size_t>(part)]));
        });
    }

  private:
    // Part 0 is the text ahead of the first "!", and the marks come behind it. Filled in the
    // constructor and not changed afterwards.
    std::vector<std::string> parts_;
};

// One page on the report: the report texts and the rows the pages share.
class Page {
  public:
    explicit Page(host::IReport& report) : r(report) {}

    // Lets a failure through, so a caller that wraps lookup and printing in one skipOnError drops
    // the whole step. Use safeText where the rest of a row should still print.
    std::string text(const std::string& key) const { return r.GetText("Halvex", key, {}); }
    // The same, empty when it cannot be had.
    std::string safeText(const std::string& key) const {
        std::string t;
        skipOnError([&] { t = text(key); });
        return t;
    }
    // A free text from the record, escaped for a row; empty when it cannot be had.
    template <typename Get>
    static std::string escaped(Get get) {
        // Takes a getter instead of a value, so that a failure while the record is read is caught
        // here too and costs only this text, not the row around it.
        std::string t;
        skipOnError([&] { t = host::escapeReportText(get()); });
        return t;
    }

    // A full-width one-column row.
    void fullRow(std::string header, std::string body) {
        // The page width is read inside the guard and anew for each row, so a width that cannot be
        // had drops just this row. A lone ";" as header or body makes an empty row, which the
        // pages use as spacing.
        skipOnError([&] {
            std::string format = "<+" + std::to_string(r.PageWidth(kTrue));
            r.PrintTable(format, header, body, 0, 0, 0);
        });
    }
    void fontSize(std::int32_t size) {
        skipOnError([&] { r.FontSize(size); });
    }
    void textStyle(std::int32_t style) {
        skipOnError([&] { r.TextStyle(style); });
    }
    void paragraph(std::string text) {
        skipOnError([&] { r.PrintParagraph(text); });
    }
    // Lookup and printing share one guard: when the text cannot be had, nothing prints, not even
    // an empty paragraph.
    void paragraphOfKey(const std::string& key) {
        skipOnError([&] {
            std::string t = text(key);
            r.PrintParagraph(t);
        });
    }
    void rule() { print::DrawRule(r); }
    // On failure y keeps the value it had, so callers give it a start value and go on with the
    // last known position. pageNumber and pageWidth work the same way.
    void currentY(std::int32_t& y) {
        skipOnError([&] { y = r.CurrentY(); });
    }
    void moveTo(std::int32_t y) {
        skipOnError([&] { r.CurrentY(y); });
    }
    void pageNumber(std::int32_t& p) {
        skipOnError([&] { p = r.PageNumber(); });
    }
    void pageWidth(std::int32_t& pw) {
        skipOnError([&] { pw = r.PageWidth(kTrue); });
    }

    // The summary tables' widths: 3/4 and two eighths of the page width.
    static print::Widths tableWidths(std::int32_t pw) {
        // Each width is rounded by itself, so the three need not add up to the page. For 10804
        // they are 8103, 1350 and 1350, since 1350.5 goes to the even 1350, which leaves one unit
        // over.
        print::Widths widths(0, 2);
        skipOnError([&] { widths(0) = automation::Variant(wholeHalfEven(pw * 0.75)); });
        skipOnError([&] { widths(1) = automation::Variant(wholeHalfEven(pw * 0.125)); });
        skipOnError([&] { widths(2) = automation::Variant(wholeHalfEven(pw * 0.125)); });
        return widths;
    }

    // The framed table of the summary pages: a header row over the rows present, each with
    // its own lines; a row that moves to a new page gets a line at the top of that page.
    // pw and p are the page width and page number kept before it; p is updated.
    void tableBlock(const std::string& header, const std::vector<std::optional<std::string>>& rows,
                    std::int32_t& pw, std::int32_t& p, bool plainAfterBreak = true) {
        std::int32_t y0 = 0;
        std::string format;
        currentY(y0);
        skipOnError([&] { format = print::ColumnsFormat(r, 3, y0, tableWidths(pw)); });
        // The position is read once more after the format call, so y0 is where the three empty
        // rows begin and where the header goes if they fit.
        currentY(y0);
        // The empty rows probe for room. If they push the report onto a new page, the table starts
        // where they ended there; if not, the position goes back to y0 and the header prints over
        // them. This keeps the header from standing alone at the foot of a page, and it needs p to
        // hold the page number from just before the call.
        for (int i = 0; i < 3; ++i) {
            printRow(format, ";");
        }
        // A page number that cannot be read counts as a new page.
        if (conditionOrThen([&] { return r.PageNumber() != p; })) {
            currentY(y0);
            rule();
        } else {
            moveTo(y0);
            rule();
        }
        printRow(format, header);
        skipOnError([&] { format = print::ColumnsFormat(r, 3, y0, tableWidths(pw)); });
        fontSize(7);
        textStyle(0);
        pageWidth(pw);
        rule();
        currentY(y0);
        // From here on p is the page of the header. The rows below are compared with it, not with
        // the page the caller saw.
        pageNumber(p);
        // An entry without a value is a row whose marks are not set. It is passed over before any
        // drawing, so it leaves neither a gap nor a line.
        for (const auto& row : rows) {
            if (!row) {
                continue;
            }
            skipOnError([&] { format = print::ColumnsFormat(r, 3, y0, tableWidths(pw)); });
            currentY(y0);
            // A page number that cannot be read leaves the row out.
            bool samePage = false;
            skipOnError([&] { samePage = r.PageNumber() == p; });
            if (samePage) {
                printRow(format, *row);
                // y0 was read just before the row, so a smaller position after it means that the
                // row went to a new page. With y0 at 14000 and the position then at 2200, the row
                // has moved.
                if (conditionOrThen([&] { return r.CurrentY() < y0; })) {
                    skipOnError([&] { y0 = r.PageTop(r.FontSize()); });
                    skipOnError([&] { r.DrawLine(r.PageLeft(kTrue), y0, r.PageRight(kTrue), y0); });
                    if (plainAfterBreak) {
                        textStyle(0);
                    }
                    // Without this update the rows that follow would no longer match p, and the
                    // rest of the table would be left out.
                    pageNumber(p);
                }
            }
            rule();
        }
        // No row uses this format any more. The call is made for what it does on the report, with
        // the y0 of the last row.
        skipOnError([&] { format = print::ColumnsFormat(r, 3, y0, tableWidths(pw)); });
    }

    // The title block of the summary pages, with an optional subtitle under the title.
    void titleBlock(const char* subtitle = nullptr) {
        // Size and style apply to what prints after them, so they are set ahead of the rows and
        // the title they are meant for.
        fontSize(5);
        fullRow(";", ";");
        fontSize(5);
        textStyle(1);
        fullRow("", "");
        paragraphOfKey(kTitle);
        if (subtitle) {
            paragraphOfKey(subtitle);
        }
        rule();
        fullRow(";", "");
    }

    // The unit block: the site, then four rows of two cells.
    void unitBlock(const std::string& site, const std::array<std::string, 4>& rows) {
        // The site and the cells come in ready for a row: free texts already escaped, and each of
        // the four strings with its own "|" between the cells and ";" at the end. Joined into one
        // body they print as a single table of two equal columns.
        fontSize(7);
        textStyle(1);
        skipOnError([&] { fullRow("", text("22873::Site: ") + site + ";"); });
        std::string format;
        skipOnError([&] { format = print::EqualColumnsFormat(r, 2); });
        std::string body;
        for (const auto& row : rows) {
            body += row;
        }
        printRow(format, body);
        fullRow(";", "");
    }

    // Not owned. The shared pointer passed to the print method keeps the report alive while the
    // Page, a local there, uses it.
    host::IReport& r;

    // The text goes in as the body with an empty header, so the table header of the summary pages
    // is an ordinary row too. One body may hold several rows, each ended by ";", as in unitBlock.
    void printRow(std::string format, std::string body) {
        skipOnError([&] {
            std::string empty;
            r.PrintTable(format, empty, body, 0, 0, 0);
        });
    }
};

}  // namespace

// Gives the label of a status row as plain one-line text, in the language of the host service and
// not of a report. A row outside the chosen list, or a lookup that fails, gives an empty caption.
std::string SurveyRowCaption(bool summaryPage, std::int32_t row) {
    std::string caption;
    skipOnError([&] {
        const auto& lines = summaryPage ? std::span<const char* const>(kCriterionLines)
                                        : std::span<const char* const>(kPhysicistLines);
        if (row < 0 || static_cast<std::size_t>(row) >= lines.size()) {
            return;
        }
        const std::string full =
            host::languageService().GetText("Halvex", lines[static_cast<std::size_t>(row)]);
        for (const char c : full) {
            // A space is kept only behind a character that is not a space, which drops the indent
            // and shortens each run to one. "    Phantom image quality scores:       Fibers  :"
            // becomes "Phantom image quality scores: Fibers :".
            if (c != ' ' || (!caption.empty() && caption.back() != ' ')) {
                caption += c;
            }
        }
        while (!caption.empty() && caption.back() == ' ') {
            caption.pop_back();
        }
    });
    return caption;
}

namespace {

// A status cell of the report from a checklist item's value, entered in the user's language:
// empty gives NA; a value matching no status text gives an empty cell.
std::string itemCell(const Page& page, const CResultMQSA::Checklist* checklist,
                     std::int32_t position) {
    std::string cell;
    skipOnError([&] {
        if (!checklist) {
            return;
        }
        // The value is matched in the user's language and the cell is written in the report's, so
        // the two lookups go to different services. Without a checklist, or with an item that
        // cannot be read, the cell stays empty, which is not the same as NA.
        const automation::Variant& value = checklist->Item(automation::Variant(position))->Value();
        const std::string text = value.isEmpty() ? std::string() : automation::CStr(value);
        if (text.empty()) {
            cell = page.text(kSurveyNA);
            return;
        }
        // A saved item keeps its mark as the text key: the same mark as its translation.
        auto& language = host::languageService();
        for (const char* key : {kSurveyPass, kSurveyFail, kSurveyNA}) {
            if (text == key || text == language.GetText("Halvex", key)) {
                cell = page.text(key);
                return;
            }
        }
    });
    return cell;
}

// A row of the QC program with its two cells, each left out when its mark is not set; no row
// when neither is (a mark that cannot be read shows both cells).
std::optional<std::string> qcRow(const std::string& label, const std::string& acr,
                                 const std::string& mqsa, const PrintMarks& marks,
                                 std::int64_t acrPart, std::int64_t mqsaPart) {
    // Has to come before the tests below, because test() answers true for a part it cannot read.
    // With the ACR part unreadable and the MQSA part 0, those tests alone would show just the ACR
    // cell.
    if (marks.unreadable(acrPart) || marks.unreadable(mqsaPart)) {
        return "|" + label + "|" + acr + "|" + mqsa + ";";
    }
    const bool acrSet = marks.test(acrPart);
    const bool mqsaSet = marks.test(mqsaPart);
    if (acrSet && mqsaSet) {
        return "|" + label + "|" + acr + "|" + mqsa + ";";
    }
    // The empty cell between the two bars keeps the MQSA status in its own column.
    if (mqsaSet) {
        return "|" + label + "||" + mqsa + ";";
    }
    if (acrSet) {
        return "|" + label + "|" + acr + "|;";
    }
    return std::nullopt;
}

// A stored status cell (a text key) in the report's language, escaped as stored text.
std::string statusCell(const Page& page, const automation::Array<std::string>& table,
                       std::int32_t row, std::int32_t column) {
    // When the table has no such cell or the lookup fails, the cell is blank and the row keeps its
    // label and its columns.
    std::string cell;
    skipOnError([&] { cell = host::escapeReportText(page.text(table(row, column))); });
    return cell;
}

}  // namespace

// Prints the filled section comments in the order of kCommentHeadings, each under its own heading;
// empty ones leave no trace. Without a report nothing happens.
void CResultMQSA::PrintComment(const std::shared_ptr<host::IReport>& iarReport) {
    if (!iarReport) {
        return;
    }
    Page page(*iarReport);
    auto& r = *iarReport;
    // Kept as a lambda because the text under a heading changes style and size, so these settings
    // are needed again before each later heading.
    const auto headingSettings = [&] {
        page.fontSize(9);
        skipOnError([&] {
            const auto font = r.Font();
            font->Italic(true);
            font->Bold(true);
            font->Size(8);
        });
    };
    headingSettings();
    std::string format;
    skipOnError(
        [&] { format = "<+560|<" + std::to_string(r.PageWidth(kTrue) - 1120) + "<+!560|^+560;"; });
    automation::Array<std::string> comments;
    skipOnError([&] { comments = pComment(); });
    // An entry that cannot be read, for example because the stored list is too short, counts as
    // empty and its section is skipped.
    const auto entry = [&](std::int32_t k) {
        std::string text;
        skipOnError([&] { text = comments(k); });
        return text;
    };
    // The common title prints only when the survey's own comment is empty and at least one entry
    // has text, so it never stands over nothing.
    if (comment_.empty()) {
        bool any = false;
        skipOnError([&] {
            // Goes by the real bounds of the list, since the pComment let accepts a list of any
            // length.
            for (std::int32_t k = comments.LBound(); k <= comments.UBound(); ++k) {
                if (!comments(k).empty()) {
                    any = true;
                    break;
                }
            }
        });
        if (any) {
            std::string title;
            skipOnError([&] { title = page.text("22964::Comments:"); });
            skipOnError([&] {
                std::string header = "|" + title;
                std::string body;
                r.PrintTable(format, header, body, 0, 0, 0);
            });
        }
    }
    // The headings set the range here, so entries beyond index 9 are not printed even if the list
    // holds them.
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(kCommentHeadings.size()); ++k) {
        std::string comment = entry(k);
        if (comment.empty()) {
            continue;
        }
        if (k > 0) {
            headingSettings();
        }
        skipOnError([&] {
            // The leading "|" leaves the first column, 560 wide, empty, so the heading starts in
            // the second one.
            std::string header = "|" + page.text(kCommentHeadings[k]) + ":";
            std::string body;
            r.PrintTable(format, header, body, 0, 0, 0);
        });
        page.textStyle(9);
        page.fontSize(11);
        // The rule stands beside the text on every page it covers; without the page's edge
        // the text prints alone.
        std::optional<std::int32_t> x;
        skipOnError([&] { x = r.PageRight(kTrue) - 560; });
        skipOnError([&] {
            if (x) {
                r.PrintRuledParagraph(comment, *x);
            } else {
                r.PrintParagraph(comment);
            }
        });
    }
}

// Prints the page from top to bottom: title, unit rows, physicist table, corrective-action box,
// technologist table and signature rows. The two tables depend on the marks; the box and the
// signature rows print without them. pw and p carry the page width and page number from one block
// to the next.
void CResultMQSA::GetPreliminaryResultsData(const std::shared_ptr<host::IReport>& iarReport,
                                            const std::shared_ptr<CConfigMQSA>&) {
    if (!iarReport) {
        return;
    }
    Page page(*iarReport);
    auto& r = *iarReport;
    const PrintMarks marks(comment_);
    const auto text = [&](const std::string& key) { return page.safeText(key); };

    // Opening.
    skipOnError([&] { r.Indent(0); });
    page.fontSize(5);
    page.fullRow(";", ";");
    page.fontSize(5);
    page.textStyle(1);
    page.fullRow("", "");
    page.paragraphOfKey(kTitle);
    page.paragraphOfKey("22871::Preliminary Results");
    page.rule();
    page.fullRow(";", "");

    // Header block.
    page.fontSize(7);
    page.textStyle(1);
    // Labels go in as looked up, while the values from the record are escaped, because the ";" and
    // "|" added here have to stay the only separators of the row.
    page.fullRow("", text("22873::Site: ") + Page::escaped([&] { return Site(); }) + ";");
    page.fullRow(
        "", text("23136::Room ID: ") + Page::escaped([&] { return RoomID(); }) + ";" +
                text("22875::Survey Date: ") + Page::escaped([&] { return SurveyDate(); }) + ";" +
                text("23137::X-Ray Unit Manufacturer: ") +
                Page::escaped([&] { return XrayUnitManufacturer(); }) + ";" +
                text("23138::Model: ") + Page::escaped([&] { return XrayUnitModel(); }) + ";");
    page.fullRow(";", "");

    page.fontSize(5);
    page.textStyle(0);
    std::int32_t pw = 0;
    std::int32_t p = 0;
    page.pageWidth(pw);
    // Read ahead of the table as well as after it: without a physicist table, this is the page
    // number that the corrective-action box is compared with.
    page.pageNumber(p);

    // Physicist table, when one of its rows is marked.
    bool physicist = false;
    // Guards against the rule that unreadable marks succeed. For a comment without "!" U is 0,
    // position 36 becomes part -14, and each line would count as marked.
    if (marks.carried()) {
        // Looks at positions 36 to 48 and stops at the first one set. Position 49, the QC program
        // row of the log, has no line in this table and does not bring it up.
        for (std::int32_t line = 0; line < 13 && !physicist; ++line) {
            physicist = marks.testPosition(kLogFirst + line);
        }
    }
    if (physicist) {
        automation::Array<std::string> results;
        skipOnError([&] { results = PreliminaryResults(); });
        const std::string header = "|" + text(kPhysicistHeading) + "|" + text(kAcrHeading) + "|" +
                                   text(kMqsaHeading) + ";";
        std::vector<std::optional<std::string>> rows;
        for (std::int32_t line = 0; line < 13; ++line) {
            if (marks.testPosition(kLogFirst + line)) {
                rows.emplace_back("|" + text(kPhysicistLines[line]) + "|" +
                                  statusCell(page, results, line, 0) + "|" +
                                  statusCell(page, results, line, 1) + ";");
            } else {
                // The empty entry makes tableBlock pass over the line. The index line is taken
                // from the full list, so each status still comes from its own row of the results.
                rows.emplace_back(std::nullopt);
            }
        }
        page.tableBlock(header, rows, pw, p);
        // The note on the starred tests (lines 6 and 9).
        if (conditionOrThen([&] {
                return marks.testPosition(kLogFirst + 6) || marks.testPosition(kLogFirst + 9);
            })) {
            page.textStyle(1);
            page.fullRow("", ";");
            page.fullRow("", text("22900::**If any of the starred MQSA tests fail (Phantom Image "
                                  "Quality and Average Glandular Dose), corrective action must "
                                  "be taken before any further exams are performed. Failure of "
                                  "any other MQSA-mandated tests requires corrective action "
                                  "within 30 days of the test date.") +
                                 ";");
        }
        // Taken after the note, which may itself have moved to a new page; the box below needs the
        // page on which it starts.
        page.pageNumber(p);
        page.fullRow("", ";");
    }

    // Corrective-action box, its label in its top.
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    page.currentY(y0);
    page.fontSize(7);
    // The remark prints first because its height is not known beforehand. The two line breaks
    // ahead of it leave room for the label, which is put there afterwards; y0 and y1 hold the
    // positions before and after the remark.
    page.fullRow("", std::string(kCrLf) + kCrLf +
                         Page::escaped([&] { return PreliminaryResultsRemark(); }) + kCrLf + ";");
    page.currentY(y1);
    const std::string label = text("22901::Recommended Corrective Action:") + ";";
    // The remark ran onto a new page, so y0 is read again as the foot of the box there and the
    // label goes to the top of that page. y1 then becomes the position under the label. The two
    // have changed roles, which is why the last call takes y1.
    if (conditionOrThen([&] { return r.PageNumber() != p; })) {
        page.currentY(y0);
        skipOnError([&] { r.CurrentY(r.PageTop(kTrue)); });
        page.fontSize(5);
        page.fullRow("", label);
        page.currentY(y1);
        page.rule();
        page.moveTo(y0);
        page.rule();
        // The returned format is dropped; the call is made for what it does on the report from the
        // top of the box.
        print::ColumnsFormat(r, 0, y1, {});
    } else {
        // On one page the label goes into the room left above the remark. y0 then moves to just
        // under the label, and the rules are drawn there and at y1, the foot of the box.
        page.moveTo(y0);
        page.fontSize(5);
        page.fullRow("", label);
        page.currentY(y0);
        page.rule();
        page.moveTo(y1);
        page.rule();
        print::ColumnsFormat(r, 0, y0, {});
    }
    // Only a printed physicist table forces a new page. Without one, the technologist table
    // follows under the box.
    if (physicist) {
        skipOnError([&] { r.NewPage(); });
    }

    // Technologist QC table, when one of its cells is marked.
    bool qc = false;
    if (marks.carried()) {
        for (std::int32_t line = 0; line < 11 && !qc; ++line) {
            // One mark of either column is enough to bring the table up; which cells a line then
            // shows is decided in qcRow.
            qc = conditionOrThen([&] {
                return marks.testPosition(kQcMqsaFirst + line) ||
                       marks.testPosition(kQcAcrFirst + line);
            });
        }
    }
    if (qc) {
        page.fullRow("", ";");
        page.fullRow("", ";");
        page.fontSize(5);
        page.textStyle(0);
        // Both are read again because a new page may have begun since they were last taken, and
        // tableBlock compares with p at once.
        page.pageWidth(pw);
        page.pageNumber(p);
        const std::string header =
            "|" + text(kQcHeading) + "|" + text(kAcrHeading) + "|" + text(kMqsaHeading) + ";";
        std::vector<std::optional<std::string>> rows;
        const auto* checklist = checklist_.get();
        for (std::int32_t line = 0; line < 11; ++line) {
            // qcRow wants part numbers and not positions, so the offset of testPosition is worked
            // out here. With U = 52 the first line reads its ACR mark in part 16 and its MQSA mark
            // in part 27.
            rows.push_back(qcRow(
                text(kQcLines[line]), itemCell(page, checklist, kQcAcrFirst + line),
                itemCell(page, checklist, kQcMqsaFirst + line), marks,
                marks.upper() - 50 + kQcAcrFirst + line, marks.upper() - 50 + kQcMqsaFirst + line));
        }
        page.tableBlock(header, rows, pw, p);
        page.fullRow("", ";");
    }
    for (int i = 0; i < 3; ++i) {
        page.fullRow("", ";");
    }

    // Signature block.
    page.fontSize(6);
    page.textStyle(1);
    page.fullRow("", text("22965::Signature") + ";" + text("22966::PHYSICIST's Name:") + ";" +
                         text("22967::Phone Number:") + ";");
}

// Looks at no marks: each criterion line goes into the table, and its two cells come from the
// stored summary status table, where createRecord puts "-" on heading lines.
void CResultMQSA::GetSummaryOneData(const std::shared_ptr<host::IReport>& iarReport,
                                    const std::shared_ptr<CConfigMQSA>&) {
    if (!iarReport) {
        return;
    }
    Page page(*iarReport);
    const auto text = [&](const std::string& key) { return page.safeText(key); };
    const std::string date = Page::escaped([&] { return SurveyDate(); });

    page.titleBlock();
    page.unitBlock(Page::escaped([&] { return Site(); }),
                   {text("23137::X-Ray Unit Manufacturer: ") +
                        Page::escaped([&] { return XrayUnitManufacturer(); }) + "|" +
                        text("23136::Room ID: ") + Page::escaped([&] { return RoomID(); }) + ";",
                    text("23138::Model: ") + Page::escaped([&] { return XrayUnitModel(); }) + "|" +
                        text("22878::Report Date: ") + date + ";",
                    text("22879::Date of Installation: ") + date + "|" +
                        text("22875::Survey Date: ") + date + ";",
                    text("22966::PHYSICIST's Name:") + "|" + text("22965::Signature") + ": ;"});

    page.fontSize(5);
    page.textStyle(0);
    std::int32_t pw = 0;
    std::int32_t p = 0;
    page.pageWidth(pw);
    const std::string header =
        "|" + text(kPhysicistHeading) + "|" + text(kAcrHeading) + "|" + text(kMqsaHeading) + ";";
    automation::Array<std::string> summary;
    // If the table cannot be had, summary stays empty. The labels then print with blank status
    // cells.
    skipOnError([&] { summary = SummaryPage(); });
    // The phantom scores follow their labels on lines 18 to 20.
    const std::array<std::string, 3> scores{Page::escaped([&] { return pSummPage1Fiber(); }),
                                            Page::escaped([&] { return pSummPage1Speck(); }),
                                            Page::escaped([&] { return pSummPage1Mass(); })};
    std::vector<std::optional<std::string>> rows;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kCriterionLines.size()); ++i) {
        std::string label = text(kCriterionLines[i]);
        // The scores array starts at 0, so i - 18 gives 0 for fibers, 1 for specks and 2 for
        // masses. A line added above these in kCriterionLines shifts both the range and the
        // offset.
        if (i >= 18 && i <= 20) {
            label += ReportIndent() + scores[i - 18];
        }
        rows.emplace_back("|" + label + "|" + statusCell(page, summary, i, 0) + "|" +
                          statusCell(page, summary, i, 1) + ";");
    }
    // Read right before the table, since the title and unit blocks may already have filled a page.
    page.pageNumber(p);
    page.tableBlock(header, rows, pw, p);

    page.textStyle(1);
    page.fullRow("", ";");
    page.fullRow("", text("22961::Important : If either test #7 (Phantom Image Quality "
                          "Evaluation) or the Average Glandular Dose component of test #10 fail "
                          "FDA's MQSA regulations, corrective action must be taken before any "
                          "further examinations are performed.  Corrective action must be taken "
                          "within 30 days of the test date for all other MQSA failures.") +
                         ";");
}

// Prints the title, the technologist table when a mark calls for it, and an empty frame for
// recommendations. The status cells come from the same checklist positions as on the preliminary
// page.
void CResultMQSA::GetSummaryTwoData(const std::shared_ptr<host::IReport>& iarReport,
                                    const std::shared_ptr<CConfigMQSA>&) {
    if (!iarReport) {
        return;
    }
    Page page(*iarReport);
    auto& r = *iarReport;
    const PrintMarks marks(comment_);
    const auto text = [&](const std::string& key) { return page.safeText(key); };

    page.titleBlock();
    page.fullRow("", ";");
    page.fontSize(5);
    page.textStyle(0);
    std::int32_t pw = 0;
    std::int32_t p = 0;
    page.pageWidth(pw);
    page.pageNumber(p);

    // This page reads the mark of a position in the part of that number.
    bool table = false;
    if (marks.carried()) {
        for (std::int32_t k = 0; k < 11 && !table; ++k) {
            // Position 14 is part 14 here, whatever the number of parts. With U = 52 the
            // preliminary page reads part 16 for the same cell; the two agree when U is 50.
            table = marks.test(kQcAcrFirst + k) || marks.test(kQcMqsaFirst + k);
        }
    }
    if (table) {
        const std::string header =
            "|" + text(kQcHeading) + "|" + text(kAcrHeading) + "|" + text(kMqsaHeading) + ";";
        std::vector<std::optional<std::string>> rows;
        const auto* checklist = checklist_.get();
        for (std::int32_t k = 0; k < 11; ++k) {
            // The same position serves twice in each pair: once as the checklist item that gives
            // the cell and once as the part that decides whether it shows.
            rows.push_back(qcRow(text(kQcLines[k]), itemCell(page, checklist, kQcAcrFirst + k),
                                 itemCell(page, checklist, kQcMqsaFirst + k), marks,
                                 kQcAcrFirst + k, kQcMqsaFirst + k));
        }
        page.tableBlock(header, rows, pw, p, false);
        page.fullRow("", ";");
    }

    // The recommendations area: an empty frame under its heading.
    std::int32_t y1 = 0;
    std::int32_t y2 = 0;
    page.currentY(y1);
    page.fontSize(7);
    // The blank lines give the frame its height and leave room at the top, where the heading is
    // printed afterwards.
    page.fullRow("", std::string(kCrLf) + kCrLf + "     " + kCrLf + ";");
    page.currentY(y2);
    const std::string heading =
        text("22963::Medical Physicist's Recommendations for Quality Improvement:") + ";";
    // Starts as false, so a page number that cannot be read is treated like a new page.
    bool samePage = false;
    skipOnError([&] { samePage = r.PageNumber() == p; });
    if (samePage) {
        page.moveTo(y1);
        page.fontSize(5);
        page.fullRow("", heading);
        page.currentY(y1);
        page.rule();
        page.moveTo(y2);
        page.rule();
        print::ColumnsFormat(r, 0, y1, {});
    } else {
        // After a page break y1 becomes the foot of the frame on the new page and y2 the position
        // under the heading, so the closing call takes y2 as the top.
        page.currentY(y1);
        skipOnError([&] { r.CurrentY(r.PageTop(kTrue)); });
        page.fontSize(5);
        page.fullRow("", heading);
        page.currentY(y2);
        page.rule();
        page.moveTo(y1);
        page.rule();
        print::ColumnsFormat(r, 0, y2, {});
    }
}

// Prints title, unit block and one row for each marked test. Rows are laid out here and not
// through tableBlock, because the log has other columns and a single status cell.
void CResultMQSA::GetAssistantLogData(const std::shared_ptr<host::IReport>& iarReport,
                                      const std::shared_ptr<CConfigMQSA>&) {
    if (!iarReport) {
        return;
    }
    Page page(*iarReport);
    auto& r = *iarReport;
    const PrintMarks marks(comment_);
    const auto text = [&](const std::string& key) { return page.safeText(key); };

    page.titleBlock("22872::Trainee or Assistant Log");
    const std::string signature = text("22965::Signature") + ": ";
    page.unitBlock(
        Page::escaped([&] { return Site(); }),
        {text("23137::X-Ray Unit Manufacturer: ") +
             Page::escaped([&] { return XrayUnitManufacturer(); }) + "|" +
             text("23136::Room ID: ") + Page::escaped([&] { return RoomID(); }) + ";",
         text("23138::Model: ") + Page::escaped([&] { return XrayUnitModel(); }) + "|" +
             text("22875::Survey Date: ") + Page::escaped([&] { return SurveyDate(); }) + ";",
         text("22881::Supervising ") + text("22883::Medical Physicist: ") + "|" + signature + ";",
         text("22882::Trainee or Assistant: ") + "|" + signature + ";"});

    bool list = false;
    if (marks.carried()) {
        // Covers positions 36 to 49, one more than the physicist table, because the log ends with
        // the row of the technologist QC program. Without a mark the page stops after the unit
        // block.
        for (std::int32_t k = 0; k < 14 && !list; ++k) {
            list = marks.testPosition(kLogFirst + k);
        }
    }
    if (!list) {
        return;
    }
    page.fontSize(5);
    page.textStyle(1);
    page.paragraphOfKey(
        "22962::Medical Physicist's QC Tests Performed by the Trainee or Assistant");
    page.fullRow(";", "");

    std::int32_t y0 = 0;
    std::int32_t pw = 0;
    std::int32_t p = 0;
    page.currentY(y0);
    page.fontSize(7);
    page.textStyle(0);
    page.pageWidth(pw);
    // The log's columns: 0.2, 0.5 and 0.1 of the page width, in single precision as kept.
    const auto widths = [&] {
        print::Widths w(0, 2);
        // The float shares decide cases that lie near a half. For a width of 12245 the last column
        // is 1224.50002 and rounds to 1225, where a double 0.1 would give 1224.5 and round to
        // 1224.
        const std::array<double, 3> shares{static_cast<double>(0.2F), 0.5,
                                           static_cast<double>(0.1F)};
        for (std::int32_t i = 0; i < 3; ++i) {
            skipOnError([&] { w(i) = automation::Variant(wholeHalfEven(pw * shares[i])); });
        }
        return w;
    };
    const auto cfx = [&](std::int32_t top, bool atTop) {
        std::string format;
        // Works the widths out at each call from the current pw, so a page width read later takes
        // effect with the next format. On failure the format is empty.
        skipOnError([&] { format = print::ColumnsFormatEx(r, 3, 1, 0, top, atTop, widths()); });
        return format;
    };
    std::string format;
    cfx(0, false);
    format = cfx(y0, false);
    page.pageNumber(p);

    std::array<std::string, 14> cells;
    const auto* checklist = checklist_.get();
    // All cells are read before the first row prints, including those whose row is left out later.
    for (std::int32_t k = 0; k < 14; ++k) {
        cells[k] = itemCell(page, checklist, kLogFirst + k);
    }
    page.pageWidth(pw);

    constexpr std::int32_t kLast = 13;
    for (std::int32_t k = 0; k <= kLast; ++k) {
        // The test also succeeds for a part that cannot be read, so such a row prints. The list
        // test above has made sure that the comment carries marks.
        if (!marks.testPosition(kLogFirst + k)) {
            continue;
        }
        const std::string row = "|" + text(kLogLines[k]) + "|" + cells[k] + ";";
        // The QC program row is set apart from the test rows by its own size and an empty row. y0
        // is read after that empty row, so that the row's lines begin below the gap.
        if (k == kLast) {
            page.fontSize(6);
            page.textStyle(0);
            page.pageWidth(pw);
            format = cfx(y0, false);
            page.fullRow("", ";");
            page.currentY(y0);
        } else {
            format = cfx(y0, false);
        }
        page.currentY(y0);
        bool samePage = false;
        // As in tableBlock, a page number that cannot be read leaves the row out, which is why
        // samePage starts as false.
        skipOnError([&] { samePage = r.PageNumber() == p; });
        if (samePage) {
            skipOnError([&] {
                std::string header;
                // The row already begins with "|", so this second one puts two empty cells ahead
                // of the label. They fill the leading column and the one of 0.2, which indents the
                // list; label and status fall into the columns of 0.5 and 0.1.
                std::string body = "|" + row;
                r.PrintTable(format, header, body, 0, 0, 0);
            });
            // The position after the row lies above its start, so the row went to a new page. y0
            // moves to the top of that page, and p has to follow or the remaining rows would fail
            // the samePage test.
            if (conditionOrThen([&] { return y0 > r.CurrentY(); })) {
                skipOnError([&] { y0 = r.PageTop(r.FontSize()); });
                cfx(y0, true);
                page.textStyle(0);
                page.pageNumber(p);
            } else {
                if (k == kLast) {
                    cfx(y0, true);
                }
                format = cfx(y0, false);
            }
        }
        cfx(0, false);
    }
    // No row follows, so the format itself is not used again; the call closes the log with the
    // last y0.
    format = cfx(y0, false);
}

}  // namespace testlib
