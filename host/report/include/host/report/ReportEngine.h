// The host's report object: pages in twips (1/1440 inch), y growing down, output flowing
// onto new pages when a row or line does not fit. It lays out tables, paragraphs, lines,
// boxes and text and hands the drawing to a ReportSurface (PDF, or a recording for tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "host/LanguageService.h"
#include "host/report/ColumnFormat.h"
#include "host/report/ReportFont.h"
#include "host/report/ReportSurface.h"
#include "host/report/RichText.h"
#include "host/report/TableText.h"

namespace host::report {

// The sheet and its margins in twips; the default is US Letter with half-inch margins, whose
// printable width is 10800.
struct PageSetup {
    std::int32_t width = 12240;
    std::int32_t height = 15840;
    std::int32_t marginLeft = 720;
    std::int32_t marginRight = 720;
    std::int32_t marginTop = 720;
    std::int32_t marginBottom = 720;
};

struct ReportSettings {
    PageSetup page;
    std::int32_t options = 0;  // bit 2: limit columns; 8: waveforms; 16: failed results only
    std::int32_t kind = 0;
    std::string title;
    std::string subTitle;
    TextFont font{"Arial", 10, false, false};
};

// Inside a table cell: space between the text and the column's edges.
inline constexpr std::int32_t kCellPaddingX = 60;
inline constexpr std::int32_t kCellPaddingY = 20;
// Output the engine carries onto a new page itself starts this far below PageTop, below the
// rule the system draws at PageTop + 225 over a row that moved.
inline constexpr std::int32_t kContinuationGap = 225;
// TextStyle 9, the comment paragraph: left-aligned, 560 in from the left edge and 1120 from
// the right, so that a rule at PageRight - 560 stays clear of it.
inline constexpr std::int32_t kCommentTextStyle = 9;
inline constexpr std::int32_t kCommentInsetLeft = 560;
inline constexpr std::int32_t kCommentInsetRight = 1120;

class ReportEngine : public IReport, public IReportCanvas {
  public:
    using CallObserver = ReportFont::CallObserver;

    // The surface starts on page 1. The observer, when given, sees every call on the report
    // and its font as one line of text.
    ReportEngine(std::unique_ptr<ReportSurface> surface, LanguageService& language,
                 ReportSettings settings, CallObserver observer = {});

    // IReport
    std::int32_t CurrentY() const override;
    void CurrentY(std::int32_t y) override;
    std::int32_t FontSize() const override;
    void FontSize(std::int32_t size) override;
    std::int32_t CanFormat() const override;
    std::int32_t PageLeft(std::int32_t flag) const override;
    std::int32_t PageRight(std::int32_t flag) const override;
    std::int32_t PageWidth(std::int32_t flag) const override;
    std::int32_t PageTop(std::int32_t flag) const override;
    std::int32_t PageBottom(std::int32_t flag) const override;
    std::int32_t Indent() const override;
    void Indent(std::int32_t indent) override;
    std::int32_t TableBorder() const override;
    void TableBorder(std::int32_t border) override;
    std::int32_t TextStyle() const override;
    void TextStyle(std::int32_t style) override;
    void PrintTable(std::string& format, std::string& header, std::string& body, std::int32_t a,
                    std::int32_t b, std::int32_t c) override;
    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void NewPage() override;
    std::string GetText(const std::string& category, const std::string& key,
                        const std::vector<automation::Variant>& arguments) override;
    std::int32_t PageNumber() const override;
    std::shared_ptr<IReportFont> Font() const override;
    void PrintParagraph(std::string& text) override;
    void PrintRuledParagraph(std::string& text, std::int32_t x) override;
    std::int32_t TextWidth(const std::string& text) const override;
    std::int32_t TextHeight(const std::string& text) const override;
    std::int32_t Options() const override;
    std::int32_t ReportKind() const override;
    void PrintText(const std::string& format, const std::string& text) override;
    std::string Title() const override;
    std::string SubTitle() const override;

    // IReportCanvas (CurrentY and DrawLine are the ones above)
    std::int32_t FillStyle() const override;
    void FillStyle(std::int32_t style) override;
    std::int32_t FillColor() const override;
    void FillColor(std::int32_t color) override;
    void DrawBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t a,
                 std::int32_t b) override;
    void PrintTextAt(const std::string& text, std::int32_t left, std::int32_t top,
                     std::int32_t width, std::int32_t height, bool centred, std::int32_t a,
                     std::int32_t b) override;
    std::int32_t TextAngle() const override;
    void TextAngle(std::int32_t angle) override;

  protected:
    ReportSurface& surface() { return *surface_; }
    const ReportSurface& surface() const { return *surface_; }

  private:
    struct LaidLine {
        std::vector<TextRun> runs;
        double width = 0;
        double ascent = 0;
        double height = 0;
    };
    struct LaidCell {
        double left = 0;
        double right = 0;
        Align align = Align::Left;
        std::vector<LaidLine> lines;
    };
    struct LaidRow {
        std::vector<LaidCell> cells;
        std::int32_t height = 0;
    };
    struct TableColumns {
        std::vector<ColumnSpec> specs;
        std::vector<double> edges;  // left edge of each column, then the right edge
        bool margin = false;        // the first column hangs in the page's left margin
        // The rows leave a narrow first column empty: a data table, whose columns keep
        // their alignment whatever TextStyle a chart or title left.
        bool marginColumn = false;
    };
    // Where the last probe stood: a table of empty rows only that stayed on its page.
    struct Probe {
        std::int32_t page = 0;
        std::int32_t top = -1;
    };

    template <typename Result, typename Body>
    Result logged(const std::string& call, Body&& body) const;

    // The printable area's edges, and the left edge of tables and paragraphs (with Indent).
    std::int32_t left() const;
    std::int32_t right() const;
    std::int32_t top() const;
    std::int32_t bottom() const;
    std::int32_t contentLeft() const;
    // A paragraph as PrintParagraph lays it out now: its edges and its wrapped lines.
    struct Paragraph {
        double left = 0;
        double right = 0;
        std::vector<LaidLine> lines;
    };
    Paragraph layoutParagraph(const std::string& text) const;
    void printParagraph(const std::string& text, std::optional<std::int32_t> ruleX);
    TableColumns layoutColumns(const ColumnFormat& format, const std::vector<TableRow>& rows) const;
    LaidRow layoutRow(const TableColumns& columns, const TableRow& row) const;
    std::size_t fittingPrefix(std::string_view text, const TextFont& font, double room) const;
    std::vector<LaidLine> wrapLines(const std::vector<TextLine>& lines, double width,
                                    double cutWidth) const;
    LaidLine measureLine(std::vector<TextRun> runs) const;
    double naturalWidth(const std::vector<TextLine>& lines) const;
    void printTable(const std::string& format, const std::vector<TableRow>& header,
                    const std::vector<TableRow>& body);
    void placeRow(const LaidRow& row, bool mayBreakBefore, const std::function<void()>& afterBreak,
                  bool committed);
    void drawLaidLine(const LaidLine& line, double left, double right, Align align, double top);
    void startNewPage();
    void continueOnNewPage();
    Align cellAlign(Align columnAlign) const;

    std::unique_ptr<ReportSurface> surface_;
    LanguageService& language_;
    ReportSettings settings_;
    CallObserver observer_;
    std::shared_ptr<ReportFont> font_;
    std::int32_t page_ = 1;
    std::int32_t y_ = 0;
    std::int32_t indent_ = 0;
    std::int32_t tableBorder_ = 0;
    std::int32_t textStyle_ = 0;
    std::int32_t fillStyle_ = 1;
    std::int32_t fillColor_ = 0;
    std::int32_t textAngle_ = 0;
    Probe probe_;
};

}  // namespace host::report
