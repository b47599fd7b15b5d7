// Small shared procedures of the instrument library: number and key tests, fixed-size name
// fields, detector display names, calibration constants, the cursor on a button and the
// test guide's topmost rule. None keeps state or reports an error to its caller.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "instrument/Records.h"

namespace forms {
class Form;
}

namespace instrument {

// The text of a key of the "Halvex" category.
std::string T(const std::string& key);
// The same with arguments in place of "%%1" ...
std::string T(const std::string& key, const std::string& argument);

bool IsPositiveNumber(const std::string& text);
// A value through its text of seven significant digits (the digits a single carries), read
// back: 0.1F gives 0.1, whatever the locale. A value that is not finite comes back as it is.
double sevenDigitValue(double value);
bool IsSelfTestPassed(const DetectorInfo& record);
void CenterCursorOnWindow(std::int32_t hWnd);
// The bytes as system code-page text, cut before the first 0 and trimmed of blanks.
std::string ByteArrayToString(std::span<const std::uint8_t> bytes);
std::string ByteArrayToString(std::span<const char> bytes);
// bytes[0] stands for element 1: the text's first length bytes, zero padded up to element
// length; stores beyond the destination are skipped.
void StringToByteArray(const std::string& text, std::uint8_t length, std::span<std::uint8_t> bytes);
std::string SplitCalConstant(float value, std::string& mantissa, std::string& exponent);
void LimitExponent(std::string& mantissa, std::string& exponent);
bool IsAllowedNameKey(std::int16_t keyCode);
std::string GetDetectorDisplayName(const DetectorInfo& record, std::int32_t part);
void MakeFormTopmost(forms::Form& form);
bool IsTestGuideTopmost();

// The registry key and value of the test guide's topmost setting.
inline constexpr const char* kTestGuideSettingsKey = "Software\\Quelt\\ovant\\Executive\\System";
inline constexpr const char* kTestGuideSettingsValue = "Test guide settings";

}  // namespace instrument
