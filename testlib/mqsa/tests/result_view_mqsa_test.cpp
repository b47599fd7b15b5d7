#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <automation/dates.h>
#include <automation/locale.h>

#include <forms/Desktop.h>
#include <forms/Layout.h>
#include <forms/TextBox.h>
#include "../../foundation/tests/testlib_fixture.h"
#include "../../views/tests/view_fakes.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"
#include "testlib/XResultMQSA.h"

namespace testlib {
namespace {

using automation::LocaleSettings;
using automation::ScopedLocale;
using fakes::FakeTestElement;
using forms::FlexGrid;

class ResultViewMQSA : public testing::TestlibTest {
  protected:
    ResultViewMQSA() {
        result->Initialize(config);
        element = std::make_shared<FakeTestElement>(1300, result, config);
        view->MQSAHelpText.connect([this](std::string text) { help.push_back(text); });
        view->MQSAClick.connect(
            [this](std::uint8_t item, std::uint8_t col) { clicks.emplace_back(item, col); });
    }
    void start() {
        view->Initialize(true, element);
        automation::Array<std::string> descriptions;
        for (const char* key : {"ER Description", "Pass", "Fail", "NA"}) {
            view->AddColumnHeader(key, key, std::string(key) == "ER Description" ? 550 : 80);
        }
        result->GetDescriptions(descriptions);
        view->SetColumnSettings(1, descriptions, false);
        view->ShowTestResult(element, 0);
    }
    void page(std::int32_t index) { view->lstMQSA->chooseItem(index); }
    // A person's click at the centre of a cell as the grid draws it now.
    static void clickCell(FlexGrid& grid, std::int32_t row, std::int32_t col) {
        const forms::CellRect rect = grid.cellRect(row, col);
        grid.click(forms::leftButton, 0, static_cast<float>(rect.left + rect.width / 2),
                   static_cast<float>(rect.top + rect.height / 2));
    }
    void enter(FlexGrid& grid, std::int32_t row, std::int32_t col, const std::string& text) {
        clickCell(grid, row, col);
        view->txtEdit->SelStart(0);
        view->txtEdit->SelLength(static_cast<std::int32_t>(view->txtEdit->Text().size()));
        if (text.empty()) {
            view->txtEdit->pressKey(forms::keyDelete);
        } else {
            view->txtEdit->typeText(text);
        }
    }
    std::shared_ptr<CConfigMQSA> config = std::make_shared<CConfigMQSA>();
    std::shared_ptr<CResultMQSA> result = std::make_shared<CResultMQSA>();
    std::shared_ptr<FakeTestElement> element;
    std::shared_ptr<XResultMQSA> view = std::make_shared<XResultMQSA>();
    std::vector<std::string> help;
    std::vector<std::pair<int, int>> clicks;
};

TEST_F(ResultViewMQSA, ANewSurveyOpensOnItsFirstPage) {
    start();
    EXPECT_EQ(view->mPageIndex, 0);
    EXPECT_EQ(view->lstMQSA->ListCount(), 10);
    EXPECT_EQ(help, std::vector<std::string>{"Enter the General Information."});
    EXPECT_TRUE(view->fraGeneralInformation->Visible());
    EXPECT_FALSE(view->fraCollimation->Visible());
    EXPECT_TRUE(view->txtCommentRSide->Visible());
    EXPECT_FALSE(view->txtCommentBSide->Visible());
    EXPECT_FALSE(view->Text1->Visible());
    EXPECT_EQ(view->txtCommentRSide->Text(), "Enter your comments here:");
    EXPECT_EQ(view->txtCommentRSide->ForeColor(), forms::sysGrayText);
    const auto light = result->DeviXrayLightField();
    const std::vector<std::string> row0{light(0, 0), light(0, 1), light(0, 2)};
    const std::vector<std::string> row1{light(1, 0), light(1, 1), light(1, 2)};
    EXPECT_EQ(row0, (std::vector<std::string>{"Target Material", "Mo", "Mo"}));
    EXPECT_EQ(row1, (std::vector<std::string>{"Collimator (cm)", "18x24", "24x30"}));
    // Hidden by the layout, the two heading rows show once loaded.
    EXPECT_EQ(view->flxDeviation2->RowHeight(0), 285);
    EXPECT_EQ(view->flxDeviation2->TextMatrix(1, 1), "18x24");
    EXPECT_EQ(view->flxDensityControlFunction->TextMatrix(13, 1), "10");
}

TEST_F(ResultViewMQSA, TheRecordKeepsThePageShownLastAndTheListIsFilledOnce) {
    start();
    page(7);
    EXPECT_EQ(result->pLBIndex(), 7);
    EXPECT_TRUE(view->fraArtifactEval->Visible());
    view->Initialize(true, element);
    EXPECT_EQ(view->mPageIndex, 7);
    EXPECT_EQ(view->lstMQSA->ListCount(), 10);
    EXPECT_TRUE(view->fraArtifactEval->Visible());

    // Another view of a survey that was never shown opens on page 0.
    auto fresh = std::make_shared<CResultMQSA>();
    fresh->Initialize(config);
    auto other = std::make_shared<XResultMQSA>();
    other->Initialize(true, std::make_shared<FakeTestElement>(1300, fresh, config));
    EXPECT_EQ(other->mPageIndex, 0);
}

TEST_F(ResultViewMQSA, InputCellsCarryTheirColoursAndGridsTheirMergeModes) {
    start();
    auto colourOf = [](FlexGrid& g, std::int32_t r, std::int32_t c) {
        return g.cellFormat(r, c).backColor;
    };
    auto& e = *view->flxEvaluation;
    EXPECT_EQ(colourOf(e, 2, 3), 0xC0FFFEu);
    EXPECT_EQ(colourOf(e, 2, 4), 0xC0FFFDu);
    EXPECT_EQ(colourOf(e, 2, 1), 0xC0FFFFu);
    EXPECT_EQ(colourOf(e, 1, 1), e.BackColor());
    EXPECT_EQ(view->flxSmallCassettes->MergeCells(), 2);
    EXPECT_EQ(view->flxLargeCassettes->MergeCells(), 1);
}

// Stored numbers show in the user's decimal separator, as the view's own results do, whatever
// the locale they were stored in: no grid mixes the two.
TEST_F(ResultViewMQSA, StoredNumbersShowInTheUsersSeparatorLikeTheComputedOnes) {
    for (const char* locale : testing::kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        auto survey = std::make_shared<CResultMQSA>();
        survey->Initialize(config);
        auto tracking = survey->ThicknesskVpTracking();
        tracking(2, 7) = "1.52";
        survey->ThicknesskVpTracking(tracking);
        auto modes = survey->ImageModeTracking();
        modes(10, 1) = "1,49";
        survey->ImageModeTracking(modes);
        auto v = std::make_shared<XResultMQSA>();
        v->Initialize(true, std::make_shared<FakeTestElement>(1300, survey, config));
        EXPECT_EQ(v->flxThicknesskvpTracking->TextMatrix(2, 7), comma ? "1,52" : "1.52") << locale;
        EXPECT_EQ(v->flxOverallAECPerformance->TextMatrix(1, 1), comma ? "1,49" : "1.49") << locale;
    }
}

TEST_F(ResultViewMQSA, CollimationFollowsTheDistanceInBothLocales) {
    for (const char* locale : testing::kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        auto survey = std::make_shared<CResultMQSA>();
        survey->Initialize(config);
        auto v = std::make_shared<XResultMQSA>();
        v->Initialize(true, std::make_shared<FakeTestElement>(1300, survey, config));
        v->lstMQSA->chooseItem(3);
        v->txtSID->Text("65");
        auto& g = *v->flxDeviation2;
        clickCell(g, 2, 1);
        v->txtEdit->typeText(comma ? "0,3" : "0.3");
        clickCell(g, 3, 1);
        v->txtEdit->typeText("0.5");
        EXPECT_EQ(g.TextMatrix(4, 1), comma ? "0,8" : "0.8") << locale;
        EXPECT_EQ(g.TextMatrix(5, 1), comma ? "1,23%" : "1.23%") << locale;
        EXPECT_EQ(survey->DeviXrayLightField()(5, 1), g.TextMatrix(5, 1));

        v->txtSID->Text("80");
        auto& edge = *v->flxDeviation1;
        clickCell(edge, 0, 2);
        v->txtEdit->typeText("-0.4");
        EXPECT_EQ(edge.TextMatrix(1, 2), comma ? "-0,5%" : "-0.5%") << locale;

        EXPECT_EQ(g.TextMatrix(5, 1), "1%");  // 0.8 of 80
        v->txtSID->Text("-5");
        EXPECT_EQ(g.TextMatrix(5, 1), "1%");
        EXPECT_EQ(edge.TextMatrix(1, 2), comma ? "-0,5%" : "-0.5%");
        for (const char* empty : {"", "0"}) {
            v->txtSID->Text(empty);
            EXPECT_EQ(g.TextMatrix(4, 1), "");
            EXPECT_EQ(g.TextMatrix(5, 1), "");
            EXPECT_EQ(edge.TextMatrix(1, 2), "");
            EXPECT_EQ(survey->SID(), "0");
        }
    }
}

TEST_F(ResultViewMQSA, TheDistanceFieldStoresANumberText) {
    for (const char* locale : testing::kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        start();
        struct Case {
            const char* typed;
            std::string stored;
        };
        const Case cases[] = {{"0065", "65"},
                              {"65.0", "65"},
                              {"", "0"},
                              {"12,5", comma ? "12,5" : "12.5"},
                              {"5%", "5"},
                              {"abc", "0"},
                              {"1.2.3", comma ? "1,2" : "1.2"}};
        for (const Case& c : cases) {
            view->txtSID->Text(c.typed);  // pasted: not filtered
            EXPECT_EQ(result->SID(), c.stored) << c.typed << " " << locale;
            EXPECT_EQ(view->mCurrentGridID, 3);
        }
        view->txtSID->Text("");
        view->txtSID->typeText("-1,2.5");
        EXPECT_EQ(view->txtSID->Text(), comma ? "1,2.5" : "12.5") << locale;
    }
}

TEST_F(ResultViewMQSA, AECBlockWritesMeansAndRanges) {
    start();
    page(5);
    auto& t = *view->flxThicknesskvpTracking;
    enter(t, 4, 7, "1.45");
    enter(t, 5, 7, "1.50");
    enter(t, 6, 7, "1.56");
    EXPECT_EQ(t.TextMatrix(9, 0), " 1.5");
    EXPECT_EQ(t.TextMatrix(9, 1), " 1.5");
    EXPECT_EQ(t.TextMatrix(9, 2), "  1.45");
    EXPECT_EQ(t.TextMatrix(9, 4), " 1.56");
    EXPECT_EQ(t.TextMatrix(9, 5), "  1.2");
    EXPECT_EQ(t.TextMatrix(9, 7), " 1.8");
    EXPECT_EQ(result->ThicknesskVpTracking()(9, 7), " 1.8");

    // The overall mean divides by the filled cells (8 cm empty: 6 cells).
    auto& im = *view->flxImageModeTracking;
    enter(im, 4, 7, "1.5");
    enter(im, 5, 7, "1.5");
    enter(im, 6, 7, "1.5");
    auto& o = *view->flxOverallAECPerformance;
    EXPECT_EQ(o.TextMatrix(1, 0), " 1.5");
    EXPECT_EQ(result->ImageModeTracking()(10, 0), " 1.5");

    enter(t, 6, 7, "");
    EXPECT_EQ(t.TextMatrix(9, 0), " ");
    EXPECT_EQ(t.TextMatrix(9, 1), " ");
    for (const std::int32_t c : {2, 4, 5, 7}) {
        EXPECT_EQ(t.TextMatrix(9, c), "");
    }
    enter(t, 4, 7, "1.5");
    enter(t, 5, 7, "1.50");
    enter(t, 6, 7, "1.6");
    EXPECT_EQ(t.TextMatrix(9, 2), "  1.5");
    // Empty entries of the mA row become one-space blanks, so they merge.
    EXPECT_EQ(t.TextMatrix(2, 3), " ");
}

TEST_F(ResultViewMQSA, DensityControlStepsAreRelativeToNormal) {
    start();
    page(5);
    auto& d = *view->flxDensityControlFunction;
    d.Height(15 * 285);  // every row in view
    enter(d, 9, 2, "50");
    enter(d, 9, 3, "1.2");
    enter(d, 10, 2, "60");
    enter(d, 10, 3, "1.5");
    EXPECT_EQ(d.TextMatrix(9, 4), "0%");
    EXPECT_EQ(d.TextMatrix(9, 5), "0");
    EXPECT_EQ(d.TextMatrix(10, 4), "20%");
    EXPECT_EQ(d.TextMatrix(10, 5), "0.3");
    enter(d, 9, 2, "0");
    enter(d, 10, 3, "1.7");
    EXPECT_EQ(d.TextMatrix(10, 4), "20%");  // a normal mAs of 0 keeps the percentages
    EXPECT_EQ(d.TextMatrix(10, 5), "0.5");
}

TEST_F(ResultViewMQSA, CassetteStatistics) {
    start();
    page(6);
    auto& s = *view->flxSmallCassettes;
    enter(s, 2, 3, "1.20");
    enter(s, 3, 3, "1.30");
    EXPECT_EQ(s.TextMatrix(5, 3), "1.25");
    EXPECT_EQ(s.TextMatrix(6, 3), "0.07");
    enter(s, 3, 3, "");
    EXPECT_EQ(s.TextMatrix(5, 3), "1.2");
    EXPECT_EQ(s.TextMatrix(6, 3), "");  // one reading has no deviation
    enter(s, 8, 3, "1.20");
    enter(s, 9, 3, "1.4");
    enter(s, 10, 3, "1.2");
    EXPECT_EQ(s.TextMatrix(31, 3), "1.27");
    EXPECT_EQ(s.TextMatrix(32, 3), "1.2");
    EXPECT_EQ(s.TextMatrix(33, 3), "1.4");
    EXPECT_EQ(s.TextMatrix(34, 3), "0.2");
    EXPECT_EQ(result->SmallCassettes()(34, 3), "0.2");
    // A value in the control cassette's row spreads over the row.
    enter(s, 1, 1, "A7");
    EXPECT_EQ(s.TextMatrix(1, 2), "A7");
    EXPECT_EQ(s.TextMatrix(1, 3), "A7");
}

TEST_F(ResultViewMQSA, ImageQualityChanges) {
    start();
    page(8);
    auto& g = *view->flxImageQuality;
    enter(g, 4, 1, "100");
    enter(g, 4, 2, "112.5");
    EXPECT_EQ(g.TextMatrix(5, 2), "12.5");
    EXPECT_EQ(g.TextMatrix(6, 2), "12.5%");
    enter(g, 4, 1, "0");
    EXPECT_EQ(g.TextMatrix(6, 2), "");
    enter(g, 14, 1, "5");
    enter(g, 14, 2, "4");
    EXPECT_EQ(g.TextMatrix(15, 2), "1");
    EXPECT_EQ(result->pSummPage1Fiber(), "4");
}

TEST_F(ResultViewMQSA, MergePreparation) {
    start();
    page(4);
    auto& r = *view->flxResolution;
    enter(r, 0, 3, "5");
    EXPECT_EQ(r.TextMatrix(0, 3), " 5");
    enter(r, 0, 2, "5");
    EXPECT_EQ(r.TextMatrix(0, 2), "  5");
    clickCell(r, 0, 2);
    view->txtEdit->Text(" 5");  // pasted
    view->txtEdit->pressKey(forms::keyRight);
    EXPECT_EQ(r.TextMatrix(0, 2), "   5");
    page(8);
    auto& q = *view->flxImageQuality;
    enter(q, 1, 3, "ok");
    enter(q, 7, 3, "ok");
    EXPECT_EQ(q.TextMatrix(7, 3), " ok");
    enter(q, 8, 3, "   ");
    EXPECT_EQ(q.TextMatrix(8, 3), "  ");
    // Grids without entry cells to prepare are left alone.
    page(3);
    view->txtSID->Text("65");
    auto& d = *view->flxDeviation2;
    enter(d, 2, 1, "");
    EXPECT_EQ(d.TextMatrix(2, 1), "");
}

TEST_F(ResultViewMQSA, EditorKeysFollowTheCellsColour) {
    for (const char* locale : testing::kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        start();
        page(1);
        auto& e = *view->flxEvaluation;
        clickCell(e, 2, 3);
        EXPECT_EQ(view->mCellInputKind, 2);
        view->txtEdit->typeText("+-a1.2,3");
        view->txtEdit->pressKey(forms::keyBack);
        EXPECT_EQ(view->txtEdit->Text(), comma ? "1.2," : "1.2");
        clickCell(e, 2, 4);
        EXPECT_EQ(view->mCellInputKind, 3);
        view->txtEdit->typeText("-+x2");
        EXPECT_EQ(view->txtEdit->Text(), "-+2");
        clickCell(e, 2, 1);
        EXPECT_EQ(view->mCellInputKind, 1);
        view->txtEdit->typeText("Mo");
        EXPECT_EQ(result->Evaluation()(2, 1), "Mo");
    }
}

// What is pasted into a cell passes the cell's key filter as typed text does, and reaches the
// record: the paste keys on the grid open the current cell's editor with the clipboard's text
// (as a typed character opens it), the middle button on a cell with the selection's, the
// editor's own keys and menu alike; a paste the filter would change goes in not at all. Ctrl+Z
// gives the cell back its text.
TEST_F(ResultViewMQSA, APastedEntryPassesTheCellsFilterAndReachesTheRecord) {
    start();
    page(1);
    auto& e = *view->flxEvaluation;
    auto& editor = *view->txtEdit;
    forms::desktop().setText(forms::Board::clipboard, "28 kV");
    forms::desktop().setText(forms::Board::selection, "1.45\n");
    e.SetFocus();
    e.Row(2);
    e.Col(3);  // kVp: an unsigned number
    const auto bells = forms::bellsRung();
    e.pressKey('V', forms::ctrlMask);
    ASSERT_TRUE(editor.Visible() && editor.hasFocus());
    EXPECT_EQ(editor.Text(), "") << "letters the cell refuses typed: refused whole";
    EXPECT_EQ(forms::bellsRung(), bells + 1);
    forms::desktop().setText(forms::Board::clipboard, "28");
    editor.pressKey('V', forms::ctrlMask);
    EXPECT_EQ(result->Evaluation()(2, 3), "28");
    editor.pressKey('Z', forms::ctrlMask);
    EXPECT_EQ(result->Evaluation()(2, 3), "");
    editor.pressKey(forms::keyInsert, forms::shiftMask);
    EXPECT_EQ(result->Evaluation()(2, 3), "28");

    // The middle button on Density (a signed number), over the open editor elsewhere.
    const forms::CellRect density = e.cellRect(3, 4);
    e.click(forms::middleButton, 0, static_cast<float>(density.left + density.width / 2),
            static_cast<float>(density.top + density.height / 2));
    EXPECT_EQ(e.Row(), 3);
    EXPECT_EQ(e.Col(), 4);
    EXPECT_EQ(editor.Text(), "1.45") << "up to its line break";
    EXPECT_EQ(result->Evaluation()(3, 4), "1.45");
    EXPECT_EQ(result->Evaluation()(2, 3), "28");

    // The editor's menu: Select All and Cut empty the cell, a paste fills it again.
    const auto menu = [&](forms::EditCommand command) {
        op->choosePopupCommand(static_cast<std::int32_t>(command));
        editor.click(forms::rightButton, 0, 30, 30);
    };
    menu(forms::EditCommand::selectAll);
    menu(forms::EditCommand::cut);
    EXPECT_EQ(result->Evaluation()(3, 4), "");
    EXPECT_EQ(forms::desktop().text(forms::Board::clipboard), "1.45");
    forms::desktop().setText(forms::Board::clipboard, "x-9");
    menu(forms::EditCommand::paste);
    EXPECT_EQ(result->Evaluation()(3, 4), "");
    forms::desktop().setText(forms::Board::clipboard, "-9");
    menu(forms::EditCommand::paste);
    EXPECT_EQ(result->Evaluation()(3, 4), "-9");
}

// A long entry and then the next: each editor lies on its own cell whatever was typed before,
// and a click on a cell edits that cell, the next entry going there and nowhere else.
TEST_F(ResultViewMQSA, AClickAfterALongEntryEditsTheClickedCell) {
    start();
    page(1);
    auto& e = *view->flxEvaluation;
    enter(e, 2, 1,
          "Rhodium filter with a remark about the cassette and the screen that runs on "
          "past the right edge of the whole chart");
    // On the cell's part in sight: never wider, so the cells beside it take their clicks.
    const auto onItsCell = [&](std::int32_t row, std::int32_t col) {
        const auto& ed = *view->txtEdit;
        EXPECT_TRUE(ed.Visible());
        EXPECT_EQ(e.Row(), row);
        EXPECT_EQ(e.Col(), col);
        const double cellLeft =
            e.Left() + e.CellLeft() + view->fraEvaluation->Left() + view->Picture1->Left();
        EXPECT_GE(ed.Left(), std::round(cellLeft) - 1) << row << "," << col;
        EXPECT_LE(ed.Left() + ed.Width(), cellLeft + e.CellWidth() + 1) << row << "," << col;
    };
    view->txtEdit->pressKey(forms::keyReturn);  // the columns take the text's width
    onItsCell(2, 2);
    for (const auto& [row, col, typed] :
         {std::tuple{2, 3, "28"}, std::tuple{3, 4, "1.5"}, std::tuple{4, 2, "Mo"}}) {
        clickCell(e, row, col);
        onItsCell(row, col);
        view->txtEdit->typeText(typed);
        EXPECT_EQ(result->Evaluation()(row, col), typed);
    }
    EXPECT_EQ(result->Evaluation()(2, 2), "");
    EXPECT_EQ(result->Evaluation()(3, 3), "");
}

// The keys alone: the arrows reach an input cell, and Space, Enter, F2 or a typed character
// open its editor as a click does (the character goes into it); the editor's Enter moves on,
// Tab leaves as from the grid, Shift+Tab goes back to it, and Escape gives the cell (and the
// record) back the text it had.
TEST_F(ResultViewMQSA, TheKeysAloneOpenACellsEditorAndItsEscapeCancels) {
    struct Opening {
        const char* name;
        std::int16_t key;   // pressed; 0: typed is typed instead
        const char* typed;  // then typed into the editor
        const char* stored;
    };
    const Opening openings[] = {{"Space", forms::keySpace, "Mo", "Mo"},
                                {"Enter", forms::keyReturn, "W", "W"},
                                {"F2", 113, "Rh", "Rh"},
                                {"a typed character", 0, "Mo", "Mo"}};
    start();
    page(1);
    auto& e = *view->flxEvaluation;
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        clickCell(e, 0, 0);  // a heading: no editor, the grid has the keys
        ASSERT_FALSE(view->txtEdit->Visible());
        e.pressKey(forms::keyDown);  // the heading spans two rows: one Down passes it
        e.pressKey(forms::keyRight);
        ASSERT_EQ(std::pair(e.Row(), e.Col()), std::pair(2, 1));
        if (o.key != 0) {
            e.pressKey(o.key);
            ASSERT_TRUE(view->txtEdit->Visible() && view->txtEdit->hasFocus());
            view->txtEdit->typeText(o.typed);
        } else {
            // The first character opens the editor, which has the keys from then on.
            e.typeText(std::string(1, o.typed[0]));
            view->txtEdit->typeText(o.typed + 1);
        }
        EXPECT_EQ(view->txtEdit->Text(), o.stored);
        EXPECT_EQ(result->Evaluation()(2, 1), o.stored);
    }
    // Enter moves on to the next input cell, whose text the editor shows all selected.
    view->txtEdit->pressKey(forms::keyReturn);
    EXPECT_EQ(std::pair(e.Row(), e.Col()), std::pair(2, 2));
    EXPECT_TRUE(view->txtEdit->hasFocus());
    // Escape: the cell and the record as they were, the editor closed, the keys on the grid.
    view->txtEdit->typeText("Rh");
    view->txtEdit->pressKey(forms::keyEscape);
    EXPECT_FALSE(view->txtEdit->Visible());
    EXPECT_TRUE(e.hasFocus());
    EXPECT_EQ(e.TextMatrix(2, 2), "");
    EXPECT_EQ(result->Evaluation()(2, 2), "");
    EXPECT_EQ(result->Evaluation()(2, 1), "Mo");
    // A number cell takes no letter; Backspace empties a cell.
    e.pressKey(forms::keyRight);
    e.typeText("x");
    EXPECT_EQ(view->txtEdit->Text(), "");
    view->txtEdit->pressKey(forms::keyEscape);
    e.pressKey(forms::keyLeft);
    e.pressKey(forms::keyLeft);
    e.typeText("\b");
    EXPECT_EQ(result->Evaluation()(2, 1), "");
    // Tab leaves the editor for the control after the grid; Shift+Tab from there comes back
    // to the grid.
    view->txtEdit->typeText("Mo");
    view->txtEdit->pressKey(forms::keyTab);
    EXPECT_FALSE(view->txtEdit->Visible());
    EXPECT_TRUE(view->txtCommentBSide->hasFocus());
    EXPECT_EQ(result->Evaluation()(2, 1), "Mo");
    view->txtCommentBSide->pressKey(forms::keyTab, forms::shiftMask);
    EXPECT_TRUE(e.hasFocus());
}

// Pages chosen by the keys leave the keys on the page list (Down goes on to the next page);
// an editor the page switch closes gives its keys to its grid.
// The keys rest only where a person sees them: a grid taken by the keys lands on its first
// input cell (not a heading), the arrows pass over the cells drawn as one with the current one,
// and a grid with no input cell is no Tab stop.
TEST_F(ResultViewMQSA, TheKeysLandOnAnInputCellAndMoveOnlyToCellsShown) {
    struct Case {
        std::int32_t page;
        FlexGrid* grid;
        std::pair<std::int32_t, std::int32_t> first;  // the first input cell
        std::pair<std::int32_t, std::int32_t> from;   // an arrow pressed here
        std::int16_t key;
        std::pair<std::int32_t, std::int32_t> to;
    };
    start();
    const Case cases[] = {
        // The heading spans rows 0 and 1.
        {1, view->flxEvaluation.get(), {2, 1}, {0, 0}, forms::keyDown, {2, 0}},
        // The focal spot's label spans columns 0 and 1.
        {4, view->flxResolution.get(), {0, 2}, {0, 0}, forms::keyRight, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->Name());
        page(c.page);
        view->lstMQSA->SetFocus();
        c.grid->SetFocus();
        EXPECT_EQ(std::pair(c.grid->Row(), c.grid->Col()), c.first);
        EXPECT_TRUE(c.grid->TabStop());
        clickCell(*c.grid, c.from.first, c.from.second);
        c.grid->pressKey(c.key);
        EXPECT_EQ(std::pair(c.grid->Row(), c.grid->Col()), c.to);
    }
    EXPECT_FALSE(view->flxOverallAECPerformance->TabStop());
}

TEST_F(ResultViewMQSA, ThePageListKeepsTheKeysAsItsPagesAreChosen) {
    start();
    view->lstMQSA->SetFocus();
    for (std::int32_t index = 1; index <= 9; ++index) {
        view->lstMQSA->pressKey(forms::keyDown);
        EXPECT_EQ(view->lstMQSA->ListIndex(), index);
        EXPECT_TRUE(view->lstMQSA->hasFocus()) << "page " << index;
    }
    page(1);
    clickCell(*view->flxEvaluation, 2, 1);
    ASSERT_TRUE(view->txtEdit->hasFocus());
    view->UserControl_Resize();
    EXPECT_FALSE(view->txtEdit->Visible());
    EXPECT_TRUE(view->flxEvaluation->hasFocus());
}

// Space ticks an artifact check cell as a click does; Enter and F2 leave it.
TEST_F(ResultViewMQSA, SpaceTicksAnArtifactCheckCell) {
    start();
    page(7);
    auto& a = *view->flxArtifactEval;
    clickCell(a, 4, 1);
    view->txtEdit->pressKey(forms::keyEscape);
    a.pressKey(forms::keyDown);
    const std::string before = result->ArtifactEvaluation()(5, 1);
    a.pressKey(forms::keyReturn);
    a.pressKey(113);
    EXPECT_EQ(result->ArtifactEvaluation()(5, 1), before);
    a.pressKey(forms::keySpace);
    EXPECT_NE(result->ArtifactEvaluation()(5, 1), before);
}

TEST_F(ResultViewMQSA, EditorShowsTheTrimmedTextAllSelected) {
    start();
    page(4);
    auto& r = *view->flxResolution;
    enter(r, 0, 2, "5");
    ASSERT_EQ(r.TextMatrix(0, 2), "  5");
    clickCell(r, 0, 2);
    EXPECT_EQ(view->txtEdit->Text(), "5");
    EXPECT_EQ(view->txtEdit->SelLength(), 1);
    EXPECT_TRUE(view->txtEdit->Visible());
    clickCell(r, 0, 0);  // a label: the editor hides
    EXPECT_FALSE(view->txtEdit->Visible());
}

TEST_F(ResultViewMQSA, EditorLiesOnTheCellAndIsCutAtTheGridsEdges) {
    start();
    page(3);
    auto& g = *view->flxDeviation2;
    g.ColWidth(0, 3000);
    const auto& frame = *view->fraCollimation;
    clickCell(g, 2, 1);
    const auto& ed = *view->txtEdit;
    EXPECT_DOUBLE_EQ(ed.Left(), g.Left() + g.CellLeft() + frame.Left() + view->Picture1->Left());
    EXPECT_DOUBLE_EQ(ed.Top(), g.Top() + g.CellTop() + frame.Top() + view->Picture1->Top());
    EXPECT_DOUBLE_EQ(ed.Width(), g.CellWidth());

    // A cell running past the right edge with room for what is typed ends 280 short of the
    // edge. The grid scrolls a clicked cell into view itself; a cell made current by code (as
    // the Enter walk does) can lie past the edge.
    auto pressNearLeft = [&](std::int32_t row, std::int32_t col) {
        g.Row(row);
        g.Col(col);
        g.Click.raise();
    };
    // Widths are set after a click on a label, which sizes the columns as the editor leaves.
    clickCell(g, 2, 0);
    g.ColWidth(0, g.Width() - 880);
    g.ColWidth(1, 2000);
    pressNearLeft(2, 1);
    EXPECT_EQ(g.LeftCol(), 0);
    EXPECT_DOUBLE_EQ(ed.Left() + ed.Width(),
                     g.Left() + g.Width() - 280 + frame.Left() + view->Picture1->Left());
    // Less room (281 twips showing, 1 past the allowance): the column is scrolled to the left
    // first, and the editor lies on the whole cell, no wider, whatever the grid shows beside it.
    for (const double showing : {281.0, 280.0}) {
        clickCell(g, 2, 0);
        g.LeftCol(0);
        g.ColWidth(0, g.Width() - showing);
        g.ColWidth(1, 2000);
        pressNearLeft(2, 1);
        EXPECT_EQ(g.LeftCol(), 1) << showing;
        EXPECT_DOUBLE_EQ(ed.Left(), g.Left() + frame.Left() + view->Picture1->Left()) << showing;
        EXPECT_DOUBLE_EQ(ed.Width(), g.CellWidth()) << showing;
    }
    // A cell wider than the grid: the editor ends 280 short of the edge, on the cell alone.
    clickCell(g, 2, 0);
    g.LeftCol(0);
    g.ColWidth(1, g.Width() * 2);
    pressNearLeft(2, 1);
    EXPECT_LE(ed.Left() + ed.Width(),
              g.Left() + g.Width() - 280 + frame.Left() + view->Picture1->Left());
    EXPECT_GE(ed.Width(), 300);
}

TEST_F(ResultViewMQSA, EnterMovesToTheNextInputCell) {
    start();
    page(8);
    auto& q = *view->flxImageQuality;
    clickCell(q, 4, 2);
    view->txtEdit->pressKey(forms::keyReturn);
    EXPECT_EQ(q.Row(), 4);
    EXPECT_EQ(q.Col(), 3);
    clickCell(q, 3, 2);
    view->txtEdit->pressKey(forms::keyReturn);
    EXPECT_EQ(q.Row(), 4);
    EXPECT_EQ(q.Col(), 1);
    page(6);
    auto& s = *view->flxSmallCassettes;
    clickCell(s, 1, 1);
    view->txtEdit->pressKey(forms::keyReturn);
    EXPECT_EQ(s.Row(), 2);
    EXPECT_EQ(s.Col(), 0);
    // Past the last input cell the walk ends there: the editor closes and the grid keeps the
    // keys, so what is typed next never replaces the first cell's entry.
    enter(s, 1, 1, "12");
    s.TopRow(28);
    clickCell(s, 30, 3);
    view->txtEdit->typeText("7\r");
    EXPECT_EQ(s.Row(), 30);
    EXPECT_EQ(s.Col(), 3);
    EXPECT_FALSE(view->txtEdit->Visible());
    EXPECT_TRUE(s.hasFocus());
    EXPECT_EQ(automation::Trim(s.TextMatrix(30, 3)), "7");
    EXPECT_EQ(automation::Trim(s.TextMatrix(1, 1)), "12");
    EXPECT_EQ(s.FocusRect(), 2);
}

TEST_F(ResultViewMQSA, DateCellsUseThePicker) {
    const automation::ScopedWallClock today(automation::DateSerial(2024, 2, 29));
    result = std::make_shared<CResultMQSA>();
    result->Initialize(config);
    element = std::make_shared<FakeTestElement>(1300, result, config);
    result->IQDay1("");
    start();
    page(8);
    auto& q = *view->flxImageQuality;
    clickCell(q, 1, 1);
    EXPECT_TRUE(view->DTPickerImageQuality->Visible());
    EXPECT_EQ(view->DTPickerImageQuality->Container(), view->fraImageQuality.get());
    EXPECT_DOUBLE_EQ(view->DTPickerImageQuality->Left(), q.Left() + q.CellLeft());
    EXPECT_DOUBLE_EQ(view->DTPickerImageQuality->Width(), q.CellWidth());
    EXPECT_FALSE(view->txtEdit->Visible());
    const auto shown = view->DTPickerImageQuality->Value();
    EXPECT_EQ(result->IQDay1(), std::to_string(automation::Day(shown)));
    EXPECT_EQ(result->IQDate1(), automation::shortDateText(shown));
    EXPECT_EQ(q.TextMatrix(1, 1), result->IQDate1());
    view->DTPickerImageQuality->pickDate(automation::DateSerial(2024, 3, 7));
    EXPECT_EQ(result->IQDay1(), "7");
    EXPECT_EQ(result->IQMonth1(), "3");
    EXPECT_EQ(result->IQYear1(), "2024");
    // The editor shows the date as the cell beside it does: the locale's short date.
    std::int32_t day = 8;
    for (const char* form : {"M/d/yyyy", "dd.MM.yyyy"}) {
        automation::LocaleSettings settings;
        settings.shortDateFormat = form;
        const automation::ScopedLocale locale(settings);
        view->DTPickerImageQuality->pickDate(automation::DateSerial(2024, 3, day++));
        EXPECT_EQ(view->DTPickerImageQuality->text(), q.TextMatrix(1, 1)) << form;
    }
    clickCell(q, 1, 3);
    EXPECT_FALSE(view->DTPickerImageQuality->Visible());
    EXPECT_TRUE(view->txtEdit->Visible());

    // A stored 31st reopens as itself (set part by part it would not).
    result->IQDay2("31"), result->IQMonth2("1"), result->IQYear2("2023");
    clickCell(q, 1, 2);
    EXPECT_EQ(view->DTPickerImageQuality->Value(), automation::DateSerial(2023, 1, 31));
    EXPECT_EQ(result->IQDay2(), "31");
    EXPECT_EQ(result->IQMonth2(), "1");
    // Parts that form no date leave the record as it is.
    result->IQDay2("30"), result->IQMonth2("2");
    clickCell(q, 1, 2);
    EXPECT_EQ(result->IQDay2(), "30");
    EXPECT_EQ(result->IQMonth2(), "2");
}

TEST_F(ResultViewMQSA, SurveyDateAndFields) {
    result->Day("31"), result->Month("1"), result->Year("2023");
    start();
    EXPECT_EQ(view->DTPicker1->Value(), automation::DateSerial(2023, 1, 31));
    EXPECT_EQ(result->Month(), "1");
    EXPECT_EQ(result->SurveyDate(), automation::shortDateText(automation::DateSerial(2023, 1, 31)));
    view->DTPicker1->pickDate(automation::DateSerial(2024, 3, 7));
    EXPECT_EQ(result->Day(), "7");
    EXPECT_EQ(result->Month(), "3");
    EXPECT_EQ(result->Year(), "2024");
    page(6);
    for (const char* size : {"24 x 30", "24X30", "24*30"}) {
        view->txtSmallCassetteSize->Text("");
        view->txtSmallCassetteSize->typeText(size);
        EXPECT_EQ(result->SmallCassetteSize(), size);
    }
    view->txtSmallCassetteSize->Text("");
    view->txtSmallCassetteSize->typeText("24y30");
    EXPECT_EQ(result->SmallCassetteSize(), "2430");
    view->txtSite->Text(" Main site ");
    EXPECT_EQ(result->Site(), " Main site ");
    view->txtSite->Text("");
    EXPECT_EQ(result->Site(), "");
}

TEST_F(ResultViewMQSA, CommentsBelongToPagesAndKeepThePlaceholderOut) {
    start();
    page(3);
    auto& box = *view->txtCommentRSide;
    box.GotFocus.raise();
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(box.ForeColor(), 0);
    box.typeText("Field off");
    EXPECT_EQ(result->pComment()(3), "Field off");
    page(4);
    EXPECT_EQ(box.Text(), "Enter your comments here:");
    page(3);
    EXPECT_EQ(box.Text(), "Field off");
    box.Text("");
    box.LostFocus.raise();
    EXPECT_EQ(result->pComment()(3), "");
    EXPECT_EQ(box.Text(), "Enter your comments here:");
    EXPECT_EQ(box.ForeColor(), forms::sysGrayText);
    box.GotFocus.raise();
    box.Text("  ");
    box.LostFocus.raise();
    EXPECT_EQ(result->pComment()(3), "  ");
    EXPECT_EQ(box.ForeColor(), forms::sysGrayText);
    page(4);
    page(3);
    EXPECT_EQ(box.Text(), "  ");
    EXPECT_EQ(box.ForeColor(), 0);
}

TEST_F(ResultViewMQSA, ChecklistClicksTickOneBoxAndNameTheItem) {
    start();
    auto& g = *view->sGridResult;
    EXPECT_EQ(g.Rows(), 54);
    auto press = [&](std::int32_t row, std::int32_t col, std::int16_t button = 1) {
        g.SelectCell(row, col);
        g.MouseDown.raise(button, 0, 0, 0);
    };
    press(5, 3);
    EXPECT_EQ(view->GetValue(5, 3), "1");
    EXPECT_EQ(view->GetValue(5, 2), "0");
    EXPECT_EQ(view->GetValue(5, 4), "0");
    press(5, 3);  // ticked already: no change, the same event
    EXPECT_EQ(view->GetValue(5, 3), "1");
    ASSERT_EQ(clicks.size(), 2U);
    EXPECT_EQ(clicks[0], std::make_pair(4, 3));
    EXPECT_EQ(clicks[1], std::make_pair(4, 3));
    clicks.clear();
    for (const std::int32_t row : {2, 14, 17, 27, 29, 39, 41, 54}) {
        press(row, 2);
    }
    std::vector<int> items;
    for (const auto& c : clicks) {
        items.push_back(c.first);
    }
    EXPECT_EQ(items, (std::vector<int>{1, 13, 14, 24, 25, 35, 36, 49}));
    clicks.clear();
    press(5, 1);
    press(15, 2);
    press(6, 2, 2);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(view->GetValue(0, 3), "");
    EXPECT_EQ(view->GetValue(5, 0), "");
}

TEST_F(ResultViewMQSA, ChecklistValuesAndIndents) {
    start();
    // A box ticked now lines up with the boxes the list was built with, whose columns took
    // their widths after them.
    auto& grid = *view->sGridResult;
    for (std::int32_t c = 2; c <= 4; ++c) {
        const std::int32_t built = grid.CellIndent(7, c);
        EXPECT_EQ(built, grid.ColumnWidth(c) / 2 - 10) << c;
        view->SetValue(8, static_cast<std::uint8_t>(c), "1");
        EXPECT_EQ(grid.CellIndent(8, c), built) << c;
    }
    for (const char* ticks : {"1", "1.0", "1,0", "1%"}) {
        view->SetValue(5, 2, ticks);
        EXPECT_EQ(view->GetValue(5, 2), "1") << ticks;
    }
    for (const char* empties : {"0", "", "2", "0.99", "yes"}) {
        view->SetValue(5, 2, empties);
        EXPECT_EQ(view->GetValue(5, 2), "0") << empties;
    }
    auto& g = *view->sGridResult;
    g.dragColumnWidth(2, 75);
    EXPECT_EQ(g.CellIndent(5, 2), 28);
    view->SetValue(5, 2, "1");
    EXPECT_EQ(g.CellIndent(5, 2), 27);

    // An empty description takes its row: later rows keep their items.
    automation::Array<std::string> descriptions;
    result->GetDescriptions(descriptions);
    descriptions(3) = "";
    view->SetColumnSettings(1, descriptions, false);
    EXPECT_EQ(g.CellText(5, 1), "");
    EXPECT_EQ(g.CellText(6, 1), descriptions(4));
}

TEST_F(ResultViewMQSA, ChecklistShowsStoredStatuses) {
    result->MQSAClickHandle(1, 2);
    result->MQSAClickHandle(14, 3);
    result->MQSAClickHandle(49, 4);
    start();
    EXPECT_EQ(view->GetValue(2, 2), "1");
    EXPECT_EQ(view->GetValue(17, 3), "1");
    EXPECT_EQ(view->GetValue(17, 2), "0");
    EXPECT_EQ(view->GetValue(54, 4), "1");
}

TEST_F(ResultViewMQSA, ArtifactChecksToggleTheirPicturesAndStates) {
    auto table = result->ArtifactEvaluation();
    table(5, 2) = "";
    result->ArtifactEvaluation(table);
    start();
    page(7);
    auto& g = *view->flxArtifactEval;
    const auto& images = view->ImageList1->ListImages();
    EXPECT_EQ(g.cellFormat(5, 1).picture, images("UNCHK").Picture());
    EXPECT_EQ(g.cellFormat(5, 2).picture, images("CHK").Picture());
    EXPECT_EQ(g.TextMatrix(5, 1), "     Acceptable");
    clickCell(g, 5, 2);
    EXPECT_EQ(result->ArtifactEvaluation()(5, 2), "0");
    EXPECT_EQ(g.cellFormat(5, 2).picture, images("UNCHK").Picture());
    clickCell(g, 5, 2);
    EXPECT_EQ(result->ArtifactEvaluation()(5, 2), "1");
    EXPECT_FALSE(view->txtEdit->Visible());
}

TEST_F(ResultViewMQSA, ColumnSizingAndTheWheel) {
    start();
    page(1);
    EXPECT_EQ(view->flxEvaluation->ColWidth(1) >= 840, true);
    page(6);
    EXPECT_GE(view->flxSmallCassettes->ColWidth(0), 1340);
    page(4);
    EXPECT_EQ(view->flxResolution->ColWidth(0), 2750);
    EXPECT_EQ(view->flxResolution->ColWidth(1), 2250);
    page(5);
    // Short texts: 400 + 240 in the AEC grids of 10 and 7 rows.
    auto& im = *view->flxImageModeTracking;
    EXPECT_GE(im.ColWidth(2), 640);

    // 10 rows, 7 fit: a notch moves the first row by 7 and stops at the ends.
    auto& t = *view->flxThicknesskvpTracking;
    t.Height(7 * 285 + 100);
    clickCell(t, 4, 1);
    EXPECT_EQ(view->mHookedGridHwnd, t.hWnd());
    std::int32_t rotation = -120;
    view->mMouseWheelScroll_MouseWheelEventMQSA(rotation);
    EXPECT_EQ(t.TopRow(), 7);
    view->mMouseWheelScroll_MouseWheelEventMQSA(rotation);
    EXPECT_EQ(t.TopRow(), 9);
    rotation = 120;
    view->mMouseWheelScroll_MouseWheelEventMQSA(rotation);
    EXPECT_EQ(t.TopRow(), 2);
    view->mMouseWheelScroll_MouseWheelEventMQSA(rotation);
    EXPECT_EQ(t.TopRow(), 0);
    // Another grid's click moves the hook.
    clickCell(im, 4, 1);
    EXPECT_EQ(view->mHookedGridHwnd, im.hWnd());
    view->UnInitialize();
    EXPECT_EQ(view->mHookedGridHwnd, 0);
    EXPECT_FALSE(HookRegistryExists(HookKind::mqsaGrid));
    EXPECT_FALSE(HookRegistryExists(HookKind::mqsaTextBox));
}

TEST_F(ResultViewMQSA, ColumnsFitTheirTextsWithTheirMinimums) {
    start();
    auto sized = [&](std::int32_t pageIndex, FlexGrid& grid) {
        page(pageIndex);
        grid.Width(500);  // no spare width to spread
        view->AutoSizeGridColumns(grid);
    };
    sized(1, *view->flxEvaluation);
    EXPECT_EQ(view->flxEvaluation->ColWidth(4), 840);  // "Density" and empty cells: 600 + 240
    sized(5, *view->flxImageModeTracking);
    EXPECT_EQ(view->flxImageModeTracking->ColWidth(6), 640);  // "mAs": 400 + 240
    sized(6, *view->flxSmallCassettes);
    EXPECT_GE(view->flxSmallCassettes->ColWidth(0), 1340);
    auto& q = *view->flxImageQuality;
    q.ColWidth(3, 1234);
    sized(8, q);
    EXPECT_EQ(q.ColWidth(3), 1234);
    page(4);
    view->flxResolution->Width(20000);  // spare width goes to columns 2 to 5 only
    view->AutoSizeGridColumns(*view->flxResolution);
    EXPECT_EQ(view->flxResolution->ColWidth(0), 2750);
    EXPECT_EQ(view->flxResolution->ColWidth(1), 2250);
    EXPECT_GT(view->flxResolution->ColWidth(2), 840);
}

TEST_F(ResultViewMQSA, LayoutFollowsTheViewsHeight) {
    start();
    const double list = view->lstMQSA->Width();
    auto at = [&](double height) { view->Move(0, 0, list + 10000, height); };
    page(1);
    at(3800);
    EXPECT_EQ(view->fraEvaluation->Height(), 3040);
    at(3801);
    EXPECT_EQ(view->fraEvaluation->Height(), 2800);
    page(4);
    at(3600);
    EXPECT_EQ(view->fraResolution->Height(), 3480);
    EXPECT_EQ(view->flxResolution->Height(), 2950);
    page(3);
    const std::pair<double, double> alignment[] = {
        {2799, 2799 / 7.0}, {2800, 2800 / 5.5}, {3499, 3499 / 5.5}, {3500, 900}};
    for (const auto& [height, expected] : alignment) {
        at(height);
        EXPECT_DOUBLE_EQ(view->flxAlignment->Height(), expected) << height;
    }
    page(8);
    at(7410);
    EXPECT_EQ(view->fraImageQuality->Height(), 7410);
    at(7411);
    EXPECT_EQ(view->flxImageQuality->Height(), 6420);
    page(2);
    const double gridHeight = view->sGridResult->Height();
    at(400);
    EXPECT_EQ(view->fraGeneralTest->Height(), 300);
    EXPECT_EQ(view->sGridResult->Height(), gridHeight);
}

TEST_F(ResultViewMQSA, StoredRecordsFromOutsideNeverBreakTheView) {
    automation::Array<std::string> small;
    small.ReDim({{0, 1}, {0, 1}});
    small(0, 0) = "only";
    result->SmallCassettes(small);  // a table smaller than its grid
    auto artifact = result->ArtifactEvaluation();
    artifact(5, 1) = "yes";  // an odd check state shows ticked
    result->ArtifactEvaluation(artifact);
    auto comments = result->pComment();
    comments(0) = "first page";
    result->pComment(comments);
    result->Day("30"), result->Month("2"), result->Year("2023");  // no date
    auto thickness = result->ThicknesskVpTracking();
    thickness(4, 7) = "1e308";
    thickness(5, 7) = "1e308";
    thickness(6, 7) = "1e308";
    thickness(9, 0) = " kept";
    result->ThicknesskVpTracking(thickness);
    start();
    EXPECT_EQ(view->flxSmallCassettes->TextMatrix(0, 0), "only");
    EXPECT_EQ(view->flxSmallCassettes->RowHeight(20), 285);
    EXPECT_EQ(result->Day(), "30");  // left as it was
    EXPECT_EQ(view->txtCommentRSide->Text(), "first page");
    page(7);
    EXPECT_EQ(view->flxArtifactEval->cellFormat(5, 1).picture,
              view->ImageList1->ListImages()("CHK").Picture());
    page(5);
    // The mean of three readings of 1e308 is no double: its cell keeps its text.
    auto& t = *view->flxThicknesskvpTracking;
    clickCell(t, 7, 7);
    view->txtEdit->typeText("1");
    EXPECT_EQ(t.TextMatrix(9, 0), " kept");
    page(6);
    clickCell(*view->flxSmallCassettes, 2, 3);
    view->txtEdit->typeText("1.2");
    EXPECT_EQ(view->flxSmallCassettes->TextMatrix(5, 3), "1.2");
    EXPECT_EQ(result->SmallCassettes()(0, 0), "only");  // the record's bounds stay its own
}

TEST_F(ResultViewMQSA, EveryPageIsLaidOutForAPerson) {
    start();
    view->Move(0, 0, 15000, 6000);
    for (std::int32_t index = 0; index < 10; ++index) {
        page(index);
        auto problems = forms::layoutProblems(*view);
        // The overall AEC performance only shows what is computed: no Tab stop.
        std::erase_if(problems, [](const forms::LayoutProblem& problem) {
            return problem.kind == forms::LayoutProblem::notInTabOrder &&
                   problem.control.ends_with(".flxOverallAECPerformance");
        });
        EXPECT_EQ(forms::describe(problems), "") << "page " << index;
    }
}

}  // namespace
}  // namespace testlib
