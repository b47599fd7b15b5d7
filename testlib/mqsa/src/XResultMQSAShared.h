// What the survey view's sources share: the skip-a-failing-step rule, text lookups, number
// texts and the one-write setting of a date picker.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <automation/error.h>
#include <automation/numbers.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <host/LanguageService.h>

#include "testlib/MMiscUtils.h"
#include "testlib/XResultMQSA.h"

namespace testlib::mqsa_view {

// Runs one step; a step that fails is skipped.
template <typename Step>
void skip(Step&& step) {
    automation::skipOnError(std::forward<Step>(step));
}

inline std::string Lang(const std::string& key) {
    std::string text;
    skip([&] { text = host::languageService().GetText("Halvex", key); });
    return text;
}

inline double valueOf(const std::string& text) {
    return ParseInvariantNumber(text);
}

// The general number text in the user's locale; a result that is not finite raises 6, so the
// step that writes it is skipped and its cell keeps its text.
inline std::string numberText(double value) {
    if (!std::isfinite(value)) {
        automation::raise(6);
    }
    return automation::CStr(automation::Variant(value));
}

inline double round2(double value) {
    if (!std::isfinite(value)) {
        automation::raise(6);
    }
    return automation::Round(value, 2);
}

inline std::string percentText(double value) {
    return numberText(round2(value)) + "%";
}

// A cell of these colours takes input: a click or a key opens its editor.
inline bool inputColour(forms::Color colour) {
    return colour == XResultMQSA::kText || colour == XResultMQSA::kUnsigned ||
           colour == XResultMQSA::kSigned;
}

// The grid's first cell that takes input, row by row; none in a grid that only shows.
inline std::optional<std::pair<std::int32_t, std::int32_t>> firstInputCell(
    const forms::FlexGrid& grid) {
    for (std::int32_t r = grid.FixedRows(); r < grid.Rows(); ++r) {
        for (std::int32_t c = grid.FixedCols(); c < grid.Cols(); ++c) {
            if (inputColour(grid.cellFormat(r, c).backColor)) {
                return std::pair{r, c};
            }
        }
    }
    return std::nullopt;
}

// Sets the picker to day, month and year in one write when the three texts form a date;
// otherwise the picker is left as it is and false comes back.
bool setPickerDate(forms::DTPicker& picker, const std::string& day, const std::string& month,
                   const std::string& year);

}  // namespace testlib::mqsa_view
