// The survey configuration page as a person and the host use it, headless.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <forms/CommandButton.h>
#include <forms/Desktop.h>
#include <forms/Form.h>
#include <forms/Layout.h>
#include <host/ICallBack.h>
#include <host/TestGuideConfig.h>
#include <host/testguide/XHelpText.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CListView2.h"
#include "testlib/ConfigEditors.h"
#include "testlib/XMQSAConfig.h"

namespace testlib {
namespace {

class RecordingCallBack : public host::ICallBack {
  public:
    void Notify(const std::string& eventName, const automation::VariantArray&) override {
        events.push_back(eventName);
    }
    std::vector<std::string> events;
};

std::string cell(const CConfigMQSA& config, bool lightField, std::int32_t row,
                 std::int32_t column) {
    const auto table = lightField ? config.DeviXrayLightField() : config.ArtifactEvaluation();
    return table.array()(row, column).toString();
}

class MQSAConfigPage : public testing::TestlibTest {
  protected:
    void SetUp() override {
        writeTexts("en", "25016=Survey set-ups\n22808=18x24\n");
        form_ = std::make_shared<forms::Form>("frmPage");
        form_->Move(0, 0, 12000, 4500);
        const auto site = form_->Controls().Add("OvantHalvexTest.XMQSAConfig", "isc");
        page = std::dynamic_pointer_cast<XMQSAConfig>(site);
        ASSERT_TRUE(page);
        page->Visible(true);
        form_->Show();
        page->Move(0, 0, 11880, 4020);
        page->CallBack(callBack);
        page->Initialize(automation::Variant(automation::ObjectPtr(config)));
    }
    void TearDown() override {
        form_->Hide();
        TestlibTest::TearDown();
    }
    // A person's click at the centre of a cell.
    void clickCell(forms::FlexGrid& grid, std::int32_t row, std::int32_t col) {
        const auto rect = grid.cellRect(row, col);
        grid.click(forms::leftButton, 0, static_cast<float>(rect.left + rect.width / 2),
                   static_cast<float>(rect.top + rect.height / 2));
    }
    // The editor's rectangle on the page, and the cell's.
    struct Box {
        double left, top, width, height;
    };
    Box editorBox() const {
        const auto& e = *page->txtEdit;
        return {e.Left(), e.Top(), e.Width(), e.Height()};
    }
    Box cellBox(forms::FlexGrid& grid, forms::Frame& frame, std::int32_t row,
                std::int32_t col) const {
        const auto rect = grid.cellRect(row, col);
        return {page->Picture1->Left() + frame.Left() + grid.Left() + rect.left,
                page->Picture1->Top() + frame.Top() + grid.Top() + rect.top, rect.width,
                rect.height};
    }

    std::shared_ptr<forms::Form> form_;
    std::shared_ptr<XMQSAConfig> page;
    std::shared_ptr<CConfigMQSA> config = std::make_shared<CConfigMQSA>();
    std::shared_ptr<RecordingCallBack> callBack = std::make_shared<RecordingCallBack>();
};

TEST_F(MQSAConfigPage, StartsOnTheGridsFilledFromTheConfigurationWithoutTellingTheHost) {
    const auto& list = *page->lstSelectConfiguration;
    EXPECT_EQ(list.List(0), "Survey set-ups");
    EXPECT_EQ(list.List(1), "Test guide & Print Settings");
    EXPECT_EQ(list.ListIndex(), 0);
    EXPECT_TRUE(page->fraCollimation->Visible());
    EXPECT_FALSE(page->fraTestGuideSettings->Visible());
    EXPECT_FALSE(page->txtEdit->Visible());
    EXPECT_EQ(page->fraCollimation->Caption(), "Collimation Assessment");

    auto& grid = *page->flxDeviation2;
    EXPECT_EQ(grid.TextMatrix(0, 0), "Target Material");
    EXPECT_EQ(grid.TextMatrix(1, 1), "18x24");
    EXPECT_EQ(page->flxArtifactEval->TextMatrix(3, 5), "Small");
    for (std::int32_t col = 0; col < 6; ++col) {
        EXPECT_EQ(grid.cellFormat(1, col).backColor == XMQSAConfig::kTextCell, col > 0) << col;
    }
    EXPECT_EQ(grid.RowHeight(1), 285);
    EXPECT_EQ(page->chkOverride->Value(), 1);
    EXPECT_TRUE(callBack->events.empty());
    ASSERT_TRUE(page->testGuideEditor());

    // The second view.
    page->lstSelectConfiguration->ListIndex(1);
    EXPECT_FALSE(page->fraCollimation->Visible());
    EXPECT_FALSE(page->fraArtifactEval->Visible());
    EXPECT_TRUE(page->fraTestGuideSettings->Visible());
    // Data that is no survey configuration leaves the page as it was.
    page->Initialize(automation::Variant("text"));
    EXPECT_EQ(page->config(), config);
}

TEST_F(MQSAConfigPage, AClickedCellGetsTheEditorOverItAndEveryKeyWritesThrough) {
    auto& grid = *page->flxDeviation2;
    clickCell(grid, 1, 0);  // a caption
    EXPECT_FALSE(page->txtEdit->Visible());
    grid.TextMatrix(1, 3, "  24x30  ");
    clickCell(grid, 1, 3);
    ASSERT_TRUE(page->txtEdit->Visible());
    const auto editor = editorBox();
    const auto target = cellBox(grid, *page->fraCollimation, 1, 3);
    EXPECT_DOUBLE_EQ(editor.left, target.left);
    EXPECT_DOUBLE_EQ(editor.top, target.top);
    EXPECT_DOUBLE_EQ(editor.width, target.width);
    EXPECT_DOUBLE_EQ(editor.height, target.height);
    EXPECT_EQ(page->txtEdit->Text(), "24x30");
    EXPECT_EQ(page->txtEdit->SelLength(), 5);

    page->txtEdit->typeText("18,5x24");
    EXPECT_EQ(cell(*config, true, 1, 3), "18,5x24");
    EXPECT_EQ(grid.TextMatrix(1, 3), "18,5x24");
    // One notice per key that changed the cell.
    EXPECT_EQ(callBack->events.size(), 7u);
    EXPECT_EQ(callBack->events.front(), "Change");
    page->txtEdit->typeText("x");
    page->txtEdit->pressKey(forms::keyBack);
    EXPECT_EQ(cell(*config, true, 1, 3), "18,5x24");
}

TEST_F(MQSAConfigPage, EnterWalksTheEditableCellsAndWrapsToTheFirst) {
    auto& grid = *page->flxDeviation2;
    grid.TextMatrix(1, 1, " 18x24 ");
    clickCell(grid, 0, 5);
    page->txtEdit->typeText("\r");
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(page->txtEdit->Text(), "18x24");
    const auto target = cellBox(grid, *page->fraCollimation, 1, 1);
    EXPECT_DOUBLE_EQ(editorBox().left, target.left);
    // The release of Enter wrote the trimmed text into the cell it reached.
    EXPECT_EQ(grid.TextMatrix(1, 1), "18x24");
    EXPECT_EQ(cell(*config, true, 1, 1), "18x24");
    // Past the last yellow cell the editor goes round to row 0, column 1, its text selected:
    // the first cell keeps its text until it is typed over.
    clickCell(grid, 1, 5);
    page->txtEdit->typeText("Rh\r");
    ASSERT_TRUE(page->txtEdit->Visible());
    EXPECT_TRUE(page->txtEdit->hasFocus());
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(page->txtEdit->Text(), "Mo");
    EXPECT_EQ(page->txtEdit->SelLength(), 2);
    EXPECT_DOUBLE_EQ(editorBox().left, cellBox(grid, *page->fraCollimation, 0, 1).left);
    EXPECT_EQ(cell(*config, true, 1, 5), "Rh");
    EXPECT_EQ(cell(*config, true, 0, 1), "Mo");
}

// A paste reaches the configuration as typing does: Ctrl+V on a yellow cell opens its editor
// with the clipboard's text over the cell's, the middle button pastes the selection into the
// cell pressed, each written through; Ctrl+Z in the editor gives the cell back its text.
TEST_F(MQSAConfigPage, APasteGoesIntoTheCellAndTheConfiguration) {
    auto& grid = *page->flxArtifactEval;
    forms::desktop().setText(forms::Board::clipboard, "24x30\r\n");
    forms::desktop().setText(forms::Board::selection, "W");
    const std::string before = cell(*config, false, 0, 2);
    grid.SetFocus();
    grid.Row(0);
    grid.Col(2);
    grid.pressKey('V', forms::ctrlMask);
    ASSERT_TRUE(page->txtEdit->Visible() && page->txtEdit->hasFocus());
    EXPECT_EQ(page->txtEdit->Text(), "24x30");
    EXPECT_EQ(cell(*config, false, 0, 2), "24x30");
    page->txtEdit->pressKey('Z', forms::ctrlMask);
    EXPECT_EQ(cell(*config, false, 0, 2), before);
    const auto rect = grid.cellRect(1, 3);
    grid.click(forms::middleButton, 0, static_cast<float>(rect.left + rect.width / 2),
               static_cast<float>(rect.top + rect.height / 2));
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(cell(*config, false, 1, 3), "W");
    // A caption cell takes no paste: the grid keeps the keys.
    const std::string caption = grid.TextMatrix(1, 0);
    grid.SetFocus();
    grid.Col(0);
    grid.pressKey(forms::keyInsert, forms::shiftMask);
    EXPECT_TRUE(grid.hasFocus());
    EXPECT_EQ(grid.TextMatrix(1, 0), caption);
}

// By the keys alone, as in a window with a Cancel button: Escape in the editor gives the cell
// back what it held and keeps the page and what was committed; the second Escape is the
// window's. A character typed on a yellow cell opens its editor and goes in.
TEST_F(MQSAConfigPage, EscapeInTheEditorCancelsThatCellAlone) {
    auto cancel = form_->add<forms::CommandButton>("cmdCancel");
    cancel->Cancel(true);
    int cancelled = 0;
    cancel->Click.connect([&] { ++cancelled; });
    auto& grid = *page->flxDeviation2;
    // Tab from the page list goes straight to the first grid.
    page->lstSelectConfiguration->SetFocus();
    page->lstSelectConfiguration->pressKey(forms::keyTab);
    ASSERT_TRUE(grid.hasFocus());
    for (int i = 0; i < 3; ++i) {
        grid.pressKey(forms::keyRight);
    }
    grid.pressKey(forms::keyReturn);
    ASSERT_TRUE(page->txtEdit->Visible());
    page->txtEdit->typeText("Rh");
    EXPECT_EQ(cell(*config, true, 0, 3), "Rh");
    page->txtEdit->pressKey(forms::keyEscape);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(page->txtEdit->Visible());
    EXPECT_TRUE(grid.hasFocus());
    EXPECT_EQ(cell(*config, true, 0, 3), "");
    EXPECT_EQ(grid.TextMatrix(0, 3), "");
    // Committed by Enter, then the next cell's edit cancelled: the committed text stays.
    grid.typeText("R");
    ASSERT_TRUE(page->txtEdit->Visible());
    page->txtEdit->typeText("h\rx");
    EXPECT_EQ(cell(*config, true, 0, 4), "x");
    page->txtEdit->pressKey(forms::keyEscape);
    EXPECT_EQ(cell(*config, true, 0, 3), "Rh");
    EXPECT_EQ(cell(*config, true, 0, 4), "");
    EXPECT_EQ(cancelled, 0);
    grid.pressKey(forms::keyEscape);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(MQSAConfigPage, EnterOrF2OnAGridEditsItsCurrentCellFromTheKeyboard) {
    auto& grid = *page->flxArtifactEval;
    grid.SetFocus();
    grid.pressKey(forms::keyDown);
    grid.pressKey(forms::keyRight);
    grid.pressKey(forms::keyReturn);
    ASSERT_TRUE(page->txtEdit->Visible());
    EXPECT_EQ(page->txtEdit->Text(), "Mo");
    page->txtEdit->typeText("W");
    EXPECT_EQ(cell(*config, false, 1, 1), "W");
    page->Locked(true);
    grid.SetFocus();
    grid.pressKey(113);
    EXPECT_FALSE(page->txtEdit->Visible());
}

TEST_F(MQSAConfigPage, AnEditorOverACellPastTheGridsEdgeIsCutBack) {
    auto& grid = *page->flxDeviation2;
    // A grid smaller than its cells: the editor ends at the grid's right and bottom edges.
    grid.Width(600);
    grid.Height(200);
    grid.LeftCol(1);
    grid.TopRow(1);
    grid.click(forms::leftButton, 0, 50, 50);
    ASSERT_EQ(grid.Row(), 1);
    ASSERT_EQ(grid.Col(), 1);
    const auto cell = grid.cellRect(1, 1);
    ASSERT_GT(cell.width, 600);
    const auto editor = editorBox();
    EXPECT_DOUBLE_EQ(editor.left, cellBox(grid, *page->fraCollimation, 1, 1).left);
    EXPECT_DOUBLE_EQ(editor.width, 600 - cell.left);
    EXPECT_DOUBLE_EQ(editor.height, 200 - cell.top);
}

TEST_F(MQSAConfigPage, ColumnsFitTheirTextsAndShareWhatIsLeft) {
    auto& grid = *page->flxDeviation2;
    const auto fit = [&](double width) {
        grid.Width(width);
        page->Initialize(automation::Variant(automation::ObjectPtr(config)));
    };
    // No spare width: each column as its widest text + 240, an empty one as 400 + 240.
    fit(100);
    EXPECT_EQ(grid.ColWidth(3), 640);
    double total = 0;
    for (std::int32_t col = 0; col < 6; ++col) {
        total += grid.ColWidth(col);
    }
    EXPECT_GT(grid.ColWidth(0), 640);
    // Spare width is shared only beyond the column count + 50 a column.
    fit(total + 6 * (6 + 50));
    EXPECT_EQ(grid.ColWidth(3), 640);
    fit(total + 6 * (6 + 50 + 10));
    EXPECT_EQ(grid.ColWidth(3), 650);
    EXPECT_EQ(grid.ColWidth(5), 650);
}

TEST_F(MQSAConfigPage, TextGoesToTheCellTheEditorWasShownOver) {
    auto& grid = *page->flxDeviation2;
    clickCell(grid, 1, 2);
    // The grid's current cell moves (arrow keys on the grid) while the editor stays.
    grid.Row(0);
    grid.Col(0);
    page->txtEdit->typeText("7");
    EXPECT_EQ(grid.TextMatrix(1, 2), "7");
    EXPECT_EQ(grid.TextMatrix(0, 0), "Target Material");
    EXPECT_EQ(cell(*config, true, 0, 0), "Target Material");
    EXPECT_EQ(cell(*config, true, 1, 2), "7");
}

TEST_F(MQSAConfigPage, ALockedPageChangesNothing) {
    auto& grid = *page->flxArtifactEval;
    clickCell(grid, 2, 2);
    ASSERT_TRUE(page->txtEdit->Visible());
    page->Locked(true);
    EXPECT_FALSE(page->txtEdit->Visible());
    EXPECT_FALSE(page->chkOverride->Enabled());
    EXPECT_TRUE(page->testGuideEditor()->Locked());
    clickCell(*page->flxDeviation2, 1, 2);
    EXPECT_FALSE(page->txtEdit->Visible());
    // The wheel hook follows the click even so.
    EXPECT_TRUE(HookOwner(HookKind::mqsaGrid, page->flxDeviation2->hWnd()));
    // A new Initialize keeps the lock.
    page->Initialize(automation::Variant(automation::ObjectPtr(config)));
    EXPECT_TRUE(page->testGuideEditor()->Locked());
    EXPECT_FALSE(page->chkOverride->Enabled());
    page->Locked(false);
    EXPECT_TRUE(page->chkOverride->Enabled());
    EXPECT_FALSE(page->testGuideEditor()->Locked());
    EXPECT_TRUE(callBack->events.empty());
    // The value it already has changes nothing, not even on the test-guide editor.
    page->testGuideEditor()->Locked(true);
    page->Locked(false);
    EXPECT_TRUE(page->testGuideEditor()->Locked());
}

TEST_F(MQSAConfigPage, OverrideAndTestGuideChangesReachTheConfigurationAndTheHost) {
    page->lstSelectConfiguration->ListIndex(1);
    page->chkOverride->click();
    EXPECT_FALSE(config->OverridePrintReport());
    ASSERT_EQ(callBack->events.size(), 1u);
    config->TestGuideConfig()->Flags(0);
    page->Initialize(automation::Variant(automation::ObjectPtr(config)));
    EXPECT_EQ(page->chkOverride->Value(), 0);
    EXPECT_EQ(callBack->events.size(), 1u);
    auto editor = std::dynamic_pointer_cast<forms::UserControl>(page->xtgTestGuideConfig);
    ASSERT_TRUE(editor);
    editor->Controls().Item("lstSettings");
    auto& list = dynamic_cast<forms::ListBox&>(editor->Controls().Item("lstSettings"));
    list.Selected(1, true);
    EXPECT_EQ(config->TestGuideConfig()->Flags(), 2);
    EXPECT_EQ(callBack->events.size(), 2u);
}

TEST_F(MQSAConfigPage, TheWheelTurnsPagesOnlyWhenRowsAreHidden) {
    auto& grid = *page->flxArtifactEval;
    clickCell(grid, 1, 1);
    ASSERT_TRUE(page->txtEdit->Visible());
    // Over the editor: hidden, no scrolling.
    page->txtEdit->turnWheel(120);
    EXPECT_FALSE(page->txtEdit->Visible());
    // All four rows fit: nothing.
    grid.turnWheel(-120);
    EXPECT_EQ(grid.TopRow(), 0);
    // Two rows visible of four: a page each notch, held inside the rows.
    grid.Height(2 * 285);
    grid.turnWheel(-120);
    EXPECT_EQ(grid.TopRow(), 2);
    grid.turnWheel(-120);
    EXPECT_LE(grid.TopRow(), 3);
    grid.turnWheel(120);
    grid.turnWheel(120);
    EXPECT_EQ(grid.TopRow(), 0);
    // Rows of height 0 have no page to turn.
    grid.RowHeight(0, 0);
    grid.turnWheel(-120);
    EXPECT_EQ(grid.TopRow(), 0);
}

TEST_F(MQSAConfigPage, LayoutFollowsThePageHeight) {
    const double panel = 4020 - page->xhtHelpText->Top();
    struct Case {
        double h;  // the height left above the help panel
        double collimation;
        double artifact;
    };
    const Case cases[] = {
        {2820, 1390, 2820 / 1.8},
        {2819, 2819 / 2.4, 2819 / 1.8},
        {2916, 1390, 1755},
        {2915, 1390, 2915 / 1.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        page->Move(0, 0, 11880, c.h + panel);
        EXPECT_DOUBLE_EQ(page->xhtHelpText->Top(), c.h);
        EXPECT_NEAR(page->fraCollimation->Height(), c.collimation, 0.01);
        EXPECT_NEAR(page->fraArtifactEval->Height(), c.artifact, 0.01);
        EXPECT_NEAR(page->flxDeviation2->Height(),
                    page->fraCollimation->Height() - page->flxDeviation2->Top() - 30, 0.01);
    }
    // At the design height and on a short page every frame stays above the help panel.
    page->Move(0, 0, 11880, 4020);
    EXPECT_LE(page->Picture1->Top() + page->Picture1->Height(), page->xhtHelpText->Top());
    // A short page lays out as one of 2055.
    page->Move(0, 0, 11880, 1500);
    const double h = 2055 - panel;
    EXPECT_NEAR(page->fraCollimation->Height(), h / 2.4, 0.01);
    EXPECT_LE(page->fraTestGuideSettings->Height(), h + 0.01);
    EXPECT_LE(page->chkOverride->Top() + page->chkOverride->Height(),
              page->fraTestGuideSettings->Height());
    EXPECT_LE(page->lstSelectConfiguration->Top() + page->lstSelectConfiguration->Height(),
              h + 0.01);
}

TEST_F(MQSAConfigPage, BothViewsAreLaidOutForAPersonAtTheDesignAndTheLeastHeight) {
    // Sized after it was bound, and bound again once sized (the grids are formatted anew).
    for (const auto& [height, bindAgain] :
         {std::pair{4020.0, false}, std::pair{2055.0, false}, std::pair{2055.0, true}}) {
        page->Move(0, 0, 11880, height);
        if (bindAgain) {
            page->Initialize(automation::Variant(automation::ObjectPtr(config)));
        }
        for (const std::int32_t view : {0, 1}) {
            SCOPED_TRACE(std::to_string(height) + (bindAgain ? " bound again" : "") + " view " +
                         std::to_string(view));
            page->lstSelectConfiguration->ListIndex(view);
            if (view == 0) {
                clickCell(*page->flxDeviation2, 1, 2);
            }
            // The cell editor stays out of the tab order: Enter or F2 on a grid opens it.
            auto problems = forms::layoutProblems(*page);
            std::erase_if(problems, [](const forms::LayoutProblem& problem) {
                return problem.kind == forms::LayoutProblem::notInTabOrder &&
                       problem.control == "isc.txtEdit";
            });
            EXPECT_TRUE(problems.empty()) << forms::describe(problems);
        }
    }
}

}  // namespace
}  // namespace testlib
