/*
 * Runs the window where the operator picks an ion chamber and a calibration factor, adds, edits or
 * deletes them, and sends the choice to connected dosimeters. The records stay in libraryState();
 * the lists mirror them, "New" last in each, chamber position p standing for record p - 1 and
 * factor position j for factor j. Selecting a chamber, by hand or through ListIndex, leads to
 * onChamberClick, which refills the factor list and selects its first entry, so code setting both
 * must set the chamber first. Child dialogs hand back indexes and a cancel flag, read before
 * Unload.
 */
#include "instrument/frmIonChamberSetup.h"

#include <automation/error.h>
#include <forms/Operator.h>
#include <host/LanguageService.h>

#include "IonChamberDialogs.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"
#include "instrument/frmDeleteIC.h"
#include "instrument/frmEditIonChamber.h"

namespace instrument {

namespace {
// Compared with ListCount(), which also counts "New": nine chambers give 11 entries and a tenth
// may still be added, ten give 12 and the next is refused.
constexpr std::int32_t kMaxListedChambers = 11;  // "No Ion Chamber" and ten chambers
// Nine factors and "New" give 10 entries, so a tenth factor is still accepted; ten factors give 11
// and the next is refused.
constexpr std::int32_t kMaxListedFactors = 10;   // nine factors and "New"
}  // namespace

frmIonChamberSetup::frmIonChamberSetup() : Form("frmIonChamberSetup") {
    lblIonChamber = add<forms::Label>("lblIonChamber");
    lblCalFactor = add<forms::Label>("lblCalFactor");
    lstIonChamber = add<forms::ListBox>("lstIonChamber");
    lstCalFactor = add<forms::ListBox>("lstCalFactor");
    lblCalConstant = add<forms::Label>("lblCalConstant");
    cmdEdit = add<forms::CommandButton>("cmdEdit");
    cmdDelete = add<forms::CommandButton>("cmdDelete");
    cmdContinue = add<forms::CommandButton>("cmdContinue");
    cmdCancel = add<forms::CommandButton>("cmdCancel");

    // The designed geometry: client area 4575 x 3615, Continue first in the tab order.
    Move(0, 0, 4575 + (Width() - ScaleWidth()), 3615 + (Height() - ScaleHeight()));
    // The last argument is the tab position. Cancel ends at 3407 + 1000 = 4407, which leaves 168
    // of the 4575 client width, matching the 167 to the left of Edit.
    const auto place = placeControl;
    place(*lblIonChamber, 120, 120, 1515, 195, 7);
    place(*lblCalFactor, 2355, 120, 1335, 195, 8);
    place(*lstIonChamber, 120, 360, 2100, 2595, 2);
    place(*lstCalFactor, 2350, 360, 2100, 2400, 3);
    place(*lblCalConstant, 2350, 2775, 1980, 240, 6);
    place(*cmdEdit, 167, 3150, 1000, 325, 4);
    place(*cmdDelete, 1247, 3150, 1000, 325, 5);
    place(*cmdContinue, 2327, 3150, 1000, 325, 0);
    place(*cmdCancel, 3407, 3150, 1000, 325, 1);
    lblCalConstant->FontSize(9.75);
    // These captions keep their "number::text" form until TranslateControls runs over the controls
    // in Load; text set later in code goes through T() instead.
    lblIonChamber->Caption("25271::Ion Chambers");
    lblCalFactor->Caption("25272::Cal Factors");
    cmdEdit->Caption("25273::&Edit");
    cmdDelete->Caption("25274::&Delete");
    cmdContinue->Caption("25275::&Continue");
    cmdCancel->Caption("25276::C&ancel");
    cmdContinue->Default(true);
    cmdCancel->Cancel(true);

    // Controls are translated before the lists are filled, and the constant label is blanked after
    // translation so that it starts empty. The check for an empty library comes last because
    // filling the lists also switches the buttons.
    Load.connect([this] {
        automation::skipOnError([&] {
            Caption(T("25270::Ion Chamber Setup"));
            host::languageService().TranslateControls("Halvex", Controls());
        });
        lblCalConstant->Caption("");
        mFillingCalFactorList = false;
        automation::skipOnError([&] { LoadIonChamberLists(); });
        disableEditWithoutChambers();
    });
    Activate.connect(
        [this] { automation::skipOnError([&] { CenterCursorOnWindow(cmdContinue->hWnd()); }); });
    lstIonChamber->Click.connect([this] {
        // Set before the handler runs, so the mouse release that follows knows this press already
        // raised a Click and does not open the dialog a second time.
        mChamberClicked = true;
        automation::skipOnError([&] { onChamberClick(); });
    });
    lstCalFactor->Click.connect([this] {
        mCalFactorClicked = true;
        automation::skipOnError([&] { onCalFactorClick(); });
    });
    openNewOnPick(*lstIonChamber, mChamberClicked, &frmIonChamberSetup::openNewChamberChosenAgain);
    openNewOnPick(*lstCalFactor, mCalFactorClicked, &frmIonChamberSetup::openNewFactorChosenAgain);
    cmdEdit->Click.connect([this] { automation::skipOnError([&] { onEdit(); }); });
    cmdDelete->Click.connect([this] { automation::skipOnError([&] { onDelete(); }); });
    cmdContinue->Click.connect([this] { onContinue(); });
    cmdCancel->Click.connect([this] {
        // Continue leaves this flag alone, so it tells the two ways of closing apart once the
        // window is hidden.
        mCancelClick = true;
        Hide();
    });
}

// Switching off also blanks the constant, because the callers do so when no stored factor is
// selected. Callers that still have a chamber selected turn Delete back on afterwards.
void frmIonChamberSetup::SetButtonsEnabled(bool enabled) {
    cmdDelete->Enabled(enabled);
    // Edit needs a factor to edit: a chamber listing only "New" has none.
    cmdEdit->Enabled(enabled && lstCalFactor->ListCount() > 1);
    cmdContinue->Enabled(enabled);
    if (!enabled) {
        lblCalConstant->Caption("");
    }
}

// Looks at the library's count, not at the list, and only switches off; Continue stays as it was,
// since "No Ion Chamber" is a valid choice.
void frmIonChamberSetup::disableEditWithoutChambers() {
    if (libraryState().NoOfIonChambers == 0) {
        cmdEdit->Enabled(false);
        cmdDelete->Enabled(false);
    }
}

// Gives a list its ways of opening "New" when no fresh selection does it: Space, or a left click
// on the entry already selected. The handlers keep a reference to the flag, so it has to be a
// member that lives as long as the list.
void frmIonChamberSetup::openNewOnPick(forms::ListBox& list, bool& clicked,
                                       void (frmIonChamberSetup::*open)()) {
    list.KeyDown.connect([this](std::int16_t& key, std::int16_t) {
        // Holds from the press of an arrow key to its release, so a Click raised by arrowing onto
        // "New" is told from a mouse pick and opens no dialog.
        mArrowSelects = key == forms::keyUp || key == forms::keyDown;
    });
    list.KeyUp.connect([this, open](std::int16_t& key, std::int16_t shift) {
        mArrowSelects = false;
        if (key == forms::keySpace && shift == 0) {
            (this->*open)();
        }
    });
    // A click on the "New" already selected raises no Click: its release opens the dialog.
    list.MouseDown.connect([&clicked](auto...) { clicked = false; });
    list.MouseUp.connect([this, &clicked, open](std::int16_t button, auto...) {
        if (button == forms::leftButton && !clicked) {
            (this->*open)();
        }
    });
}

void frmIonChamberSetup::openNewChamberChosenAgain() {
    // A press on any other entry that is already selected also arrives here, so the entry is
    // tested before anything opens.
    if (isNewEntry(*lstIonChamber)) {
        automation::skipOnError([&] { onNewChamber(); });
    }
}

void frmIonChamberSetup::openNewFactorChosenAgain() {
    // A factor needs a chamber to belong to, so position 0, "No Ion Chamber", is excluded along
    // with no selection (-1). Going through onCalFactorClick keeps its arrow and filling checks in
    // force.
    if (isNewEntry(*lstCalFactor) && lstIonChamber->ListIndex() > 0) {
        automation::skipOnError([&] { onCalFactorClick(); });
    }
}

bool frmIonChamberSetup::isNewEntry(const forms::ListBox& list) const {
    const std::int32_t index = list.ListIndex();
    // Both place and text must match: a record that happens to be called "New" higher up is not
    // taken for the command entry, and an index of -1 gives false.
    return index >= 0 && index == list.ListCount() - 1 && list.List(index) == T("25226::New");
}

// Rebuilds both lists from the library and restores the remembered selection by ID, not by
// position, so it still holds after a deletion has shifted the records. A remembered chamber that
// no longer exists falls back to "No Ion Chamber" with both IDs zero.
void frmIonChamberSetup::LoadIonChamberLists() {
    LibraryState& state = libraryState();
    lstIonChamber->Clear();
    lstCalFactor->Clear();
    lblCalConstant->Caption("");
    // Position 0 is the fallback for both lists: "No Ion Chamber" here, the first factor below.
    mChamberListIndex = 0;
    mCalFactorListIndex = 0;
    bool chamberFound = false;
    bool factorFound = false;
    lstIonChamber->AddItem(T("25250::No Ion Chamber"), 0);
    if (state.NoOfIonChambers < 1) {
        SetButtonsEnabled(false);
        state.SelectedIonChamberID = 0;
        state.SelectedCalFactorID = 0;
    } else {
        for (std::size_t i = 0; i < heldChambers(state); ++i) {
            IonChamberRecord& chamber = state.IonChambers[i];
            if (chamber.ChamberID == 0) {
                // A zero ID marks a slot without a chamber. Zero also stands for "none" in
                // SelectedIonChamberID, so listing such a slot could make it match as the
                // remembered chamber.
                continue;
            }
            lstIonChamber->AddItem(chamberText(chamber), lstIonChamber->ListCount());
            if (chamber.ChamberID == state.SelectedIonChamberID) {
                mChamberListIndex = lstIonChamber->NewIndex();
                chamberFound = true;
                for (std::int32_t j = 0; j < factorCount(chamber); ++j) {
                    if (chamber.CalFactors[j].CalFactorID == state.SelectedCalFactorID) {
                        mCalFactorListIndex = j;
                        factorFound = true;
                        break;
                    }
                }
            }
        }
        // The factor list is still empty here, so this leaves Edit off; the chamber's Click
        // handler sets it once the factors are listed.
        SetButtonsEnabled(true);
    }
    lstIonChamber->AddItem(T("25226::New"));
    // Keeps the selection made by code from opening the new chamber dialog.
    mFillingChamberList = true;
    // The Click from this line fills the factor list, which the test on ListCount() below depends
    // on. For position 0 it also turns Continue back on after the SetButtonsEnabled(false) of an
    // empty library.
    lstIonChamber->ListIndex(mChamberListIndex);
    state.SelectedIonChamberName = lstIonChamber->List(lstIonChamber->ListIndex());
    if (chamberFound && lstCalFactor->ListCount() > 0) {
        lstCalFactor->ListIndex(mCalFactorListIndex);
        if (!factorFound) {
            // The remembered factor is gone: the chamber's first one is chosen and sent.
            IonChamberRecord* chamber = heldChamber(state, mChamberListIndex - 1);
            if (chamber) {
                state.SelectedCalFactorID = chamber->CalFactors[0].CalFactorID;
            }
            // A serial of 0 means there is no such dosimeter to send to; the new choice then
            // stands in the library state alone.
            if (const std::uint32_t serial = firstTavrin(); serial != 0) {
                NR(NRSetIonChamberCalFactor, serial,
                   static_cast<std::uint16_t>(state.SelectedIonChamberID),
                   static_cast<std::uint16_t>(state.SelectedCalFactorID));
            }
        }
    }
    if (!chamberFound) {
        // Done last, since the search above needs the remembered IDs. The name was already taken
        // from position 0, so name and IDs agree on no chamber.
        state.SelectedIonChamberID = 0;
        state.SelectedCalFactorID = 0;
    }
    mFillingChamberList = false;
}

// Three cases: no chamber, where Continue is allowed but there is nothing to edit or delete;
// "New", which opens the dialog unless an arrow key or list filling got there; and a stored
// chamber, whose factors are listed. The factor list is cleared first so that none of the previous
// chamber's factors remain.
void frmIonChamberSetup::onChamberClick() {
    lstCalFactor->Clear();
    const std::int32_t position = lstIonChamber->ListIndex();
    if (position <= 0) {
        lblCalConstant->Caption("");
        cmdContinue->Enabled(true);
        cmdEdit->Enabled(false);
        cmdDelete->Enabled(false);
        return;
    }
    if (isNewEntry(*lstIonChamber)) {
        if (mArrowSelects) {
            SetButtonsEnabled(false);  // as after a new chamber cancelled: Space opens it
        } else if (!mFillingChamberList) {
            onNewChamber();
        }
        return;
    }
    // Position 0 is "No Ion Chamber", so position 3 stands for record 2.
    IonChamberRecord* chamber = heldChamber(libraryState(), position - 1);
    if (chamber) {
        for (std::int32_t j = 0; j < factorCount(*chamber); ++j) {
            lstCalFactor->AddItem(factorText(chamber->CalFactors[j]), j);
        }
    }
    lstCalFactor->AddItem(T("25226::New"));
    // A chamber without factors has "New" at index 0, and selecting it below would open the new
    // factor dialog without this flag.
    mFillingCalFactorList = true;
    if (lstCalFactor->ListCount() > 0) {
        lstCalFactor->ListIndex(0);
    }
    mFillingCalFactorList = false;
    // Set after the factor selection, whose Click handler may have switched the buttons. With
    // "New" as the sole entry, Edit stays off while Continue and Delete are available.
    cmdContinue->Enabled(true);
    cmdEdit->Enabled(lstCalFactor->ListCount() > 1);
    cmdDelete->Enabled(true);
}

// Opens the edit dialog for a new chamber, then reads the record back from the library and inserts
// it ahead of "New". After a refusal or a cancel "New" stays selected, so the buttons go off until
// another entry is picked.
void frmIonChamberSetup::onNewChamber() {
    if (lstIonChamber->ListCount() > kMaxListedChambers) {
        automation::skipOnError([&] {
            forms::MsgBox(T("25249::Maximum ") + "10" +
                              T("25237:: Ion Chambers can be supported. Please delete any one "
                                "Ion Chamber to add new one."),
                          forms::iconCritical | forms::okOnly, T("25248::New Ion Chamber"));
        });
        SetButtonsEnabled(false);
        return;
    }
    auto dialog = std::make_shared<frmEditIonChamber>();
    automation::skipOnError([&] {
        dialog->Caption(T("25248::New Ion Chamber"));
        // The index the new chamber will get: with three chambers the list has 5 entries, and 5 -
        // 2 = 3 is the next zero-based record.
        dialog->pSelectedICIndex(static_cast<std::uint8_t>(lstIonChamber->ListCount() - 2));
        dialog->pSelectedCFIndex(0);
        dialog->Formsetting(1);
        showChildDialog(*dialog);
    });
    // The dialog object is kept past its closing because the cancel flag and indexes are read from
    // it; it is unloaded after that.
    if (dialog->pCancelClick()) {
        SetButtonsEnabled(false);
    } else {
        automation::skipOnError([&] {
            const std::int32_t index = dialog->pSelectedICIndex();
            IonChamberRecord* chamber = heldChamber(libraryState(), index);
            lstIonChamber->AddItem(chamber ? chamberText(*chamber) : std::string(), index + 1);
            // Selecting the chamber refills the factor list through its Click handler, so the
            // factor index on the next line refers to the new chamber's factors.
            lstIonChamber->ListIndex(index + 1);
            lstCalFactor->ListIndex(dialog->pSelectedCFIndex());
            SetButtonsEnabled(true);
        });
    }
    automation::skipOnError([&] { forms::Unload(*dialog); });
    disableEditWithoutChambers();
}

// Shows the constant of a stored factor, or opens the new factor dialog for "New" unless an arrow
// key or list filling got there. A factor that cannot be found leaves the label blank.
void frmIonChamberSetup::onCalFactorClick() {
    if (lstIonChamber->ListIndex() == 0) {
        lblCalConstant->Caption("");
        return;
    }
    LibraryState& state = libraryState();
    if (!isNewEntry(*lstCalFactor)) {
        IonChamberRecord* chamber = heldChamber(state, lstIonChamber->ListIndex() - 1);
        CalFactorRecord* factor =
            chamber ? heldFactor(*chamber, lstCalFactor->ListIndex()) : nullptr;
        lblCalConstant->Caption(factor ? constantText(*factor) : std::string());
        // Brings back the buttons that a cancelled or arrowed-to "New" had switched off.
        SetButtonsEnabled(true);
        return;
    }
    if (mArrowSelects) {
        // As after a new factor cancelled: Space opens it.
        SetButtonsEnabled(false);
        // The chamber is still selected and can be deleted even though no factor is.
        cmdDelete->Enabled(true);
    } else if (!mFillingCalFactorList) {
        onNewCalFactor();
    }
}

// The factor counterpart of onNewChamber. The chamber is fixed by the current selection, and the
// new factor goes ahead of "New".
void frmIonChamberSetup::onNewCalFactor() {
    if (lstCalFactor->ListCount() > kMaxListedFactors) {
        automation::skipOnError([&] {
            forms::MsgBox(T("25249::Maximum ") + "10" +
                              T("25238:: Calibration Factors can be supported. Please delete "
                                "any one Calibration Factor to add new one."),
                          forms::iconCritical | forms::okOnly, T("25257::New Cal Factor"));
        });
        SetButtonsEnabled(false);
        return;
    }
    auto dialog = std::make_shared<frmEditIonChamber>();
    automation::skipOnError([&] {
        dialog->Caption(T("25257::New Cal Factor"));
        dialog->pSelectedICIndex(static_cast<std::uint8_t>(lstIonChamber->ListIndex() - 1));
        // With three factors the list has 4 entries, and 4 - 1 = 3 is the next factor index;
        // unlike the chamber list there is no leading entry to subtract.
        dialog->pSelectedCFIndex(static_cast<std::uint8_t>(lstCalFactor->ListCount() - 1));
        dialog->Formsetting(2);
        showChildDialog(*dialog);
    });
    if (dialog->pCancelClick()) {
        SetButtonsEnabled(false);
        cmdDelete->Enabled(true);
    } else {
        automation::skipOnError([&] {
            const std::int32_t index = dialog->pSelectedCFIndex();
            IonChamberRecord* chamber = heldChamber(libraryState(), dialog->pSelectedICIndex());
            CalFactorRecord* factor = chamber ? heldFactor(*chamber, index) : nullptr;
            lstCalFactor->AddItem(factor ? factorText(*factor) : std::string(), index);
            lstCalFactor->ListIndex(index);
            SetButtonsEnabled(true);
        });
    }
    automation::skipOnError([&] { forms::Unload(*dialog); });
}

// Passes the selected chamber and factor as zero-based indexes and, unless cancelled, refreshes
// the list from the changed record.
void frmIonChamberSetup::onEdit() {
    auto dialog = std::make_shared<frmEditIonChamber>();
    automation::skipOnError([&] {
        dialog->Caption(T("25256::Edit Ion Chamber"));
        dialog->pSelectedICIndex(static_cast<std::uint8_t>(lstIonChamber->ListIndex() - 1));
        dialog->pSelectedCFIndex(static_cast<std::uint8_t>(lstCalFactor->ListIndex()));
        dialog->Formsetting(3);
        showChildDialog(*dialog);
    });
    if (!dialog->pCancelClick()) {
        automation::skipOnError([&] {
            const std::int32_t index = dialog->pSelectedICIndex();
            IonChamberRecord* chamber = heldChamber(libraryState(), index);
            // The entry is taken out and put back at the same position to renew its text: record 2
            // is removed from and returned to position 3. Selecting it again rebuilds the factors,
            // after which the factor can be selected.
            lstIonChamber->RemoveItem(index + 1);
            lstIonChamber->AddItem(chamber ? chamberText(*chamber) : std::string(), index + 1);
            lstIonChamber->ListIndex(index + 1);
            lstCalFactor->ListIndex(dialog->pSelectedCFIndex());
        });
    }
    automation::skipOnError([&] { forms::Unload(*dialog); });
}

void frmIonChamberSetup::onDelete() {
    auto dialog = std::make_shared<frmDeleteIC>();
    automation::skipOnError([&] {
        dialog->pSelectedICIndex(static_cast<std::uint8_t>(lstIonChamber->ListIndex() - 1));
        dialog->pSelectedCFIndex(static_cast<std::uint8_t>(lstCalFactor->ListIndex()));
        showChildDialog(*dialog);
    });
    if (!dialog->pCancelClick()) {
        // A full reload, because a deletion can shift positions and remove the remembered chamber
        // or factor; LoadIonChamberLists picks the replacement for either.
        automation::skipOnError([&] { LoadIonChamberLists(); });
    }
    automation::skipOnError([&] { forms::Unload(*dialog); });
    disableEditWithoutChambers();
}

// Stores the choice as IDs, sends it to each connected dosimeter of the matching kind, and hides
// the window. "No Ion Chamber" is sent too, as a pair of zeros.
void frmIonChamberSetup::onContinue() {
    LibraryState& state = libraryState();
    const std::int32_t k = lstIonChamber->ListIndex();
    if (k < 1) {
        state.SelectedIonChamberID = 0;
        state.SelectedCalFactorID = 0;
        state.DosimeterSettingsSent = true;
    } else {
        automation::skipOnError([&] {
            IonChamberRecord* chamber = heldChamber(state, k - 1);
            if (!chamber) {
                // Leaves the block before either remembered ID is changed.
                automation::raise(automation::err::kSubscriptOutOfRange);
            }
            state.SelectedIonChamberID = chamber->ChamberID;
            // A chamber without factors sends what its first slot holds.
            const std::int32_t j = lstCalFactor->ListIndex();
            // Valid factor slots are 0 to 9, so this also stops "New" at index 10, where it stands
            // when a chamber has ten factors.
            if (j < 0 || j >= 10) {
                automation::raise(automation::err::kSubscriptOutOfRange);
            }
            state.SelectedCalFactorID = chamber->CalFactors[j].CalFactorID;
        });
        state.DosimeterSettingsSent = false;
    }
    // The choice is kept and the window closes either way; a dosimeter that did not take it
    // is told.
    std::uint32_t refused = 0;
    const auto& detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        // The order of the conditions matters: the call comes before the test of refused, so after
        // one dosimeter refuses the remaining ones are still sent the choice. The message names
        // the first that refused.
        if (isTavrinKind(connectedKind(i)) && signedId(detectors[i]) > 0 &&
            NR(NRSetIonChamberCalFactor, detectors[i].NameSerial,
               static_cast<std::uint16_t>(state.SelectedIonChamberID),
               static_cast<std::uint16_t>(state.SelectedCalFactorID)) != 1 &&
            refused == 0) {
            refused = detectors[i].NameSerial;
        }
    }
    state.SelectedIonChamberName = lstIonChamber->List(k);
    if (refused != 0) {
        failureMessage(T("25290::Unable to save the Ion Chamber changes in the dosimeter."),
                       T("25270::Ion Chamber Setup"), refused);
    }
    Hide();
}

}  // namespace instrument
