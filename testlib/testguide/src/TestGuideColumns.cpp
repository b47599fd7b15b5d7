// The result columns of the test-guide window: which columns the result view shows for the
// running test, detector kind and configuration, and which of them the limits leave hidden.
#include <algorithm>
#include <array>
#include <string_view>

#include <automation/collection.h>
#include <automation/error.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/_CHalvexQuery.h>

#include "TestGuideShared.h"
#include "testlib/CResultMQSA.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/IHalvexResult.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

using automation::skipOnError;
using namespace testguide;

namespace {

// The keys a standard may select, in the order they are tested.
constexpr std::array<std::string_view, 34> kSelectableKeys = {
    kKVpAvgKey,
    kKVpMaxKey,
    kKVPPVKey,
    kExposureValueKey,
    kExposureRateKey,
    kExposureTimeKey,
    kExposureInPulsesKey,
    kHVLKey,
    kRAPercentageTimerErrorKey,
    kRAPercentageKVpAvgErrorKey,
    kRAAbsoluteKVpAvgErrorKey,
    kAdjacentKey,
    kNonAdjacentKey,
    kFAKVpAvgKey,
    kCriterionMinimumHVLKey,
    kMaxiExposureRateKey,
    kPercentageErrorKey,
    kCVKey,
    kMQSAHVLKey,
    kACRHVLKey,
    kCoefficientOfVariationExposureKey,
    kCoefficientOfVariationMAsKey,
    kComputedAverageGlandularDoseKey,
    kExposureRateMRPerSecKey,
    kAirKermaRateMGyPerSecKey,
    "Temperature",
    "Pressure",
    "ADCF",
    "Bias Voltage",
    "Leak Current",
    kMAKey,
    kMAsKey,
    kMAsPulseKey,
    kDosemAsKey,
};
// Index of kMAKey in the table above: the 30 keys before it hold indexes 0 to 29, and the four
// from kMAKey to kDosemAsKey hold 30 to 33. A key added before kMAKey moves this number, and a key
// added at the end counts as an mAs column. kCoefficientOfVariationMAsKey stands at 21 and so does
// not count as one.
constexpr std::size_t kFirstMasKey = 30;

// These keys stay visible whatever the limits select; AddResultColumn uses this to override its
// own choice.
bool isDosimeterKey(const std::string& key) {
    return key == "Temperature" || key == "Pressure" || key == "ADCF" || key == "Bias Voltage" ||
           key == "Leak Current";
}

// The three predicates overlap: kind 4 is both Halvex and mAs meter, kind 5 is both Tavrin and mAs
// meter, and kind 2 is an mAs meter alone. Code that branches on them must allow for a kind that
// satisfies two.
bool hasHalvex(std::int32_t kind) {
    return kind == 1 || kind == 4;
}

bool hasTavrin(std::int32_t kind) {
    return kind == 3 || kind == 5;
}

bool hasMasMeter(std::int32_t kind) {
    return kind == 2 || kind == 4 || kind == 5;
}

// Gives n empty strings, or an empty array for n = 0. It sizes the arrays passed to GetArrayData
// and blanks the mAs columns.
automation::Array<std::string> emptyTexts(std::uint8_t n) {
    return automation::Array<std::string>::fromVector(std::vector<std::string>(n));
}

}  // namespace

// Collects the column keys that the limits select. The result has three meanings for
// AddResultColumn: a filled collection names the columns to show, an empty one comes from missing
// limits or from standards without a listed key, and nullptr, for the MQSA test or after an error,
// makes it add no column at all. The MQSA return comes before mMasColumnsSelected is reset, so
// that flag then keeps its earlier value.
std::shared_ptr<automation::Collection> FHalvexTestGuide::BuildColumnSelection() {
    try {
        if (TestID() == kMqsaTest) {
            return nullptr;
        }
        // Holds the keys of a single standard, the one with the most expected results; keys of
        // different standards are not merged.
        std::vector<std::string> longest;
        const auto limits = automation::objectRef(mTestElement).Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        if (standards) {
            // Standards and expected results are both counted from 1, so the loops run up to and
            // including Count().
            for (std::int32_t i = 1; i <= standards->Count(); ++i) {
                std::string id;
                std::string name;
                const auto standard = standards->Item(i, id, name);
                const auto expected = automation::objectRef(standard).ExpectedResults();
                const std::int32_t n = automation::objectRef(expected).Count();
                // Only a strictly longer list replaces the current one, so the first standard wins
                // a tie: with counts 3, 5 and 5 the second standard's keys are kept.
                if (n > static_cast<std::int32_t>(longest.size())) {
                    longest.clear();
                    for (std::int32_t j = 1; j <= n; ++j) {
                        longest.push_back(automation::objectRef(expected->Item(j)).Key());
                    }
                }
            }
        }
        auto selection = std::make_shared<automation::Collection>();
        mMasColumnsSelected = false;
        for (const std::string& key : longest) {
            // The scan keeps only keys found in the table; others are dropped without notice. For
            // a standard with kHVLKey (index 7) and kMAKey (index 30), both enter the selection,
            // and the second also sets mMasColumnsSelected.
            for (std::size_t k = 0; k < kSelectableKeys.size(); ++k) {
                if (key != kSelectableKeys[k]) {
                    continue;
                }
                // A standard may list the same key twice; the check keeps it to one entry.
                if (!selection->Exists(key)) {
                    selection->Add(automation::Variant(true), key);
                }
                if (k >= kFirstMasKey) {
                    mMasColumnsSelected = true;
                }
            }
        }
        // Manual input is switched off when the chosen standard names none of the four mAs keys,
        // which includes the case without limits. Nothing in this method switches the button back
        // on.
        if (!mMasColumnsSelected) {
            Button(kManual)->Enabled(false);
        }
        return selection;
    } catch (...) {
        automation::recordIfFault();
        return nullptr;
    }
}

// Adds a column that the limits may hide. A hidden column is still added, with width 0, so the
// columns after it keep their positions; DefineResultColumns relies on that when it fills columns
// by fixed number.
void FHalvexTestGuide::AddResultColumn(const std::shared_ptr<automation::Collection>& selection,
                                       const std::string& key, const std::string& captionKey,
                                       std::int16_t width, std::int32_t& counter) {
    // Returns before counting, so without a selection neither the view nor the counter changes.
    if (!selection) {
        return;
    }
    ++counter;
    // Visible is the default: with no standards, or when reading them fails, the column is shown
    // at its full width. Once there is at least one standard, only selected keys stay visible.
    bool shown = true;
    skipOnError([&] {
        const auto limits = automation::objectRef(mTestElement).Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        if (standards && standards->Count() > 0) {
            const auto selected = [&](const std::string& k) {
                return selection->Exists(k) && selection->Item(k).toBool();
            };
            // The linearity's coefficient column is keyed kNonAdjacentKey and judged by
            // either adjacency's limits: a standard with only kAdjacentKey shows it too.
            shown = selected(key) || (key == kNonAdjacentKey && selected(kAdjacentKey));
        }
    });
    // Applied after the limits have been consulted, so that it overrides them.
    if (isDosimeterKey(key)) {
        shown = true;
    }
    if (!shown) {
        width = 0;
        // Records the column's number followed by a comma. If the limits select only kKVpAvgKey
        // and kExposureValueKey, the five Halvex columns leave "2,3,5," here, with the trailing
        // comma.
        mHiddenColumns += std::to_string(counter) + ",";
    }
    skipOnError(
        [&] { automation::objectRef(mResultView).AddColumnHeader(key, Lang(captionKey), width); });
}

// For columns that limits do not control: there is no selection to consult and the width is used
// as given. It still advances the counter, which keeps the numbers in mHiddenColumns right for the
// columns that follow.
void FHalvexTestGuide::AddDirectColumn(const std::string& key, const std::string& captionKey,
                                       std::int16_t width, std::int32_t& counter) {
    ++counter;
    skipOnError(
        [&] { automation::objectRef(mResultView).AddColumnHeader(key, Lang(captionKey), width); });
}

// Adds the columns that depend on the detector and not on the test. Halvex kinds get five, Tavrin
// kinds six or seven, and kind 2 none. The fixed column numbers in DefineResultColumns are built
// on these counts, so a column added or removed here changes them.
void FHalvexTestGuide::AddDetectorColumns(const std::shared_ptr<automation::Collection>& selection,
                                          std::int32_t& counter) {
    if (hasHalvex(mDetectorKind)) {
        AddResultColumn(selection, kKVpAvgKey, "22104::kVp Avg", 1650, counter);
        AddResultColumn(selection, kKVpMaxKey, "22145::kVp Max", 1650, counter);
        AddResultColumn(selection, kKVPPVKey, "22146::kV PPV", 1650, counter);
        AddResultColumn(selection, kExposureValueKey, "22147::Exposure", 2200, counter);
        AddResultColumn(selection, kExposureRateKey, "22148::Exposure Rate", 2200, counter);
    } else if (hasTavrin(mDetectorKind)) {
        // Stays false if the configuration cannot be read, which leaves out the dose column and
        // keeps the dose rate.
        bool doseMode = false;
        skipOnError(
            [&] { doseMode = automation::objectRef(CommonConfig(mTestElement)).TVMode() == 0; });
        if (doseMode) {
            AddResultColumn(selection, kExposureValueKey, "25129::Dose", 1500, counter);
        }
        AddResultColumn(selection, kExposureRateKey, "25130::Dose Rate", 1500, counter);
        AddResultColumn(selection, "Temperature", "25124::Temperature", 1500, counter);
        AddResultColumn(selection, "Pressure", "25125::Pressure", 1500, counter);
        AddResultColumn(selection, "ADCF", "25126::ADCF", 1500, counter);
        AddResultColumn(selection, "Bias Voltage", "25127::Bias Voltage", 1500, counter);
        AddResultColumn(selection, "Leak Current", "25128::Leak Current", 1500, counter);
    }
}

// Adds the leading column without touching the counter, so counter value 1 belongs to the column
// after it. Both branches use the same key; only caption and width differ. The test is for kind 3
// alone, so kind 5 gets the second form although it is also a Tavrin kind.
void FHalvexTestGuide::AddFirstColumn() {
    skipOnError([&] {
        if (mDetectorKind == 3) {
            automation::objectRef(mResultView)
                .AddColumnHeader("Import Waveform", Lang("25131::Exposures"), 1200);
        } else {
            automation::objectRef(mResultView)
                .AddColumnHeader("Import Waveform", Lang("22501::Import Waveform"), 1650);
        }
    });
}

// Adds a single column for the exposure's length, either as time or as pulses, so the number of
// columns does not depend on the configuration. The test only affects the width.
void FHalvexTestGuide::AddTimeColumn(const std::shared_ptr<automation::Collection>& selection,
                                     std::int32_t testID, std::int32_t& counter) {
    std::int16_t msWidth = 1600;
    std::int16_t pulseWidth = 1700;
    switch (testID) {
        case kRadioLinearity:
            msWidth = 1800;
            pulseWidth = 1800;
            break;
        case kMammoAccRepro:
        case kMammoAec:
            msWidth = 1400;
            break;
        case kMammoRadiation:
            msWidth = 1500;
            break;
        default:
            break;
    }
    // If a read fails, the zero remains; with both at zero the pulse column is chosen.
    std::int32_t mode = 0;
    std::int32_t unit = 0;
    skipOnError(
        [&] { mode = automation::objectRef(CommonConfig(mTestElement)).MeasurementMode(); });
    skipOnError(
        [&] { unit = automation::objectRef(CommonConfig(mTestElement)).MeasurementTimeUnit(); });
    // Mode 3 is checked first and gives the time column at 2200 whatever the unit. Otherwise unit
    // 1 gives time and any other value gives pulses: for kMammoAec, unit 1 yields a time column of
    // 1400, and unit 0 a pulse column of 1700.
    if (mode == 3) {
        AddResultColumn(selection, kExposureTimeKey, "22115::Exposure Time", 2200, counter);
    } else if (unit == 1) {
        AddResultColumn(selection, kExposureTimeKey, "22115::Exposure Time", msWidth, counter);
    } else {
        AddResultColumn(selection, kExposureInPulsesKey, "22149::Exposure In Pulses", pulseWidth,
                        counter);
    }
}

// Builds the view in two passes: first the headers, left to right, while the configuration's
// arrays are read, then the cell contents, addressed by column number. The order of the Add calls
// therefore fixes the numbers used in the second pass. Most steps run in their own skipOnError, so
// that one failing call does not stop the ones after it.
void FHalvexTestGuide::DefineResultColumns(const std::shared_ptr<host::IConfigData>& configuration,
                                           bool initialDefinition) {
    // Must come before any AddResultColumn call, since it decides what they show. The hidden list
    // and the counter start afresh with it, so a repeated definition does not add to the old
    // numbers.
    const auto selection = BuildColumnSelection();
    mHiddenColumns.clear();
    std::int32_t counter = 0;
    std::int32_t testID = 0;
    skipOnError([&] { testID = TestID(); });

    // With a configuration that is not a CConfigCommon, or a failed read, n stays 0 and the arrays
    // stay empty, and the second pass hands these to the view.
    std::uint8_t n = 0;
    automation::Array<std::string> importFlags;
    automation::Array<std::string> adjacentFlags;
    automation::Array<std::string> thicknesses;
    automation::Array<std::string> modes;
    bool pulseColumns = false;
    bool exposureColumn = false;
    const auto config = std::dynamic_pointer_cast<CConfigCommon>(configuration);

    // The checklist test has its own four columns, all added directly because its selection is
    // nullptr.
    if (testID == kMqsaTest) {
        AddDirectColumn(kDescriptionKey, "22601::Description", 550, counter);
        AddDirectColumn("Pass", "22237::Pass", 80, counter);
        AddDirectColumn("Fail", "22238::Fail", 80, counter);
        AddDirectColumn("NA", "22239::NA", 80, counter);
        skipOnError([&] { automation::objectRef(mResultView).Initialize(true, mTestElement); });
        // The checklist's rows: one per item description of the survey.
        skipOnError([&] {
            const auto survey = std::dynamic_pointer_cast<CResultMQSA>(mTestElement->Result());
            automation::Array<std::string> descriptions;
            automation::objectRef(survey).GetDescriptions(descriptions);
            automation::objectRef(mResultView).SetColumnSettings(1, descriptions, false);
        });
    } else if (config) {
        static constexpr std::array<std::int32_t, 8> kTests = {100, 200, 300,  500,
                                                               700, 900, 1100, 1200};
        // For an ID outside the list the view is not initialized here and gets neither the leading
        // column nor detector or test columns.
        const bool known = std::find(kTests.begin(), kTests.end(), testID) != kTests.end();
        if (known) {
            skipOnError([&] { automation::objectRef(mResultView).Initialize(true, nullptr); });
            skipOnError([&] { automation::objectRef(mResultView).DetectorType(mDetectorKind); });
            AddFirstColumn();
            if (testID == kRadioLinearity) {
                AddDirectColumn("Adjacent", "23126::Adjacent", 1300, counter);
            }
            AddDetectorColumns(selection, counter);
            // Has to agree with AddDetectorColumns, which adds its exposure or dose column under
            // the same conditions; the mAs column numbers below depend on it for kind 5.
            exposureColumn =
                hasHalvex(mDetectorKind) || (hasTavrin(mDetectorKind) && config->TVMode() == 0);
            skipOnError([&] { n = config->pNoOfExposures(); });
            // Rows and columns are counted in bytes; no more than 255 exposures exist.
            skipOnError([&] {
                importFlags = emptyTexts(n);
                config->GetArrayData(1, importFlags);
            });
            if (testID == kRadioLinearity) {
                skipOnError([&] {
                    adjacentFlags = emptyTexts(n);
                    config->GetArrayData(2, adjacentFlags);
                });
            }
            // Only this test with a Halvex kind has the Phantom Thickness and Mode columns, so
            // only then are their texts read. The same condition guards the step that writes them.
            if (testID == kFluoroExposureRate && hasHalvex(mDetectorKind)) {
                skipOnError([&] {
                    thicknesses = emptyTexts(n);
                    config->GetArrayData(4, thicknesses);
                });
                skipOnError([&] {
                    modes = emptyTexts(n);
                    config->GetArrayData(5, modes);
                });
            }
            const bool pulsed =
                config->MeasurementMode() == 3 && config->MeasurementFluoroType() == 2;
            const bool halvex = hasHalvex(mDetectorKind);
            switch (testID) {
                case kRadioRepro:
                    if (halvex) {
                        AddTimeColumn(selection, testID, counter);
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1650, counter);
                    }
                    break;
                case kRadioAccuracy:
                    if (halvex) {
                        AddTimeColumn(selection, testID, counter);
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1000, counter);
                        AddResultColumn(selection, kRAPercentageKVpAvgErrorKey,
                                        "22388::%kVp Avg. Error", 1400, counter);
                        AddResultColumn(selection, kRAAbsoluteKVpAvgErrorKey,
                                        "22529::Absolute kVp Avg. Error", 1900, counter);
                        // The timer error column exists only for generator setup 2. It is the last
                        // column of this test, so its absence moves only the mAs columns.
                        if (config->GeneratorSetup() == 2) {
                            AddResultColumn(selection, kRAPercentageTimerErrorKey,
                                            "22532::%Timer Error", 1500, counter);
                        }
                    }
                    break;
                case kRadioLinearity:
                    if (halvex) {
                        AddTimeColumn(selection, testID, counter);
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1000, counter);
                        AddDirectColumn("Exposure/mAs", "22543::Exposure/mAs", 1800, counter);
                        AddResultColumn(selection, kNonAdjacentKey, "22544::CL", 1000, counter);
                    }
                    break;
                case kFluoroAccuracy:
                case kFluoroExposureRate:
                    if (halvex) {
                        // The fluoroscopy tests add the time column directly instead of through
                        // AddTimeColumn, so the configured time unit has no effect on them.
                        AddResultColumn(selection, kExposureTimeKey, "22115::Exposure Time", 1500,
                                        counter);
                        if (pulsed) {
                            // Remembers that two extra columns stand before HVL, which moves the
                            // columns after them by two.
                            pulseColumns = true;
                            AddDirectColumn("Pulse Rate", "22510::Pulse Rate", 1500, counter);
                            AddDirectColumn("Pulse Width", "22511::Pulse Width", 1500, counter);
                        }
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1000, counter);
                        if (testID == kFluoroAccuracy) {
                            AddResultColumn(selection, kFAKVpAvgKey, "22555::%kV Error", 1500,
                                            counter);
                        } else {
                            AddDirectColumn("Phantom Thickness", "22565::Phantom Thickness", 1600,
                                            counter);
                            AddDirectColumn("Mode", "22386::Mode", 1200, counter);
                        }
                    }
                    break;
                case kMammoAccRepro:
                    if (halvex) {
                        AddTimeColumn(selection, testID, counter);
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1000, counter);
                        AddDirectColumn(kHalfMeanKVpKey, "22577::Mean kVp(4)", 1300, counter);
                        AddDirectColumn(kHalfStandardDeviationKey, "22578::SD(4)", 1300, counter);
                        AddDirectColumn(kMeanKVpKey, "22579::Mean kVp", 1300, counter);
                        AddDirectColumn(kStandardDeviationKey, "22580::Standard deviation", 1300,
                                        counter);
                        AddDirectColumn(kMeanKVpLessNominalKVpKey, "22581::Mean kVp - Nominal kVp",
                                        1400, counter);
                        AddDirectColumn(kTwentiethOfNominalKVpKey, "22582::0.05 X Nominal kVp",
                                        1500, counter);
                        AddResultColumn(selection, kPercentageErrorKey, "23134::%Error", 1400,
                                        counter);
                        AddResultColumn(selection, kCVKey, "23133::CV", 1200, counter);
                    }
                    break;
                case kMammoAec: {
                    if (halvex) {
                        AddTimeColumn(selection, testID, counter);
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1000, counter);
                        AddDirectColumn(kEnergyCorrectedMeanValuesKey,
                                        "22592::Energy Corrected Mean Values", 2400, counter);
                    }
                    // A Tavrin kind in dose mode shares this test's statistics columns under dose
                    // captions. The CV mAs, time, HVL and energy-corrected columns remain Halvex
                    // only.
                    const bool tavrinDose = hasTavrin(mDetectorKind) && config->TVMode() == 0;
                    if (halvex || tavrinDose) {
                        AddDirectColumn(kStandardDeviationsKey,
                                        halvex ? "22593::SD Exposure" : "25138::SD Dose", 1400,
                                        counter);
                        AddResultColumn(selection, kCoefficientOfVariationExposureKey,
                                        halvex ? "22516::CV Exposure" : "25139::CV Dose", 1400,
                                        counter);
                        if (halvex) {
                            AddResultColumn(selection, kCoefficientOfVariationMAsKey,
                                            "23132::CV mAs", 1400, counter);
                        }
                        AddDirectColumn(kInverseSquareCorrectedSkinExposureKey,
                                        "22595::Inverse Square Corrected Skin Exposure", 3100,
                                        counter);
                        AddResultColumn(selection, kComputedAverageGlandularDoseKey,
                                        "22596::Computed Average Glandular Dose", 2700, counter);
                        AddDirectColumn(kDoseConversionFactorKey, "22597::Dose Conversion Factor",
                                        1900, counter);
                    }
                    break;
                }
                case kMammoRadiation:
                    if (halvex) {
                        AddTimeColumn(selection, testID, counter);
                        AddResultColumn(selection, kHVLKey, "22150::HVL", 1000, counter);
                        AddResultColumn(selection, kExposureRateMRPerSecKey, "22148::Exposure Rate",
                                        1900, counter);
                        AddResultColumn(selection, kAirKermaRateMGyPerSecKey,
                                        "22600::Air Kerma Rate", 2000, counter);
                    }
                    break;
                default:
                    break;
            }
        }
        // These four columns come last, after the detector's and the test's own, so their numbers
        // depend on everything added before them.
        if (hasMasMeter(mDetectorKind)) {
            AddResultColumn(selection, kMAKey, "22110::mA", 600, counter);
            AddResultColumn(selection, kMAsKey, "22103::mAs", 600, counter);
            AddResultColumn(selection, kMAsPulseKey, "25608::mAs/Pulse", 1000, counter);
            AddResultColumn(selection, kDosemAsKey, "25609::Dose/mAs", 1000, counter);
            // All three buttons are cleared first so that just the one chosen below ends up
            // checked.
            for (const std::int32_t id : {kShunt, kClamp, kManual}) {
                skipOnError([&] { Button(id)->Checked(false); });
            }
            skipOnError([&] {
                // Manual input is recognized by its caption as Lang returns it, and it takes
                // precedence over MASInput, which only decides between shunt and clamp.
                if (config->TestGuideMASInput() == Lang("25614::Manual")) {
                    Button(kManual)->Checked(true);
                } else if (config->MASInput()) {
                    Button(kShunt)->Checked(true);
                } else {
                    Button(kClamp)->Checked(true);
                }
            });
        }
    }

    if (configuration) {
        if (testID != kMqsaTest) {
            skipOnError([&] { automation::objectRef(mResultView).pNoOfExposures(n); });
            skipOnError([&] {
                automation::objectRef(mResultView).SetColumnSettings(1, importFlags, true);
            });
            if (testID == kRadioLinearity) {
                skipOnError([&] {
                    automation::objectRef(mResultView).SetColumnSettings(2, adjacentFlags, true);
                });
            }
            // Numbers here follow the counter, which leaves out the leading column. Without pulse
            // columns, the five Halvex columns are 1 to 5, exposure time 6, HVL 7, Phantom
            // Thickness 8 and Mode 9. Pulse Rate and Pulse Width push the last two to 10 and 11.
            const std::uint8_t p = pulseColumns ? 10 : 8;
            if (testID == kFluoroExposureRate && hasHalvex(mDetectorKind)) {
                skipOnError([&] {
                    automation::objectRef(mResultView).SetColumnSettings(p, thicknesses, false);
                });
                skipOnError([&] {
                    automation::objectRef(mResultView)
                        .SetColumnSettings(static_cast<std::uint8_t>(p + 1), modes, false);
                });
            }
            if (testID == kFluoroExposureRate && hasMasMeter(mDetectorKind)) {
                // Finds the number of the mA column. Kind 2 has no columns before it, so it is 1.
                // Kind 4 has it right after Mode, at 10, or 12 with pulse columns. Kind 5 has
                // seven Tavrin columns before it with dose and six without, giving 8 or 7.
                std::uint8_t m = 1;
                if (mDetectorKind == 4) {
                    m = static_cast<std::uint8_t>(p + 2);
                } else if (mDetectorKind == 5) {
                    m = exposureColumn ? 8 : 7;
                }
                // Covers mA, mAs, mAs/Pulse and Dose/mAs in the order they were added, giving each
                // n empty texts.
                for (std::uint8_t i = 0; i < 4; ++i) {
                    skipOnError([&] {
                        auto empty = emptyTexts(n);
                        automation::objectRef(mResultView)
                            .SetColumnSettings(static_cast<std::uint8_t>(m + i), empty, false);
                    });
                }
            }
            // Labels the two summary rows in column 1, below the exposures: with n = 5 they are
            // rows 7 and 8.
            if (testID == kRadioRepro) {
                skipOnError([&] {
                    automation::objectRef(mResultView)
                        .SetValue(static_cast<std::uint8_t>(n + 2), 1, Lang("22521::AVG."));
                });
                skipOnError([&] {
                    automation::objectRef(mResultView)
                        .SetValue(static_cast<std::uint8_t>(n + 3), 1, Lang("23133::CV"));
                });
            }
        }
    }

    // Runs for every test, the checklist included. Only a result without measurements is
    // initialized, so redefining the columns does not reset measured values.
    skipOnError([&] {
        const auto result = CommonResult(mTestElement);
        if (result && !Measured(*result)) {
            result->Initialize(automation::objectRef(mTestElement).Configuration());
        }
    });

    // Detector work belongs to the first definition only. EnsureQuery has to come before mQuery is
    // used, and mDetectorChecked keeps a detector that passed from being checked again.
    if (initialDefinition) {
        skipOnError([&] {
            EnsureQuery();
            if (automation::objectRef(mQuery).IsDetectorConnected()) {
                skipOnError([&] { Button(kDisconnect)->Enabled(true); });
                if (!mDetectorChecked) {
                    CheckDetectorSupport();
                    // A refused detector was reset: the next connection is checked again.
                    mDetectorChecked = automation::objectRef(mQuery).IsDetectorConnected();
                }
            }
        });
    }
}

}  // namespace testlib
