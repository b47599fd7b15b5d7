// Helpers of the tests: the error a call raises, and the two locales every table where
// numbers meet text runs under.
#pragma once

#include <automation/array.h>
#include <automation/error.h>
#include <automation/locale.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace automation::testing {

// Texts as the controls take a column's settings or a list's items.
inline Array<std::string> texts(std::vector<std::string> values) {
    return Array<std::string>::fromVector(std::move(values));
}

// The run-time error number a call raises, 0 when it raises none.
inline int errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

enum class Separator { Point, Comma };

inline LocaleSettings settingsFor(Separator separator) {
    return separator == Separator::Point ? LocaleSettings::english()
                                         : LocaleSettings::fromName("de_DE.UTF-8");
}

inline std::string separatorName(const ::testing::TestParamInfo<Separator>& info) {
    return info.param == Separator::Point ? "PointLocale" : "CommaLocale";
}

// A fixture parameterised by the locale, installed for each test.
class UnderLocale : public ::testing::TestWithParam<Separator> {
  protected:
    bool comma() const { return GetParam() == Separator::Comma; }
    // The expected text with its "." written as the locale's decimal separator.
    std::string local(std::string text) const {
        if (comma()) {
            for (char& c : text) {
                if (c == '.') {
                    c = ',';
                }
            }
        }
        return text;
    }

  private:
    ScopedLocale locale_{settingsFor(GetParam())};
};

#define AUTOMATION_UNDER_BOTH_LOCALES(Fixture)                                           \
    INSTANTIATE_TEST_SUITE_P(Locales, Fixture,                                           \
                             ::testing::Values(::automation::testing::Separator::Point,  \
                                               ::automation::testing::Separator::Comma), \
                             ::automation::testing::separatorName)

}  // namespace automation::testing
