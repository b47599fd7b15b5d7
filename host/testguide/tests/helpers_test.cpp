/*
 * Tests the small helpers around the test guide: element titles, the abort question, icons, the
 * help text, the limit view and creation of controls by name. Most tests build their object
 * directly and check its state after each call; expected failures are compared by error number.
 * Message boxes are answered from a queue that has to be filled before the code under test asks.
 * One test swaps the global font metric and puts the standard one back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>

#include <automation/object.h>
#include <forms/FontMetric.h>
#include <forms/UserControl.h>
#include <host/ElementInfo.h>
#include <host/IElementInfo.h>
#include <host/testguide/TestGuideHelper.h>
#include <host/testguide/XHelpText.h>
#include <host/testguide/XLimitView.h>

#include "testguide_fixture.h"

namespace host::testguide {
namespace {

using testing::errorNumber;
using testing::makeElement;

using HelperTest = testing::TestGuideTest;

TEST_F(HelperTest, ElementTitleIsItsNameElseItsTypeElseItsTestID) {
    struct Case {
        std::string name;
        std::string type;
        std::string title;
    };
    // Each case takes away one more source of the title; with name and type both empty, it is
    // built from the test's ID.
    for (const auto& c : {Case{"kVp accuracy", "Radiography", "kVp accuracy"},
                          Case{"", "Radiography", "Radiography"}, Case{"", "", "Test 100"}}) {
        auto element = makeElement({});
        element->Info()->Name(c.name);
        element->Info()->SetType(c.type, "");
        EXPECT_EQ(testGuideHelper().GetElementTitle(element), c.title);
    }
    EXPECT_EQ(errorNumber([] { testGuideHelper().GetElementTitle(nullptr); }), 91);
}

TEST_F(HelperTest, ConfirmAbortAsksTheOperator) {
    // Both answers are queued first and used in order, so the first call gets Yes and the second
    // No.
    op->answerMessageBox(forms::answerYes, "abort").answerMessageBox(forms::answerNo, "abort");
    EXPECT_TRUE(testGuideHelper().ConfirmAbort());
    EXPECT_FALSE(testGuideHelper().ConfirmAbort());
    ASSERT_EQ(op->messageBoxes().size(), 2u);
    const auto& box = op->messageBoxes()[0];
    EXPECT_EQ(box.buttonSet(), forms::yesNo);
    // No is the default, so confirming the box without choosing does not abort a test.
    EXPECT_EQ(box.defaultAnswer(), forms::answerNo);
    EXPECT_EQ(box.title, "Ovant Test Guide");
}

TEST_F(HelperTest, IconLibraryGivesNumberedIcons) {
    auto icon = iconLibrary().GetIcon(101);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->source(), "icon:101");
    EXPECT_EQ(errorNumber([] { iconLibrary().GetIcon(0); }), 380);
}

TEST_F(HelperTest, HelpTextFitsItsHeightToItsWrappedTextAtTheBottomOfThePage) {
    XHelpText help;
    help.Width(3000);
    help.Caption("short");
    float page = 3000;
    // FitHeight takes the page's bottom and returns the text's new top. The bottom edge stays at
    // 3000, so a taller text grows upwards.
    const float above = help.FitHeight(page);
    const double oneLine = help.Height();
    EXPECT_EQ(page, 3000);
    EXPECT_EQ(above, help.Top());
    EXPECT_EQ(help.Top() + help.Height(), 3000);

    help.Caption(std::string(40, 'x')
                     .append(" ")
                     .append(std::string(40, 'y'))
                     .append(" words that go on and on to wrap"));
    EXPECT_EQ(help.lblText->Caption(), help.Caption());
    help.FitHeight(page);
    EXPECT_GT(help.Height(), oneLine);
    EXPECT_EQ(help.Top() + help.Height(), 3000);
}

// A metric whose widths are whole pixels of a fractional advance: " abc" measures 20 pixels,
// while ten words together measure 199, not the 195 their pieces add up to.
class FractionalAdvance final : public forms::FontMetric {
  public:
    int textWidthPixels(const forms::Font&, std::string_view text) const override {
        return static_cast<int>(std::lround(static_cast<double>(text.size()) * 5.1));
    }
    int lineHeightPixels(const forms::Font&) const override { return 12; }
};

TEST_F(HelperTest, HelpTextCountsALineAsItIsDrawnWhole) {
    forms::setFontMetric(std::make_shared<FractionalAdvance>());
    XHelpText help;
    // 196 lies between the 195 of the summed pieces and the 199 of the whole line. Adding up word
    // widths would wrongly keep one line; measuring the whole line gives two, hence the 2 * 12
    // pixels expected below.
    help.Width(forms::pixelsToTwips(196) + 120);  // room for 196 pixels of text
    std::string words = "abc";
    for (int i = 1; i < 10; ++i) {
        words += " abc";
    }
    help.Caption(words);
    float page = 3000;
    help.FitHeight(page);
    EXPECT_EQ(help.Height(), forms::pixelsToTwips(2 * 12) + 120);
    // The metric is shared by the whole process, so leaving it in place would change the
    // measurements of later tests.
    forms::setFontMetric(std::make_shared<forms::TableFontMetric>());
}

TEST_F(HelperTest, LimitViewRegistersRowsWithTheirLimitForms) {
    XLimitView view;
    std::string caption = "kVp Avg";
    // The limit forms stand between the op tags, separated by a semicolon, so this text gives two
    // forms and the single Y below gives one.
    std::string offset = "<op>X+Y;X+(X*Y%)</op>";
    view.AddMeasurement("ER kVp Avg", caption, "", offset);
    std::string value = "<op>Y</op>";
    std::string hvl = "HVL";
    view.AddMeasurement("ER HVL", hvl, "mm Al", value);
    ASSERT_EQ(view.Rows().size(), 2u);
    EXPECT_EQ(view.Rows()[0].limitForms, (std::vector<std::string>{"X+Y", "X+(X*Y%)"}));
    EXPECT_EQ(view.Rows()[1].unit, "mm Al");
    EXPECT_EQ(view.lstRows->List(1), "HVL [mm Al]");

    // In turn: no tags, no form at all, an empty form after the semicolon, no closing tag, and
    // nothing. Each is refused with error 5.
    for (std::string bad : {"Y", "<op></op>", "<op>Y;</op>", "<op>Y", ""}) {
        EXPECT_EQ(errorNumber([&] { view.AddMeasurement("ER CV", caption, "", bad); }), 5) << bad;
    }
    // The key ER HVL is already in use, which gives 457 although the forms are valid.
    EXPECT_EQ(errorNumber([&] { view.AddMeasurement("ER HVL", hvl, "", value); }), 457);

    view.Invoke(kDispShowNote, {true, "You have to put +5% and -5% in the limit settings"});
    EXPECT_TRUE(view.NoteShown());
    EXPECT_EQ(view.Note(), "You have to put +5% and -5% in the limit settings");
    view.PrepareRows();
    EXPECT_TRUE(view.Rows().empty());
    EXPECT_EQ(view.lstRows->ListCount(), 0);
    EXPECT_FALSE(view.NoteShown());
}

TEST_F(HelperTest, LimitViewIsBoundToLimitsAndPausesWhileTheyChange) {
    XLimitView view;
    auto element = makeElement({"IEC"});
    view.Initialize(automation::Variant(element->Limits()));
    EXPECT_EQ(view.Limits(), element->Limits());
    // The count is taken after Initialize, so the test depends only on the difference. A Refresh
    // during the pause is not counted, and switching AutoRefresh back on refreshes once by itself.
    const auto refreshes = view.RefreshCount();
    view.Invoke(kDispAutoRefresh, {false});
    view.Refresh();
    EXPECT_EQ(view.RefreshCount(), refreshes);
    view.AutoRefresh(true);
    EXPECT_EQ(view.RefreshCount(), refreshes + 1);
    // The element is not its limits, so binding it is a type mismatch, error 13. An empty value,
    // as in the next call, releases the limits.
    EXPECT_EQ(errorNumber([&] { view.Initialize(automation::Variant(element)); }), 13);
    view.Initialize({});
    EXPECT_FALSE(view.Limits());
}

TEST_F(HelperTest, ControlsAreMadeByTheirProgrammaticIdentifiers) {
    for (const char* progId :
         {"ovantTGCL2.XTgToolbar", "ovantTGCL2.XTgContentPane", "ovantView.XTestWizard",
          "ovantView.XHelpText", "OvantView.XLimitView"}) {
        EXPECT_TRUE(std::dynamic_pointer_cast<forms::UserControl>(automation::createObject(progId)))
            << progId;
    }
    EXPECT_TRUE(automation::createObject("ovantTGCL2.TgPaneItem"));
    // The limit view must also be obtainable through ICustomControl, not just as a UserControl.
    auto limitView = automation::createObjectAs<host::ICustomControl>("OvantView.XLimitView");
    EXPECT_TRUE(limitView);
}

}  // namespace
}  // namespace host::testguide
