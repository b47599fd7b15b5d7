// Date texts from outside (survey dates, the date picker's text): parseDate must give a date
// in range or raise a run-time error; a date it gives is written back without fault.
#include <automation/dates.h>
#include <automation/error.h>
#include <automation/locale.h>
#include <automation/numbers.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void readUnder(const automation::LocaleSettings& locale, const std::string& text) {
    automation::ScopedLocale scoped(locale);
    try {
        const automation::Date date = automation::parseDate(text);
        automation::CStr(date);
        automation::Format(date, "dddd d mmmm yyyy hh:nn:ss AM/PM");
    } catch (const automation::Error&) {
    }
    try {
        automation::Format(text, "d/M/yyyy");
    } catch (const automation::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const automation::LocaleSettings us = automation::LocaleSettings::english();
    static const automation::LocaleSettings de = automation::LocaleSettings::fromName("de_DE");
    readUnder(us, text);
    readUnder(de, text);
    return 0;
}
