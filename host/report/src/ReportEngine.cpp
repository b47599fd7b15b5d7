#include "host/report/ReportEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include <automation/error.h>

#include "call_text.h"
#include "host/utf8.h"

namespace host::report {

namespace {

constexpr char kSource[] = "Report";

// The system computes widths that fill the line in whole sixths; this covers its rounding.
constexpr double kFillTolerance = 6;

std::string resultText(std::int32_t value) {
    return std::to_string(value);
}
std::string resultText(const std::string& value) {
    return textArg(value);
}
std::string resultText(const std::shared_ptr<IReportFont>&) {
    return "Font";
}

std::string args(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (const auto value : values) {
        out += (out.empty() ? "" : ", ") + std::to_string(value);
    }
    return out;
}

void checkRange(const char* what, std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value < low || value > high) {
        automation::raise(automation::err::kInvalidPropertyValue, kSource,
                          std::string(what) + " " + std::to_string(value) + " is outside " +
                              std::to_string(low) + " to " + std::to_string(high));
    }
}

std::string shortened(const std::string& text) {
    std::size_t shown = 80;
    if (text.size() <= shown) {
        return text;
    }
    while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
        --shown;  // not inside a character
    }
    return text.substr(0, shown) + "...";
}

bool blank(const std::vector<TextLine>& lines) {
    return std::all_of(lines.begin(), lines.end(), [](const TextLine& line) {
        return std::all_of(line.begin(), line.end(),
                           [](const TextRun& run) { return run.text.empty(); });
    });
}

std::size_t characterLength(std::string_view text, std::size_t i) {
    return readUtf8(text, i).length;
}

void appendRun(std::vector<TextRun>& runs, std::string_view text, const TextFont& font) {
    if (!runs.empty() && runs.back().font == font) {
        runs.back().text += text;
    } else {
        runs.push_back({std::string(text), font});
    }
}

}  // namespace

ReportEngine::ReportEngine(std::unique_ptr<ReportSurface> surface, LanguageService& language,
                           ReportSettings settings, CallObserver observer)
    : surface_(std::move(surface)),
      language_(language),
      settings_(std::move(settings)),
      observer_(std::move(observer)),
      font_(std::make_shared<ReportFont>(settings_.font, observer_)) {
    const PageSetup& page = settings_.page;
    if (page.marginLeft < 0 || page.marginRight < 0 || page.marginTop < 0 ||
        page.marginBottom < 0 || page.width - page.marginLeft - page.marginRight <= 0 ||
        page.height - page.marginTop - page.marginBottom <= 0) {
        automation::raise(automation::err::kInvalidProcedureCall, kSource,
                          "The page's margins leave no printable area");
    }
    y_ = page.marginTop;
    surface_->startPage(page_);
}

template <typename Result, typename Body>
Result ReportEngine::logged(const std::string& call, Body&& body) const {
    if (!observer_) {
        return body();
    }
    try {
        if constexpr (std::is_void_v<Result>) {
            body();
            observer_(call);
        } else {
            Result result = body();
            observer_(call + " -> " + resultText(result));
            return result;
        }
    } catch (const automation::Error& e) {
        observer_(call + " !! " + std::to_string(e.number()) + " " + e.description());
        throw;
    }
}

// --- settings ---------------------------------------------------------------------------

std::int32_t ReportEngine::CurrentY() const {
    return logged<std::int32_t>("CurrentY", [&] { return y_; });
}

void ReportEngine::CurrentY(std::int32_t y) {
    logged<void>("CurrentY = " + std::to_string(y), [&] {
        checkRange("CurrentY", y, 0, settings_.page.height);
        y_ = y;
    });
}

std::int32_t ReportEngine::FontSize() const {
    return logged<std::int32_t>("FontSize", [&] { return font_->reportSize(); });
}

void ReportEngine::FontSize(std::int32_t size) {
    logged<void>("FontSize = " + std::to_string(size), [&] { font_->setReportSize(size); });
}

std::int32_t ReportEngine::CanFormat() const {
    return logged<std::int32_t>("CanFormat", [&] { return page_; });
}

std::int32_t ReportEngine::PageLeft(std::int32_t flag) const {
    return logged<std::int32_t>("PageLeft(" + args({flag}) + ")", [&] { return left(); });
}

std::int32_t ReportEngine::PageRight(std::int32_t flag) const {
    return logged<std::int32_t>("PageRight(" + args({flag}) + ")", [&] { return right(); });
}

std::int32_t ReportEngine::PageWidth(std::int32_t flag) const {
    return logged<std::int32_t>("PageWidth(" + args({flag}) + ")",
                                [&] { return right() - left(); });
}

std::int32_t ReportEngine::PageTop(std::int32_t flag) const {
    return logged<std::int32_t>("PageTop(" + args({flag}) + ")", [&] { return top(); });
}

std::int32_t ReportEngine::PageBottom(std::int32_t flag) const {
    return logged<std::int32_t>("PageBottom(" + args({flag}) + ")", [&] { return bottom(); });
}

std::int32_t ReportEngine::Indent() const {
    return logged<std::int32_t>("Indent", [&] { return indent_; });
}

void ReportEngine::Indent(std::int32_t indent) {
    logged<void>("Indent = " + std::to_string(indent), [&] {
        checkRange("Indent", indent, 0, right() - left());
        indent_ = indent;
    });
}

std::int32_t ReportEngine::TableBorder() const {
    return logged<std::int32_t>("TableBorder", [&] { return tableBorder_; });
}

void ReportEngine::TableBorder(std::int32_t border) {
    logged<void>("TableBorder = " + std::to_string(border), [&] {
        checkRange("TableBorder", border, 0, 1000);
        tableBorder_ = border;
    });
}

std::int32_t ReportEngine::TextStyle() const {
    return logged<std::int32_t>("TextStyle", [&] { return textStyle_; });
}

void ReportEngine::TextStyle(std::int32_t style) {
    logged<void>("TextStyle = " + std::to_string(style), [&] { textStyle_ = style; });
}

std::int32_t ReportEngine::PageNumber() const {
    return logged<std::int32_t>("PageNumber", [&] { return page_; });
}

std::shared_ptr<IReportFont> ReportEngine::Font() const {
    return logged<std::shared_ptr<IReportFont>>("Font", [&] { return font_; });
}

std::int32_t ReportEngine::Options() const {
    return logged<std::int32_t>("Options", [&] { return settings_.options; });
}

std::int32_t ReportEngine::ReportKind() const {
    return logged<std::int32_t>("ReportKind", [&] { return settings_.kind; });
}

std::string ReportEngine::Title() const {
    return logged<std::string>("Title", [&] { return settings_.title; });
}

std::string ReportEngine::SubTitle() const {
    return logged<std::string>("SubTitle", [&] { return settings_.subTitle; });
}

std::int32_t ReportEngine::FillStyle() const {
    return logged<std::int32_t>("FillStyle", [&] { return fillStyle_; });
}

void ReportEngine::FillStyle(std::int32_t style) {
    logged<void>("FillStyle = " + std::to_string(style), [&] {
        checkRange("FillStyle", style, 0, 1);
        fillStyle_ = style;
    });
}

std::int32_t ReportEngine::FillColor() const {
    return logged<std::int32_t>("FillColor", [&] { return fillColor_; });
}

void ReportEngine::FillColor(std::int32_t color) {
    logged<void>("FillColor = " + std::to_string(color), [&] {
        checkRange("FillColor", color, 0, 0xFFFFFF);
        fillColor_ = color;
    });
}

std::int32_t ReportEngine::TextAngle() const {
    return logged<std::int32_t>("TextAngle", [&] { return textAngle_; });
}

void ReportEngine::TextAngle(std::int32_t angle) {
    logged<void>("TextAngle = " + std::to_string(angle), [&] { textAngle_ = angle; });
}

std::string ReportEngine::GetText(const std::string& category, const std::string& key,
                                  const std::vector<automation::Variant>& arguments) {
    return logged<std::string>("GetText(" + textArg(category) + ", " + textArg(key) + ")", [&] {
        return language_.GetTextIn(language_.ReportLanguage(), category, key, arguments);
    });
}

// --- measuring --------------------------------------------------------------------------

std::int32_t ReportEngine::TextWidth(const std::string& text) const {
    return logged<std::int32_t>("TextWidth(" + textArg(text) + ")", [&] {
        return static_cast<std::int32_t>(
            std::lround(naturalWidth(plainTextLines(text, font_->font()))));
    });
}

// The height PrintParagraph gives the text now: its lines, wrapped as a paragraph is.
std::int32_t ReportEngine::TextHeight(const std::string& text) const {
    return logged<std::int32_t>("TextHeight(" + textArg(text) + ")", [&] {
        double height = 0;
        for (const LaidLine& line : layoutParagraph(text).lines) {
            height += std::ceil(line.height);
        }
        return static_cast<std::int32_t>(height);
    });
}

double ReportEngine::naturalWidth(const std::vector<TextLine>& lines) const {
    double widest = 0;
    for (const TextLine& line : lines) {
        double width = 0;
        for (const TextRun& run : line) {
            width += surface_->textWidth(run.text, run.font);
        }
        widest = std::max(widest, width);
    }
    return widest;
}

ReportEngine::LaidLine ReportEngine::measureLine(std::vector<TextRun> runs) const {
    LaidLine line;
    const FontMetrics base = surface_->fontMetrics(font_->font());
    line.ascent = base.ascent;
    line.height = base.height;
    bool first = true;
    for (const TextRun& run : runs) {
        const FontMetrics metrics = surface_->fontMetrics(run.font);
        line.ascent = first ? metrics.ascent : std::max(line.ascent, metrics.ascent);
        line.height = first ? metrics.height : std::max(line.height, metrics.height);
        line.width += surface_->textWidth(run.text, run.font);
        first = false;
    }
    line.runs = std::move(runs);
    return line;
}

// Greedy word wrap at blanks. A word wider than the width runs over up to cutWidth (the room
// beside it no other text takes) and is cut between characters there: a character the face
// shows by its code point breaks after its ">", one shown wider than the room within what is
// shown. Blanks at the start
// of a text line are kept (the system aligns with them), those at a wrap are not: the line
// goes on under its first word, so that its rest does not stand at the margin like a heading.
// The longest start of text, in whole characters, no wider than room. Lengths double until
// one does not fit, then the cut is searched between the last two: a word costs about its
// length in measurements (times a logarithm), however many lines it fills, not its square.
std::size_t ReportEngine::fittingPrefix(std::string_view text, const TextFont& font,
                                        double room) const {
    // The end of a length that splits no character, at or after good's next character.
    const auto cutAt = [&](std::size_t good, std::size_t at) {
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            --at;
        }
        return std::min(text.size(), std::max(at, good + characterLength(text, good)));
    };
    const auto fits = [&](std::size_t length) {
        return surface_->textWidth(text.substr(0, length), font) <= room;
    };
    std::size_t good = 0;
    std::size_t bad = 0;
    for (std::size_t length = cutAt(0, 1);; length = cutAt(good, 2 * good)) {
        if (!fits(length)) {
            bad = length;
            break;
        }
        good = length;
        if (good == text.size()) {
            return good;
        }
    }
    for (std::size_t middle = cutAt(good, good + (bad - good) / 2); middle < bad;
         middle = cutAt(good, good + (bad - good) / 2)) {
        (fits(middle) ? good : bad) = middle;
    }
    return good;
}

std::vector<ReportEngine::LaidLine> ReportEngine::wrapLines(const std::vector<TextLine>& lines,
                                                            double width, double cutWidth) const {
    std::vector<LaidLine> out;
    for (const TextLine& source : lines) {
        std::vector<TextRun> current;
        double currentWidth = 0;
        bool hasWord = false;
        bool continuation = false;
        const std::string_view lead =
            source.empty() ? std::string_view()
                           : std::string_view(source.front().text)
                                 .substr(0, source.front().text.find_first_not_of(' '));
        const double leadWidth = lead.empty() ? 0 : surface_->textWidth(lead, source.front().font);
        const auto finish = [&] {
            while (!current.empty()) {
                std::string& text = current.back().text;
                const auto end = text.find_last_not_of(' ');
                if (end == std::string::npos) {
                    current.pop_back();
                    continue;
                }
                text.erase(end + 1);
                break;
            }
            out.push_back(measureLine(std::move(current)));
            current.clear();
            currentWidth = 0;
            hasWord = false;
            continuation = true;
            if (!lead.empty() && leadWidth < width) {
                appendRun(current, lead, source.front().font);
                currentWidth = leadWidth;
            }
        };
        for (const TextRun& run : source) {
            std::string_view text = run.text;
            std::size_t i = 0;
            while (i < text.size()) {
                const bool space = text[i] == ' ';
                std::size_t end = i;
                while (end < text.size() && (text[end] == ' ') == space) {
                    ++end;
                }
                const std::string_view token = text.substr(i, end - i);
                i = end;
                if (space) {
                    if (!(continuation && !hasWord)) {
                        appendRun(current, token, run.font);
                        currentWidth += surface_->textWidth(token, run.font);
                    }
                    continue;
                }
                if (hasWord && currentWidth + surface_->textWidth(token, run.font) > width) {
                    finish();
                }
                // Takes the start of text onto the line.
                const auto take = [&](std::string_view& text, std::size_t length) {
                    appendRun(current, text.substr(0, length), run.font);
                    currentWidth += surface_->textWidth(text.substr(0, length), run.font);
                    hasWord = true;
                    text.remove_prefix(length);
                };
                std::string_view rest = token;
                while (!rest.empty()) {
                    const std::size_t fits = fittingPrefix(rest, run.font, cutWidth - currentWidth);
                    if (fits > 0) {
                        take(rest, fits);
                        if (!rest.empty()) {
                            finish();
                        }
                    } else if (hasWord) {
                        finish();  // after what the line holds of the word
                    } else {
                        // Its first character alone is wider than the line: what the face
                        // shows for it is cut (a code point's text within it), as much as
                        // fits, at least one character.
                        const std::size_t first = characterLength(rest, 0);
                        const std::string shown =
                            surface_->shownText(rest.substr(0, first), run.font);
                        rest.remove_prefix(first);
                        for (std::string_view part = shown; !part.empty();) {
                            take(part,
                                 std::max(fittingPrefix(part, run.font, cutWidth - currentWidth),
                                          characterLength(part, 0)));
                            if (!part.empty()) {
                                finish();
                            }
                        }
                    }
                }
            }
        }
        out.push_back(measureLine(std::move(current)));
    }
    return out;
}

// --- tables -----------------------------------------------------------------------------

std::int32_t ReportEngine::left() const {
    return settings_.page.marginLeft;
}

std::int32_t ReportEngine::right() const {
    return settings_.page.width - settings_.page.marginRight;
}

std::int32_t ReportEngine::top() const {
    return settings_.page.marginTop;
}

std::int32_t ReportEngine::bottom() const {
    return settings_.page.height - settings_.page.marginBottom;
}

std::int32_t ReportEngine::contentLeft() const {
    return left() + indent_;
}

// Widths as given; columns without a width share what is left of the line. A table wider
// than the line is narrowed in proportion to fit. A malformed format gives equal columns,
// as many as the widest row has cells.
ReportEngine::TableColumns ReportEngine::layoutColumns(const ColumnFormat& format,
                                                       const std::vector<TableRow>& rows) const {
    TableColumns columns;
    if (format.ok() && !format.columns.empty()) {
        columns.specs = format.columns;
    } else {
        std::size_t count = 1;
        for (const TableRow& row : rows) {
            count = std::max(count, row.size());
        }
        ColumnSpec wrapping;
        wrapping.wrap = true;
        columns.specs.assign(std::min(count, kMaxColumns), wrapping);
    }
    const double x0 = contentLeft();
    const double available = std::max(0.0, static_cast<double>(right()) - x0);
    // The system's rows leave a narrow first column empty. That margin column hangs in the
    // page's left margin, ending where the other columns begin, and does not count in the
    // width they must fit: the system's column lines, drawn at PageLeft plus the widths of
    // the columns after it, then stand on the columns' edges. Only a table whose given
    // widths fill the line with the margin column (to within the rounding of the system's
    // width arithmetic) keeps it inside the line.
    columns.marginColumn =
        format.ok() && columns.specs.size() > 1 && columns.specs.front().width &&
        *columns.specs.front().width <= x0 &&
        std::all_of(rows.begin(), rows.end(), [](const TableRow& row) {
            return row.empty() || row.front().find_first_not_of(' ') == std::string::npos;
        });
    bool margin = columns.marginColumn;
    if (margin && std::all_of(columns.specs.begin(), columns.specs.end(),
                              [](const ColumnSpec& spec) { return spec.width.has_value(); })) {
        double given = 0;
        for (const ColumnSpec& spec : columns.specs) {
            given += *spec.width;
        }
        margin = std::abs(given - available) > kFillTolerance;
    }
    const auto first = columns.specs.begin() + (margin ? 1 : 0);
    double fixed = 0;
    int shared = 0;
    for (auto it = first; it != columns.specs.end(); ++it) {
        const ColumnSpec& spec = *it;
        if (spec.width) {
            fixed += *spec.width;
        } else {
            ++shared;
        }
    }
    const double share = shared > 0 ? std::max(0.0, available - fixed) / shared : 0;
    const double total = fixed + share * shared;
    const double scale = total > available && total > 0 ? available / total : 1.0;
    columns.margin = margin;
    double x = x0;
    if (margin) {
        columns.edges.push_back(x0 - *columns.specs.front().width);
    }
    columns.edges.push_back(x);
    for (auto it = first; it != columns.specs.end(); ++it) {
        x += (it->width ? *it->width : share) * scale;
        columns.edges.push_back(x);
    }
    return columns;
}

ReportEngine::LaidRow ReportEngine::layoutRow(const TableColumns& columns,
                                              const TableRow& row) const {
    const std::size_t count = columns.specs.size();
    std::vector<std::vector<TextLine>> cells(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        if (i < row.size()) {
            text = row[i];
        }
        // Cells beyond the format's columns go on in the last column, as written.
        for (std::size_t extra = count; i + 1 == count && extra < row.size(); ++extra) {
            text += "|" + row[extra];
        }
        cells[i] = parseRichText(text, font_->font());
    }
    LaidRow laid;
    double tallest = 0;
    double textEnd = columns.edges.front();  // where the text of the cells laid so far ends
    for (std::size_t i = 0; i < count; ++i) {
        const ColumnSpec& spec = columns.specs[i];
        LaidCell cell;
        cell.align = columns.marginColumn ? spec.align : cellAlign(spec.align);
        cell.left = columns.edges[i];
        cell.right = columns.edges[i + 1];
        if (!spec.wrap) {
            const double natural = naturalWidth(cells[i]);
            for (std::size_t j = i + 1;
                 j < count && natural > cell.right - cell.left - 2 * kCellPaddingX &&
                 blank(cells[j]);
                 ++j) {
                cell.right = columns.edges[j + 1];
            }
        }
        // A word wider than the cell is cut within it; a right-aligned one runs over to the
        // left as far as the room the text before it leaves (the system's narrow value
        // columns), never over that text.
        const double spare = cell.align == Align::Right ? std::max(0.0, cell.left - textEnd) : 0.0;
        const double width = std::max(0.0, cell.right - cell.left - 2 * kCellPaddingX);
        cell.lines = wrapLines(cells[i], width, width + spare);
        double height = 0;
        double widest = 0;
        for (const LaidLine& line : cell.lines) {
            height += line.height;
            widest = std::max(widest, line.width);
        }
        if (widest > 0) {
            textEnd = cell.align == Align::Right    ? cell.right - kCellPaddingX
                      : cell.align == Align::Centre ? (cell.left + cell.right + widest) / 2
                                                    : cell.left + kCellPaddingX + widest;
        }
        tallest = std::max(tallest, height);
        laid.cells.push_back(std::move(cell));
    }
    laid.height = static_cast<std::int32_t>(std::ceil(tallest)) + 2 * kCellPaddingY;
    return laid;
}

void ReportEngine::drawLaidLine(const LaidLine& line, double left, double right, Align align,
                                double top) {
    double x = left;
    if (align == Align::Right) {
        x = right - line.width;
    } else if (align == Align::Centre) {
        x = (left + right - line.width) / 2;
    }
    for (const TextRun& run : line.runs) {
        const FontMetrics metrics = surface_->fontMetrics(run.font);
        surface_->drawText(run.text, x, top + line.ascent - metrics.ascent, run.font, 0);
        x += surface_->textWidth(run.text, run.font);
    }
}

void ReportEngine::startNewPage() {
    ++page_;
    y_ = top();
    probe_ = {};
    surface_->startPage(page_);
}

void ReportEngine::continueOnNewPage() {
    startNewPage();
    y_ = top() + kContinuationGap;
}

// TextStyle 1 centres and 2 right-aligns what the format leaves left-aligned.
Align ReportEngine::cellAlign(Align columnAlign) const {
    if (columnAlign != Align::Left) {
        return columnAlign;
    }
    return textStyle_ == 1 ? Align::Centre : textStyle_ == 2 ? Align::Right : Align::Left;
}

// A row that does not fit below the current position goes to a new page (afterBreak then
// prints the table's header again); a row taller than a page is printed line by line over
// as many pages as it needs, at least one line of each cell on each page. A committed row
// stays on its page down to the sheet's edge.
void ReportEngine::placeRow(const LaidRow& row, bool mayBreakBefore,
                            const std::function<void()>& afterBreak, bool committed) {
    const std::int32_t bottom = committed ? settings_.page.height : this->bottom();
    if (mayBreakBefore && y_ + row.height > bottom && y_ > top() + kContinuationGap) {
        continueOnNewPage();
        if (afterBreak) {
            afterBreak();
        }
    }
    std::vector<std::size_t> next(row.cells.size(), 0);
    while (true) {
        const double rowTop = y_ + kCellPaddingY;
        const bool fits = y_ + row.height <= bottom;
        double lowest = rowTop;
        bool more = false;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const LaidCell& cell = row.cells[c];
            double lineTop = rowTop;
            for (; next[c] < cell.lines.size(); ++next[c]) {
                const LaidLine& line = cell.lines[next[c]];
                if (!fits && lineTop > rowTop && lineTop + line.height > bottom - kCellPaddingY) {
                    more = true;
                    break;
                }
                drawLaidLine(line, cell.left + kCellPaddingX, cell.right - kCellPaddingX,
                             cell.align, lineTop);
                lineTop += line.height;
            }
            lowest = std::max(lowest, lineTop);
        }
        y_ = fits ? y_ + row.height : static_cast<std::int32_t>(std::ceil(lowest)) + kCellPaddingY;
        if (!more) {
            return;
        }
        continueOnNewPage();
    }
}

namespace {

// A row whose only text is its last cell, after an empty margin: the title of the rows below.
bool isHeadingRow(const TableRow& row) {
    return row.size() >= 2 && !row.back().empty() &&
           std::all_of(row.begin(), row.end() - 1, [](const std::string& c) { return c.empty(); });
}

}  // namespace

void ReportEngine::printTable(const std::string& formatText, const std::vector<TableRow>& header,
                              const std::vector<TableRow>& body) {
    const ColumnFormat format = parseColumnFormat(formatText);
    std::vector<TableRow> all = header;
    all.insert(all.end(), body.begin(), body.end());
    const TableColumns columns = layoutColumns(format, all);

    std::vector<LaidRow> headerRows;
    bool headerText = false;
    for (const TableRow& row : header) {
        headerRows.push_back(layoutRow(columns, row));
        for (const LaidCell& cell : headerRows.back().cells) {
            for (const LaidLine& line : cell.lines) {
                headerText = headerText || !line.runs.empty();
            }
        }
    }
    std::vector<LaidRow> bodyRows;
    std::int32_t height = 0;
    for (const LaidRow& row : headerRows) {
        height += row.height;
    }
    for (const TableRow& row : body) {
        bodyRows.push_back(layoutRow(columns, row));
        height += bodyRows.back().height;
    }
    // The system probes with a table of empty rows, sets CurrentY back to where it began and,
    // when the probe stayed on its page, prints its row there without a new header. That
    // row keeps to the page the probe found, so a break the probe did not see (a taller
    // failed mark, a second standard's row) cannot put it above a header printed later.
    const bool committed =
        probe_.page == page_ && probe_.top == y_ && y_ + height <= settings_.page.height;
    const std::int32_t startPage = page_;
    const std::int32_t startY = y_;
    const bool underline = headerText && tableBorder_ > 0;
    const auto printHeader = [&](bool mayBreakBefore) {
        for (const LaidRow& row : headerRows) {
            placeRow(row, mayBreakBefore, {}, committed);
            mayBreakBefore = false;
        }
        if (underline) {
            surface_->drawLine(columns.edges[columns.margin ? 1 : 0], y_, columns.edges.back(), y_);
        }
    };
    // The header goes over with the first row it heads (and that row's own first, for a
    // heading row): never alone at the foot of a page.
    std::int32_t opening = 0;
    for (const LaidRow& row : headerRows) {
        opening += row.height;
    }
    for (std::size_t i = 0; i < bodyRows.size() && i < 2; ++i) {
        opening += bodyRows[i].height;
        if (!isHeadingRow(body[i])) {
            break;
        }
    }
    if (!committed && !headerRows.empty() && !bodyRows.empty() && y_ + opening > bottom() &&
        y_ > top() + kContinuationGap) {
        continueOnNewPage();
    }
    printHeader(true);
    for (std::size_t i = 0; i < bodyRows.size(); ++i) {
        // A heading row ("Measurement Settings", "Exposure 2") is never left alone at the foot
        // of a page: it goes over with the row it heads.
        if (!committed && i + 1 < bodyRows.size() && isHeadingRow(body[i]) &&
            y_ + bodyRows[i].height + bodyRows[i + 1].height > bottom() &&
            y_ > top() + kContinuationGap) {
            continueOnNewPage();
            printHeader(false);
        }
        placeRow(
            bodyRows[i], true, [&] { printHeader(false); }, committed);
    }
    // The border belongs to the table it underlined; later tables start without it.
    if (underline) {
        tableBorder_ = 0;
    }
    const bool probe = header.empty() && page_ == startPage &&
                       std::all_of(body.begin(), body.end(), [](const TableRow& row) {
                           return std::all_of(row.begin(), row.end(),
                                              [](const std::string& cell) { return cell.empty(); });
                       });
    probe_ = probe ? Probe{page_, startY} : Probe{};

    if (!format.ok()) {
        automation::raise(automation::err::kInvalidProcedureCall, kSource,
                          "Report table format \"" + shortened(formatText) + "\" is malformed: " +
                              format.problem + "; its rows were printed in equal columns");
    }
    for (std::size_t r = 0; r < all.size(); ++r) {
        if (all[r].size() > columns.specs.size()) {
            automation::raise(automation::err::kInvalidProcedureCall, kSource,
                              "Report table row " + std::to_string(r + 1) + " has " +
                                  std::to_string(all[r].size()) + " cells, more than the " +
                                  std::to_string(columns.specs.size()) +
                                  " columns of its format \"" + shortened(formatText) +
                                  "\"; the last column holds the rest");
        }
    }
}

void ReportEngine::PrintTable(std::string& format, std::string& header, std::string& body,
                              std::int32_t a, std::int32_t b, std::int32_t c) {
    logged<void>("PrintTable(" + textArg(format) + ", " + textArg(header) + ", " + textArg(body) +
                     ", " + args({a, b, c}) + ")",
                 [&] { printTable(format, splitTableRows(header), splitTableRows(body)); });
}

void ReportEngine::PrintText(const std::string& format, const std::string& text) {
    logged<void>("PrintText(" + textArg(format) + ", " + textArg(text) + ")",
                 [&] { printTable(format, {}, {splitCells(text)}); });
}

// --- paragraphs, lines, boxes, text -----------------------------------------------------

ReportEngine::Paragraph ReportEngine::layoutParagraph(const std::string& text) const {
    const bool comment = textStyle_ == kCommentTextStyle;
    Paragraph paragraph;
    paragraph.left = contentLeft() + (comment ? kCommentInsetLeft : 0);
    paragraph.right = right() - (comment ? kCommentInsetRight : 0);
    const double width = std::max(0.0, paragraph.right - paragraph.left);
    paragraph.lines = wrapLines(plainTextLines(text, font_->font()), width, width);
    return paragraph;
}

void ReportEngine::PrintParagraph(std::string& text) {
    logged<void>("PrintParagraph(" + textArg(text) + ")",
                 [&] { printParagraph(text, std::nullopt); });
}

void ReportEngine::PrintRuledParagraph(std::string& text, std::int32_t x) {
    logged<void>("PrintRuledParagraph(" + textArg(text) + ", " + std::to_string(x) + ")",
                 [&] { printParagraph(text, x); });
}

// The rule is drawn a page at a time, beside the lines that page holds.
void ReportEngine::printParagraph(const std::string& text, std::optional<std::int32_t> ruleX) {
    const Paragraph paragraph = layoutParagraph(text);
    const Align align = cellAlign(Align::Left);
    const std::int32_t bottom = this->bottom();
    probe_ = {};
    std::int32_t pieceTop = 0;  // the top of this page's first line, once there is one
    bool linesOnPage = false;
    const auto endPiece = [&] {
        if (ruleX && linesOnPage) {
            surface_->drawLine(*ruleX, pieceTop, *ruleX, y_);
        }
        linesOnPage = false;
    };
    for (const LaidLine& line : paragraph.lines) {
        const auto height = static_cast<std::int32_t>(std::ceil(line.height));
        if (y_ + height > bottom && y_ > top() + kContinuationGap) {
            endPiece();
            continueOnNewPage();
        }
        if (!linesOnPage) {
            pieceTop = y_;
            linesOnPage = true;
        }
        drawLaidLine(line, paragraph.left, paragraph.right, align, y_);
        y_ += height;
    }
    endPiece();
}

void ReportEngine::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    logged<void>("DrawLine(" + args({x1, y1, x2, y2}) + ")",
                 [&] { surface_->drawLine(x1, y1, x2, y2); });
}

void ReportEngine::NewPage() {
    logged<void>("NewPage", [&] { startNewPage(); });
}

void ReportEngine::DrawBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t a, std::int32_t b) {
    logged<void>("DrawBox(" + args({x1, y1, x2, y2, a, b}) + ")", [&] {
        std::optional<std::uint32_t> fill;
        if (fillStyle_ == 0) {
            fill = static_cast<std::uint32_t>(fillColor_);
        }
        surface_->drawBox(x1, y1, x2, y2, fill);
    });
}

// The box is turned with the text about its top left corner: at 900 the text reads upwards
// from (left, top).
void ReportEngine::PrintTextAt(const std::string& text, std::int32_t left, std::int32_t top,
                               std::int32_t width, std::int32_t height, bool centred,
                               std::int32_t a, std::int32_t b) {
    logged<void>("PrintTextAt(" + textArg(text) + ", " + args({left, top, width, height}) + ", " +
                     boolText(centred) + ", " + args({a, b}) + ")",
                 [&] {
                     const double degrees = (textAngle_ % 3600) / 10.0;
                     const double radians = degrees * std::numbers::pi / 180.0;
                     const double ux = std::cos(radians);
                     const double uy = -std::sin(radians);
                     const double lineHeight = surface_->fontMetrics(font_->font()).height;
                     double down = 0;
                     for (const TextLine& line : plainTextLines(text, font_->font())) {
                         const LaidLine laid = measureLine(line);
                         const double along = centred ? (width - laid.width) / 2 : 0;
                         // "Down" the turned box is (-uy, ux).
                         const double x = left + along * ux - down * uy;
                         const double y = top + along * uy + down * ux;
                         for (const TextRun& run : laid.runs) {
                             surface_->drawText(run.text, x, y, run.font, degrees);
                         }
                         down += lineHeight;
                     }
                 });
}

}  // namespace host::report
