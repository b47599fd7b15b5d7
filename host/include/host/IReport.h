// The host's report: pages in report units (twips), y growing down the page. Tables take a
// column format and rows whose cells are separated by "|" and ended by ";".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

class IReportFont;

// In the texts of PrintTable and PrintText, a backslash before one of "\\", "{", "}", ";" and
// "|" makes it a plain character: it neither separates cells or rows nor opens or closes an
// RTF group.
constexpr bool isReportTextEscape(char c) {
    return c == '\\' || c == '{' || c == '}' || c == ';' || c == '|';
}

// A text the operator or a document supplied (a remark, a site, a comment), made safe to
// put into a table cell: it prints as written, in one cell. Use it for every free text
// that goes into a row; the system's own texts and RTF groups go in unchanged.
inline std::string escapeReportText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isReportTextEscape(c)) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

class IReport : public virtual automation::Object {
  public:
    virtual std::int32_t CurrentY() const = 0;
    virtual void CurrentY(std::int32_t y) = 0;
    virtual std::int32_t FontSize() const = 0;
    virtual void FontSize(std::int32_t size) = 0;
    // Changes whenever output goes on on a new page.
    virtual std::int32_t CanFormat() const = 0;
    virtual std::int32_t PageLeft(std::int32_t flag) const = 0;
    virtual std::int32_t PageRight(std::int32_t flag) const = 0;
    virtual std::int32_t PageWidth(std::int32_t flag) const = 0;
    virtual std::int32_t PageTop(std::int32_t flag) const = 0;
    virtual std::int32_t PageBottom(std::int32_t flag) const = 0;
    virtual std::int32_t Indent() const = 0;
    virtual void Indent(std::int32_t indent) = 0;
    virtual std::int32_t TableBorder() const = 0;
    virtual void TableBorder(std::int32_t border) = 0;
    virtual std::int32_t TextStyle() const = 0;
    virtual void TextStyle(std::int32_t style) = 0;
    virtual void PrintTable(std::string& format, std::string& header, std::string& body,
                            std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    virtual void NewPage() = 0;
    // The key's text in the report's language.
    virtual std::string GetText(const std::string& category, const std::string& key,
                                const std::vector<automation::Variant>& arguments) = 0;
    virtual std::int32_t PageNumber() const = 0;
    virtual std::shared_ptr<IReportFont> Font() const = 0;
    virtual void PrintParagraph(std::string& text) = 0;
    // PrintParagraph with a vertical rule at x beside the text: on every page the text
    // covers, from the top of its first line there to the foot of its last.
    virtual void PrintRuledParagraph(std::string& text, std::int32_t x) = 0;
    virtual std::int32_t TextWidth(const std::string& text) const = 0;
    virtual std::int32_t TextHeight(const std::string& text) const = 0;
    // Bit value 2: limit columns; 8: waveforms; 16: failed results only.
    virtual std::int32_t Options() const = 0;
    // What the report is: kResultsReportKind when the host prints results, the kind under
    // which a result prints its waveforms (with Options bit value 8).
    virtual std::int32_t ReportKind() const = 0;
    virtual void PrintText(const std::string& format, const std::string& text) = 0;
    virtual std::string Title() const = 0;
    virtual std::string SubTitle() const = 0;
};

inline constexpr std::int32_t kResultsReportKind = 3;

}  // namespace host
