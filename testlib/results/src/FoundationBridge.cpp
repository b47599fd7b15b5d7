#include "FoundationBridge.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/LanguageService.h>

namespace testlib::results {

double ParseInvariantNumber(const std::string& text) {
    try {
        return automation::Val(automation::Replace(automation::Replace(text, ",", "."), "%", ""));
    } catch (const automation::Error&) {
        return 0;
    }
}

bool IsInRangeReading(const std::string& text) {
    auto& language = host::languageService();
    const std::string upper = automation::UCase(text);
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
    automation::skipOnError([&] { config = owner->Configuration(); });
    return resultConfig(config);
}

}  // namespace testlib::results
