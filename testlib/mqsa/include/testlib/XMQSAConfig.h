// The configuration page of the mammography survey ("OvantHalvexTest.XMQSAConfig"): a list on
// the left chooses between the two set-up grids (collimation above artifact evaluation) and
// the test-guide and print settings. Yellow cells are edited in place by one text box laid
// over the cell; every key released writes the cell through to the bound CConfigMQSA, and a
// write that changed a cell, an override click and a test-guide change tell the host "Change"
// (never while Initialize loads the page).
//
// Decisions: the text is written to the cell the editor was shown over, wherever the grid's
// current cell has moved since; a locked page opens no editor, hides an open one and disables
// the override box and the test-guide list, also across a later Initialize. The grid frames
// sit in Picture1 to the right of the list (not under it), the list ends where the help panel
// starts, and a short page packs the settings frame so it ends there too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <forms/CheckBox.h>
#include <forms/FlexGrid.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/ListBox.h>
#include <forms/PictureBox.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/ICustomControl.h>

namespace host::testguide {
class XHelpText;
}

namespace testlib {

class CConfigMQSA;
class CListView2;
class TestGuideSettingsEditor;

class XMQSAConfig : public forms::UserControl, public host::ICustomControl {
  public:
    // Cell colours (0xBBGGRR): an editable text cell and an editable numeric cell.
    static constexpr forms::Color kTextCell = 0xC0FFFF;
    static constexpr forms::Color kNumericCell = 0xC0FFFE;

    XMQSAConfig();
    ~XMQSAConfig() override;

    // --- ICustomControl
    std::shared_ptr<host::ICallBack> CallBack() const override { return mCallBack; }
    void CallBack(const std::shared_ptr<host::ICallBack>& callBack) override {
        mCallBack = callBack;
    }
    std::int64_t hWnd() const override { return forms::UserControl::hWnd(); }
    bool Visible() const override { return forms::UserControl::Visible(); }
    void Visible(bool visible) override { forms::UserControl::Visible(visible); }
    bool Locked() const override { return mLocked; }
    void Locked(bool locked) override;
    // Binds a CConfigMQSA and shows it; anything else leaves the page as it is.
    void Initialize(const automation::Variant& data) override;
    void Refresh() override;
    void SetFocus() override {}

    // The configuration bound (none before Initialize).
    const std::shared_ptr<CConfigMQSA>& config() const { return mConfig; }
    // The test-guide editor embedded by identifier (none when it could not be created).
    const std::shared_ptr<TestGuideSettingsEditor>& testGuideEditor() const {
        return testGuideEditor_;
    }

    std::shared_ptr<forms::ListBox> lstSelectConfiguration;
    std::shared_ptr<forms::TextBox> txtEdit;
    std::shared_ptr<forms::PictureBox> Picture1;
    std::shared_ptr<forms::Frame> fraCollimation;
    std::shared_ptr<forms::Label> lblDeviation1;
    std::shared_ptr<forms::FlexGrid> flxDeviation2;
    std::shared_ptr<forms::Frame> fraArtifactEval;
    std::shared_ptr<forms::FlexGrid> flxArtifactEval;
    std::shared_ptr<forms::Frame> fraTestGuideSettings;
    std::shared_ptr<forms::Label> lblTestGuideSettings;
    std::shared_ptr<forms::UserControl> xtgTestGuideConfig;
    std::shared_ptr<forms::Label> lblCustomPrint;
    std::shared_ptr<forms::CheckBox> chkOverride;
    std::shared_ptr<host::testguide::XHelpText> xhtHelpText;

  private:
    void FormatGrids();
    void FillGrid(forms::FlexGrid& grid, const automation::Variant& table);
    void FitColumns(forms::FlexGrid& grid);
    void ShowCellEditor();
    void StoreGridToConfig();
    void HookGridWheel(std::int32_t hwnd);
    void UnhookGridWheel();
    void ensureWheelObject();
    void layout();
    void gridClick(const std::shared_ptr<forms::FlexGrid>& grid);
    void gridTyped(const std::shared_ptr<forms::FlexGrid>& grid, char32_t typed);
    // A paste on a grid (its keys, the middle button) goes into the current yellow cell's
    // editor, opened as a typed character opens it; whether it opened.
    bool openEditorToPaste(const std::shared_ptr<forms::FlexGrid>& grid);
    void cancelCellEdit();
    void closeEditor();
    void editorKeyPress(std::int16_t& keyAscii);
    void editorKeyUp();
    // Writes the edited cell through to the configuration.
    void writeCell(const std::string& text);
    void editorLostFocus();
    void gridWheel(std::int32_t rotation);
    void editorWheel();
    void selectView();
    void overrideClick();
    void notifyChange();
    forms::Frame* frameOf(const forms::FlexGrid* grid) const;

    std::shared_ptr<host::ICallBack> mCallBack;
    std::shared_ptr<CConfigMQSA> mConfig;
    bool mLoading = false;
    bool mLocked = false;
    std::shared_ptr<forms::FlexGrid> mCurrentGrid;
    forms::Frame* mCurrentFrame = nullptr;
    std::int32_t mCurrentTable = 0;
    bool mNumericCell = false;
    std::int32_t mHookedGrid = 0;
    bool mMovingEditor = false;
    std::shared_ptr<CListView2> mMouseWheelScroll;

    // The cell the editor was shown over, where its text is written back.
    std::shared_ptr<forms::FlexGrid> editGrid_;
    std::int32_t editRow_ = -1;
    std::int32_t editCol_ = -1;
    std::string editText_;  // the cell's text as the editor opened
    std::shared_ptr<TestGuideSettingsEditor> testGuideEditor_;
    // The settings frame's height as the grids were formatted.
    double settingsHeight_ = 0;
};

}  // namespace testlib
