#include "instrument/frmIonChamberSetup.h"

#include <automation/error.h>
#include <host/LanguageService.h>

#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"

namespace instrument {

namespace {
// The chambers the window lists: the valid ones of the state.
std::size_t listedChambers(const LibraryState& state) {
    return std::min<std::size_t>(state.NoOfIonChambers, state.IonChambers.size());
}
}  // namespace

frmIonChamberSetup::frmIonChamberSetup() : Form("frmIonChamberSetup") {
    lstIonChamber = add<forms::ListBox>("lstIonChamber");
    lstCalFactor = add<forms::ListBox>("lstCalFactor");
    cmdAdd = add<forms::CommandButton>("cmdAdd");
    cmdEdit = add<forms::CommandButton>("cmdEdit");
    cmdDelete = add<forms::CommandButton>("cmdDelete");
    cmdContinue = add<forms::CommandButton>("cmdContinue");
    cmdCancel = add<forms::CommandButton>("cmdCancel");
    lblIonChamber = add<forms::Label>("lblIonChamber");
    lblCalFactor = add<forms::Label>("lblCalFactor");

    // The designed geometry: client area 4575 x 3615, Continue first in the tab order.
    Move(0, 0, 4575 + (Width() - ScaleWidth()), 3615 + (Height() - ScaleHeight()));
    const auto place = [](forms::VisualControl& control, double left, double top, double width,
                          double height, std::int32_t tabIndex) {
        control.Move(left, top, width, height);
        control.TabIndex(tabIndex);
    };
    place(*lblIonChamber, 120, 120, 1515, 195, 7);
    place(*lblCalFactor, 2355, 120, 1335, 195, 8);
    place(*lstIonChamber, 120, 360, 2100, 2595, 2);
    place(*lstCalFactor, 2350, 360, 2100, 2400, 3);
    place(*cmdEdit, 167, 3150, 1000, 325, 4);
    place(*cmdDelete, 1247, 3150, 1000, 325, 5);
    place(*cmdContinue, 2327, 3150, 1000, 325, 0);
    place(*cmdCancel, 3407, 3150, 1000, 325, 1);
    cmdAdd->Visible(false);  // chambers are added through the lists' "New" entries
    lblIonChamber->Caption("25271::Ion Chambers");
    lblCalFactor->Caption("25272::Cal Factors");
    cmdEdit->Caption("25273::&Edit");
    cmdDelete->Caption("25274::&Delete");
    cmdContinue->Caption("25275::&Continue");
    cmdCancel->Caption("25276::C&ancel");
    cmdContinue->Default(true);
    cmdCancel->Cancel(true);

    Load.connect([this] {
        automation::skipOnError([&] {
            Caption(T("25270::Ion Chamber Setup"));
            host::languageService().TranslateControls("Halvex", Controls());
        });
    });
    Load.connect([this] { onLoad(); });
    lstIonChamber->Click.connect([this] { fillCalFactors(); });
    cmdContinue->Click.connect([this] { onContinue(); });
    cmdCancel->Click.connect([this] {
        mCancelClick = true;
        Hide();
    });
}

void frmIonChamberSetup::onLoad() {
    const LibraryState& state = libraryState();
    lstIonChamber->Clear();
    std::int32_t selected = 0;
    for (std::size_t j = 0; j < listedChambers(state); ++j) {
        const IonChamberRecord& chamber = state.IonChambers[j];
        lstIonChamber->AddItem(ByteArrayToString(std::span<const std::uint8_t>(chamber.Name)));
        lstIonChamber->ItemData(lstIonChamber->NewIndex(), chamber.ChamberID);
        if (chamber.ChamberID == state.SelectedIonChamberID) {
            selected = lstIonChamber->NewIndex();
        }
    }
    const bool any = state.NoOfIonChambers != 0;
    cmdEdit->Enabled(any);
    cmdDelete->Enabled(any);
    if (lstIonChamber->ListCount() > 0) {
        lstIonChamber->ListIndex(selected);
    }
    fillCalFactors();
}

void frmIonChamberSetup::fillCalFactors() {
    const LibraryState& state = libraryState();
    lstCalFactor->Clear();
    const std::int32_t index = lstIonChamber->ListIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= listedChambers(state)) {
        return;
    }
    const IonChamberRecord& chamber = state.IonChambers[static_cast<std::size_t>(index)];
    std::int32_t selected = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>(chamber.NoOfCalFactors, 10); ++k) {
        const CalFactorRecord& factor = chamber.CalFactors[k];
        lstCalFactor->AddItem(ByteArrayToString(std::span<const std::uint8_t>(factor.Name)));
        lstCalFactor->ItemData(lstCalFactor->NewIndex(), factor.CalFactorID);
        if (chamber.ChamberID == state.SelectedIonChamberID &&
            factor.CalFactorID == state.SelectedCalFactorID) {
            selected = lstCalFactor->NewIndex();
        }
    }
    if (lstCalFactor->ListCount() > 0) {
        lstCalFactor->ListIndex(selected);
    }
}

void frmIonChamberSetup::onContinue() {
    LibraryState& state = libraryState();
    const std::int32_t chamber = lstIonChamber->ListIndex();
    const std::int32_t factor = lstCalFactor->ListIndex();
    if (chamber < 0) {
        state.SelectedIonChamberID = 0;
        state.SelectedCalFactorID = 0;
        state.DosimeterSettingsSent = true;
        state.SelectedIonChamberName = T("25250::No Ion Chamber");
    } else {
        state.SelectedIonChamberID = static_cast<std::int16_t>(lstIonChamber->ItemData(chamber));
        state.SelectedCalFactorID = factor < 0
                                        ? std::int16_t{0}
                                        : static_cast<std::int16_t>(lstCalFactor->ItemData(factor));
        state.DosimeterSettingsSent = false;
        state.SelectedIonChamberName = lstIonChamber->List(chamber);
    }
    const auto& detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (isTavrinKind(connectedKind(i)) && signedId(detectors[i]) > 0) {
            NR(NRSetIonChamberCalFactor, detectors[i].NameSerial,
               static_cast<std::uint16_t>(state.SelectedIonChamberID),
               static_cast<std::uint16_t>(state.SelectedCalFactorID));
        }
    }
    Hide();
}

}  // namespace instrument
