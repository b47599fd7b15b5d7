// The detector check after a connection, and the target/filter and mAs-input buttons.
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Operator.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/_CHalvexKivo.h>
#include <instrument/_CHalvexQuery.h>

#include "TestGuideShared.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/IHalvexResult.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

using automation::skipOnError;
using namespace testguide;

// Works in four steps: read the connected kind from the instrument, settle mDetectorKind from it
// and mDetectorOption, refuse a mismatched pair, then set up buttons, result columns and
// instrument for the settled kind. Most calls to the instrument, toolbar and configuration sit in
// their own skipOnError, so one failing step does not stop those after it.
void FHalvexTestGuide::CheckDetectorSupport() {
    if (automation::conditionOrThen([&] { return TestID() == kMqsaTest; })) {
        return;
    }
    skipOnError([&] { EnsureKivo(); });
    skipOnError([&] {
        const std::string type = automation::objectRef(kivo).GetDetectorType();
        // No detector, or a pair the instrument does not name, leaves the kind as it was.
        if (automation::IsNumeric(type)) {
            mConnectedKind = automation::CLng(automation::Variant(type));
        }
    });
    // Kept because the rules below may already have changed mDetectorKind by the time the pair is
    // refused.
    const std::int32_t kindBefore = mDetectorKind;
    // A kind the instrument does not name (0) is no kind to work with.
    if (mDetectorOption == 0 && mConnectedKind >= 1 && mConnectedKind <= 5) {
        mDetectorKind = mConnectedKind;
    }
    // The higher number wins: option 1 with kind 4 connected gives 4. Option 2 with kind 3
    // connected gives 3 here, which the next rule turns into 5, so this test has to come first.
    if (mDetectorOption < mConnectedKind) {
        mDetectorKind = mConnectedKind;
    }
    // Under option 2 a connected 1 or 3 becomes the combined kind 4 or 5. These kinds follow the
    // same switch branches as 1 and 3 but also get the mAs-input buttons.
    if (mDetectorOption == 2) {
        if (mConnectedKind == 1) {
            mDetectorKind = 4;
        } else if (mConnectedKind == 3) {
            mDetectorKind = 5;
        }
    }
    // Option 3 with kind 2 connected needs this rule, since 3 < 2 fails above. Option 1 has
    // already got 2 there.
    if (mConnectedKind == 2 && (mDetectorOption == 1 || mDetectorOption == 3)) {
        mDetectorKind = 2;
    }

    // Kinds 1 and 4 form one family, 3 and 5 the other. Kind 2 belongs to neither, so an option or
    // a connected kind of 2 is never refused, and neither is option 0.
    const bool halvexConnected = mConnectedKind == 1 || mConnectedKind == 4;
    const bool tavrinConnected = mConnectedKind == 3 || mConnectedKind == 5;
    const bool tavrinConfigured = mDetectorOption == 3 || mDetectorOption == 5;
    const bool halvexConfigured = mDetectorOption == 1 || mDetectorOption == 4;
    if ((halvexConnected && tavrinConfigured) || (tavrinConnected && halvexConfigured)) {
        skipOnError([&] {
            // The message names the family that was configured, which is the opposite of the one
            // connected. Option 3 with kind 1 connected therefore reports Tavrin as unsupported.
            const std::string name =
                halvexConnected ? Lang("25606::Tavrin") : Lang("25607::Halvex");
            const std::string text =
                automation::Replace(Lang("25627::The connected detector does not support %%1."),
                                    "%%1", name) +
                Lang("25628::Please click Start button to scan for detectors.");
            forms::MsgBox(text, forms::iconCritical | forms::okOnly,
                          Lang("25629::Ovant Halvex Plug-In Response"));
        });
        skipOnError([&] {
            EnsureQuery();
            automation::objectRef(mQuery).ResetTheDetectors();
        });
        // The refused kind is not the window's: the next check starts from the kind held.
        mDetectorKind = kindBefore;
        // Leaves before any button, column or configuration value is touched, so a refused
        // detector changes none of them here.
        return;
    }

    if (mDetectorKind == 2 || mDetectorKind == 4 || mDetectorKind == 5) {
        skipOnError([&] { SetUpMasInputButtons(); });
    }
    // May be null, which is why later uses test config first. The two texts then stay empty.
    const auto config = CommonConfig(mTestElement);
    std::string modeText;
    std::string configuredFilter;
    if (config) {
        skipOnError([&] { modeText = DetectorModeText(config->MeasurementMode()); });
        skipOnError([&] { configuredFilter = config->pTargetFilterName(); });
        skipOnError([&] { config->DetectorName(mDetectorKind); });
    }
    // Old columns are removed before the new ones are defined. The two steps are guarded
    // separately, so the definition is still tried when the removal fails.
    const auto redefine = [&] {
        skipOnError([&] { automation::objectRef(mResultView).RemoveColumns(); });
        skipOnError([&] {
            DefineResultColumns(automation::objectRef(mTestElement).Configuration(), false);
        });
    };
    switch (mDetectorKind) {
        case 1:
        case 4: {
            skipOnError([&] { Button(kIonChamber)->Visible(false); });
            skipOnError([&] {
                // The mode text is handed over first because ChangeDetectorMode takes no argument
                // of its own.
                automation::objectRef(kivo).pCurrentMode(modeText);
                automation::objectRef(kivo).ChangeDetectorMode();
            });
            skipOnError([&] {
                mTargetFilterCount = automation::objectRef(kivo).GetNumberOfTargetFilters();
            });
            redefine();
            if (mTargetFilterCount > 0) {
                skipOnError([&] {
                    mTargetFilters = automation::Array<std::string>();
                    // ReDim takes the upper bound, not the size: a count of 3 gives indexes 0 to
                    // 2, the same range AddTargetFilterButtons walks.
                    mTargetFilters.ReDim(mTargetFilterCount - 1);
                    automation::objectRef(kivo).GetValidTargetFilters(mTargetFilters,
                                                                      mTargetFilterCount);
                });
                // The configured filter is kept only if the detector lists it, ignoring case. A
                // blank or unlisted one gives way to the detector's default. A kept filter retains
                // the configuration's spelling, so later comparisons with the list must ignore
                // case too.
                skipOnError([&] {
                    bool found = false;
                    if (!automation::Trim(configuredFilter).empty()) {
                        for (std::int32_t i = mTargetFilters.LBound(); i <= mTargetFilters.UBound();
                             ++i) {
                            if (automation::LCase(mTargetFilters(i)) ==
                                automation::LCase(configuredFilter)) {
                                found = true;
                                break;
                            }
                        }
                    }
                    mTargetFilter = found
                                        ? configuredFilter
                                        : automation::objectRef(kivo).GetDefaultTargetFilterName();
                });
                skipOnError([&] { automation::objectRef(kivo).pTargetFilter(mTargetFilter); });
                // Stores the filter actually chosen, so a default that replaced an unlisted name
                // becomes the configured one.
                skipOnError([&] {
                    if (config) {
                        config->pTargetFilterName(mTargetFilter);
                    }
                });
                // Has to follow the choice of mTargetFilter, which decides the button shown as
                // checked.
                AddTargetFilterButtons();
            }
            break;
        }
        case 2:
            if (mResultView) {
                redefine();
            }
            break;
        case 3:
        case 5: {
            skipOnError([&] { Button(kIonChamber)->Visible(true); });
            if (mResultView) {
                redefine();
            }
            if (config) {
                skipOnError([&] {
                    // The call below uses its own coding: adcf is 1 for on and 2 for off, the
                    // other flags are 1 and 0, and the mode and unit values are one higher than in
                    // the configuration. A TVMode of 0 goes out as 1.
                    std::int32_t adcf = config->AirDensityCorrection() ? 1 : 2;
                    std::int32_t setTemperature = config->UserSetTemperature() ? 1 : 0;
                    std::int32_t setPressure = config->UserSetPressure() ? 1 : 0;
                    float temperature = config->TemperatureValue();
                    float pressure = config->PressureValue();
                    std::int32_t reference = config->ReferenceTemperature();
                    std::int32_t mode = config->TVMode() + 1;
                    std::uint8_t autoReset = config->AutoReset() ? 1 : 0;
                    std::int32_t doseUnit = config->TVDoseUnit() + 1;
                    std::int32_t doseRateUnit = config->TVDoseRateUnit() + 1;
                    std::int32_t frameRate =
                        static_cast<std::int32_t>(automation::Val(config->TVFrameRate()));
                    std::int32_t temperatureUnit = config->TVTemperatureUnit() + 1;
                    std::int32_t pressureUnit = config->TVPressureUnit() + 1;
                    float pressureOffset = config->InternalPressureOffset();
                    float temperatureOffset = config->InternalTemperatureOffset();
                    // On a false return the locals are copied into the configuration, each
                    // conversion above being reversed: a mode of 1 is stored as 0, and an adcf of
                    // 2 as false. Any change to one side of this mapping must be made on the other
                    // as well.
                    if (!automation::objectRef(kivo).SendCompareData(
                            adcf, setTemperature, setPressure, temperature, pressure, reference,
                            mode, autoReset, doseUnit, doseRateUnit, frameRate, temperatureUnit,
                            pressureUnit, pressureOffset, temperatureOffset)) {
                        config->AirDensityCorrection(adcf == 1);
                        config->UserSetTemperature(setTemperature == 1);
                        config->UserSetPressure(setPressure == 1);
                        config->TemperatureValue(temperature);
                        config->PressureValue(pressure);
                        config->ReferenceTemperature(reference);
                        config->TVMode(mode - 1);
                        config->AutoReset(autoReset == 1);
                        config->TVDoseUnit(doseUnit - 1);
                        config->TVDoseRateUnit(doseRateUnit - 1);
                        config->TVFrameRate(std::to_string(frameRate));
                        config->TVTemperatureUnit(temperatureUnit - 1);
                        config->TVPressureUnit(pressureUnit - 1);
                        config->InternalPressureOffset(pressureOffset);
                        config->InternalTemperatureOffset(temperatureOffset);
                    }
                });
            }
            // Only a result without measurements is initialized again, so measured values are
            // kept. This comes after the copy back above, so that the configuration is already
            // updated.
            skipOnError([&] {
                const auto result = CommonResult(mTestElement);
                if (result && !Measured(*result)) {
                    result->Initialize(automation::objectRef(mTestElement).Configuration());
                }
            });
            skipOnError([&] { automation::objectRef(kivo).GetIonChamberInfo(); });
            skipOnError([&] { automation::objectRef(kivo).CongiureDoseDetector(); });
            break;
        }
        default:
            break;
    }
    // Applies when the instrument reports a plain 1 or 3 but the option is 2, 4 or 5 and the
    // override is on. Option 4 with kind 1 connected runs the Manual command; option 1 with kind 1
    // does not.
    skipOnError([&] {
        if ((mConnectedKind == 1 || mConnectedKind == 3) &&
            (mDetectorOption == 2 || mDetectorOption == 4 || mDetectorOption == 5) && config &&
            config->MASInputOverride()) {
            ExecuteToolbarCommand(Button(kManual), false);
        }
    });
    // MASInput is read here, after the Manual command has had its turn, and not taken from an
    // earlier copy.
    skipOnError([&] {
        if ((mDetectorKind == 2 || mDetectorKind == 4 || mDetectorKind == 5) && config) {
            automation::objectRef(kivo).SetMasInputtype(config->MASInput());
        }
    });
}

// Gives each named filter the button id kTargetFilterBase plus its index, the numbering
// ApplyTargetFilter relies on. A count of 0 returns before mDetectorChecked is set.
void FHalvexTestGuide::AddTargetFilterButtons() {
    if (mTargetFilterCount == 0) {
        return;
    }
    for (std::int32_t i = 0; i < mTargetFilterCount; ++i) {
        skipOnError([&] {
            const std::int32_t id = kTargetFilterBase + i;
            const std::string& name = mTargetFilters(i);
            // The detector named fewer combinations than it counted.
            if (name.empty()) {
                // Leaves only the lambda, so the loop goes on with the next index and this id is
                // passed over.
                return;
            }
            // A button hidden when a connection was lost is shown again with the new name.
            if (auto existing = xtbToolbar->Button(id)) {
                existing->Caption(name);
                // A reused button may still be checked from an earlier filter; clearing it leaves
                // the mark to the comparison below.
                existing->Checked(false);
                existing->Visible(true);
            } else {
                xtbToolbar->AddButton(id, name, automation::Variant(id));
            }
            if (automation::LCase(name) == automation::LCase(mTargetFilter)) {
                Button(id)->Checked(true);
            }
        });
    }
    mDetectorChecked = true;
}

// The index only moves the check mark. The filter sent, stored and announced is mTargetFilter, so
// the caller must set that to the matching name beforehand.
void FHalvexTestGuide::ApplyTargetFilter(std::int32_t index) {
    if (automation::conditionOrThen([&] { return TestID() == kMqsaTest; })) {
        return;
    }
    skipOnError([&] { EnsureKivo(); });
    for (std::int32_t i = 0; i < mTargetFilterCount; ++i) {
        // Guarded per button, because a blank filter name leaves an id for which no button was
        // added.
        skipOnError([&] { Button(kTargetFilterBase + i)->Checked(false); });
    }
    skipOnError([&] { Button(kTargetFilterBase + index)->Checked(true); });
    skipOnError([&] {
        // The name is set before ChangeSettings, which is given no filter itself.
        automation::objectRef(kivo).pTargetFilter(mTargetFilter);
        automation::objectRef(kivo).ChangeSettings();
    });
    skipOnError([&] {
        if (const auto config = CommonConfig(mTestElement)) {
            config->pTargetFilterName(mTargetFilter);
        }
    });
    // Raised last, after the instrument and configuration steps, and also when one of those was
    // skipped on an error.
    TargetFilterChangedEvent.raise(mTargetFilter);
}

// Creates the three buttons once, then sets them from the configuration. There are three outcomes:
// no override, override with Shunt or Clamp, and override with Manual.
void FHalvexTestGuide::SetUpMasInputButtons() {
    const auto config = CommonConfig(mTestElement);
    if (!config) {
        return;
    }
    // Testing for Shunt alone is enough because the three are added together.
    if (!xtbToolbar->Button(kShunt)) {
        xtbToolbar->AddButton(kShunt, Lang("25612::Shunt"));
        xtbToolbar->AddButton(kClamp, Lang("25613::Clamp"));
        xtbToolbar->AddButton(kManual, Lang("25614::Manual"));
    }
    // True for kinds 2, 4 and 5, the same set that CheckDetectorSupport tests before calling.
    const bool withMeter = mDetectorKind == 2 || mDetectorKind > 3;
    const bool visible = config->MASInputOverride() && withMeter;
    Button(kShunt)->Visible(visible);
    Button(kClamp)->Visible(visible);
    Button(kManual)->Visible(visible);
    // Without the override the buttons are hidden, yet their state still follows MASInput: true
    // selects Shunt, false selects Clamp, and the other two are disabled.
    if (!config->MASInputOverride()) {
        if (config->MASInput()) {
            Button(kShunt)->Enabled(true);
            Button(kShunt)->Checked(true);
            Button(kClamp)->Enabled(false);
        } else {
            Button(kShunt)->Enabled(false);
            Button(kClamp)->Enabled(true);
            Button(kClamp)->Checked(true);
        }
        Button(kManual)->Enabled(false);
        return;
    }
    const std::string manual = Lang("25614::Manual");
    // The stored choice is the translated caption itself, so it must be compared and written
    // through the same Lang keys as the buttons. Any value other than Manual is replaced by the
    // caption that fits MASInput.
    if (config->TestGuideMASInput() != manual) {
        if (config->MASInput()) {
            Button(kShunt)->Checked(true);
            config->TestGuideMASInput(Lang("25612::Shunt"));
        } else {
            Button(kClamp)->Checked(true);
            config->TestGuideMASInput(Lang("25613::Clamp"));
        }
        return;
    }
    // Reached only with the override on and Manual stored; the other two outcomes return without
    // raising MASInputChanged.
    Button(kManual)->Checked(true);
    if (mDetectorOption == 2 && mConnectedKind == 2) {
        Button(host::testguide::kButtonStart)->Enabled(false);
    }
    if (mResultView) {
        automation::objectRef(mResultView).MASInputOverride(true);
    }
    MASInputChanged.raise();
}

// Returns the enabled states in the order Shunt, Clamp, Manual, such as "1,1,0", and then disables
// all three. SetToolBarButtonStatus takes that text to restore them. An empty text means the
// buttons were left alone, because the kind does not use them or the override is off.
std::string FHalvexTestGuide::GetToolBarButtonStatus() {
    if (mDetectorKind != 2 && mDetectorKind != 4 && mDetectorKind != 5) {
        return {};
    }
    if (mTestElement) {
        const auto config = CommonConfig(mTestElement);
        if (config && !config->MASInputOverride()) {
            return {};
        }
    }
    std::string text;
    for (const std::int32_t id : {kShunt, kClamp, kManual}) {
        if (!text.empty()) {
            text += ",";
        }
        text += Button(id)->Enabled() ? "1" : "0";
    }
    for (const std::int32_t id : {kShunt, kClamp, kManual}) {
        Button(id)->Enabled(false);
    }
    return text;
}

void FHalvexTestGuide::SetToolBarButtonStatus(const std::string& sStatus) {
    const auto parts = automation::Split(sStatus, ",");
    // A text of fewer than three parts leaves the buttons it does not name as they are.
    for (std::int32_t i = 0; i < 3 && i <= parts.UBound(); ++i) {
        // Relies on kShunt, kClamp and kManual being consecutive ids in the order the text was
        // written. "1,0,1" enables Shunt and Manual and disables Clamp; a part with any value
        // other than 1 disables its button.
        Button(kShunt + i)->Enabled(automation::Val(parts(i)) == 1);
    }
}

}  // namespace testlib
