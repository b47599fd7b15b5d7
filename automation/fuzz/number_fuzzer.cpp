// Number texts from outside (readings, documents, the operator): Val, the locale readers
// and Format of a text must give a result or raise a run-time error, nothing else.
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
        automation::Val(text);
    } catch (const automation::Error&) {
    }
    try {
        const double value = automation::CDbl(text);
        automation::CStr(value);
        automation::Format(value, "0.0#");
        automation::CLng(text);
    } catch (const automation::Error&) {
    }
    automation::IsNumeric(text);
    try {
        automation::Format(text, "#,##0.0####");
    } catch (const automation::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const automation::LocaleSettings point = automation::LocaleSettings::english();
    static const automation::LocaleSettings comma = automation::LocaleSettings::fromName("de_DE");
    readUnder(point, text);
    readUnder(comma, text);
    return 0;
}
