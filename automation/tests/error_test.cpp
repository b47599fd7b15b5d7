#include <automation/array.h>
#include <automation/error.h>
#include <automation/testing/fault_check.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace automation {
namespace {

TEST(Errors, CarryNumberSourceAndStandardDescription) {
    const Error e(err::kSubscriptOutOfRange, "OvantHalvexTest.CResultCommon");
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.source(), "OvantHalvexTest.CResultCommon");
    EXPECT_EQ(e.description(), "Subscript out of range");
    EXPECT_EQ(Error(6).description(), "Overflow");
    EXPECT_EQ(Error(13).description(), "Type mismatch");
    EXPECT_EQ(Error(457, {}, "mine").description(), "mine");
    EXPECT_EQ(Error(60000).description(), "Application-defined or object-defined error");
}

// A fault of our C++ taken for a run-time error is recorded: it is never silent.
TEST(Errors, CurrentErrorMapsOtherExceptions) {
    struct Case {
        std::function<void()> thrower;
        int number;
        bool fault;
    };
    const Case cases[] = {
        {[] { raise(53); }, 53, false},
        {[] { throw HostError(static_cast<std::int32_t>(0x8004A400), "Halvex", "src", 4); },
         static_cast<int>(0x8004A400), false},
        {[] { throw std::bad_alloc(); }, 7, false},
        {[] { throw std::out_of_range("x"); }, 9, true},
        {[] { throw std::overflow_error("x"); }, 6, true},
        {[] { throw std::runtime_error("x"); }, 51, true},
        {[] { throw 42; }, 51, true},
    };
    for (const Case& c : cases) {
        try {
            c.thrower();
        } catch (...) {
            EXPECT_EQ(currentError().number(), c.number);
        }
        EXPECT_EQ(takeRecordedFaults().size(), c.fault ? 1U : 0U) << c.number;
    }
}

// A member that goes on with the next statement: the failing read is skipped, the later
// steps still run, and the target of the failed assignment keeps its value.
TEST(OnErrorGoOn, AFailingStepIsSkippedAndTheNextRuns) {
    Array<int> readings(0, 2);
    readings(2) = 30;
    int value = -1;
    std::vector<int> done;
    ResumeNext next;
    next([&] { value = readings(readings.UBound() + 1); });
    next([&] { done.push_back(1); });
    next([&] { value = readings(2); });
    EXPECT_EQ(value, 30);
    EXPECT_EQ(done, std::vector<int>{1});
    EXPECT_TRUE(next.failed());
    EXPECT_EQ(next.number(), err::kSubscriptOutOfRange);
    next.clear();
    EXPECT_EQ(next.number(), 0);

    EXPECT_FALSE(skipOnError([&] { readings(-1) = 1; }));
    EXPECT_TRUE(skipOnError([&] { readings(0) = 1; }));
}

TEST(OnErrorGoOn, AFailingConditionTakesTheThenBranch) {
    Array<int> empty;
    EXPECT_TRUE(conditionOrThen([&] { return empty.UBound() > 5; }));
    EXPECT_FALSE(conditionOrThen([] { return false; }));
    ResumeNext next;
    EXPECT_TRUE(next.condition([&] { return empty(0) == 1; }));
    EXPECT_EQ(next.number(), err::kSubscriptOutOfRange);
}

// Going on is for the run-time's errors. A fault of our C++ is passed over as well (by a step
// that goes on, or a member that ends in its handler), but not in silence: it is recorded, the
// hook (the host's error log) hears it, and the test main fails the case.
TEST(OnErrorGoOn, AFaultThatIsNoRunTimeErrorIsRecordedAndFailsTheCase) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* recorded;  // how the record starts; null: nothing recorded
    };
    const Case cases[] = {
        {"a run-time error", [] { raise(err::kFileNotFound); }, nullptr},
        {"a host error",
         [] { throw HostError(static_cast<std::int32_t>(0x8004A400), "Halvex", "src", 4); },
         nullptr},
        {"memory that ran out", [] { throw std::bad_alloc(); }, nullptr},
        {"an index past the end", [] { (void)std::vector<int>().at(3); }, "std::out_of_range: "},
        {"a logic fault", [] { throw std::logic_error("no reader"); },
         "std::logic_error: no reader"},
        {"no exception class", [] { throw 42; }, "int"},
    };
    std::vector<std::string> heard;
    setFaultHook([&heard](const std::string& fault) { heard.push_back(fault); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        EXPECT_FALSE(skipOnError(c.thrower));
        EXPECT_TRUE(conditionOrThen([&c] { return (c.thrower(), false); }));
        ResumeNext next;
        EXPECT_FALSE(next(c.thrower));
        EXPECT_TRUE(next.failed());
        // A member that ends in its handler goes on after it too.
        EXPECT_FALSE(endInHandler(c.thrower, [](const Error&) {}));
        const std::vector<std::string> faults = takeRecordedFaults();
        EXPECT_EQ(heard, faults);
        if (c.recorded == nullptr) {
            EXPECT_TRUE(faults.empty()) << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 4u);
        for (const std::string& fault : faults) {
            EXPECT_EQ(fault.rfind(c.recorded, 0), 0u) << fault;
        }
    }
    setFaultHook({});
    EXPECT_TRUE(skipOnError([] {}));
    EXPECT_TRUE(takeRecordedFaults().empty());

    skipOnError([] { throw std::logic_error("no reader"); });
    EXPECT_NONFATAL_FAILURE(
        testing::FaultCheck().OnTestEnd(*::testing::UnitTest::GetInstance()->current_test_info()),
        "a step that goes on passed over a fault: std::logic_error: no reader");
}

TEST(EndInHandler, TheHandlerEndsTheMember) {
    std::vector<std::string> log;
    const bool ranThrough = endInHandler(
        [&] {
            log.push_back("step 1");
            raise(err::kFileNotFound);
            log.push_back("step 2");
        },
        [&](const Error& e) { log.push_back("handled " + std::to_string(e.number())); });
    EXPECT_FALSE(ranThrough);
    EXPECT_EQ(log, (std::vector<std::string>{"step 1", "handled 53"}));
    EXPECT_TRUE(endInHandler([] {}, [](const Error&) { FAIL(); }));
}

TEST(HostErrors, APendingErrorIsPassedOnToTheCaller) {
    clearPendingHostError();
    EXPECT_THROW(passOnPendingHostError(), Error);
    // The member raises its own host error, its handler passes it on.
    auto save = [] {
        endInHandler(
            [] {
                HostError error(static_cast<std::int32_t>(0x8004A3C3), "Halvex",
                                "OvantHalvexTest.CConfigCommon", 3);
                setPendingHostError(error);
                throw error;
            },
            [](const Error& e) {
                if (dynamic_cast<const HostError*>(&e) != nullptr) {
                    passOnPendingHostError();
                }
            });
    };
    try {
        save();
        FAIL() << "the host error did not reach the caller";
    } catch (const HostError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x8004A3C3u);
        EXPECT_EQ(e.category(), "Halvex");
        EXPECT_EQ(e.source(), "OvantHalvexTest.CConfigCommon");
        EXPECT_EQ(e.severity(), 3);
    }
    ASSERT_TRUE(pendingHostError().has_value());
    clearPendingHostError();
    EXPECT_FALSE(pendingHostError().has_value());
}

TEST(MessageTexts, QuotesAreCutAndCountsGrouped) {
    EXPECT_EQ(quoted("short"), "\"short\"");
    const std::string long_(300, 'x');
    EXPECT_EQ(clipped(long_), std::string(200, 'x') + "...");
    const std::pair<std::size_t, const char*> counts[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {9990, "9,990"}, {1234567, "1,234,567"}};
    for (const auto& [count, text] : counts) {
        EXPECT_EQ(countText(count), text);
    }
}

// A quoted value names the character it holds that nobody would see; what shows stays as it is.
TEST(MessageTexts, AQuoteShowsWhatNobodyWouldSee) {
    const std::pair<std::string, const char*> cases[] = {
        {"5\xC2\xA0", "\"5<U+00A0>\""},      // a no-break space
        {"5\xE2\x80\xAF", "\"5<U+202F>\""},  // a narrow one
        {"\xE2\x80\x8B"
         "5",
         "\"<U+200B>5\""},  // a zero-width space
        {"\xEF\xBB\xBF"
         "5",
         "\"<U+FEFF>5\""},      // a byte-order mark
        {"5\t", "\"5\\x09\""},  // control characters, as every program shows them
        {"a\nb\x7F", "\"a\\x0Ab\\x7F\""},
        {"5\xC2\x85", "\"5<U+0085>\""},
        {"5 kV", "\"5 kV\""},                                // an ordinary blank shows
        {"\xC2\xB5Gy \xC3\xA9", "\"\xC2\xB5Gy \xC3\xA9\""},  // letters of any script
        {"\xFF", "\"\xFF\""},                                // no character at all
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(automation::quoted(text), shown) << text;
    }
}

}  // namespace
}  // namespace automation
