// The PDF report: a page with a table, rules, a shadowed panel and turned text is written,
// rendered with pdftoppm and looked at pixel by pixel where each thing belongs.
#include <cairo.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include <automation/error.h>
#include <platform/atomic_file.h>

#include "host/report/PdfReport.h"
#include "system_reports.h"
#include "test_support.h"

namespace host::report {
namespace {

// At 60 pixels to the inch a pixel is 24 twips.
constexpr int kTwipsPerPixel = 24;

class RenderedPage {
  public:
    explicit RenderedPage(const std::filesystem::path& png)
        : image_(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy) {}

    bool loaded() const { return cairo_surface_status(image_.get()) == CAIRO_STATUS_SUCCESS; }

    // The grey level (0 black .. 255 white) of the pixel at a point given in twips.
    int grey(int xTwips, int yTwips) const {
        cairo_surface_flush(image_.get());
        const int x = xTwips / kTwipsPerPixel;
        const int y = yTwips / kTwipsPerPixel;
        const unsigned char* data = cairo_image_surface_get_data(image_.get());
        const int stride = cairo_image_surface_get_stride(image_.get());
        const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        return static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) /
               3;
    }

    // The darkest pixel in a rectangle given in twips.
    int darkest(int left, int top, int right, int bottom) const {
        int darkest = 255;
        for (int y = top; y <= bottom; y += kTwipsPerPixel) {
            for (int x = left; x <= right; x += kTwipsPerPixel) {
                darkest = std::min(darkest, grey(x, y));
            }
        }
        return darkest;
    }

  private:
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> image_;
};

TEST(PdfReport, PageShowsTableLinesBoxesAndTurnedText) {
    testing::TempFolder folder;
    const auto pdf = folder.path() / "report.pdf";
    LanguageService language;
    {
        PdfReport report(pdf, language);
        // A configuration table at the top: y 720 to about 1700.
        report.FontSize(7);
        report.TableBorder(1);
        std::string format = "<+560|<2440|>+1952|>+1776|>+!504!|<+560;";
        std::string header = "|{\\i\\b Configuration}|{\\i\\b Value};";
        std::string body =
            "|Measurement Settings;|      Detector Mode|RADIO;|      Exposure Unit|R;"
            "|      Result|{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 \xC3\xBB};";
        report.PrintTable(format, header, body, 0, 0, 0);
        report.DrawLine(720, 2000, 11520, 2000);

        // A chart panel with its shadow: panel 1280..10400 across, 3000..6360 down.
        report.FillStyle(0);
        report.FillColor(0xC0C0C0);
        report.DrawBox(1350, 3070, 10470, 6430, 0, 0);
        report.FillColor(0xFFFFFF);
        report.DrawBox(1280, 3000, 10400, 6360, 0, 0);
        report.DrawLine(2260, 3560, 2260, 5660);  // value axis
        report.Font()->Size(7);
        report.Font()->Bold(true);
        report.TextAngle(900);
        const std::int32_t width = report.TextWidth("kVp [KV]") + 200;
        report.PrintTextAt("kVp [KV]", 1360, 3560 + (2100 + width) / 2, width, 200, true, 0, 0);
        report.TextAngle(0);
        report.PrintTextAt("Waveform", 1280, 3140, 9120, 200, true, 0, 0);

        report.NewPage();
        std::string paragraph = "Second page";
        report.PrintParagraph(paragraph);
        report.Close();
    }
    const auto prefix = folder.path() / "page";
    const std::string command =
        "pdftoppm -png -r 60 '" + pdf.string() + "' '" + prefix.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "pdftoppm could not read the PDF";
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "page-2.png")) << "two pages";

    const RenderedPage page(folder.path() / "page-1.png");
    ASSERT_TRUE(page.loaded());
    // The empty margin column lies in the page's left margin: the second column starts at 720.
    EXPECT_LT(page.darkest(740, 760, 2000, 900), 128) << "header text in the second column";
    // The third column ends at 720 + 2440 + 1952 = 5112, less its padding of 60.
    EXPECT_LT(page.darkest(4600, 760, 5040, 900), 128) << "right-aligned header text";
    EXPECT_GT(page.darkest(5080, 760, 5500, 900), 200) << "nothing right of that column";
    EXPECT_LT(page.darkest(4700, 1540, 5040, 1720), 128) << "failed mark in the value column";
    EXPECT_LT(page.darkest(3000, 1980, 9000, 2020), 128) << "the rule across the page";
    EXPECT_GT(page.darkest(720, 2100, 11520, 2900), 240) << "nothing between rule and chart";
    EXPECT_NEAR(page.grey(10440, 4000), 192, 12) << "the shadow right of the panel";
    EXPECT_NEAR(page.grey(5000, 6400), 192, 12) << "the shadow below the panel";
    EXPECT_GT(page.grey(6000, 4500), 240) << "the panel is white inside";
    EXPECT_LT(page.darkest(2240, 4000, 2280, 5000), 128) << "the value axis";
    // The turned caption reads upwards: dark pixels in a tall, narrow band left of the axis.
    EXPECT_LT(page.darkest(1360, 4200, 1560, 5000), 128) << "turned caption";
    EXPECT_GT(page.darkest(1600, 4200, 2200, 5000), 200) << "nothing between caption and axis";
    EXPECT_LT(page.darkest(4500, 3140, 7000, 3340), 128) << "centred title";

    const RenderedPage second(folder.path() / "page-2.png");
    ASSERT_TRUE(second.loaded());
    EXPECT_LT(second.darkest(720, 720, 3000, 960), 128) << "paragraph at the top of page 2";
}

// Renders the PDF's pages at 60 dpi; false when pdftoppm could not read it.
bool render(const std::filesystem::path& pdf, const std::filesystem::path& prefix) {
    const std::string command =
        "pdftoppm -png -r 60 '" + pdf.string() + "' '" + prefix.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The system's ruled exposure table and its comments beside their rule, in the faces the
// system names: every text stays inside its frame.
TEST(PdfReport, SystemTablesAndCommentsStayInsideTheirLines) {
    testing::TempFolder folder;
    LanguageService language;
    const auto pdf = folder.path() / "system.pdf";
    {
        PdfReport report(pdf, language);
        drivers::printRuledTable(report, {"radiographic accuracy",
                                          {1700, 1000, 1000},
                                          "|  Focal Spot Size|     kVp|     mAs;",
                                          {"|            Large|      80.5|        10;",
                                           "|            Small|      120.5|    1000.5;"}});
        report.CurrentY(3000);
        std::string words;
        for (int i = 0; i < 30; ++i) {
            words += "screen artifact near the chest wall ";
        }
        drivers::printComment(report, "Artifact Eval", words);
        report.Close();
    }
    ASSERT_TRUE(render(pdf, folder.path() / "page")) << "pdftoppm could not read the PDF";
    const RenderedPage page(folder.path() / "page-1.png");
    ASSERT_TRUE(page.loaded());
    // The table's rows lie between 720 and about 1400 down; its frame ends at 720 + 3700.
    EXPECT_LT(page.darkest(4410, 800, 4430, 1300), 128) << "the right edge of the frame";
    EXPECT_GT(page.darkest(4450, 760, 6000, 1300), 240) << "no text outside the frame";
    for (const int line : {2420, 3420}) {
        EXPECT_LT(page.darkest(line - 10, 1000, line + 10, 1100), 128) << "column line " << line;
    }
    // Nothing in the row between the column lines' neighbourhood and the text: the values
    // stand clear of the lines on both sides.
    EXPECT_GT(page.darkest(2460, 920, 2480, 1040), 200) << "kVp cell clear of its left line";
    EXPECT_GT(page.darkest(3360, 920, 3380, 1040), 200) << "kVp cell clear of its right line";
    // The comment: text up to PageRight - 1120, the rule at PageRight - 560, nothing between.
    EXPECT_LT(page.darkest(1280, 3300, 10400, 4500), 128) << "the comment text";
    EXPECT_GT(page.darkest(10420, 3300, 10930, 4500), 240) << "nothing between text and rule";
    EXPECT_LT(page.darkest(10950, 3300, 10970, 4500), 128) << "the rule";
}

// The system's faces print in the installed faces of the same widths, and text is measured
// in the face it is drawn in.
TEST(PdfReport, ClassicFacesMeasureAsTheirMetricTwins) {
    testing::TempFolder folder;
    LanguageService language;
    PdfReport report(folder.path() / "fonts.pdf", language);
    const std::string text = "      Tube voltage 80.5 kV";
    const auto widthIn = [&](const std::string& face) {
        report.Font()->Name(face);
        return report.TextWidth(text);
    };
    const std::int32_t liberation = widthIn("Liberation Sans");
    EXPECT_EQ(widthIn("Arial"), liberation);
    EXPECT_EQ(widthIn("Helvetica"), liberation);
    EXPECT_EQ(widthIn("MS Sans Serif"), liberation);
    EXPECT_EQ(widthIn(""), liberation);
    EXPECT_EQ(widthIn("Times New Roman"), widthIn("Liberation Serif"));
    EXPECT_EQ(widthIn("Courier New"), widthIn("Liberation Mono"));
    EXPECT_GT(widthIn("DejaVu Sans"), liberation) << "the wider face is not taken for Arial";
    report.Close();
}

// A character the face has no glyph for would print as an empty box: the paper shows its code
// point instead, measured as drawn; one the face has stays as written.
TEST(PdfReport, ACharacterTheFaceLacksPrintsAsItsCodePoint) {
    testing::TempFolder folder;
    LanguageService language;
    PdfReport report(folder.path() / "glyphs.pdf", language);
    report.Font()->Name("Liberation Sans");
    // Arabic-Indic and fullwidth digits: "80" as a person may type it.
    EXPECT_EQ(report.TextWidth("\u0668\u0660"), report.TextWidth("<U+0668><U+0660>"));
    EXPECT_EQ(report.TextWidth("\uFF18\uFF10"), report.TextWidth("<U+FF18><U+FF10>"));
    EXPECT_NE(report.TextWidth("\u00B5Gy"), report.TextWidth("<U+00B5>Gy"));
    report.Close();
}

TEST(PdfReport, FileInAFolderThatIsNotThereRaises76) {
    testing::TempFolder folder;
    LanguageService language;
    EXPECT_EQ(testing::errorNumberOf([&] {
                  PdfReport report(folder / "missing/report.pdf", language);
                  report.Close();
              }),
              76);
}

// The PDF is saved only whole: a full disk at Close() raises 61, a report dropped without
// Close() writes nothing, and either way the earlier file stays as it was.
TEST(PdfReport, AFailedOrDroppedReportLeavesTheEarlierFile) {
    testing::TempFolder folder;
    LanguageService language;
    const auto file = folder / "report.pdf";
    testing::writeFile(file, "earlier");
    platform::testing::setSaveFault(
        [](const std::filesystem::path&, platform::testing::SaveStep step) {
            return step == platform::testing::SaveStep::write ? ENOSPC : 0;
        });
    EXPECT_EQ(testing::errorNumberOf([&] {
                  PdfReport report(file, language);
                  std::string text = "full disk";
                  report.PrintParagraph(text);
                  report.Close();
              }),
              61);
    platform::testing::setSaveFault({});
    EXPECT_EQ(testing::readFile(file), "earlier");
    {
        PdfReport report(file, language);
        std::string text = "dropped";
        report.PrintParagraph(text);
    }
    EXPECT_EQ(testing::readFile(file), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
    {
        PdfReport report(file, language);
        report.Close();
    }
    EXPECT_EQ(testing::readFile(file).rfind("%PDF-", 0), 0U);
}

TEST(PdfReport, CallsAfterCloseRaiseInsteadOfCrashing) {
    testing::TempFolder folder;
    LanguageService language;
    PdfReport report(folder.path() / "report.pdf", language);
    report.Close();
    report.Close();
    std::string text = "late";
    EXPECT_THROW(report.PrintParagraph(text), automation::Error);
    EXPECT_THROW(report.DrawLine(0, 0, 10, 10), automation::Error);
}

}  // namespace
}  // namespace host::report
