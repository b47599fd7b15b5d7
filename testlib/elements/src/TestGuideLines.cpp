/*
 * Builds the text lines of the test guide and widens a choice of them to whole steps.
 * UpdateStatusText puts the detector's status first, lets BuildInstructionText append the set-up
 * lines of the test, and closes with the Start and exposure lines. Most of the text goes through
 * addLine, which runs the function that supplies a value and looks up the wording. The
 * StatusLineState handed in remembers between calls what was last shown, so that a difference can
 * be flagged. WholeSteps goes by how finished lines begin, with a number or an indent, to tell
 * which belong together.
 */
#include "testlib/TestGuideLines.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <host/LanguageService.h>
#include <instrument/_CHalvexKivo.h>

#include "testlib/CConfigCommon.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"
#include "testlib/TestIds.h"

namespace testlib {
namespace {

using automation::Variant;
using Value = std::function<Variant()>;

std::string text(const std::string& key, const std::vector<Variant>& arguments = {}) {
    return LanguageService().GetText("Halvex", key, arguments);
}

// Adds one line; a value or lookup that fails leaves the line empty and the next still come.
void addLine(std::vector<std::string>& lines, const std::string& key,
             const std::function<Variant()>& value) {
    if (lines.size() >= kMaxGuideLines) {
        return;
    }
    // The blank line goes in before the lookup, so a failure does not move the lines below it,
    // which the layouts address by number.
    lines.emplace_back();
    automation::skipOnError([&] { lines.back() = text(key, {value()}); });
}

std::string focalSpotWord(bool large) {
    return text(large ? "23001::Large" : "23002::Small");
}

// The entry of a per-exposure column for the exposure to be taken next; nothing when the
// column is empty.
std::optional<std::string> entry(const CConfigCommon& config, std::uint8_t column,
                                 std::uint8_t index) {
    TextColumn data;
    config.GetArrayData(column, data);
    if (!data.isDimensioned() || data.values().empty()) {
        return std::nullopt;
    }
    const auto& values = data.values();
    // The index counts from 0, and one past the end repeats the last entry: with three values,
    // index 2 and index 7 both give the third.
    return index < values.size() ? values[index] : values.back();
}

}  // namespace

// Appends to lines without clearing them, so the status lines already there keep their place. A
// null configuration, a detector other than 1 or 4, or a test without a case adds nothing.
void BuildInstructionText(const CConfigCommon* config, std::int32_t testID,
                          std::uint8_t exposureIndex, std::vector<std::string>& lines) {
    if (config == nullptr || (config->DetectorName() != 1 && config->DetectorName() != 4)) {
        return;
    }
    const CConfigCommon& c = *config;
    const bool comma = LocaleUsesDecimalComma();
    // A value that did not read is told as written, never as the value left in its place; one
    // left empty as nothing, never as 0.
    auto written = [&](const char* key) -> std::optional<Variant> {
        if (const auto* unread = c.Unread(key)) {
            return Variant(unread->text);
        }
        return std::nullopt;
    };
    // The unit is joined on here, so the value is text: 40 with unit 1 becomes 40, a space and the
    // word for inches. Any other unit reads as centimetres.
    auto sdd = [&, written] {
        const auto unread = written("SDDValue");
        return Variant(
            (unread ? automation::CStr(*unread) : automation::CStr(Variant(c.pSDDValue()))) + " " +
            text(c.SDDUnit() == 1 ? "22101::Inches" : "22102::Centimeters"));
    };
    auto focalSpot = [&] { return Variant(focalSpotWord(c.FocalSpotSize() == 1)); };
    auto number = [written](const char* key, float value) -> Value {
        const Variant told = written(key).value_or(Variant(value));
        return [told] { return told; };
    };
    auto setupNumber = [written](const char* key, const std::string& value) -> Value {
        const Variant told = written(key).value_or(automation::Trim(value).empty()
                                                       ? Variant(std::string())
                                                       : Variant(ParseInvariantNumber(value)));
        return [told] { return told; };
    };
    // These settings are shown as they are, with no check for an unread value; setupWritten below
    // adds that check but, unlike setupNumber, does not parse the text.
    auto setupText = [](const std::string& value) { return [value] { return Variant(value); }; };
    auto setupWritten = [written](const char* key, const std::string& value) -> Value {
        const Variant told = written(key).value_or(Variant(value));
        return [told] { return told; };
    };
    auto columnNumber = [&](std::uint8_t column) -> Value {
        // The column is copied since it is gone once this helper returns; c and exposureIndex can
        // be held by reference because addLine runs the function before BuildInstructionText ends.
        return [&, column] {
            const auto e = entry(c, column, exposureIndex);
            return e && !automation::Trim(*e).empty() ? Variant(ParseInvariantNumber(*e))
                                                      : Variant(std::string());
        };
    };
    auto columnFocalSpot = [&](std::uint8_t column) {
        return [&, column] {
            const auto e = entry(c, column, exposureIndex);
            return e ? Variant(focalSpotWord(automation::LCase(*e) == "1"))
                     : Variant(std::string());
        };
    };
    auto columnText = [&](std::uint8_t column, bool decimal) {
        return [&, column, decimal] {
            auto e = entry(c, column, exposureIndex).value_or("");
            // Where the locale uses a decimal comma, 2.5 becomes 2,5, but only for a column passed
            // as decimal; the mode text keeps its dots.
            return Variant(decimal && comma ? automation::Replace(e, ".", ",") : e);
        };
    };
    // The wording after the double colon matters to WholeSteps: a line starting with a number
    // opens a step, and the leading spaces of the others keep them in it.
    const std::string sddKey = "23191::1. Set SDD to %%1.";
    const std::string fss = "23192::    Set FSS to %%1.";
    const std::string focalSpotSize = "23167::    Set Focal Spot Size to %%1.";
    const std::string kv = "23193::    Set Machine kVp to %%1 KV.";
    const std::string mas = "22342::    Set Machine mAs to %%1.";
    const std::string ma = "22341::    Set Machine mA to %%1 mA.";
    const std::string time = "22343::    Set Machine Time to %%1 ms.";
    // A generator set-up other than 2 shows the mAs line, as set-up 1 does.
    const bool byTime = c.GeneratorSetup() == 2;
    // The order of the addLine calls fixes the line numbers used in TestGuideLayout.cpp. For
    // kRadioAccuracy by mAs on detector kind 1, two status lines come first, then SDD is 3, focal
    // spot 4, kVp 5, mAs 6, Start 7 and the exposure 8. A line added, dropped or moved here needs
    // the layouts changed with it.
    switch (testID) {
        case kRadioRepro:
            addLine(lines, sddKey, sdd);
            addLine(lines, fss, focalSpot);
            addLine(lines, kv, number("MachineKV", c.pMachineKV()));
            if (byTime) {
                addLine(lines, ma, number("MachinemA", c.pMachineMA()));
                addLine(lines, time, number("MachineTime", c.pMachineTime()));
            } else {
                addLine(lines, mas, number("MachinemAs", c.pMachineMAS()));
            }
            break;
        case kRadioAccuracy:
        case kRadioLinearity: {
            // The same column number means different things in the two tests. Accuracy varies the
            // kVp, from column 4, and takes mA or mAs from column 5; linearity holds the kVp at
            // the set-up value and reads mA or mAs from column 4.
            const bool accuracy = testID == kRadioAccuracy;
            addLine(lines, sddKey, sdd);
            addLine(lines, focalSpotSize, columnFocalSpot(accuracy ? 2 : 3));
            addLine(lines, kv, accuracy ? columnNumber(4) : number("MachineKV", c.pMachineKV()));
            addLine(lines, byTime ? ma : mas, columnNumber(accuracy ? 5 : 4));
            if (byTime) {
                addLine(lines, time,
                        accuracy ? columnNumber(6) : number("MachineTime", c.pMachineTime()));
            }
            break;
        }
        case kFluoroAccuracy:
        case kFluoroExposureRate:
            addLine(lines, sddKey, sdd);
            addLine(lines, fss, focalSpot);
            addLine(lines, kv, columnNumber(2));
            addLine(lines, ma, columnNumber(3));
            if (testID == kFluoroExposureRate) {
                addLine(lines, "22344::    Set Phantom Thickness to %%1.", columnText(4, true));
                addLine(lines, "22345::    Set Mode to %%1.", columnText(5, false));
            }
            break;
        case kMammoAccRepro:
            // This test has no SDD line, so the kVp line carries the number that opens the step
            // for the indented lines after it.
            addLine(lines, "22340::1. Set Machine kVp to %%1 KV.",
                    number("MachineKV", c.pMachineKV()));
            addLine(lines, ma, number("MachinemA", c.pMachineMA()));
            addLine(lines, mas, number("MachinemAs", c.pMachineMAS()));
            addLine(lines, time, number("MachineTime", c.pMachineTime()));
            addLine(lines, fss, focalSpot);
            break;
        case kMammoAec:
            addLine(lines, sddKey,
                    setupNumber("SourceToDetectorDistance", c.pSourceToDetectorDistance()));
            addLine(lines, kv, setupNumber("NominalKV", c.pNominalKV()));
            addLine(lines, mas, columnNumber(2));
            addLine(lines, "23166::    Set Breast Thickness to %%1 cm.",
                    setupNumber("BreastThickness", c.pBreastThickness()));
            addLine(lines, "23165::    Set SBD to %%1 cm.",
                    setupNumber("SouceToBuckyDistance", c.pSourceToBuckyDistance()));
            addLine(lines, "23164::    Set SID to %%1 cm.", setupNumber("SID", c.pSID()));
            addLine(lines, "23161::    Set Filter to %%1.", setupText(c.pFilter()));
            addLine(lines, "23160::    Set Target Material to %%1.",
                    setupText(c.pTargetMaterial()));
            addLine(lines, "23194::    Set Glandular Fraction to %%1.",
                    setupWritten("GlandularFraction", c.pGlandularFraction()));
            addLine(lines, "23195::    Set Energy Correction Factor to %%1.",
                    setupWritten("CorrectionFactor", c.pEnergyCorrectionFactor()));
            addLine(lines, "23196::    Set Density Control Settings to %%1.",
                    setupText(c.pDensityControlSettings()));
            addLine(lines, "23197::    Set Cassette Size to %%1 cm.",
                    setupWritten("CassetteSize", c.pCassetteSize()));
            addLine(lines, "23198::    Set Film Type to %%1.", setupText(c.pFilmType()));
            addLine(lines, "23199::    Set AEC Mode to %%1.", setupText(c.pAECMode()));
            addLine(lines, "23200::    Set Field Restriction to %%1.",
                    setupText(c.pFileldRestriction()));
            addLine(lines, "23201::    Set Imaging Mode to %%1.", setupText(c.pImagingMode()));
            addLine(lines, "23202::    Set Screen Type to %%1.", setupText(c.pScreenType()));
            addLine(lines, "23203::    Set Measured HVL to %%1.",
                    setupWritten("MeasuredHVL", c.pMeasuredHVL()));
            addLine(lines, "23204::    Set Phantom to %%1.", setupText(c.pPhantom()));
            break;
        case kMammoRadiation:
            addLine(lines, sddKey, number("SDD", c.pMachineSDD()));
            addLine(lines, kv, number("MachineKV", c.pMachineKV()));
            addLine(lines, time, number("MachineTime", c.pMachineTime()));
            addLine(lines, "23163::    Set Anode to %%1.", setupText(c.pMachineAnode()));
            addLine(lines, "23161::    Set Filter to %%1.", setupText(c.pMachineFilter()));
            addLine(lines, "23164::    Set SID to %%1 cm.", columnNumber(2));
            addLine(lines, mas, columnNumber(3));
            break;
        default:
            break;
    }
}

namespace {

// The digits must start at the first character and be followed at once by a dot: "12. Set" passes,
// "12 Set" and an indented "1. Set" do not.
bool numberedStep(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
    }
    return digits > 0 && digits < line.size() && line[digits] == '.';
}

// An empty line is not indented, so one left blank by a failed lookup ends the current step in
// WholeSteps.
bool indented(const std::string& line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

}  // namespace

std::vector<std::int16_t> WholeSteps(const std::vector<std::string>& lines,
                                     const std::vector<std::int16_t>& items) {
    // The step each line belongs to: the index of its numbered line, or none.
    std::vector<std::optional<std::size_t>> stepOf(lines.size());
    std::optional<std::size_t> step;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (numberedStep(lines[i])) {
            step = i;
        } else if (!indented(lines[i])) {
            step.reset();
        }
        stepOf[i] = step;
    }
    std::vector<bool> shown(lines.size(), false);
    std::vector<std::int16_t> others;
    for (const std::int16_t item : items) {
        if (item < 1 || static_cast<std::size_t>(item) > lines.size()) {
            others.push_back(item);
            continue;
        }
        const auto at = static_cast<std::size_t>(item - 1);
        shown[at] = true;
        // Without the stepOf[at] test, a line outside any step would bring in all the others that
        // have none, since two empty optionals compare equal.
        for (std::size_t i = 0; i < lines.size() && stepOf[at]; ++i) {
            shown[i] = shown[i] || stepOf[i] == stepOf[at];
        }
    }
    std::vector<std::int16_t> whole;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (shown[i]) {
            whole.push_back(static_cast<std::int16_t>(i + 1));
        }
    }
    whole.insert(whole.end(), others.begin(), others.end());
    return whole;
}

// The serial numbers come as one comma-separated string, in which 0 does not count as a detector:
// with "0,1234" the instrument is asked whether it is connected, with "0,0" it is not asked and
// the answer is false.
bool AnyDetectorConnected(instrument::_CHalvexKivo& kivo) {
    const auto items = automation::Split(kivo.pSerialNumber(), ",");
    const bool listed = std::any_of(items.begin(), items.end(), [](const auto& item) {
        return ParseInvariantNumber(item) > 0;
    });
    return listed && kivo.IsDetectorConnected();
}

// A null kivo, or a connection query that fails, counts as not connected. state.changed is raised
// here but not lowered, so clearing it is up to the caller.
std::vector<std::string> UpdateStatusText(CConfigCommon& config, instrument::_CHalvexKivo* kivo,
                                          std::int32_t testID, std::uint8_t exposureIndex,
                                          StatusLineState& state) {
    std::vector<std::string> lines;
    const std::int32_t kind = config.DetectorName();
    auto guarded = [](auto&& step) { automation::skipOnError(step); };
    bool connected = false;
    guarded([&] { connected = kivo != nullptr && AnyDetectorConnected(*kivo); });
    if (connected) {
        addLine(lines, "22336:: Battery Status: %%1", [&] {
            if (kivo->pChargingStatus()) {
                // Setting the percentage to 0 makes the first reading after charging count as new:
                // 80 before and 80 after still raises changed, as 80 differs from 0.
                state.lastPercentage = 0;
                if (!state.chargingShown) {
                    state.chargingShown = true;
                    state.changed = true;
                }
                return Variant(text("22335::Charging"));
            }
            const std::uint8_t percentage = kivo->pPercentageCharge();
            state.chargingShown = false;
            if (percentage != state.lastPercentage) {
                state.lastPercentage = percentage;
                state.changed = true;
            }
            return Variant(std::to_string(percentage) + "%");
        });
        if (kind == 1 || kind == 4) {
            addLine(lines, "22337:: Target/Filter: %%1", [&] {
                if (config.pTargetFilterName() != state.lastTargetFilter) {
                    state.lastTargetFilter = config.pTargetFilterName();
                    state.changed = true;
                }
                return Variant(config.pTargetFilterName());
            });
        } else if (kind == 3 || kind == 5) {
            addLine(lines, "25136::Ion Chamber : %%1", [&] {
                const std::string name = kivo->GetIonChamberName();
                return Variant(name.empty() ? text("25137::No Ion Chamber") : name);
            });
        }
    } else {
        addLine(lines, "22338:: %%1",
                [] { return Variant(text("22864::Detector not connected")); });
        // This second line has no value but fills the place of the target/filter or ion chamber
        // line, so the lines below keep their numbers when the detector drops out.
        addLine(lines, "22338:: %%1", [] { return Variant(std::string()); });
        // With the last shown values reset, a non-zero charge or a target/filter name is flagged
        // as changed once a detector is back.
        state.lastPercentage = 0;
        state.chargingShown = false;
        state.lastTargetFilter.clear();
    }
    if (kind == 2 || kind == 4 || kind == 5) {
        lines.emplace_back();
        guarded([&] {
            const std::string input = config.TestGuideMASInput();
            lines.back() = input.empty() ? text("25610::mAs Input  : %%1")
                                         : text("25610::mAs Input  : %%1", {Variant(input)});
        });
    }
    BuildInstructionText(&config, testID, exposureIndex, lines);
    // Kinds 1 and 4 get their set-up lines as step 1 from BuildInstructionText, so Start is 2 and
    // the exposure 3. Kinds 2, 3 and 5 get none and begin at 1. This choice has to agree with the
    // detector check there.
    const std::int32_t step = (kind == 1 || kind == 4)                ? 2
                              : (kind == 2 || kind == 3 || kind == 5) ? 1
                                                                      : 0;
    addLine(lines, "22347::%%1. Click 'Start' to begin the test.",
            [step] { return Variant(step); });
    addLine(lines, "22348::%%1. Take exposure.", [step] { return Variant(step + 1); });
    guarded([&] {
        if (kivo == nullptr) {
            return;
        }
        // The name is passed on even when empty, while the calibration values are set only along
        // with a named chamber. A failure here skips the rest of the block, and the lines are
        // still returned.
        const std::string name = kivo->GetIonChamberName();
        config.IonChamberName(name);
        if (!name.empty()) {
            config.CalConstant(kivo->GetCalConst());
            config.CalFactor(kivo->GetCalFactor());
        }
    });
    return lines;
}

}  // namespace testlib
