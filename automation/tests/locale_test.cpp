/*
 * Checks how locale settings are derived from a locale name or from environment variables, and how
 * a scoped locale changes the conversions. ScopedEnvironment and ScopedLocale both undo their
 * change on destruction, so nested scopes must end in reverse order, which block scope ensures.
 * The environment and the user locale belong to the whole process, so a case that left either
 * changed would affect later ones.
 */
#include <automation/locale.h>
#include <automation/numbers.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace automation {
namespace {

TEST(Locale, NamesGiveTheDesktopSettings) {
    struct Case {
        const char* name;
        const char* decimal;
        const char* shortDate;
        int codePage;
    };
    // The encoding and modifier after the language and country do not disturb the lookup, and an
    // unknown name such as "xx_YY" gets the same settings as "C".
    const Case cases[] = {
        {"C", ".", "M/d/yyyy", 1252},
        {"POSIX", ".", "M/d/yyyy", 1252},
        {"en_US.UTF-8", ".", "M/d/yyyy", 1252},
        {"en_GB.UTF-8", ".", "dd/MM/yyyy", 1252},
        {"de_DE.UTF-8@euro", ",", "dd.MM.yyyy", 1252},
        {"de_AT", ",", "dd.MM.yyyy", 1252},
        {"fr_FR.UTF-8", ",", "dd/MM/yyyy", 1252},
        {"pl_PL.UTF-8", ",", "dd.MM.yyyy", 1250},
        {"ru_RU.UTF-8", ",", "dd.MM.yyyy", 1251},
        {"xx_YY", ".", "M/d/yyyy", 1252},
    };
    for (const Case& c : cases) {
        const LocaleSettings s = LocaleSettings::fromName(c.name);
        EXPECT_EQ(s.decimalSeparator, c.decimal) << c.name;
        EXPECT_EQ(s.shortDateFormat, c.shortDate) << c.name;
        EXPECT_EQ(s.codePage, c.codePage) << c.name;
        // With equal separators a text like "1,234" could not be read one way.
        EXPECT_NE(s.thousandsSeparator, s.decimalSeparator) << c.name;
    }
}

// Sets environment variables for the scope of the object.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(std::map<std::string, std::optional<std::string>> values) {
        for (const auto& [name, value] : values) {
            // A null result means the variable was not set. It is saved as nullopt so the
            // destructor removes the variable again instead of leaving it empty. The text is
            // copied before set runs, since setenv may invalidate the pointer.
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            set(name, value);
        }
    }

  private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Locale, NumbersAndDatesFollowTheirOwnEnvironmentVariables) {
    // LC_ALL would override the single categories, so it is removed. With LC_CTYPE gone too, the
    // code page comes from LANG.
    ScopedEnvironment env({{"LC_ALL", std::nullopt},
                           {"LANG", "en_US.UTF-8"},
                           {"LC_NUMERIC", "de_DE.UTF-8"},
                           {"LC_TIME", "en_GB.UTF-8"},
                           {"LC_CTYPE", std::nullopt}});
    const LocaleSettings s = LocaleSettings::fromEnvironment();
    EXPECT_EQ(s.decimalSeparator, ",");
    EXPECT_EQ(s.shortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(s.codePage, 1252);

    // LC_NUMERIC and LC_TIME are still set by env here, so the Russian results show that LC_ALL
    // wins over them.
    ScopedEnvironment all({{"LC_ALL", std::string("ru_RU.UTF-8")}, {"LANG", std::nullopt}});
    const LocaleSettings r = LocaleSettings::fromEnvironment();
    EXPECT_EQ(r.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(r.codePage, 1251);
}

TEST(Locale, AScopedLocaleSwitchesEveryConversionAndRestores) {
    const LocaleSettings before = userLocale();
    {
        ScopedLocale comma(LocaleSettings::fromName("de_DE"));
        EXPECT_EQ(CStr(1.5), "1,5");
        {
            ScopedLocale point(LocaleSettings::english());
            EXPECT_EQ(CStr(1.5), "1.5");
        }
        // The inner scope has ended, so "," is the decimal separator again; under the English
        // settings this text would read as 15.
        EXPECT_EQ(CDbl("1,5"), 1.5);
    }
    EXPECT_EQ(userLocale(), before);
}

}  // namespace
}  // namespace automation
