// The survey view's text fields, survey date, distance field and page comments, each written
// into the record on every change; and the wiring of every control's events.
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <functional>

#include <automation/dates.h>
#include <automation/strings.h>

#include "testlib/CResultMQSA.h"

namespace testlib {

using namespace mqsa_view;

// Wires the handlers of the view's controls. The handlers hold plain pointers to the view and its
// controls, and each connect adds a handler, so a control must still exist when its line runs and
// a second call would wire events again.
void XResultMQSA::connectFields() {
    using Setter = void (CResultMQSA::*)(const std::string&);
    // Setter fixes the signature, so where a record name both reads and writes, as IQDay1() and
    // IQDay1(text) do, the overload taking a string is chosen. A new plain text field needs only a
    // row here.
    const std::pair<forms::TextBox*, Setter> fields[] = {
        {txtSite.get(), &CResultMQSA::Site},
        {txtTech.get(), &CResultMQSA::Technologist},
        {txtRoomid.get(), &CResultMQSA::RoomID},
        {txtXRayUnitManufacturer.get(), &CResultMQSA::XrayUnitManufacturer},
        {txtXrayUnitModel.get(), &CResultMQSA::XrayUnitModel},
        {txtProcessorManufacturer.get(), &CResultMQSA::ProcessorManufacturer},
        {txtProcessorModel.get(), &CResultMQSA::ProcessorModel},
        {txtFilmManufacturer.get(), &CResultMQSA::FilmManufacturer},
        {txtGenInfoFilmType.get(), &CResultMQSA::GenInfoFilmType},
        {txtScreenManufacturer.get(), &CResultMQSA::ScreenManufacturer},
        {txtGenInfoScreenType.get(), &CResultMQSA::GenInfoScreenType},
        {txtXrayTubeManufacturer.get(), &CResultMQSA::XrayTubeManufacturer},
        {txtXrayTubeModel.get(), &CResultMQSA::XrayTubeModel},
        {txtAECposition.get(), &CResultMQSA::AECposition},
        {txtDensityControl.get(), &CResultMQSA::DensityControl},
        {txtsmallcassetteID.get(), &CResultMQSA::SmallCassetteID},
        {txtLargecassetteID.get(), &CResultMQSA::LargeCassetteID},
        {txtUniformityScreenType.get(), &CResultMQSA::UniformityScreenType},
        {txtUniformityFilmType.get(), &CResultMQSA::UniformityFilmType},
        {txtFocalspot.get(), &CResultMQSA::FocalSpot},
        {txtProcessorused.get(), &CResultMQSA::ProcessorUsed},
        {txtkVpsetting.get(), &CResultMQSA::kVpSetting},
        {txtAECdensitycontrol.get(), &CResultMQSA::AECdensityControl},
        {txtSmallCassetteSize.get(), &CResultMQSA::SmallCassetteSize},
        {txtSmallCassetteFilmEmulsion.get(), &CResultMQSA::SmallCassetteFilmEmulsion},
        {txtLargeCassetteSize.get(), &CResultMQSA::LargeCassetteSize},
        {txtLargeCassetteFilmEmulsion.get(), &CResultMQSA::LargeCassetteFilmEmulsion},
        {txtTypeofattenuator.get(), &CResultMQSA::AttenuatorType},
        {txtAttenuatorThickness.get(), &CResultMQSA::AttenuatorThickness},
        {txtAEkVpsetting.get(), &CResultMQSA::AEkVpSetting},
        {txtDensitycontrolsetting.get(), &CResultMQSA::DensityControlSetting},
        {txtPhantomused.get(), &CResultMQSA::Phantom},
        {txtCassettesize.get(), &CResultMQSA::CassetteSize},
        {txtAECdetectorposition.get(), &CResultMQSA::AECdetectorPosition},
        {txtCassette.get(), &CResultMQSA::Cassette},
    };
    for (const auto& field : fields) {
        // The pointer and the setter are copied into the handler because the table is a local that
        // is gone once this method returns.
        auto* box = field.first;
        const auto setter = field.second;
        box->Change.connect([this, box, setter] {
            // The record is looked up at each change, not when wiring, so the fields can be
            // connected before there is a record and follow whichever one is current.
            if (mResultMQSA) {
                skip([&] { ((*mResultMQSA).*setter)(box->Text()); });
            }
        });
    }
    txtSID->KeyPress.connect([this](std::int16_t& key) { txtSID_KeyPress(key); });
    txtSID->Change.connect([this] { txtSID_Change(); });
    DTPicker1->Change.connect([this] { DTPicker1_Change(); });
    // The two side boxes show and clear their prompt on focus. Text1 shares their Change handler,
    // but its prompt is cleared by a click instead.
    for (forms::TextBox* box : {txtCommentRSide.get(), txtCommentBSide.get()}) {
        box->GotFocus.connect([this, box] { comment_GotFocus(*box); });
        box->LostFocus.connect([this, box] { comment_LostFocus(*box); });
    }
    for (forms::TextBox* box : {txtCommentRSide.get(), txtCommentBSide.get(), Text1.get()}) {
        box->Change.connect([this, box] { comment_Change(*box); });
    }
    Text1->Click.connect([this] { comment_GotFocus(*Text1); });
    for (forms::TextBox* box : {txtSmallCassetteSize.get(), txtLargeCassetteSize.get()}) {
        box->KeyPress.connect([this](std::int16_t& key) { cassetteSize_KeyPress(key); });
    }

    // The editor, the pages and the grids.
    lstMQSA->Click.connect([this] { lstMQSA_Click(); });
    // Enter commits the cell, not the window's Default button; Escape gives the cell back its
    // text, not the window's Cancel.
    txtEdit->takesEnter(true);
    txtEdit->takesEscape(true);
    // Escape acts here, on key down; the key press that follows only swallows the character.
    txtEdit->KeyDown.connect([this](std::int16_t& keyCode, std::int16_t) {
        if (keyCode == forms::keyEscape) {
            cancelCellEdit();
        }
    });
    txtEdit->KeyPress.connect([this](std::int16_t& key) { txtEdit_KeyPress(key); });
    // Typed text reaches the grid cell on key release, after KeyPress has filtered the character
    // and the box has taken it.
    txtEdit->KeyUp.connect([this](std::int16_t&, std::int16_t) { txtEdit_KeyUp(); });
    txtEdit->LostFocus.connect([this] { txtEdit_LostFocus(); });
    DTPickerImageQuality->Change.connect([this] { DTPickerImageQuality_Change(); });
    // Enter closes the date's picker (the date set) and gives the grid back the keys.
    DTPickerImageQuality->takesEnter(true);
    DTPickerImageQuality->KeyDown.connect([this](std::int16_t& keyCode, std::int16_t) {
        if (keyCode == forms::keyReturn) {
            // Focus moves to the grid before the picker is hidden; hiding the focused picker first
            // would let the keys go to another control.
            FocusCurrentGrid();
            skip([&] { DTPickerImageQuality->Visible(false); });
        }
    });
    DTPickerImageQuality->LostFocus.connect([this] {
        if (mCurrentGrid) {
            skip([&] { AutoSizeGridColumns(*mCurrentGrid); });
        }
    });
    // Slots 1 to 13 of grids_ are wired; slot 0 is not. The slot number is the id that the
    // handlers branch on, for instance 12 for the grid with the date cells, so the order of grids_
    // must not change.
    for (std::int32_t id = 1; id <= 13; ++id) {
        forms::FlexGrid* grid = grids_[static_cast<std::size_t>(id)].get();
        grid->Click.connect([this, id] { gridClick(id); });
        // Without this, Return would go to the window's Default button instead of gridKeyDown,
        // which opens the cell's editor with it.
        grid->takesEnter(true);
        grid->KeyDown.connect([this, id](std::int16_t& keyCode, std::int16_t shift) {
            gridKeyDown(id, keyCode, shift);
        });
        grid->KeyPress.connect([this, id](std::int16_t& key) { gridKeyPress(id, key); });
        grid->MouseDown.connect([this, id](std::int16_t button, std::int16_t, float, float) {
            gridMouseDown(id, button);
        });
        grid->Scroll.connect([this, grid] { gridScroll(*grid); });
        grid->GotFocus.connect([this, grid] { gridGotFocus(*grid); });
    }
    flxOverallAECPerformance->Click.connect([this] { flxOverallAECPerformance_Click(); });
    sGridResult->MouseDown.connect(
        [this](std::int16_t button, std::int16_t, float, float) { sGridResult_MouseDown(button); });
    // The width is passed on by reference, so the handler can adjust it; the bool argument is left
    // untouched.
    sGridResult->ColumnWidthChanged.connect(
        [this](std::int32_t column, std::int32_t& width, bool&) {
            sGridResult_ColumnWidthChanged(column, width);
        });
    Resize.connect([this] { UserControl_Resize(); });
}

// The key is passed by reference: setting it to 0 drops the character before it reaches the box.
void XResultMQSA::txtSID_KeyPress(std::int16_t& keyAscii) {
    if (!IsAllowedNumericKey(keyAscii)) {
        keyAscii = 0;
    }
}

void XResultMQSA::txtSID_Change() {
    if (mResultMQSA) {
        // The record gets the text read as a number and written out again, not the raw typing, so
        // it can differ from what the box shows.
        skip([&] { mResultMQSA->SID(numberText(valueOf(txtSID->Text()))); });
    }
    // The recalculation takes no argument and works from the view's current state, so the grid id
    // is set first. It stays 3 afterwards as far as this method goes, and it is set even when
    // there is no record.
    mCurrentGridID = 3;
    skip([&] { CalculateMQSAGrid(); });
}

// Stores the date both as parts and as text; 5 March 2024 gives "5", "3" and "2024", without
// leading zeros, plus the short date text. Each write has its own skip, so one that fails does not
// hold back the others.
void XResultMQSA::DTPicker1_Change() {
    if (!mResultMQSA) {
        return;
    }
    auto& r = *mResultMQSA;
    skip([&] { r.Day(std::to_string(DTPicker1->Day())); });
    skip([&] { r.Month(std::to_string(DTPicker1->Month())); });
    skip([&] { r.Year(std::to_string(DTPicker1->Year())); });
    skip([&] { r.SurveyDate(automation::shortDateText(DTPicker1->Value())); });
}

void XResultMQSA::comment_GotFocus(forms::TextBox& box) {
    box.ForeColor(0);
    // The prompt is recognised by its text alone, so this string must stay the same in all three
    // comment handlers. A comment already entered is kept and only turns to the normal text
    // colour.
    if (box.Text() == Lang("23153::Enter your comments here:")) {
        skip([&] { box.Text(""); });
    }
}

void XResultMQSA::comment_LostFocus(forms::TextBox& box) {
    // Trimming makes a box holding only spaces count as empty, so the prompt returns in grey.
    if (automation::Trim(box.Text()).empty()) {
        skip([&] { box.Text(Lang("23153::Enter your comments here:")); });
        box.ForeColor(forms::sysGrayText);
    }
}

void XResultMQSA::comment_Change(forms::TextBox& box) {
    // Putting the prompt back must not store it as a comment. Empty text does pass this test, so
    // clearing a box clears the stored comment.
    if (box.Text() == Lang("23153::Enter your comments here:") || !mResultMQSA) {
        return;
    }
    skip([&] {
        // The comments are fetched as a whole, one entry is changed, and the whole is handed back
        // to the record. The entry is chosen by the page selected in lstMQSA, not by the box that
        // changed, so all three boxes write to the same place for a given page.
        auto comments = mResultMQSA->pComment();
        const std::int32_t index = lstMQSA->ListIndex();
        // The inner skip covers an index that fits no entry, such as when no page is selected; the
        // comments are then written back as they were.
        skip([&] { comments(index) = box.Text(); });
        mResultMQSA->pComment(comments);
    });
}

}  // namespace testlib
