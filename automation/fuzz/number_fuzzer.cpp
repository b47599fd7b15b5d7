// Number texts from outside (readings, documents, the operator): Val, the locale readers
// and Format of a text must give a result or raise a run-time error, nothing else. A list of
// stored samples reads each plain item as Val reads it alone.
#include <automation/error.h>
#include <automation/locale.h>
#include <automation/numbers.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// The items read as a list are those Val reads alone, up to the first the list reader leaves.
void readAsList(const std::string& text) {
    std::vector<float> values;
    const char* const end = text.data() + text.size();
    const char* const stop = automation::readPlainSingleItems(text.data(), end, ',', values);
    const char* item = text.data();
    for (const float value : values) {
        const char* const next = std::find(item, end, ',');
        if (value != static_cast<float>(automation::Val(std::string(item, next)))) {
            std::abort();
        }
        item = next == end ? end : next + 1;
    }
    if (stop != nullptr && stop != item) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const automation::LocaleSettings point = automation::LocaleSettings::english();
    static const automation::LocaleSettings comma = automation::LocaleSettings::fromName("de_DE");
    readUnder(point, text);
    readUnder(comma, text);
    readAsList(text);
    return 0;
}
