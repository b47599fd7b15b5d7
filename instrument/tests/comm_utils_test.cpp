/*
 * Exercises the helpers behind the instrument windows one by one, from text and number conversion
 * to display names, dates and the one-record store. Rules with many outcomes run as a table
 * through one loop, which prints the failing case's inputs. Registry, locale and today's date come
 * from scoped objects that must exist before the helper is called. Detector records come from one
 * builder, so a test changes just the field it is about.
 */
#include <gtest/gtest.h>

#include <platform/registry.h>
#include <platform/testing/PrivateRuntime.h>

#include <automation/dates.h>
#include <automation/locale.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/WindowPlacement.h>

#include "instrument/CStoreDetectorType.h"
#include "instrument/FConnect.h"
#include "instrument/MCommUtils.h"
#include "instrument/frmDateTime.h"

namespace instrument {
namespace {

// The kind sits above seven digits of serial, so kind 4 with serial 1234 gives 40001234; a serial
// of 10,000,000 or more would run into the kind. Self-test results start at 1, which counts as
// passed.
DetectorInfo record(std::uint32_t kind, std::uint32_t serial, std::uint8_t variant = 0) {
    DetectorInfo info{};
    info.Kind = kind;
    info.RawSerial = serial;
    info.NameSerial = kind * 10'000'000 + serial;
    info.VariantFlag = variant;
    for (auto& result : info.SelfTest.Results) {
        result = 1;
    }
    return info;
}

TEST(CommUtils, NumberAndSelfTestChecks) {
    EXPECT_TRUE(IsPositiveNumber("12"));
    for (const char* text : {"0", "-3", "abc", ""}) {
        EXPECT_FALSE(IsPositiveNumber(text)) << text;
    }
    DetectorInfo info = record(1, 1234);
    EXPECT_TRUE(IsSelfTestPassed(info));
    info.SelfTest.Results[5] = 0;
    EXPECT_FALSE(IsSelfTestPassed(info));
}

TEST(CommUtils, FixedFieldsCutPadAndTrim) {
    std::uint8_t four[4] = {9, 9, 9, 9};
    // The 9s make the padding visible: both bytes after AB must be overwritten with zero. A text
    // that fills the field, as below, gets no terminating zero.
    StringToByteArray("AB", 4, four);
    EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{65, 66, 0, 0}));
    StringToByteArray("ABCDEF", 4, four);
    EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{65, 66, 67, 68}));
    std::uint8_t two[2] = {};
    StringToByteArray("ABCDEF", 16, two);  // stores beyond the field are skipped
    EXPECT_EQ(two[1], 66);

    // Text ends at the first zero, so the 67 is dropped; without a zero the array's length ends
    // it. Blanks on both sides are trimmed.
    const std::uint8_t ab[] = {65, 66, 0, 67};
    const std::uint8_t blank[] = {32, 65, 32, 0};
    const std::uint8_t unterminated[] = {82, 104, 47, 82, 104};
    EXPECT_EQ(ByteArrayToString(ab), "AB");
    EXPECT_EQ(ByteArrayToString(blank), "A");
    EXPECT_EQ(ByteArrayToString(unterminated), "Rh/Rh");
}

TEST(CommUtils, CalibrationConstantsSplitTheSameInEveryLocale) {
    struct Case {
        float value;
        const char* mantissa;
        const char* exponent;
    };
    // The exponent stops at 20 either way and the mantissa takes the rest: 1E+25 becomes 100000
    // with +20. The decimal point must survive the German locale, which writes a comma.
    const Case cases[] = {
        {1234.5F, "1.2345", "+03"}, {0.05F, "5", "-02"},      {0, "0", "+00"},
        {-250, "-2.5", "+02"},      {3.7E-11F, "3.7", "-11"}, {1E+25F, "100000", "+20"}};
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        for (const Case& c : cases) {
            std::string mantissa;
            std::string exponent;
            const std::string text = SplitCalConstant(c.value, mantissa, exponent);
            EXPECT_EQ(mantissa, c.mantissa) << c.value << " " << locale;
            EXPECT_EQ(exponent, c.exponent) << c.value << " " << locale;
            EXPECT_EQ(text, mantissa + "E" + exponent);
        }
        std::string mantissa;
        std::string exponent;
        SplitCalConstant(1E-25F, mantissa, exponent);
        EXPECT_EQ(exponent, "-20");
    }
}

TEST(CommUtils, NameKeys) {
    for (const char key : std::string("-/:.09AZaz \b")) {
        EXPECT_TRUE(IsAllowedNameKey(key)) << key;
    }
    for (const std::int16_t key : {95, 64, 13, 0, 200}) {
        EXPECT_FALSE(IsAllowedNameKey(key)) << key;
    }
}

TEST(CommUtils, DisplayNamesByKindAndPart) {
    struct Case {
        DetectorInfo info;
        std::int32_t part;
        const char* name;
    };
    DetectorInfo empty = record(1, 1234);
    empty.NameSerial = 0;
    // For kind 5, part 0 joins both names and parts 1 and 2 pick one. Kind 2 keeps the comma after
    // an empty first name. A zero NameSerial gives no name even though the kind and raw serial are
    // set.
    const Case cases[] = {
        {record(1, 1234), 0, "HalvexWD 1234"},
        {record(4, 1234), 0, "HalvexWD 1234,HalvexWD mAs 1234"},
        {record(2, 1234), 0, ",mAs 1234"},
        {record(2, 1234), 1, ",mAs 1234"},
        {record(1, 1234), 2, "HalvexWD 1234"},
        {record(5, 123456, 1), 0, "Tavrin PTB 123456,Tavrin mAs 123456"},
        {record(5, 123456, 1), 1, "Tavrin PTB 123456"},
        {record(5, 123456, 1), 2, "Tavrin mAs 123456"},
        {record(7, 1), 0, ""},
        {empty, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDetectorDisplayName(c.info, c.part), c.name)
            << c.info.Kind << " part " << c.part;
    }
}

TEST(CommUtils, TestGuideTopmostFollowsTheHostSetting) {
    platform::testing::PrivateRuntime runtime;
    EXPECT_FALSE(IsTestGuideTopmost());  // no key
    struct Case {
        platform::RegistryValue value;
        bool topmost;
    };
    // The setting is no plain threshold: 4 is on, 8 off and 9 on again. The text 4 is off, so the
    // stored type counts too.
    const Case cases[] = {{std::uint32_t{4}, true},           {std::uint32_t{8}, false},
                          {std::uint32_t{9}, true},           {std::uint32_t{12}, true},
                          {std::uint32_t{0xFFFFFFFF}, false}, {std::string("4"), false}};
    for (const Case& c : cases) {
        platform::Registry::setValue(platform::Hive::LocalMachine, kTestGuideSettingsKey,
                                     kTestGuideSettingsValue, c.value);
        EXPECT_EQ(IsTestGuideTopmost(), c.topmost) << c.value.index();
    }
    forms::Form form("FConnect");
    // The last value written leaves the rule off, yet the form becomes topmost: MakeFormTopmost
    // does not ask the rule, so its caller has to.
    MakeFormTopmost(form);
    EXPECT_TRUE(form.TopMost());
}

TEST(CommUtils, CursorGoesToTheMiddleOfTheButton) {
    auto form = std::make_shared<forms::Form>("FScanForDetectors");
    form->Move(1500, 1500, 6000, 3000);
    auto button = form->add<forms::CommandButton>("btnStop");
    button->Move(150, 150, 1215, 375);  // 10, 10, 81 x 25 pixels
    CenterCursorOnWindow(button->hWnd());
    // At 15 twips to the pixel the form starts at 100, and half of 81 by 25 rounds down to 40 by
    // 12, giving 150, 122.
    EXPECT_EQ(forms::cursorPosition(), (forms::ScreenPoint{100 + 10 + 40, 100 + 10 + 12}));
    forms::setCursorPosition(1, 1);
    CenterCursorOnWindow(0);  // no such window: the cursor stays
    EXPECT_EQ(forms::cursorPosition(), (forms::ScreenPoint{1, 1}));
}

TEST(DateWindow, SetsValidDatesWholeAndInvalidOnesPartByPart) {
    automation::ScopedWallClock wall(automation::DateSerial(2026, 1, 31));
    automation::ScopedLocale locale(automation::LocaleSettings::english());
    struct Case {
        const char* day;
        const char* month;
        const char* year;
        const char* text;
    };
    // A valid date is set whole: 29, 2, 2012 would lose its month if applied in parts to
    // 1/31/2026. Otherwise a part that is blank, unreadable or makes no date keeps its old value:
    // for 29, 2, 2013 the day and year are taken but February is dropped, giving 1/29/2013.
    const Case cases[] = {
        {"5", "3", "2011", "3/5/2011"},   {"", "", "", "1/31/2026"},
        {"7", "", "", "1/7/2026"},        {"  ", "3", "2011", "3/31/2011"},
        {"31", "3", "2026", "3/31/2026"}, {"29", "2", "2012", "2/29/2012"},
        {"29", "2", "2013", "1/29/2013"}, {"1", "13", "2026", "1/1/2026"},
        {"x", "4", "2020", "1/31/2020"},
    };
    for (const Case& c : cases) {
        auto window = std::make_shared<frmDateTime>();
        window->SetDTPicketDate(c.day, c.month, c.year);
        EXPECT_EQ(window->GetDTPicketDate(), c.text) << c.day << "." << c.month << "." << c.year;
    }
    // One year after 29 February 2012 there is no such day, so the due date moves on to 1 March.
    EXPECT_EQ(dueDate({29, 2, 2012}).month, 3);
    EXPECT_EQ(dueDate({29, 2, 2012}).day, 1);
    EXPECT_EQ(dueDate({15, 3, 2026}).year, 2027);
}

TEST(RecordStore, KeepsOneRecordByteForByteWithoutItsEntryList) {
    CStoreDetectorType store;
    const DetectorInfo zero = store.FetchDetectorInfo();
    EXPECT_EQ(zero.NameSerial, 0u);
    EXPECT_EQ(zero.Kind, 0u);
    DetectorInfo info = record(4, 1234);
    NRTargetFilterEntry entry{};
    info.Calibration.Entries = &entry;
    store.StoreDetectorInfo(info);
    const DetectorInfo back = store.FetchDetectorInfo();
    EXPECT_EQ(back.NameSerial, 40001234u);
    EXPECT_EQ(back.Calibration.Entries, nullptr);
    // The entry list belongs to the caller, so the store drops that pointer. Clearing it here too
    // leaves records that must match in every byte, padding included.
    info.Calibration.Entries = nullptr;
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
}


}  // namespace
}  // namespace instrument
