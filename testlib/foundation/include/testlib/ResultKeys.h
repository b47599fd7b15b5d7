// The measurement and limit keys that more than one of the test library's sources name.
#pragma once

namespace testlib {

// These constants are pointers to characters, so == between two of them compares addresses, not
// texts; compare through std::string or std::string_view. Being inline, each is a single object
// shared by all sources that include it.
inline constexpr const char* kACRHVLKey = "ER ACR HVL";
inline constexpr const char* kAdjacentKey = "ER Adjacent";
// The unit is part of the key's text, with no blank before the bracket; kExposureRateMRPerSecKey
// is written the same way.
inline constexpr const char* kAirKermaRateMGyPerSecKey = "ER Air Kerma Rate(mGy/sec)";
inline constexpr const char* kAvgDosemAsKey = "ER Avg DosemAs";
inline constexpr const char* kAvgExposureInPulsesKey = "ER Avg Exposure In Pulses";
inline constexpr const char* kAvgExposureKey = "ER Avg Exposure";
inline constexpr const char* kAvgExposureRateKey = "ER Avg Exposure Rate";
inline constexpr const char* kAvgExposureTimeKey = "ER Avg Exposure Time";
inline constexpr const char* kAvgHVLKey = "ER Avg HVL";
inline constexpr const char* kAvgKVPPVKey = "ER Avg kV PPV";
inline constexpr const char* kAvgKVpAvgKey = "ER Avg kVp Avg";
inline constexpr const char* kAvgKVpMaxKey = "ER Avg kVp Max";
inline constexpr const char* kAvgMAKey = "ER Avg mA";
inline constexpr const char* kAvgMAsKey = "ER Avg mAs";
inline constexpr const char* kAvgMAsPulseKey = "ER Avg mAsPulse";
inline constexpr const char* kCVDosemAsKey = "ER CV DosemAs";
// Unlike the CV keys around it, this one names no quantity in its text.
inline constexpr const char* kCVKey = "ER CV";
inline constexpr const char* kCVMAKey = "ER CV mA";
inline constexpr const char* kCVMAsKey = "ER CV mAs";
inline constexpr const char* kCVMAsPulseKey = "ER CV mAsPulse";
inline constexpr const char* kCoefficientOfVariationExposureKey =
    "ER Coefficient of Variation Exposure";
// A different key from kCVMAsKey, whose text is "ER CV mAs": a value stored under one spelling is
// not found under the other.
inline constexpr const char* kCoefficientOfVariationMAsKey = "ER Coefficient of Variation mAs";
inline constexpr const char* kComputedAverageGlandularDoseKey =
    "ER Computed Average Glandular Dose";
inline constexpr const char* kCriterionMinimumHVLKey = "ER Criterion Minimum HVL";
inline constexpr const char* kDescriptionKey = "ER Description";
inline constexpr const char* kDoseConversionFactorKey = "ER Dose Conversion Factor";
inline constexpr const char* kDosemAsKey = "ER DosemAs";
inline constexpr const char* kEnergyCorrectedMeanValuesKey = "ER Energy Corrected Mean Values";
inline constexpr const char* kExposureInPulsesKey = "ER Exposure In Pulses";
// The text is "ER Exposure" alone; the word Value stands only in the constant's name.
inline constexpr const char* kExposureValueKey = "ER Exposure";
inline constexpr const char* kExposureRateKey = "ER Exposure Rate";
inline constexpr const char* kExposureRateMRPerSecKey = "ER Exposure Rate(mR/sec)";
inline constexpr const char* kExposureTimeKey = "ER Exposure Time";
inline constexpr const char* kFAKVpAvgKey = "ER FA kVp Avg";
inline constexpr const char* kHVLKey = "ER HVL";
inline constexpr const char* kHalfMeanKVpKey = "ER Half Mean kVp";
inline constexpr const char* kHalfStandardDeviationKey = "ER Half Standard deviation";
inline constexpr const char* kInverseSquareCorrectedSkinExposureKey =
    "ER Inverse Square Corrected Skin Exposure";
inline constexpr const char* kKVPPVKey = "ER kV PPV";
inline constexpr const char* kKVpAvgKey = "ER kVp Avg";
inline constexpr const char* kKVpMaxKey = "ER kVp Max";
inline constexpr const char* kMAKey = "ER mA";
inline constexpr const char* kMAsKey = "ER mAs";
inline constexpr const char* kMAsPulseKey = "ER mAsPulse";
inline constexpr const char* kMQSAHVLKey = "ER MQSA HVL";
// The point after "Maxi" belongs to the key.
inline constexpr const char* kMaxiExposureRateKey = "ER Maxi. Exposure Rate";
inline constexpr const char* kMeanKVpKey = "ER Mean kVp";
// The text reads as mean minus nominal, so the order gives the sign: a mean of 79.2 against a
// nominal 80 is -0.8.
inline constexpr const char* kMeanKVpLessNominalKVpKey = "ER Mean kVp - Nominal kVp";
inline constexpr const char* kNonAdjacentKey = "ER Non Adjacent";
inline constexpr const char* kPercentageErrorKey = "ER Percentage Error";
inline constexpr const char* kRAAbsoluteKVpAvgErrorKey = "ER RA Absolute kVp Avg Error";
inline constexpr const char* kRAPercentageKVpAvgErrorKey = "ER RA Percentage kVp Avg Error";
inline constexpr const char* kRAPercentageTimerErrorKey = "ER RA Percentage Timer Error";
inline constexpr const char* kStandardDeviationKey = "ER Standard deviation";
// Differs from kStandardDeviationKey by a capital D and a final s, so an exact comparison keeps
// the two apart.
inline constexpr const char* kStandardDeviationsKey = "ER Standard Deviations";
// 0.05 is one twentieth, hence the constant's name: for a nominal 80 kVp the text describes 4 kVp.
inline constexpr const char* kTwentiethOfNominalKVpKey = "ER 0.05 X Nominal kVp";

}  // namespace testlib
