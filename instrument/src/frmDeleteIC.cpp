/*
 * Lets the user tick ion chambers and cal factors and deletes the ticked ones from the dosimeter
 * and from the library state. Loading copies the state's chambers into mWorkList, and ticks are
 * kept there as Marked values, so the state stays untouched until Delete is confirmed. The two
 * lists are views of that copy: selecting a chamber rebuilds the factor rows, and selecting a
 * factor shows its constant. Delete then sends the requests and writes back to the state what
 * remains.
 */
#include "instrument/frmDeleteIC.h"

#include <automation/error.h>
#include <forms/Application.h>
#include <forms/Operator.h>
#include <host/LanguageService.h>

#include "IonChamberDialogs.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"

namespace instrument {

frmDeleteIC::frmDeleteIC() : Form("frmDeleteIC") {
    lblIonChamber = add<forms::Label>("lblIonChamber");
    lblCalFactor = add<forms::Label>("lblCalFactor");
    lstVIonChamber = add<forms::ListView>("lstVIonChamber");
    lstVCalFactor = add<forms::ListView>("lstVCalFactor");
    lblCalConstant = add<forms::Label>("lblCalConstant");
    lblWaitMsg = add<forms::Label>("lblWaitMsg");
    cmdDelete = add<forms::CommandButton>("cmdDelete");
    cmdCancel = add<forms::CommandButton>("cmdCancel");

    // Client area 5010 x 4380; the wait message ends inside it.
    Move(0, 0, 5010 + (Width() - ScaleWidth()), 4380 + (Height() - ScaleHeight()));
    lblIonChamber->Move(120, 120, 1515, 195);
    lblCalFactor->Move(2565, 120, 1335, 195);
    lstVIonChamber->Move(120, 360, 2325, 3300);
    lstVCalFactor->Move(2565, 360, 2325, 3000);
    lblCalConstant->Move(2565, 3405, 1980, 240);
    lblWaitMsg->Move(120, 3720, 4770, 195);
    cmdDelete->Move(1317, 4000, 1000, 325);
    cmdCancel->Move(2437, 4000, 1000, 325);
    cmdDelete->TabIndex(0);
    cmdCancel->TabIndex(1);
    lstVIonChamber->TabIndex(2);
    lstVCalFactor->TabIndex(3);
    lblIonChamber->TabIndex(4);
    lblCalFactor->TabIndex(5);
    lblCalConstant->TabIndex(6);
    lblWaitMsg->TabIndex(7);
    lblCalConstant->FontSize(9.75);
    Caption("25283::Delete Ion Chamber");
    lblIonChamber->Caption("25271::Ion Chambers");
    lblCalFactor->Caption("25272::Cal Factors");
    lblWaitMsg->Caption("25283::Deleting selected Ion Chambers and Cal Factors. Please wait...");
    cmdDelete->Caption("Delete");
    cmdCancel->Caption("Cancel");
    // The cursor goes to Cancel, so Enter there does what the cursor shows.
    cmdCancel->Default(true);
    cmdCancel->Cancel(true);
    for (auto* list : {lstVIonChamber.get(), lstVCalFactor.get()}) {
        list->View(forms::viewReport);
        list->HideColumnHeaders(true);
        list->Checkboxes(true);
        list->FullRowSelect(true);
        list->HideSelection(false);
    }
    lstVIonChamber->ColumnHeaders().Add({}, {}, "Ion Chambers", 2000);
    lstVCalFactor->ColumnHeaders().Add({}, {}, "Cal Factors", 2000);

    Load.connect([this] { onLoad(); });
    Activate.connect(
        [this] { automation::skipOnError([&] { CenterCursorOnWindow(cmdCancel->hWnd()); }); });
    lstVIonChamber->ItemClick.connect(
        [this](forms::ListItem&) { automation::skipOnError([&] { showFactors(); }); });
    lstVCalFactor->ItemClick.connect(
        [this](forms::ListItem&) { automation::skipOnError([&] { showConstant(); }); });
    lstVIonChamber->ItemCheck.connect(
        [this](forms::ListItem& item) { automation::skipOnError([&] { checkChamber(item); }); });
    lstVCalFactor->ItemCheck.connect(
        [this](forms::ListItem& item) { automation::skipOnError([&] { checkFactor(item); }); });
    // Key presses go to the control that has the focus, so the same handler is attached to both
    // lists and both buttons to make Ctrl+A work from each of them.
    for (forms::KeyboardInput* control : std::initializer_list<forms::KeyboardInput*>{
             lstVIonChamber.get(), lstVCalFactor.get(), cmdDelete.get(), cmdCancel.get()}) {
        control->KeyDown.connect([this](std::int16_t& key, std::int16_t shift) {
            automation::skipOnError([&] { markAll(key, shift); });
        });
    }
    cmdDelete->Click.connect([this] { onDelete(); });
    cmdCancel->Click.connect([this] {
        mCancelClick = true;
        Hide();
    });
}

void frmDeleteIC::onLoad() {
    mCancelClick = false;
    lblWaitMsg->Visible(false);
    lblCalConstant->Caption("");
    automation::skipOnError([&] {
        Caption(T(Caption()));
        host::languageService().TranslateControls("Halvex", Controls());
    });
    const LibraryState& state = libraryState();
    // A fresh copy on each load drops marks left from an earlier showing that was cancelled.
    mWorkList = state.IonChambers;
    lstVIonChamber->ListItems().Clear();
    // Only the chambers the state counts are rows: an empty record is no chamber.
    for (std::size_t i = 0; i < heldChambers(state); ++i) {
        lstVIonChamber->ListItems().Add({}, {}, chamberText(mWorkList[i]));
    }
    // mChamberRow counts from 1 like the rows; a value outside the list leaves the selection
    // alone.
    automation::skipOnError([&] {
        if (mChamberRow >= 1 && mChamberRow <= lstVIonChamber->ListItems().Count()) {
            lstVIonChamber->SelectedItem(&lstVIonChamber->ListItems().Item(mChamberRow));
            showFactors();
        }
    });
    // This has to follow the chamber step, because showFactors refills the factor list and selects
    // its first row, which would undo an earlier choice of mFactorRow.
    automation::skipOnError([&] {
        if (mFactorRow >= 1 && mFactorRow <= lstVCalFactor->ListItems().Count()) {
            lstVCalFactor->SelectedItem(&lstVCalFactor->ListItems().Item(mFactorRow));
            showConstant();
        }
    });
}

// Rows count from 1 and records from 0, so row 3 is mWorkList[2]. The result points into mWorkList
// and holds only until that vector is next assigned; it is null when no row is selected or the row
// has no record.
IonChamberRecord* frmDeleteIC::selectedChamber() {
    const forms::ListItem* row = lstVIonChamber->SelectedItem();
    if (!row || row->Index() < 1 || static_cast<std::size_t>(row->Index()) > mWorkList.size()) {
        return nullptr;
    }
    return &mWorkList[static_cast<std::size_t>(row->Index() - 1)];
}

// The rows are rebuilt from the working copy, and their check boxes from Marked, so ticks survive
// a visit to another chamber. A chamber without factors leaves the list and the constant empty.
void frmDeleteIC::showFactors() {
    lstVCalFactor->ListItems().Clear();
    lblCalConstant->Caption("");
    IonChamberRecord* chamber = selectedChamber();
    if (!chamber || factorCount(*chamber) == 0) {
        return;
    }
    for (std::int32_t j = 0; j < factorCount(*chamber); ++j) {
        forms::ListItem& row =
            lstVCalFactor->ListItems().Add({}, {}, factorText(chamber->CalFactors[j]));
        row.Checked(chamber->CalFactors[j].Marked == 1);
    }
    // Pending window messages are handled before the first row is selected. That row exists, since
    // a factor count of 0 has already returned.
    forms::DoEvents();
    lstVCalFactor->SelectedItem(&lstVCalFactor->ListItems().Item(1));
    showConstant();
}

// The caption is cleared first, so a missing row or record leaves no constant of an earlier factor
// on screen.
void frmDeleteIC::showConstant() {
    lblCalConstant->Caption("");
    const forms::ListItem* row = lstVCalFactor->SelectedItem();
    const forms::ListItem* chamberRow = lstVIonChamber->SelectedItem();
    if (!row || !chamberRow) {
        return;
    }
    // The constant comes from the state, which holds the same values as the working copy.
    IonChamberRecord* chamber = heldChamber(libraryState(), chamberRow->Index() - 1);
    CalFactorRecord* factor = chamber ? heldFactor(*chamber, row->Index() - 1) : nullptr;
    if (factor) {
        lblCalConstant->Caption(constantText(*factor));
    }
}

// Ticking or clearing a chamber gives all its factors the same mark. The chamber is found from the
// ticked item, not from the selection, because a box can be ticked on a row that is not selected.
void frmDeleteIC::checkChamber(forms::ListItem& item) {
    if (item.Index() < 1 || static_cast<std::size_t>(item.Index()) > mWorkList.size()) {
        return;
    }
    IonChamberRecord& chamber = mWorkList[static_cast<std::size_t>(item.Index() - 1)];
    const std::uint8_t mark = item.Checked() ? 1 : 0;
    chamber.Marked = mark;
    for (std::int32_t j = 0; j < factorCount(chamber); ++j) {
        chamber.CalFactors[j].Marked = mark;
    }
    lstVIonChamber->SelectedItem(&item);
}

// A chamber's mark follows from its factors. With three factors of which two are marked, ticking
// the third marks the chamber as well, and clearing one of them later takes the chamber's mark
// away, so that only the factors still marked are deleted.
void frmDeleteIC::checkFactor(forms::ListItem& item) {
    IonChamberRecord* chamber = selectedChamber();
    if (!chamber || item.Index() < 1 || item.Index() > factorCount(*chamber)) {
        return;
    }
    forms::ListItem* chamberRow = lstVIonChamber->SelectedItem();
    chamber->CalFactors[item.Index() - 1].Marked = item.Checked() ? 1 : 0;
    lstVCalFactor->SelectedItem(&item);
    // The loop reads the marks, so the new mark must already be stored above. An unticked item
    // settles the answer without looking at the rest.
    bool all = item.Checked();
    for (std::int32_t row = 1; all && row <= lstVCalFactor->ListItems().Count(); ++row) {
        all = row <= factorCount(*chamber) && chamber->CalFactors[row - 1].Marked == 1;
    }
    chamberRow->Checked(all);
    chamber->Marked = all ? 1 : 0;
}

// The shift state must equal Ctrl exactly, so Ctrl+Shift+A does nothing.
void frmDeleteIC::markAll(std::int16_t key, std::int16_t shift) {
    if (key != 'A' || shift != forms::ctrlMask) {
        return;
    }
    // Bounded by both lists, since the index is used on the working copy and the count comes from
    // the state.
    const std::size_t count = std::min(heldChambers(libraryState()), mWorkList.size());
    for (std::size_t i = 0; i < count; ++i) {
        IonChamberRecord& chamber = mWorkList[i];
        chamber.Marked = 1;
        for (std::int32_t j = 0; j < factorCount(chamber); ++j) {
            chamber.CalFactors[j].Marked = 1;
        }
        if (static_cast<std::int32_t>(i) < lstVIonChamber->ListItems().Count()) {
            lstVIonChamber->ListItems().Item(static_cast<std::int32_t>(i) + 1).Checked(true);
        }
    }
    // Rebuilds the visible factor rows so that their boxes show the new marks.
    showFactors();
}

// Works in stages: count the marks, ask the user, send the requests, then store what remains. The
// early returns before the confirmation leave the window open; every path after it ends in Hide.
void frmDeleteIC::onDelete() {
    const std::uint32_t serial = firstTavrin();
    LibraryState& state = libraryState();
    const std::size_t count = std::min(heldChambers(state), mWorkList.size());
    if (count == 0) {
        return;
    }
    // Counts wholly marked chambers, while selected also becomes true for a single marked factor.
    // With three chambers, three marks choose the one request that deletes everything; two marks,
    // or one factor alone, go chamber by chamber.
    std::size_t marked = 0;
    bool selected = false;
    for (std::size_t i = 0; i < count; ++i) {
        const IonChamberRecord& chamber = mWorkList[i];
        if (chamber.Marked == 1) {
            ++marked;
            selected = true;
        } else {
            for (std::int32_t j = 0; j < factorCount(chamber); ++j) {
                selected = selected || chamber.CalFactors[j].Marked == 1;
            }
        }
    }
    const bool deleteAll = marked == count;
    if (!selected) {
        automation::skipOnError([&] {
            forms::MsgBox(T("25233::Please select an Ion Chamber or Calibration Factor to delete."),
                          forms::iconInformation | forms::okOnly, T("25219::Delete"));
        });
        return;
    }
    // Starts as 0, which is not Yes, so a message box that fails to open deletes nothing.
    std::int32_t answer = 0;
    automation::skipOnError([&] {
        answer = forms::MsgBox(
            T("25234::Do you want to delete all selected Ion Chambers and its Cal Factors?"),
            forms::yesNo | forms::iconQuestion, T("25219::Delete"));
    });
    if (answer != forms::answerYes) {
        return;
    }
    // The buttons go before DoEvents runs, so a second click cannot start another deletion while
    // messages are handled. DoEvents also lets the wait message appear before the requests hold up
    // the window.
    cmdDelete->Visible(false);
    cmdCancel->Visible(false);
    lblWaitMsg->Visible(true);
    automation::skipOnError([] { forms::DoEvents(); });
    mCancelClick = false;
    if (serial == 0) {
        Hide();
        return;
    }
    // Each list keeps what the dosimeter did not confirm; after the first failure nothing more
    // is asked, so a lost dosimeter costs one request's wait.
    bool failed = false;
    bool changed = false;
    if (deleteAll) {
        if (NR(NRDeleteAllIonChambers, serial) == 1) {
            // The empty state is one blank record with a count of 0, so the vector itself keeps an
            // element. Code that walks it must go by the count.
            state.IonChambers.assign(1, IonChamberRecord{});
            state.NoOfIonChambers = 0;
            changed = true;
        } else {
            failed = true;
        }
    } else {
        // Collects the chambers that stay, in their old order; a chamber is dropped only by the
        // continue after a confirmed deletion.
        std::vector<IonChamberRecord> kept;
        for (std::size_t i = 0; i < count; ++i) {
            IonChamberRecord chamber = mWorkList[i];
            // The id is sent as unsigned 16 bits, so a stored -32768 goes out as 0x8000.
            const auto id = static_cast<std::uint16_t>(chamber.ChamberID);
            if (chamber.Marked == 1) {
                // The test of failed comes first, so after a failure the request is not sent and
                // the marked chamber is kept.
                if (!failed && NR(NRDeleteIonChamber, serial, id) == 1) {
                    changed = true;
                    continue;
                }
                failed = true;
            } else {
                // All marked factors of one chamber go out in a single request, which is confirmed
                // or refused as a whole.
                std::vector<std::uint16_t> ids;
                for (std::int32_t j = 0; j < factorCount(chamber); ++j) {
                    if (chamber.CalFactors[j].Marked == 1) {
                        ids.push_back(
                            static_cast<std::uint16_t>(chamber.CalFactors[j].CalFactorID));
                    }
                }
                // With no marked factor nothing is sent, and the line below does not count that as
                // a failure.
                const bool gone = !ids.empty() && !failed &&
                                  NR(NRDeleteCalfactor, serial, id,
                                     static_cast<std::uint8_t>(ids.size()), ids.data()) == 1;
                failed = failed || (!ids.empty() && !gone);
                if (gone) {
                    changed = true;
                    // Closes the gaps, since factors are read as the first NoOfCalFactors entries.
                    // With A, B and C held and B marked, the result is A, C and a count of 2,
                    // followed by zeroed entries.
                    std::uint8_t next = 0;
                    CalFactorRecord factors[10]{};
                    for (std::int32_t j = 0; j < factorCount(chamber); ++j) {
                        if (chamber.CalFactors[j].Marked != 1) {
                            factors[next++] = chamber.CalFactors[j];
                        }
                    }
                    std::copy(std::begin(factors), std::end(factors), chamber.CalFactors);
                    chamber.NoOfCalFactors = next;
                }
            }
            // What stays carries no marks.
            chamber.Marked = 0;
            for (CalFactorRecord& factor : chamber.CalFactors) {
                factor.Marked = 0;
            }
            // Only the name, id, count and factors are carried over; the rest of the new record
            // stays zeroed.
            IonChamberRecord clean{};
            std::copy(std::begin(chamber.Name), std::end(chamber.Name), clean.Name);
            clean.ChamberID = chamber.ChamberID;
            clean.NoOfCalFactors = chamber.NoOfCalFactors;
            std::copy(std::begin(chamber.CalFactors), std::end(chamber.CalFactors),
                      clean.CalFactors);
            kept.push_back(clean);
        }
        state.NoOfIonChambers = static_cast<std::uint8_t>(kept.size());
        if (kept.empty()) {
            kept.assign(1, IonChamberRecord{});
        }
        state.IonChambers = std::move(kept);
    }
    if (failed) {
        failureMessage(T("25291::Unable to delete all selected Ion Chambers and Cal Factors in the "
                         "dosimeter."),
                       T("25219::Delete"), serial);
    }
    // Closing counts as a cancel only when a request failed and nothing was deleted. If one
    // chamber went and the next failed, the flag stays false, because the state did change.
    mCancelClick = !changed && failed;
    Hide();
}

}  // namespace instrument
