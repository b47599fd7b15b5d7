/*
 * Gives access to the host's language service and keeps one exposure label for the process.
 * InitExposureLabel sets the label from the host's installed version and the translated text;
 * ExposureLabel reads it or replaces it. The label is empty until one of these has set it.
 */
#include "testlib/MLanguageID.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <platform/registry.h>

namespace testlib {

// The host's product under the uninstall root; "2.7.0" there makes the label a text of 9.
const char* const kHostUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ovant";

namespace {

const char* const kExposureKey = "23183::Exposure ";

std::string& label() {
    static std::string text;
    return text;
}

}  // namespace

host::LanguageService& LanguageService() {
    return host::languageService();
}

std::string HalvexText(const std::string& key) {
    std::string text;
    automation::skipOnError([&] { text = LanguageService().GetText("Halvex", key); });
    return text;
}

const std::string& ExposureLabel() {
    return label();
}
void ExposureLabel(std::string value) {
    label() = std::move(value);
}

void InitExposureLabel() {
    std::string version;
    automation::skipOnError([&] {
        // The host's installer writes the key: without one the version is missing, no fault.
        if (!platform::Registry::keyExists(platform::Hive::LocalMachine, kHostUninstallKey)) {
            return;
        }
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kHostUninstallKey);
        version = automation::CStr(registry.GetValue("DisplayVersion"));
    });
    // The key itself is the fallback label: it stays when the version is another one or missing,
    // and when the lookup below fails.
    label() = kExposureKey;
    if (automation::StrComp(version, "2.7.0", automation::CompareMode::Text) != 0) {
        return;
    }
    automation::skipOnError([&] {
        const std::string text = LanguageService().GetText("Halvex", kExposureKey);
        const std::int32_t length = automation::Len(text);
        if (length > 9) {
            label() = automation::Left(text, 9);
        } else if (length < 9) {
            // Short texts are filled up with spaces on the right: one of 5 characters gets 4.
            // Longer ones are cut above, so 12 characters lose their last 3.
            label() = text + automation::Space(9 - length);
        }
    });
}

}  // namespace testlib
