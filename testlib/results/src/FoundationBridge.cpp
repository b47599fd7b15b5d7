/*
 * Gives the result code small helpers for reading numbers, unit texts, survey statuses and a
 * test's configuration. Most are stateless and look their texts up in the language service at each
 * call. The exception is the survey status, which one function writes and its overload reads from
 * an array shared by the whole process.
 */
#include "FoundationBridge.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/LanguageService.h>
#include <platform/trace.h>

namespace testlib::results {

double ParseInvariantNumber(const std::string& text) {
    try {
        // The comma is replaced before Val reads the text, so "1,5%" becomes "1.5" and gives 1.5;
        // a comma is thus a decimal mark, not a thousands separator.
        return automation::Val(automation::Replace(automation::Replace(text, ",", "."), "%", ""));
    } catch (const automation::Error&) {
        return 0;
    }
}

bool IsInRangeReading(const std::string& text) {
    auto& language = host::languageService();
    const std::string upper = automation::UCase(text);
    // Only the whole text is compared, so a reading that is neither mark counts as in range even
    // when it is no number.
    return upper != automation::UCase(language.GetText("Halvex", "22420::OL")) &&
           upper != automation::UCase(language.GetText("Halvex", "22421::UL"));
}

bool IsMainMeasurement(const std::string& name) {
    static const char* const kNames[] = {"kVp Avg",
                                         "kVp Max",
                                         "kV PPV",
                                         "Exposure",
                                         "Exposure Rate",
                                         "Exposure Time",
                                         "Exposure In Pulses",
                                         "HVL"};
    for (const char* main : kNames) {
        if (name == main) {
            return true;
        }
    }
    return false;
}

namespace {
std::string unitText(std::int32_t unit, std::initializer_list<const char*> keys) {
    // The unit is a position in the key list: for doses 1 picks "25115::Gy", while -1 or 3 gives
    // an empty text. Reordering a list changes what stored units mean.
    if (unit < 0 || unit >= static_cast<std::int32_t>(keys.size())) {
        return {};
    }
    return host::languageService().GetText("Halvex", *(keys.begin() + unit));
}
}  // namespace

std::string TVPressureUnitText(std::int32_t unit) {
    return unitText(unit, {"25105::inHg", "25106::mmHg", "25107::mbar", "25108::hPa", "25109::feet",
                           "25110::meter"});
}
std::string TVTemperatureUnitText(std::int32_t unit) {
    // The literals are split before C and F because both are hex digits and would otherwise be
    // read as part of the \xB0 escape.
    return unitText(unit, {"25102::\xC2\xB0"
                           "C",
                           "25103::\xC2\xB0"
                           "F",
                           "25104::K"});
}
std::string TVDoseUnitText(std::int32_t unit) {
    return unitText(unit, {"25114::R", "25115::Gy", "25121::C"});
}
std::string TVDoseRateUnitText(std::int32_t unit) {
    return unitText(unit, {"25116::/Sec", "25117::/Min", "25118::/Hour", "25119::/Pulse"});
}

namespace {
// One slot for each SurveyStatus value, used as the index without a check; a new value needs a
// larger array. All start at 0.
std::int32_t surveyStatuses[7] = {};
}

std::int32_t surveyStatus(SurveyStatus which) {
    return surveyStatuses[static_cast<int>(which)];
}

void surveyStatus(SurveyStatus which, std::int32_t value) {
    surveyStatuses[static_cast<int>(which)] = value;
}

void Trace(const std::string& line) {
    platform::traceLine(line);
}

}  // namespace testlib::results

#include <host/IConfigData.h>
#include <host/ITestElement.h>

namespace testlib::results {

std::shared_ptr<IResultConfig> resultConfig(const std::shared_ptr<host::IConfigData>& config) {
    return std::dynamic_pointer_cast<IResultConfig>(config);
}

std::shared_ptr<IResultConfig> ownerConfig(const std::shared_ptr<host::ITestElement>& owner) {
    if (!owner) {
        return nullptr;
    }
    std::shared_ptr<host::IConfigData> config;
    // If this fails, config stays null and so does the result.
    automation::skipOnError([&] { config = owner->Configuration(); });
    return resultConfig(config);
}

}  // namespace testlib::results
