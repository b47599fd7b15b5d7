// Localized texts of the library (category "Halvex") and the exposure column label.
#pragma once

#include <string>

namespace host {
class LanguageService;
}

namespace testlib {

// The library's language service (the host's one).
host::LanguageService& LanguageService();
// The key's text in the user's language, category "Halvex"; "" when the lookup fails.
std::string HalvexText(const std::string& key);

// The exposure column label: empty until InitExposureLabel; then the key "23183::Exposure "
// or, for host version 2.7.0, its translation cut or padded to 9 characters.
const std::string& ExposureLabel();
void ExposureLabel(std::string value);
void InitExposureLabel();

// Where the host's installed version is read: HKEY_LOCAL_MACHINE, the uninstall key of the
// host product, value "DisplayVersion". Nothing of ours writes it.
extern const char* const kHostUninstallKey;

}  // namespace testlib
