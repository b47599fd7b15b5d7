/*
 * Builds a settings page with two editable grids and a test guide view, and keeps a CConfigMQSA
 * object in step with them. One text box floats over the grids as cell editor: a click, key or
 * paste opens it on the current cell, and a key release writes its text to the grid and the config
 * and reports a real change. The edited cell is remembered apart from the grid's current cell.
 * mLoading silences notifications while data is filled in, and mMovingEditor keeps the editor
 * visible while Enter moves it. Edits are stored once Initialize has supplied the config.
 */
#include "testlib/XMQSAConfig.h"

#include <algorithm>
#include <cmath>

#include <automation/error.h>
#include <automation/strings.h>
#include <host/ICallBack.h>
#include <host/LanguageService.h>
#include <host/testguide/XHelpText.h>

#include "testlib/CConfigMQSA.h"
#include "testlib/CListView2.h"
#include "testlib/ConfigEditors.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

constexpr const char* kCategory = "Halvex";
constexpr std::int32_t kCollimationTable = 3;
constexpr std::int32_t kArtifactTable = 11;
constexpr double kRowHeight = 285;
constexpr double kListWidth = 2055;
constexpr double kGridFrameWidth = 9390;
constexpr double kHelpHeight = 495;

using automation::skipOnError;

// The background colour is the one mark of an editable cell: clicks, typing, pasting and the Enter
// key's search all ask here. Repainting a cell therefore changes whether it can be edited.
bool editable(forms::Color color) {
    return color == XMQSAConfig::kTextCell || color == XMQSAConfig::kNumericCell;
}

}  // namespace

// Builds the controls first, then translates their texts, then connects the events, and selects a
// view last. The handlers use the controls freely, so these have to exist before anything is
// connected.
XMQSAConfig::XMQSAConfig() : forms::UserControl("XMQSAConfig", 11880, 4020) {
    lstSelectConfiguration = add<forms::ListBox>("lstSelectConfiguration");
    lstSelectConfiguration->AddItem("25016::Halvex Settings");
    lstSelectConfiguration->AddItem("25018::Test guide & Print Settings");
    lstSelectConfiguration->Move(0, 120, kListWidth, 3405);
    lstSelectConfiguration->TabIndex(0);

    Picture1 = add<forms::PictureBox>("Picture1");
    Picture1->BorderStyle(0);
    // A container only: as a Tab stop it would show no focus and take no keys.
    Picture1->TabStop(false);
    Picture1->Move(kListWidth + 120, 0, kGridFrameWidth, 3145);
    auto* picture = Picture1.get();

    fraCollimation = add<forms::Frame>("fraCollimation", picture);
    fraCollimation->Caption("22645::Collimation Assessment");
    fraCollimation->Move(0, 0, kGridFrameWidth, 1390);
    lblDeviation1 = add<forms::Label>("lblDeviation1", fraCollimation.get());
    lblDeviation1->Caption("22978::Deviation between X-ray field and light field");
    lblDeviation1->Move(120, 240, 9150, 195);
    flxDeviation2 = add<forms::FlexGrid>("flxDeviation2", fraCollimation.get());
    flxDeviation2->Move(120, 450, 9150, 685);

    fraArtifactEval = add<forms::Frame>("fraArtifactEval", picture);
    fraArtifactEval->Caption("22649::Artifact Evaluation");
    // Starts where the collimation frame ends; 1390 + 1755 = 3145, the height given to Picture1.
    fraArtifactEval->Move(0, 1390, kGridFrameWidth, 1755);
    flxArtifactEval = add<forms::FlexGrid>("flxArtifactEval", fraArtifactEval.get());
    flxArtifactEval->Move(120, 240, 9150, 1485);

    // Both grids share one layout: column 0 is left unpainted by FormatGrids and columns 1 to 5
    // take the entries.
    for (auto* grid : {flxDeviation2.get(), flxArtifactEval.get()}) {
        grid->FixedRows(0);
        grid->FixedCols(0);
        grid->Cols(6);
        // Designed without fixed cells: shown from the first row and column.
        grid->TopRow(0);
        grid->LeftCol(0);
        grid->FontName("MS Sans Serif");
        grid->FontSize(8.25);
    }
    flxDeviation2->Rows(2);
    flxArtifactEval->Rows(4);

    fraTestGuideSettings = add<forms::Frame>("fraTestGuideSettings", picture);
    fraTestGuideSettings->Move(0, 0, 3180, 3005);
    lblTestGuideSettings = add<forms::Label>("lblTestGuideSettings", fraTestGuideSettings.get());
    lblTestGuideSettings->Caption("22109::Test Guide Settings:");
    lblTestGuideSettings->Move(45, 240, 3000, 255);
    // This control is created by name at run time, which can fail. The page then works without it,
    // so later code tests xtgTestGuideConfig and testGuideEditor_ before use. The second can be
    // null while the first is set, when the object is not a TestGuideSettingsEditor.
    skipOnError([&] {
        xtgTestGuideConfig = Controls().Add("OvantHalvexTest.XTestGuideSettings",
                                            "xtgTestGuideConfig", fraTestGuideSettings.get());
        xtgTestGuideConfig->Move(120, 600, 1800, 1305);
        xtgTestGuideConfig->Visible(true);
        testGuideEditor_ =
            std::dynamic_pointer_cast<TestGuideSettingsEditor>(xtgTestGuideConfig->object());
    });
    lblCustomPrint = add<forms::Label>("lblCustomPrint", fraTestGuideSettings.get());
    lblCustomPrint->Caption("23200::Custom Print:");
    lblCustomPrint->Move(50, 2040, 3000, 255);
    chkOverride = add<forms::CheckBox>("chkOverride", fraTestGuideSettings.get());
    chkOverride->Caption("23201::Override");
    chkOverride->Move(115, 2325, 2000, 255);

    // Above the frames, outside the tab order. One line: Enter moves it on and never breaks the
    // line, and a box one row high shows no scroll bar then.
    txtEdit = add<forms::TextBox>("txtEdit");
    txtEdit->TabStop(false);
    txtEdit->Visible(false);

    xhtHelpText = add<host::testguide::XHelpText>("xhtHelpText");
    xhtHelpText->Caption("23118::Enter data for Collimation Assessment and Artifact Evaluation.");
    xhtHelpText->Move(0, 4020 - kHelpHeight, 11880, kHelpHeight);

    // Page start.
    skipOnError([&] { host::languageService().TranslateControls(kCategory, Controls()); });
    mMovingEditor = false;
    // The list items are translated one by one, each from its number and text to the text shown.
    // An item that fails keeps its untranslated form.
    for (std::int32_t i = 0; i < lstSelectConfiguration->ListCount(); ++i) {
        skipOnError([&] {
            lstSelectConfiguration->List(
                i, host::languageService().GetText(kCategory, lstSelectConfiguration->List(i)));
        });
    }

    lstSelectConfiguration->Click.connect([this] { selectView(); });
    for (const auto& grid : {flxDeviation2, flxArtifactEval}) {
        // The handler is stored in the grid itself, so a shared pointer captured here would keep
        // the grid alive for good.
        std::weak_ptr<forms::FlexGrid> weak = grid;
        grid->Click.connect([this, weak] {
            if (const auto clicked = weak.lock()) {
                gridClick(clicked);
            }
        });
        // From the keyboard, Space, Enter or F2 on a grid edits its current cell as a click
        // does, and a character typed on a yellow cell opens its editor and goes into it.
        grid->takesEnter(true);
        grid->KeyDown.connect([this, weak](std::int16_t& keyCode, std::int16_t shift) {
            const auto pressed = weak.lock();
            if (pressed && forms::editOfKey(keyCode, shift) == forms::EditCommand::paste) {
                // A paste goes into the yellow cell's editor, as a typed character does.
                if (openEditorToPaste(pressed)) {
                    // The same key is passed on to the editor, which does the paste. Zeroing the
                    // code then keeps the grid from acting on it too; if no editor opened, the key
                    // is left as it was.
                    skipOnError([&] { txtEdit->pressKey(keyCode, shift); });
                    keyCode = 0;
                }
                return;
            }
            // Only unmodified keys open the editor; with Shift, Ctrl or Alt held they stay with
            // the grid.
            if (pressed && shift == 0 &&
                (keyCode == forms::keyReturn || keyCode == forms::keyF2 ||
                 keyCode == forms::keySpace)) {
                gridClick(pressed);
                keyCode = 0;
            }
        });
        grid->KeyPress.connect([this, weak](std::int16_t& keyAscii) {
            if (const auto typed = forms::typedCharacter(keyAscii); typed && weak.lock()) {
                // Cleared first, so the grid does nothing with a character even when its current
                // cell is not editable.
                keyAscii = 0;
                gridTyped(weak.lock(), *typed);
            }
        });
        grid->MouseDown.connect([this, weak](std::int16_t button, std::int16_t, float, float) {
            const auto pressed = weak.lock();
            if (!pressed || button != forms::middleButton) {
                return;
            }
            // The middle button pastes the selection into the cell pressed.
            skipOnError([&] {
                // The pressed cell is made current first, because openEditorToPaste judges and
                // opens the current cell.
                pressed->Row(pressed->MouseRow());
                pressed->Col(pressed->MouseCol());
            });
            if (openEditorToPaste(pressed)) {
                skipOnError([&] { txtEdit->operatorPaste(forms::Board::selection); });
            }
        });
        // After a scroll the editor would float over the wrong cell, so it is hidden. While Enter
        // moves it, setting the row and column may scroll the grid, and the flag keeps the editor
        // open.
        grid->Scroll.connect([this] {
            if (!mMovingEditor) {
                skipOnError([&] { txtEdit->Visible(false); });
            }
        });
    }
    // Enter commits the cell, not the window's Default button; Escape gives the cell back the
    // text it had when the editor opened, not the window's Cancel (a second Escape is that).
    txtEdit->takesEnter(true);
    txtEdit->takesEscape(true);
    // Escape is acted on here, on key down; editorKeyPress later only swallows its character.
    txtEdit->KeyDown.connect([this](std::int16_t& keyCode, std::int16_t) {
        if (keyCode == forms::keyEscape) {
            cancelCellEdit();
        }
    });
    txtEdit->KeyPress.connect([this](std::int16_t& keyAscii) { editorKeyPress(keyAscii); });
    txtEdit->KeyUp.connect([this](std::int16_t&, std::int16_t) { editorKeyUp(); });
    txtEdit->LostFocus.connect([this] { editorLostFocus(); });
    chkOverride->Click.connect([this] { overrideClick(); });
    if (testGuideEditor_) {
        testGuideEditor_->Change.connect([this] {
            if (!mLoading) {
                notifyChange();
            }
        });
    }
    Resize.connect([this] { layout(); });

    // Done after selectView is connected and both views exist, so the page starts with the grids
    // showing.
    skipOnError([&] { lstSelectConfiguration->ListIndex(0); });
}

// The text box hook goes first, because UnhookGridWheel drops the wheel object that both hooks
// need.
XMQSAConfig::~XMQSAConfig() {
    if (mMouseWheelScroll) {
        skipOnError([&] { mMouseWheelScroll->UnInitMQSATB(txtEdit->hWnd(), false); });
    }
    UnhookGridWheel();
}

// Grids are not disabled by the lock: gridClick tests mLocked and opens no editor, but still hooks
// the wheel, so a locked grid can be scrolled.
void XMQSAConfig::Locked(bool locked) {
    if (locked == mLocked) {
        return;
    }
    mLocked = locked;
    if (testGuideEditor_) {
        skipOnError([&] { testGuideEditor_->Locked(locked); });
    }
    // A locked page changes nothing: no override, no editor left open.
    skipOnError([&] { chkOverride->Enabled(!locked); });
    if (locked) {
        skipOnError([&] { txtEdit->Visible(false); });
    }
}

// Binds the page to a configuration and fills it. Data of another type leaves the earlier
// configuration in place, and the page is then filled from that one again; with none at all, the
// controls are left alone.
void XMQSAConfig::Initialize(const automation::Variant& data) {
    // Setting values below can raise change events; while this flag is set they are not reported
    // as edits by the user.
    mLoading = true;
    skipOnError([&] {
        if (auto config = automation::castObject<CConfigMQSA>(data.toObject())) {
            mConfig = std::move(config);
        }
    });
    if (mConfig) {
        // The order matters: formatting paints the cells and sets starting widths, filling puts in
        // the text, and fitting then measures that text.
        skipOnError([&] { FormatGrids(); });
        skipOnError([&] { FillGrid(*flxDeviation2, mConfig->DeviXrayLightField()); });
        skipOnError([&] { FitColumns(*flxDeviation2); });
        skipOnError([&] { FillGrid(*flxArtifactEval, mConfig->ArtifactEvaluation()); });
        skipOnError([&] { FitColumns(*flxArtifactEval); });
        if (testGuideEditor_) {
            skipOnError([&] { testGuideEditor_->Initialize(mConfig->TestGuideConfig()); });
        }
        skipOnError([&] { chkOverride->Value(mConfig->OverridePrintReport() ? 1 : 0); });
        // The page's lock holds through a new Initialize.
        if (testGuideEditor_) {
            skipOnError([&] { testGuideEditor_->Locked(mLocked); });
        }
        skipOnError([&] { chkOverride->Enabled(!mLocked); });
    }
    mMovingEditor = false;
    // The grids were formatted at their first heights: laid out again for the page's size, so
    // a page sized before it is bound keeps its frames above the help panel.
    if (mConfig) {
        layout();
    }
    mLoading = false;
}

void XMQSAConfig::Refresh() {
    skipOnError([&] { forms::UserControl::Refresh(); });
}

// Sets column widths, paints the editable cells and stacks the two frames. It also records
// settingsHeight_, which layout later uses as the full height of the test guide frame.
void XMQSAConfig::FormatGrids() {
    fraTestGuideSettings->Top(0);
    const auto format = [](forms::FlexGrid& grid) {
        // Painting goes through the current cell, so it is moved over the grid with drawing off
        // and put back at the top left. The caller turns drawing on again.
        grid.Redraw(false);
        grid.ColWidth(0, 2500);
        for (std::int32_t col = 1; col <= 5; ++col) {
            grid.ColWidth(col, 1300);
        }
        for (std::int32_t row = 0; row < grid.Rows(); ++row) {
            for (std::int32_t col = 1; col <= 5; ++col) {
                grid.Row(row);
                grid.Col(col);
                grid.CellBackColor(kTextCell);
            }
        }
        grid.Row(0);
        grid.Col(0);
    };
    format(*flxDeviation2);
    flxDeviation2->Top(450);
    flxDeviation2->Height(685);
    flxDeviation2->Redraw(true);
    fraCollimation->Top(0);
    fraCollimation->Height(1250);
    fraArtifactEval->Top(fraCollimation->Top() + fraCollimation->Height());
    format(*flxArtifactEval);
    flxArtifactEval->Redraw(true);
    // With the artifact frame at 1755 this is 1250 + 1755 = 3005.
    settingsHeight_ = fraArtifactEval->Top() + fraArtifactEval->Height();
    fraTestGuideSettings->Height(settingsHeight_);
}

// Copies the table by position, counting from 0. A cell the table lacks or that cannot be shown as
// text is skipped and keeps what the grid had.
void XMQSAConfig::FillGrid(forms::FlexGrid& grid, const automation::Variant& table) {
    const auto& cells = table.array();
    for (std::int32_t row = 0; row < grid.Rows(); ++row) {
        grid.RowHeight(row, kRowHeight);
        for (std::int32_t col = 0; col < grid.Cols(); ++col) {
            skipOnError([&] { grid.TextMatrix(row, col, cells(row, col).toString()); });
        }
    }
}

// Makes each column as wide as its longest text and shares out spare width equally. Widths are
// worked out afresh from the text, so repeated calls do not make the columns grow.
void XMQSAConfig::FitColumns(forms::FlexGrid& grid) {
    grid.Redraw(false);
    const double width = std::round(grid.Width());
    double total = 0;
    for (std::int32_t col = 0; col < grid.Cols(); ++col) {
        double widest = 400;
        for (std::int32_t row = 0; row < grid.Rows(); ++row) {
            widest = std::max(widest, TextWidth(grid.TextMatrix(row, col)));
        }
        // The floor of 400 plus 240 makes an empty column 640 wide.
        grid.ColWidth(col, std::round(widest + 240));
        total += grid.ColWidth(col);
    }
    // Six columns of 640 in a grid 9150 wide: 5310 / 6 = 885, less 6 and 50, adds 829 to each and
    // leaves a small gap at the right. Columns wider than the grid in total are not shrunk.
    if (total < width && grid.Cols() > 0) {
        const double extra = std::floor((width - total) / grid.Cols()) - grid.Cols() - 50;
        if (extra > 0) {
            for (std::int32_t col = 0; col < grid.Cols(); ++col) {
                grid.ColWidth(col, grid.ColWidth(col) + extra);
            }
        }
    }
    grid.Redraw(true);
}

forms::Frame* XMQSAConfig::frameOf(const forms::FlexGrid* grid) const {
    return grid == flxDeviation2.get() ? fraCollimation.get() : fraArtifactEval.get();
}

// The one way in to editing, shared by mouse, keyboard, typing and paste. The current grid is set
// even when the page is locked, since gridWheel scrolls that grid.
void XMQSAConfig::gridClick(const std::shared_ptr<forms::FlexGrid>& grid) {
    mCurrentGrid = grid;
    if (!mLocked) {
        mCurrentFrame = frameOf(grid.get());
        mCurrentTable = grid == flxDeviation2 ? kCollimationTable : kArtifactTable;
        skipOnError([&] { ShowCellEditor(); });
    }
    skipOnError([&] { HookGridWheel(grid->hWnd()); });
}

// Places the text box over the current cell, loads the cell's text and records where it came from.
// A cell that is not editable hides the editor instead.
void XMQSAConfig::ShowCellEditor() {
    if (!mCurrentGrid || !mCurrentFrame) {
        return;
    }
    auto& grid = *mCurrentGrid;
    const forms::Color background = grid.CellBackColor();
    if (!editable(background)) {
        txtEdit->Visible(false);
        return;
    }
    const double cellLeft = std::round(grid.CellLeft());
    const double cellTop = std::round(grid.CellTop());
    const double cellWidth = std::round(grid.CellWidth());
    const double cellHeight = std::round(grid.CellHeight());
    const double cellRight = std::round(grid.Left() + cellLeft + cellWidth);
    const double gridRight = std::round(grid.Left() + grid.Width());
    const double cellBottom = std::round(grid.Top() + cellTop + cellHeight);
    const double gridBottom = std::round(grid.Top() + grid.Height());
    // The text box lies on the page, but the cell's position is relative to its grid, the grid's
    // to its frame and the frame's to Picture1, so all four offsets are added.
    const double left = grid.Left() + cellLeft + mCurrentFrame->Left() + Picture1->Left();
    const double top = grid.Top() + cellTop + mCurrentFrame->Top() + Picture1->Top();
    // Cut back at the grid's right and bottom edges.
    const double width = cellRight > gridRight ? cellWidth - (cellRight - gridRight) : cellWidth;
    // The width works alike: a cell 1300 wide ending at 9400 in a grid ending at 9270 is cut to
    // 1170. The Move below turns a negative size into 0.
    const double height =
        cellBottom > gridBottom ? cellHeight - (cellBottom - gridBottom) : cellHeight;
    txtEdit->Move(left, top, std::max(0.0, width), std::max(0.0, height));
    txtEdit->Text(automation::Trim(grid.Text()));
    txtEdit->SelStart(0);
    txtEdit->SelLength(static_cast<std::int32_t>(txtEdit->Text().size()));
    txtEdit->BackColor(background);
    txtEdit->FontBold(grid.CellFontBold());
    // Remembered apart from the grid's current cell, which may move while the editor is open;
    // writeCell and cancelCellEdit use these. editText_ keeps the text untrimmed, so Escape
    // restores it exactly.
    editGrid_ = mCurrentGrid;
    editRow_ = grid.Row();
    editCol_ = grid.Col();
    editText_ = grid.Text();
    txtEdit->Visible(true);
    txtEdit->ZOrder(0);
    // The wheel object has to exist before the text box can be hooked; it is released again when
    // the editor loses the focus.
    ensureWheelObject();
    skipOnError([&] { mMouseWheelScroll->InitMQSATB(txtEdit->hWnd(), false); });
    skipOnError([&] { txtEdit->SetFocus(); });
    mNumericCell = background == kNumericCell;
}

// True only when the editor is open and has the focus, so callers do not send a paste elsewhere.
// On a locked page the click opens nothing.
bool XMQSAConfig::openEditorToPaste(const std::shared_ptr<forms::FlexGrid>& grid) {
    bool yellow = false;
    skipOnError([&] { yellow = editable(grid->CellBackColor()); });
    if (!yellow) {
        return false;
    }
    gridClick(grid);
    // The whole text is selected: the paste replaces it, as a typed character does.
    return txtEdit->Visible() && txtEdit->hasFocus();
}

// Typing on a cell that is not editable does nothing and leaves an editor open elsewhere alone.
void XMQSAConfig::gridTyped(const std::shared_ptr<forms::FlexGrid>& grid, char32_t typed) {
    if (!editable(grid->CellBackColor())) {
        return;
    }
    gridClick(grid);
    if (txtEdit->Visible() && txtEdit->hasFocus()) {
        // The whole text is selected: what is typed replaces it, through the editor's filter.
        skipOnError([&] { txtEdit->typeCharacter(typed); });
    }
}

// Keystrokes have already reached the grid and the config by now, so cancelling means writing the
// old text back through writeCell, which also reports the change back.
void XMQSAConfig::cancelCellEdit() {
    if (editGrid_ && editRow_ >= 0 && editCol_ >= 0) {
        writeCell(editText_);
        // The edited cell becomes current again, and its grid becomes the one that closeEditor
        // gives the focus to.
        skipOnError([&] {
            editGrid_->Row(editRow_);
            editGrid_->Col(editCol_);
        });
        mCurrentGrid = editGrid_;
    }
    closeEditor();
}

void XMQSAConfig::closeEditor() {
    // The grid takes the keys before the editor goes, or they would go to the next control.
    if (mCurrentGrid) {
        skipOnError([&] { mCurrentGrid->SetFocus(); });
    }
    skipOnError([&] { txtEdit->Visible(false); });
}

// Filters what reaches the editor. Enter moves on to the next editable cell, and in a numeric cell
// a key that IsAllowedNumericKey refuses is dropped.
void XMQSAConfig::editorKeyPress(std::int16_t& keyAscii) {
    if (keyAscii == forms::keyEscape) {
        keyAscii = 0;  // the edit was cancelled on its key down
        return;
    }
    if (keyAscii == forms::keyReturn) {
        // Stepping through cells can scroll the grid, and the Scroll handler would hide the editor
        // without this flag.
        mMovingEditor = true;
        keyAscii = 0;
        skipOnError([&] {
            // From the cell being edited, the next editable cell in reading order.
            if (editGrid_) {
                mCurrentGrid = editGrid_;
                mCurrentFrame = frameOf(editGrid_.get());
                mCurrentGrid->Row(editRow_);
                mCurrentGrid->Col(editCol_);
            }
            if (!mCurrentGrid) {
                return;
            }
            auto& grid = *mCurrentGrid;
            // The next yellow cell in reading order, round to the first past the last (at
            // worst the cell it started from).
            const std::int32_t cells = grid.Rows() * grid.Cols();
            // Cells are numbered row by row. In the 4 by 6 grid, row 1 column 5 is 11; 12 is row 2
            // column 0, and if that is not editable the search stops at 13, row 2 column 1. After
            // 23 it goes on at 0.
            std::int32_t at = grid.Row() * grid.Cols() + grid.Col();
            for (std::int32_t step = 0; step < cells; ++step) {
                at = (at + 1) % cells;
                grid.Row(at / grid.Cols());
                grid.Col(at % grid.Cols());
                if (editable(grid.CellBackColor())) {
                    break;
                }
            }
            // Refitted first, because it changes the column widths that ShowCellEditor takes the
            // editor's place from.
            FitColumns(grid);
            ShowCellEditor();
        });
        mMovingEditor = false;
        return;
    }
    if (mNumericCell && !IsAllowedNumericKey(keyAscii)) {
        keyAscii = 0;
    }
}

// Stores on key release, when the text box already holds the typed character; on key press it
// would not yet.
void XMQSAConfig::editorKeyUp() {
    writeCell(txtEdit->Text());
}

// Writes to the cell the editor was opened on, not to the current cell. The text is compared
// before it is set, so an arrow key, which changes nothing, sends no notification. The config is
// updated before the notification goes out.
void XMQSAConfig::writeCell(const std::string& text) {
    if (!editGrid_ || !mConfig) {
        return;
    }
    bool changed = false;
    skipOnError([&] {
        changed = editGrid_->TextMatrix(editRow_, editCol_) != text;
        editGrid_->TextMatrix(editRow_, editCol_, text);
    });
    skipOnError([&] { StoreGridToConfig(); });
    if (changed && !mLoading) {
        notifyChange();
    }
}

// Copies the whole edited grid into the matching table of the config, picked by comparing
// editGrid_ with the two grids.
void XMQSAConfig::StoreGridToConfig() {
    const bool collimation = editGrid_ == flxDeviation2;
    if (!collimation && editGrid_ != flxArtifactEval) {
        return;
    }
    auto& grid = *editGrid_;
    // The table is read, changed and then set again below, so this does not depend on the getter
    // sharing its storage. Table cells outside the grid's range keep their values.
    auto table = collimation ? mConfig->DeviXrayLightField() : mConfig->ArtifactEvaluation();
    auto& cells = table.array();
    for (std::int32_t row = 0; row < grid.Rows(); ++row) {
        for (std::int32_t col = 0; col < grid.Cols(); ++col) {
            skipOnError([&] { cells(row, col) = automation::Variant(grid.TextMatrix(row, col)); });
        }
    }
    if (collimation) {
        mConfig->DeviXrayLightField(table);
    } else {
        mConfig->ArtifactEvaluation(table);
    }
}

// Releases the text box's wheel hook, refits the columns to the text just entered and returns the
// focus to the grid.
void XMQSAConfig::editorLostFocus() {
    if (mMouseWheelScroll) {
        skipOnError([&] { mMouseWheelScroll->UnInitMQSATB(txtEdit->hWnd(), false); });
    }
    if (mCurrentGrid) {
        skipOnError([&] { FitColumns(*mCurrentGrid); });
        skipOnError([&] { mCurrentGrid->SetFocus(); });
    }
}

// Creates the wheel object on first need. The early return also keeps the two handlers from being
// connected twice, which would scroll two pages per turn.
void XMQSAConfig::ensureWheelObject() {
    if (mMouseWheelScroll) {
        return;
    }
    mMouseWheelScroll = std::make_shared<CListView2>();
    mMouseWheelScroll->MouseWheelEventMQSA.connect(
        [this](std::int32_t& rotation) { gridWheel(rotation); });
    mMouseWheelScroll->MouseWheelEventMQSATB.connect([this] { editorWheel(); });
}

// Keeps one grid hooked at a time: clicking the other grid releases the first, and clicking the
// same one again does nothing.
void XMQSAConfig::HookGridWheel(std::int32_t hwnd) {
    if (hwnd == mHookedGrid) {
        return;
    }
    ensureWheelObject();
    if (mHookedGrid != 0) {
        skipOnError([&] { mMouseWheelScroll->UnInitMQSA(mHookedGrid, false); });
        // Cleared before the new hook is made and set only once that succeeds, so a failure leaves
        // no stale handle behind and the next click tries again.
        mHookedGrid = 0;
    }
    mMouseWheelScroll->InitMQSA(hwnd, false);
    mHookedGrid = hwnd;
}

// Drops the wheel object as well, so a later hook starts with a new one from ensureWheelObject.
void XMQSAConfig::UnhookGridWheel() {
    if (!mMouseWheelScroll) {
        return;
    }
    skipOnError([&] { mMouseWheelScroll->UnInitMQSA(mHookedGrid, false); });
    mHookedGrid = 0;
    mMouseWheelScroll.reset();
}

// Turns the current grid by a page: up for a positive rotation, otherwise down, and never before
// the first row or past the last.
void XMQSAConfig::gridWheel(std::int32_t rotation) {
    if (!mCurrentGrid) {
        return;
    }
    skipOnError([&] {
        auto& grid = *mCurrentGrid;
        const double rowHeight = grid.RowHeight(0);
        if (!(rowHeight > 0)) {  // rows of height 0 show no page to turn
            return;
        }
        // Whole rows that fit. At 1485 high with rows of 285 that is 5, more than the 4 rows there
        // are, so nothing scrolls; at 1000 it is 3, and the top row goes from 0 to 3. The cap
        // keeps the cast within range for very small row heights.
        const auto visible = static_cast<std::int32_t>(std::min(grid.Height() / rowHeight, 1e6));
        if (visible > grid.Rows()) {
            return;
        }
        if (rotation > 0) {
            grid.TopRow(std::max(0, grid.TopRow() - visible));
        } else {
            grid.TopRow(std::min(grid.Rows() - 1, grid.TopRow() + visible));
        }
    });
}

// Turning the wheel over the editor closes it and gives the focus to the grid, so the next turn
// can scroll the grid.
void XMQSAConfig::editorWheel() {
    skipOnError([&] { txtEdit->Visible(false); });
    skipOnError([&] { mMouseWheelScroll->UnInitMQSATB(txtEdit->hWnd(), false); });
    if (mCurrentGrid) {
        skipOnError([&] { mCurrentGrid->SetFocus(); });
    }
}

// Both views share the same area of Picture1, so one is hidden when the other is shown. With
// nothing selected the index is neither 0 nor 1 and the view stays as it is.
void XMQSAConfig::selectView() {
    const std::int32_t index = lstSelectConfiguration->ListIndex();
    if (index != 0 && index != 1) {
        return;
    }
    fraCollimation->Visible(index == 0);
    fraArtifactEval->Visible(index == 0);
    fraTestGuideSettings->Visible(index == 1);
    if (index == 1) {
        // The editor lies on the page and not inside a frame, so hiding the grids' frames would
        // leave it standing.
        skipOnError([&] { txtEdit->Visible(false); });
    }
}

void XMQSAConfig::overrideClick() {
    if (!mConfig) {
        return;
    }
    const bool value = chkOverride->Value() == 1;
    // Compared before the config is set, because afterwards the two would be equal and no change
    // would be seen.
    const bool changed = mConfig->OverridePrintReport() != value;
    mConfig->OverridePrintReport(value);
    if (changed && !mLoading) {
        notifyChange();
    }
}

void XMQSAConfig::notifyChange() {
    if (mCallBack) {
        skipOnError([&] { mCallBack->Notify("Change", {}); });
    }
}

// Fits the page to its size. The list, the frames and the help panel share the height, and below
// certain heights the frames shrink in proportion to it.
void XMQSAConfig::layout() {
    if (!mMovingEditor) {
        // The editor's place was worked out from the old positions, so it is closed and not moved
        // along.
        skipOnError([&] { txtEdit->Visible(false); });
    }
    float h = static_cast<float>(std::max(ScaleHeight(), 2055.0));
    skipOnError([&] {
        // Works on a copy: if the call fails, h still holds the page height and the layout goes on
        // with it.
        float pageHeight = h;
        h = xhtHelpText->FitHeight(pageHeight);
    });
    // Its designed height, as far as the page reaches below the height left above it.
    skipOnError([&] {
        xhtHelpText->Height(
            std::min(kHelpHeight, std::max(0.0, ScaleHeight() - xhtHelpText->Top())));
    });
    skipOnError([&] {
        fraCollimation->Top(0);
        // From a height of about 2820 the frame has its designed 1390, below that a share: h =
        // 2400 gives 1000. The artifact frame likewise takes 1755 from about 2916 and 1333 at
        // 2400. The two shares come to about 97 percent of h.
        fraCollimation->Height(h / 2.4 >= 1175 ? 1390 : h / 2.4);
        flxDeviation2->Height(fraCollimation->Height() - flxDeviation2->Top() - 30);
        // The list ends where the help panel starts.
        lstSelectConfiguration->Height(std::max(0.0, h - lstSelectConfiguration->Top()));
        Picture1->Left(lstSelectConfiguration->Width() + 120);
        fraArtifactEval->Top(fraCollimation->Top() + fraCollimation->Height());
        fraArtifactEval->Height(h / 1.8 >= 1620 ? 1755 : h / 1.8);
        flxArtifactEval->Height(fraArtifactEval->Height() - flxArtifactEval->Top() - 30);
        // Tall enough for whichever view is higher, as the container would cut off the rest.
        Picture1->Height(std::max(fraArtifactEval->Top() + fraArtifactEval->Height(),
                                  std::min<double>(settingsHeight_, h)));
    });
    skipOnError([&] { FitColumns(*flxArtifactEval); });
    skipOnError([&] { FitColumns(*flxDeviation2); });
    skipOnError([&] {
        // The settings keep the height the grids were formatted with, packed on a short page.
        const double height = std::min<double>(
            settingsHeight_ > 0 ? settingsHeight_ : fraTestGuideSettings->Height(), h);
        fraTestGuideSettings->Height(height);
        // The controls are placed from the bottom up, 255 for the check box and 45 below it. At
        // the full height of 3005 they stand at 2325, 2040 and 240 as designed. At 2055 the check
        // box goes to 1755, the print label to 1470 and the top label to 180.
        const double check = std::min(2325.0, height - 255 - 45);
        chkOverride->Top(check);
        lblCustomPrint->Top(std::min(2040.0, check - 285));
        // Never above the frame's top border.
        const double labelTop = std::min(240.0, std::max(120.0, lblCustomPrint->Top() - 1290));
        lblTestGuideSettings->Top(labelTop);
        if (xtgTestGuideConfig) {
            const double listTop = labelTop + 360;
            // The list takes what is left between the labels: 2040 - 135 - 600 = 1305 at full
            // height, and 1470 - 135 - 540 = 795 at 2055.
            xtgTestGuideConfig->Move(
                120, listTop, 1800,
                std::max(0.0, std::min(1305.0, lblCustomPrint->Top() - 135 - listTop)));
        }
    });
}

}  // namespace testlib
