// What the three ion-chamber dialogs share: the chambers the state holds, the constant and
// unit texts, the topmost rule for a child dialog, and the outcome messages of a request the
// dosimeter did not confirm.
#pragma once

#include <cstdint>
#include <string>

#include "instrument/IonChambers.h"
#include "instrument/LibraryState.h"

namespace forms {
class Form;
class VisualControl;
}  // namespace forms

namespace instrument {

// The state's names, kept as piece of the library they came from: the chamber list is
// IonChambers, its count NoOfIonChambers, the chosen pair SelectedIonChamberID and
// SelectedCalFactorID, "no chamber chosen" DosimeterSettingsSent, and the connected
// dosimeters connectedDetectors() with connectedKind(i).

// Chambers the state lists: its count, bounded by the records held and the ten slots.
std::size_t heldChambers(const LibraryState& state);
// Record index of the state, or nullptr when the index names no held chamber.
IonChamberRecord* heldChamber(LibraryState& state, std::int32_t index);
// Factor of a chamber by slot, or nullptr past its count.
CalFactorRecord* heldFactor(IonChamberRecord& chamber, std::int32_t index);
std::uint8_t factorCount(const IonChamberRecord& chamber);

std::string chamberText(const IonChamberRecord& chamber);
std::string factorText(const CalFactorRecord& factor);
// The constant with its exponent letter and unit text, as the lists' label shows it.
std::string constantText(const CalFactorRecord& factor);

// Moves a control to its designed place and tab index.
void placeControl(forms::VisualControl& control, double left, double top, double width,
                  double height, std::int32_t tabIndex);

// Applies the test guide's topmost rule and shows the dialog modally.
void showChildDialog(forms::Form& dialog);

// A stop message of several keys; "The connection to the dosimeter was lost." is added when
// the dosimeter no longer answers.
void failureMessage(const std::string& text, const std::string& title, std::uint32_t serial);
// Whether the protocol library has marked the dosimeter's connection lost.
bool dosimeterLost(std::uint32_t serial);

}  // namespace instrument
