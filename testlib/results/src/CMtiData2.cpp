/*
 * Resolves a detector's display name: a stored name wins, otherwise the localized text, and a
 * failed lookup leaves it empty.
 */
#include "testlib/CMtiData2.h"

#include <automation/error.h>
#include <host/LanguageService.h>

namespace testlib {

std::string CMtiData2::DetectorName() const {
    if (!detectorName_.empty()) {
        return detectorName_;
    }
    std::string name;
    automation::skipOnError(
        [&] { name = host::languageService().GetText("Halvex", "23159::HalvexWD"); });
    return name;
}

}  // namespace testlib
