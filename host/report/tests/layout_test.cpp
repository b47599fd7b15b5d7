// What the report does with the calls it gets: where rows, lines and text land, when pages
// break, and what a malformed call does. Uses the recording report, whose fixed metric makes
// every position exact: a character is half the font size wide, a line 1.2 times it high.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/error.h>

#include "host/report/testing/RecordingReport.h"
#include "test_support.h"

namespace host::report {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A small page: printable area 200..1400 down and 200..3800 across; 10 pt text lines are
// 240 high, table rows 280.
ReportSettings smallPage() {
    ReportSettings settings;
    settings.page = {4000, 1600, 200, 200, 200, 200};
    return settings;
}

// PrintTable with an empty header, as the system prints most rows.
void printBody(RecordingReport& report, std::string format, std::string body) {
    std::string empty;
    report.PrintTable(format, empty, body, 0, 0, 0);
}

class ReportLayout : public ::testing::Test {
  protected:
    LanguageService language_;
    RecordingReport report_{language_, smallPage()};
};

TEST_F(ReportLayout, TableBreaksOntoANewPageWithItsHeaderAgain) {
    std::string format = "<+400|<+1600|>+1000;";
    std::string header = "|{\\b Item}|{\\b Value};";
    std::string body = "|a|1;|b|2;|c|3;|d|4;";
    report_.TableBorder(1);
    report_.PrintTable(format, header, body, 0, 0, 0);
    report_.PageNumber();
    report_.CurrentY();

    EXPECT_THAT(report_.calls(),
                ElementsAre("TableBorder = 1",
                            "PrintTable(\"<+400|<+1600|>+1000;\", \"|{\\b Item}|{\\b Value};\", "
                            "\"|a|1;|b|2;|c|3;|d|4;\", 0, 0, 0)",
                            "PageNumber -> 2", "CurrentY -> 985"));
    EXPECT_THAT(report_.drawing(),
                ElementsAre("page 1",                             //
                            "text 660,220 \"Item\" 10pt bold",    // header, padded 60/20
                            "text 2640,220 \"Value\" 10pt bold",  // right-aligned
                            "line 200,480 - 3200,480",            // table border
                            "text 660,500 \"a\" 10pt", "text 3040,500 \"1\" 10pt",
                            "text 660,780 \"b\" 10pt", "text 3040,780 \"2\" 10pt",
                            "text 660,1060 \"c\" 10pt", "text 3040,1060 \"3\" 10pt",
                            // Row d would end at 1600, below 1400: it goes on 225 below the
                            // top of page 2, under its header again.
                            "page 2",  //
                            "text 660,445 \"Item\" 10pt bold", "text 2640,445 \"Value\" 10pt bold",
                            "line 200,705 - 3200,705",  //
                            "text 660,725 \"d\" 10pt", "text 3040,725 \"4\" 10pt"));
    EXPECT_EQ(report_.TableBorder(), 0) << "the border went with its table";
}

// A heading row (text in its last cell alone) that would stand at the foot of a page with its
// first row on the next goes over with it, under the table's header again.
TEST_F(ReportLayout, AHeadingRowGoesToTheNextPageWithTheRowItHeads) {
    std::string format = "<+400|<+1600|>+1000;";
    std::string header = "|{\\b Item}|{\\b Value};";
    std::string body = "|a|1;|b|2;|Settings;|c|3;";
    report_.PrintTable(format, header, body, 0, 0, 0);
    const auto& d = report_.drawing();
    const auto at = [&](const std::string& item) {
        return std::find(d.begin(), d.end(), item) - d.begin();
    };
    EXPECT_LT(at("page 2"), at("text 660,725 \"Settings\" 10pt")) << ::testing::PrintToString(d);
    EXPECT_LT(at("text 660,445 \"Item\" 10pt bold"), at("text 660,725 \"Settings\" 10pt"));
    EXPECT_THAT(d, Contains("text 660,1005 \"c\" 10pt"));
    // Rows of values are not kept together: b stays at the foot of page 1.
    EXPECT_LT(at("text 660,780 \"b\" 10pt"), at("page 2"));

    // Nor is the header left alone: with no room for it, the heading row and its first row,
    // the table starts on the next page.
    RecordingReport low(language_, smallPage());
    low.CurrentY(900);
    std::string settings = "|Settings;|c|3;";
    low.PrintTable(format, header, settings, 0, 0, 0);
    EXPECT_THAT(low.drawing(),
                ElementsAre("page 1", "page 2", "text 660,445 \"Item\" 10pt bold",
                            "text 2640,445 \"Value\" 10pt bold", "text 660,725 \"Settings\" 10pt",
                            "text 660,1005 \"c\" 10pt", "text 3040,1005 \"3\" 10pt"));
}

TEST_F(ReportLayout, ProbingRowsAndTakingTheirHeightBack) {
    // The system prints empty rows to learn whether a page breaks, then moves back up.
    const std::int32_t y = report_.CurrentY();
    const std::int32_t page = report_.CanFormat();
    printBody(report_, "<+3600", ";;");
    EXPECT_EQ(report_.CurrentY(), y + 2 * 280);
    EXPECT_EQ(report_.CanFormat(), page);
    report_.CurrentY(y);
    report_.CurrentY(1300);
    printBody(report_, "<+3600", ";;");
    EXPECT_NE(report_.CanFormat(), page);
    EXPECT_EQ(report_.PageNumber(), 2);
    EXPECT_LT(report_.CurrentY(), 1300);
}

std::vector<std::string> textsOf(const std::vector<std::string>& drawing) {
    std::vector<std::string> texts;
    for (const auto& line : drawing) {
        if (line.rfind("text ", 0) == 0) {
            texts.push_back(line);
        }
    }
    return texts;
}

TEST_F(ReportLayout, ColumnsAndCells) {
    const struct {
        const char* what;
        std::string format;
        std::string body;
        std::vector<std::string> texts;
        std::int32_t height;
    } cases[] = {
        {"a table wider than the line is narrowed in proportion",
         "<+3600|<+3600",
         "a|b;",
         {"text 260,220 \"a\" 10pt", "text 2060,220 \"b\" 10pt"},
         280},
        {"columns without a width share the rest",
         "<+600|<+|^+",
         "|a|b;",
         {"text 860,220 \"a\" 10pt", "text 3000,220 \"b\" 10pt"},
         280},
        {"a cell without + runs on over empty cells",
         "<400|<+400|<+400",
         "abcdefgh;",
         {"text 260,220 \"abcdefgh\" 10pt"},
         280},
        {"a cell with + wraps at blanks",
         "<+500|<+400",
         "ab cd|x;",
         {"text 260,220 \"ab\" 10pt", "text 260,460 \"cd\" 10pt", "text 760,220 \"x\" 10pt"},
         520},
        {"a wrapped line goes on under its first word, after the blanks it starts with",
         "<+600|<+400",
         "  ab cd|x;",
         {"text 260,220 \"  ab\" 10pt", "text 260,460 \"  cd\" 10pt", "text 860,220 \"x\" 10pt"},
         520},
        {"a cell without + wraps when its neighbour holds text",
         "<500|<+400",
         "ab cd|x;",
         {"text 260,220 \"ab\" 10pt", "text 260,460 \"cd\" 10pt", "text 760,220 \"x\" 10pt"},
         520},
        {"a word wider than its column is cut within it",
         "<+360|>+1000",
         "abcdefg|x;",
         {"text 260,220 \"ab\" 10pt", "text 260,460 \"cd\" 10pt", "text 260,700 \"ef\" 10pt",
          "text 260,940 \"g\" 10pt", "text 1400,220 \"x\" 10pt"},
         1000},
        {"a word wider than the table is cut",
         "<+360",
         "abcdefg;",
         {"text 260,220 \"ab\" 10pt", "text 260,460 \"cd\" 10pt", "text 260,700 \"ef\" 10pt",
          "text 260,940 \"g\" 10pt"},
         1000},
        {"CR LF breaks a cell's line and leading blanks stay",
         "<+3600",
         "\r\n  x\r\n;",
         {"text 260,460 \"  x\" 10pt"},
         760},
        {"an RTF group sets bold and italic",
         "<+3600",
         "a{\\i\\b b};",
         {"text 260,220 \"a\" 10pt", "text 360,220 \"b\" 10pt bold italic"},
         280},
        {"the failed mark shows the ballot cross",
         "<+3600",
         "{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 \xC3\xBB}",
         {"text 260,220 \"\xE2\x9C\x97\" 9pt"},
         256},
    };
    for (const auto& c : cases) {
        LanguageService language;
        RecordingReport report(language, smallPage());
        printBody(report, c.format, c.body);
        EXPECT_EQ(textsOf(report.drawing()), c.texts) << c.what;
        EXPECT_EQ(report.CurrentY(), 200 + c.height) << c.what;
    }
}

// Nothing drawn runs over into the next cell: a word wider than its cell breaks within it,
// after a code point's ">" where a character the face lacks shows by its code point, else
// where the cell is full (one code point's text wider than the cell too). Two cells of room
// for 6 characters (the recording face: 100 wide at 10 pt) and one of 17.
TEST_F(ReportLayout, AWordWiderThanItsCellBreaksWithinIt) {
    const std::string arabic8 = "\u0668";
    const std::string arabic0 = "\u0660";
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> lines;  // of the first cell, in order
    } cases[] = {
        {"letters", "abcdefghij|x|y;", {"abcdef", "ghij"}},
        {"code points, each wider than the cell",
         arabic8 + arabic0 + "|x|y;",
         {"<U+066", "8>", "<U+066", "0>"}},
        {"letters, then code points", "ab" + arabic8 + "|x|y;", {"ab", "<U+066", "8>"}},
        {"words, one of code points", "ab " + arabic8 + " cd|x|y;", {"ab", "<U+066", "8> cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageService language;
        RecordingReport report(language, smallPage());
        printBody(report, "<+720|<+720|<+1800", c.body);
        std::vector<std::string> first;
        for (const std::string& drawn : report.drawing()) {
            if (!drawn.starts_with("text ")) {
                continue;
            }
            // "text X,Y \"...\" 10pt": no text leaves its cell, padding kept.
            const std::size_t comma = drawn.find(',');
            const int x = std::stoi(drawn.substr(5, comma - 5));
            const std::size_t open = drawn.find('"');
            const std::string text = drawn.substr(open + 1, drawn.rfind('"') - open - 1);
            const int cellLeft = x < 920 ? 200 : x < 1640 ? 920 : 1640;
            const int cellRight = x < 920 ? 920 : x < 1640 ? 1640 : 3440;
            EXPECT_GE(x, cellLeft + 60) << drawn;
            EXPECT_LE(x + 100 * static_cast<int>(text.size()), cellRight - 60) << drawn;
            if (cellLeft == 200) {
                first.push_back(text);
            }
        }
        EXPECT_EQ(first, c.lines);
    }
    // The wide cell breaks after a code point's ">", not within the next one.
    LanguageService language;
    RecordingReport report(language, smallPage());
    printBody(report, "<+720|<+720|<+1800", "x|y|" + arabic8 + arabic0 + arabic8 + "ab;");
    EXPECT_THAT(textsOf(report.drawing()),
                ElementsAre("text 260,220 \"x\" 10pt", "text 980,220 \"y\" 10pt",
                            "text 1700,220 \"<U+0668><U+0660>\" 10pt",
                            "text 1700,460 \"<U+0668>ab\" 10pt"));
}

TEST_F(ReportLayout, ARowTallerThanAPageGoesOnLineByLine) {
    printBody(report_, "<+1000|<+1000", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7|x;");
    EXPECT_THAT(textsOf(report_.drawing()),
                ElementsAre("text 260,220 \"1\" 10pt", "text 260,460 \"2\" 10pt",
                            "text 260,700 \"3\" 10pt", "text 260,940 \"4\" 10pt",
                            "text 1260,220 \"x\" 10pt", "text 260,445 \"5\" 10pt",
                            "text 260,685 \"6\" 10pt", "text 260,925 \"7\" 10pt"));
    EXPECT_EQ(report_.PageNumber(), 2);
    EXPECT_EQ(report_.CurrentY(), 1185);
}

TEST_F(ReportLayout, MalformedFormatRaisesAfterPrintingTheRowsReadably) {
    const struct {
        std::string format;
        std::string body;
        std::string message;
        std::size_t texts;
    } cases[] = {
        {"<+1x00|<+500", "|a|b;",
         "Report table format \"<+1x00|<+500\" is malformed: an unexpected character 'x' at "
         "position 4; its rows were printed in equal columns",
         2},
        {"<+-300", "|a|b;",
         "Report table format \"<+-300\" is malformed: a negative column width at position 3; "
         "its rows were printed in equal columns",
         2},
        {"<+1000", "a|b|c;",
         "Report table row 1 has 3 cells, more than the 1 columns of its format \"<+1000\"; the "
         "last column holds the rest",
         1},
    };
    for (const auto& c : cases) {
        LanguageService language;
        RecordingReport report(language, smallPage());
        try {
            printBody(report, c.format, c.body);
            ADD_FAILURE() << c.format << " raised nothing";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.description(), c.message);
        }
        EXPECT_THAT(report.calls().back(), HasSubstr(" !! 5 Report table"));
        EXPECT_EQ(report.CurrentY(), 480) << "the row was printed";
        EXPECT_EQ(textsOf(report.drawing()).size(), c.texts) << c.format;
        // The report goes on normally.
        printBody(report, "<+1000", "next;");
        EXPECT_EQ(report.CurrentY(), 760);
    }
}

TEST_F(ReportLayout, PrintTextIsOneRowInTheFormatsColumns) {
    report_.PrintText("<+1000|>+1000", "a; b|c");
    EXPECT_THAT(textsOf(report_.drawing()),
                ElementsAre("text 260,220 \"a; b\" 10pt", "text 2040,220 \"c\" 10pt"));
    // A title where a format belongs: the text is printed, then the error comes.
    EXPECT_EQ(testing::errorNumberOf([&] { report_.PrintText("Survey", "Room 1"); }), 5);
    EXPECT_THAT(textsOf(report_.drawing()), Contains("text 260,500 \"Room 1\" 10pt"));
    EXPECT_EQ(report_.CurrentY(), 760);
}

TEST_F(ReportLayout, ParagraphWrapsAlignsAndBreaksPages) {
    std::string text = "one two three four\r\nfive";
    report_.CurrentY(1000);
    report_.TextStyle(1);
    report_.Indent(2000);
    report_.PrintParagraph(text);
    // 1600 wide from 2200: the 1300 of "one two three" start 150 in.
    EXPECT_THAT(report_.drawing(),
                ElementsAre("page 1", "text 2350,1000 \"one two three\" 10pt", "page 2",
                            "text 2800,425 \"four\" 10pt", "text 2800,665 \"five\" 10pt"));
    EXPECT_EQ(report_.CurrentY(), 905);
}

// A ruled paragraph has its rule beside its lines on every page it covers, from the top of
// the first line there to the foot of the last: none on a page it leaves before its first
// line, none above a moved line's gap.
TEST_F(ReportLayout, ARuledParagraphHasItsRuleBesideItsLinesOnEveryPage) {
    struct Case {
        std::int32_t start;
        std::vector<std::string> drawing;
    };
    const Case cases[] = {
        {900,
         {"page 1", "text 200,900 \"a\" 10pt", "text 200,1140 \"b\" 10pt",
          "line 3300,900 - 3300,1380", "page 2", "text 200,425 \"c\" 10pt",
          "text 200,665 \"d\" 10pt", "text 200,905 \"e\" 10pt", "text 200,1145 \"f\" 10pt",
          "line 3300,425 - 3300,1385", "page 3", "text 200,425 \"g\" 10pt",
          "text 200,665 \"h\" 10pt", "text 200,905 \"i\" 10pt", "line 3300,425 - 3300,1145"}},
        // Not even the first line fits: the text and its rule begin on the next page.
        {1300,
         {"page 1", "page 2", "text 200,425 \"a\" 10pt", "text 200,665 \"b\" 10pt",
          "text 200,905 \"c\" 10pt", "text 200,1145 \"d\" 10pt", "line 3300,425 - 3300,1385",
          "page 3", "text 200,425 \"e\" 10pt", "text 200,665 \"f\" 10pt", "text 200,905 \"g\" 10pt",
          "text 200,1145 \"h\" 10pt", "line 3300,425 - 3300,1385", "page 4",
          "text 200,425 \"i\" 10pt", "line 3300,425 - 3300,665"}},
    };
    for (const Case& c : cases) {
        RecordingReport report(language_, smallPage());
        report.CurrentY(c.start);
        std::string text = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni";
        report.PrintRuledParagraph(text, 3300);
        EXPECT_EQ(report.drawing(), c.drawing) << c.start;
        EXPECT_THAT(report.calls(),
                    Contains("PrintRuledParagraph("
                             "\"a\\r\\nb\\r\\nc\\r\\nd\\r\\ne\\r\\nf\\r\\ng\\r\\nh\\r\\ni\", "
                             "3300)"));
    }
    // On one page: one piece beside the lines, the paragraph as PrintParagraph prints it.
    RecordingReport ruled(language_, smallPage());
    RecordingReport plain(language_, smallPage());
    std::string text = "one two three four five six one two three four five six";
    ruled.PrintRuledParagraph(text, 3300);
    plain.PrintParagraph(text);
    auto expected = plain.drawing();
    expected.push_back("line 3300,200 - 3300,680");
    EXPECT_EQ(ruled.drawing(), expected);
    EXPECT_EQ(ruled.CurrentY(), plain.CurrentY());
}

// TextHeight is the height PrintParagraph gives the text in the same settings, its lines
// wrapped: what the survey measures a comment with before it prints it.
TEST_F(ReportLayout, TextHeightIsTheParagraphsHeight) {
    struct Case {
        const char* text;
        std::int32_t style;
        std::int32_t indent;
        std::int32_t lines;
    };
    const Case cases[] = {
        {"one", 0, 0, 1},
        {"", 0, 0, 1},
        {"a\r\nb\nc", 0, 0, 3},
        // 3600 wide: "one two three four five six" (2700) fits, twice the text wraps once.
        {"one two three four five six one two three four five six", 0, 0, 2},
        {"one two three four five six one two three four five six", 0, 1000, 3},
        // The comment paragraph is 1680 narrower: 1920 wide.
        {"one two three four five six", 9, 0, 2},
    };
    for (const Case& c : cases) {
        RecordingReport report(language_, smallPage());
        report.TextStyle(c.style);
        report.Indent(c.indent);
        report.FontSize(10);
        EXPECT_EQ(report.TextHeight(c.text), c.lines * 240) << c.text;
        std::string text = c.text;
        const std::int32_t top = report.CurrentY();
        report.PrintParagraph(text);
        EXPECT_EQ(report.CurrentY() - top, c.lines * 240) << c.text;
    }
}

TEST_F(ReportLayout, CanvasDrawsBoxesAndTurnedText) {
    report_.FillStyle(0);
    report_.FillColor(0xC0C0C0);
    report_.DrawBox(300, 300, 900, 700, 0, 0);
    report_.FillStyle(1);
    report_.DrawBox(300, 300, 900, 700, 0, 0);
    report_.DrawLine(200, 800, 3800, 800);
    report_.PrintTextAt("kV", 1000, 300, 1000, 200, true, 0, 0);
    report_.TextAngle(900);
    report_.PrintTextAt("kV", 1000, 1300, 1000, 200, true, 0, 0);
    EXPECT_EQ(report_.TextAngle(), 900);
    EXPECT_THAT(
        report_.drawing(),
        ElementsAre("page 1", "box 300,300 - 900,700 fill 12632256", "box 300,300 - 900,700",
                    "line 200,800 - 3800,800", "text 1400,300 \"kV\" 10pt",
                    // Reads upwards from (1000, 1300), centred along its 1000.
                    "text 1000,900 \"kV\" 10pt angle 90"));
    EXPECT_EQ(report_.CurrentY(), 200) << "text at a place does not move the position";
}

TEST_F(ReportLayout, SettingsOutOfRangeRaise380) {
    const struct {
        const char* what;
        std::function<void(RecordingReport&)> call;
    } cases[] = {
        {"FontSize 0", [](RecordingReport& r) { r.FontSize(0); }},
        {"Font.Size 800", [](RecordingReport& r) { r.Font()->Size(800); }},
        {"CurrentY -1", [](RecordingReport& r) { r.CurrentY(-1); }},
        {"CurrentY below the sheet", [](RecordingReport& r) { r.CurrentY(1601); }},
        {"Indent wider than the page", [](RecordingReport& r) { r.Indent(3601); }},
        {"FillColor above white", [](RecordingReport& r) { r.FillColor(0x1000000); }},
        {"FillStyle 2", [](RecordingReport& r) { r.FillStyle(2); }},
        {"TableBorder -1", [](RecordingReport& r) { r.TableBorder(-1); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::errorNumberOf([&] { c.call(report_); }), 380) << c.what;
    }
    EXPECT_EQ(report_.FontSize(), 10);
    EXPECT_EQ(report_.CurrentY(), 200);
}

// FontSize and Font.Size are two settings, each read back as set; text is printed and
// measured in the one set last (the comments set FontSize 11 after Font.Size 8, the charts
// only Font.Size).
TEST_F(ReportLayout, FontSizeAndFontObjectSizeAreTwoSettingsTheLastSetPrints) {
    report_.FontSize(9);
    report_.Font()->Size(8);
    report_.Font()->Bold(true);
    EXPECT_EQ(report_.TextWidth("00:00:00"), 8 * 80);
    EXPECT_EQ(report_.TextHeight("a\r\nb"), 2 * 192);
    report_.FontSize(11);
    EXPECT_EQ(report_.TextWidth("abcd"), 4 * 110);
    EXPECT_EQ(report_.FontSize(), 11);
    EXPECT_EQ(report_.Font()->Size(), 8);
    std::string text = "x";
    report_.PrintParagraph(text);
    EXPECT_THAT(report_.drawing(), Contains("text 200,200 \"x\" 11pt bold"));
    EXPECT_THAT(report_.calls(), Contains("Font.Bold = True"));
}

TEST(ReportText, GetTextIsInTheReportsLanguage) {
    testing::TempFolder folder;
    testing::writeFile(folder / "de/Halvex.txt", "22847=Belichtung \n");
    LanguageService language;
    language.TextFolder(folder.path());
    language.Language("en");
    language.ReportLanguage("de");
    RecordingReport report(language);
    EXPECT_EQ(report.GetText("Halvex", "22847::Exposure ", {}), "Belichtung ");
    EXPECT_EQ(report.GetText("Halvex", "23011::Calculations", {}), "Calculations");
    EXPECT_EQ(report.calls().front(),
              "GetText(\"Halvex\", \"22847::Exposure \") -> \"Belichtung \"");
}

TEST(ReportGeometry, LetterWithHalfInchMarginsByDefault) {
    LanguageService language;
    ReportSettings settings;
    settings.options = 2 | 8;
    settings.kind = 3;
    settings.title = "T";
    settings.subTitle = "S";
    RecordingReport report(language, settings);
    for (const std::int32_t flag : {-1, 0, 7, 10}) {
        EXPECT_EQ(report.PageLeft(flag), 720);
        EXPECT_EQ(report.PageRight(flag), 11520);
        EXPECT_EQ(report.PageWidth(flag), 10800);
        EXPECT_EQ(report.PageTop(flag), 720);
        EXPECT_EQ(report.PageBottom(flag), 15120);
    }
    EXPECT_EQ(report.CurrentY(), 720);
    EXPECT_EQ(report.PageNumber(), 1);
    EXPECT_EQ(report.Options(), 10);
    EXPECT_EQ(report.ReportKind(), 3);
    EXPECT_EQ(report.Title(), "T");
    EXPECT_EQ(report.SubTitle(), "S");
    report.NewPage();
    EXPECT_EQ(report.PageNumber(), 2);
    EXPECT_EQ(report.CanFormat(), 2);
    EXPECT_EQ(report.CurrentY(), 720);
}

}  // namespace
}  // namespace host::report
