#include "testlib/TestGuideLines.h"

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
    return index < values.size() ? values[index] : values.back();
}

}  // namespace

void BuildInstructionText(const CConfigCommon* config, std::int32_t testID,
                          std::uint8_t exposureIndex, std::vector<std::string>& lines) {
    if (config == nullptr || (config->DetectorName() != 1 && config->DetectorName() != 4)) {
        return;
    }
    const CConfigCommon& c = *config;
    const bool comma = LocaleUsesDecimalComma();
    auto sdd = [&] {
        return Variant(automation::CStr(Variant(c.pSDDValue())) + " " +
                       text(c.SDDUnit() == 1 ? "22101::Inches" : "22102::Centimeters"));
    };
    auto focalSpot = [&] { return Variant(focalSpotWord(c.FocalSpotSize() == 1)); };
    auto number = [](float value) -> Value { return [value] { return Variant(value); }; };
    auto setupNumber = [](const std::string& value) {
        return [value] { return Variant(ParseInvariantNumber(value)); };
    };
    auto setupText = [](const std::string& value) { return [value] { return Variant(value); }; };
    auto columnNumber = [&](std::uint8_t column) -> Value {
        return [&, column] {
            const auto e = entry(c, column, exposureIndex);
            return e ? Variant(ParseInvariantNumber(*e)) : Variant(std::string());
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
            return Variant(decimal && comma ? automation::Replace(e, ".", ",") : e);
        };
    };
    const std::string sddKey = "23191::1. Set SDD to %%1.";
    const std::string fss = "23192::    Set FSS to %%1.";
    const std::string focalSpotSize = "23167::    Set Focal Spot Size to %%1.";
    const std::string kv = "23193::    Set Machine kVp to %%1 KV.";
    const std::string mas = "22342::    Set Machine mAs to %%1.";
    const std::string ma = "22341::    Set Machine mA to %%1 mA.";
    const std::string time = "22343::    Set Machine Time to %%1 ms.";
    // A generator set-up other than 2 shows the mAs line, as set-up 1 does.
    const bool byTime = c.GeneratorSetup() == 2;
    switch (testID) {
        case kRadioRepro:
            addLine(lines, sddKey, sdd);
            addLine(lines, fss, focalSpot);
            addLine(lines, kv, number(c.pMachineKV()));
            if (byTime) {
                addLine(lines, ma, number(c.pMachineMA()));
                addLine(lines, time, number(c.pMachineTime()));
            } else {
                addLine(lines, mas, number(c.pMachineMAS()));
            }
            break;
        case kRadioAccuracy:
        case kRadioLinearity: {
            const bool accuracy = testID == kRadioAccuracy;
            addLine(lines, sddKey, sdd);
            addLine(lines, focalSpotSize, columnFocalSpot(accuracy ? 2 : 3));
            addLine(lines, kv, accuracy ? columnNumber(4) : number(c.pMachineKV()));
            addLine(lines, byTime ? ma : mas, columnNumber(accuracy ? 5 : 4));
            if (byTime) {
                addLine(lines, time, accuracy ? columnNumber(6) : number(c.pMachineTime()));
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
            addLine(lines, "22340::1. Set Machine kVp to %%1 KV.", number(c.pMachineKV()));
            addLine(lines, ma, number(c.pMachineMA()));
            addLine(lines, mas, number(c.pMachineMAS()));
            addLine(lines, time, number(c.pMachineTime()));
            addLine(lines, fss, focalSpot);
            break;
        case kMammoAec:
            addLine(lines, sddKey, setupNumber(c.pSourceToDetectorDistance()));
            addLine(lines, kv, setupNumber(c.pNominalKV()));
            addLine(lines, mas, columnNumber(2));
            addLine(lines, "23166::    Set Breast Thickness to %%1 cm.",
                    setupNumber(c.pBreastThickness()));
            addLine(lines, "23165::    Set SBD to %%1 cm.",
                    setupNumber(c.pSourceToBuckyDistance()));
            addLine(lines, "23164::    Set SID to %%1 cm.", setupNumber(c.pSID()));
            addLine(lines, "23161::    Set Filter to %%1.", setupText(c.pFilter()));
            addLine(lines, "23160::    Set Target Material to %%1.",
                    setupText(c.pTargetMaterial()));
            addLine(lines, "23194::    Set Glandular Fraction to %%1.",
                    setupText(c.pGlandularFraction()));
            addLine(lines, "23195::    Set Energy Correction Factor to %%1.",
                    setupText(c.pEnergyCorrectionFactor()));
            addLine(lines, "23196::    Set Density Control Settings to %%1.",
                    setupText(c.pDensityControlSettings()));
            addLine(lines, "23197::    Set Cassette Size to %%1 cm.", setupText(c.pCassetteSize()));
            addLine(lines, "23198::    Set Film Type to %%1.", setupText(c.pFilmType()));
            addLine(lines, "23199::    Set AEC Mode to %%1.", setupText(c.pAECMode()));
            addLine(lines, "23200::    Set Field Restriction to %%1.",
                    setupText(c.pFileldRestriction()));
            addLine(lines, "23201::    Set Imaging Mode to %%1.", setupText(c.pImagingMode()));
            addLine(lines, "23202::    Set Screen Type to %%1.", setupText(c.pScreenType()));
            addLine(lines, "23203::    Set Measured HVL to %%1.", setupText(c.pMeasuredHVL()));
            addLine(lines, "23204::    Set Phantom to %%1.", setupText(c.pPhantom()));
            break;
        case kMammoRadiation:
            addLine(lines, sddKey, number(c.pMachineSDD()));
            addLine(lines, kv, number(c.pMachineKV()));
            addLine(lines, time, number(c.pMachineTime()));
            addLine(lines, "23163::    Set Anode to %%1.", setupText(c.pMachineAnode()));
            addLine(lines, "23161::    Set Filter to %%1.", setupText(c.pMachineFilter()));
            addLine(lines, "23164::    Set SID to %%1 cm.", columnNumber(2));
            addLine(lines, mas, columnNumber(3));
            break;
        default:
            break;
    }
}

bool AnyDetectorConnected(const std::string& serialNumbers) {
    for (const auto& item : automation::Split(serialNumbers, ",")) {
        if (ParseInvariantNumber(item) > 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> UpdateStatusText(CConfigCommon& config, instrument::_CHalvexKivo* kivo,
                                          std::int32_t testID, std::uint8_t exposureIndex,
                                          StatusLineState& state) {
    std::vector<std::string> lines;
    const std::int32_t kind = config.DetectorName();
    auto guarded = [](auto&& step) { automation::skipOnError(step); };
    bool connected = false;
    guarded([&] { connected = kivo != nullptr && AnyDetectorConnected(kivo->pSerialNumber()); });
    if (connected) {
        addLine(lines, "22336:: Battery Status: %%1", [&] {
            if (kivo->pChargingStatus()) {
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
        addLine(lines, "22338:: %%1", [] { return Variant(std::string()); });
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
