/*
 * Gives the ion-chamber dialogs bounds-checked access to the chamber records, the texts made from
 * them, and common ways to show a dialog or a failure. Lookups return pointers into the caller's
 * records, so a write through them changes those records directly. Window and message steps run
 * under skipOnError, so trouble there does not stop the request being handled.
 */
#include "IonChamberDialogs.h"

#include <algorithm>

#include <automation/error.h>
#include <forms/Form.h>
#include <forms/Operator.h>

#include "instrument/MCommUtils.h"

namespace instrument {

std::size_t heldChambers(const LibraryState& state) {
    // The smallest of the three wins: a count of 12 with 8 records held gives 8, so an index below
    // the result has a record behind it.
    return std::min({static_cast<std::size_t>(state.NoOfIonChambers), state.IonChambers.size(),
                     kMaxIonChambers});
}

IonChamberRecord* heldChamber(LibraryState& state, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= heldChambers(state)) {
        return nullptr;
    }
    return &state.IonChambers[static_cast<std::size_t>(index)];
}

std::uint8_t factorCount(const IonChamberRecord& chamber) {
    // Capped because the count is read from the record, while CalFactors has ten slots.
    return std::min<std::uint8_t>(chamber.NoOfCalFactors, 10);
}

CalFactorRecord* heldFactor(IonChamberRecord& chamber, std::int32_t index) {
    if (index < 0 || index >= factorCount(chamber)) {
        return nullptr;
    }
    return &chamber.CalFactors[index];
}

std::string chamberText(const IonChamberRecord& chamber) {
    return ByteArrayToString(std::span<const std::uint8_t>(chamber.Name));
}

std::string factorText(const CalFactorRecord& factor) {
    return ByteArrayToString(std::span<const std::uint8_t>(factor.Name));
}

std::string constantText(const CalFactorRecord& factor) {
    std::string mantissa;
    std::string exponent;
    std::string text = SplitCalConstant(factor.CalConstant, mantissa, exponent);
    switch (factor.CalConstantUnit) {
        case 2:
            return text + T("25222:: R/nC");
        case 3:
            return text + T("25223:: Gy/C");
        case 4:
            return text + T("25224:: Gy/nC");
        // R/C also serves unit codes other than 2, 3 and 4.
        default:
            return text + T("25221:: R/C");
    }
}

void placeControl(forms::VisualControl& control, double left, double top, double width,
                  double height, std::int32_t tabIndex) {
    control.Move(left, top, width, height);
    control.TabIndex(tabIndex);
}

void showChildDialog(forms::Form& dialog) {
    // Done before Show, which returns only when the modal dialog closes; an error here still lets
    // the dialog open.
    automation::skipOnError([&] {
        if (IsTestGuideTopmost()) {
            MakeFormTopmost(dialog);
        }
    });
    dialog.Show(forms::modal);
}

bool dosimeterLost(std::uint32_t serial) {
    // Reading through readDetectorStatus keeps the latches for later readers, so asking this
    // question loses no measurement event.
    return serial == 0 || readDetectorStatus(serial).ConnectionState == 2;
}

void failureMessage(const std::string& text, const std::string& title, std::uint32_t serial) {
    automation::skipOnError([&] {
        std::string prompt = text;
        // dosimeterLost also answers true for serial 0, so zero is ruled out first to keep the
        // sentence away when no dosimeter is named.
        if (serial != 0 && dosimeterLost(serial)) {
            prompt += " " + T("25292::The connection to the dosimeter was lost.");
        }
        forms::MsgBox(prompt, forms::iconCritical | forms::okOnly, title);
    });
}

}  // namespace instrument
