// The run's progress lines: what the terminal learns of each stored exposure through the
// element's result and configuration.
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <automation/error.h>
#include <forms/Form.h>
#include <host/IConfigData.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IResultData.h>
#include <host/TestContainerCore.h>
#include <host/TestElementCore.h>
#include <host/testguide/XTgToolbar.h>
#include <platform/clock.h>

#include "ExposureProgress.h"

namespace ovant {
namespace {

// A result that stores as the instrument tests' results do: one "Waveform" per exposure.
class StoredResult : public host::IResultData {
  public:
    std::int32_t exposures = 0;
    std::int32_t status = 0;
    bool measuring = false;  // its last exposure is still measured
    bool refuses = false;    // its Save and its verdict raise

    std::string Comment() const override { return {}; }
    void Comment(const std::string&) override {}
    bool HasDialog() override { return false; }
    std::int32_t Status() const override { return status; }
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant&) override {
        return nullptr;
    }
    std::int32_t MeasurementCount() const override { return 0; }
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return nullptr; }
    std::int32_t MTIID() const override { return 0; }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override {
        if (refuses) {
            automation::raise(automation::err::kInternalError, "StoredResult", "cannot save");
        }
        auto element = document->CreateElement("ResultItem");
        for (std::int32_t n = 0; n < exposures; ++n) {
            element->AddTextElement("Measurement", "");
        }
        for (std::int32_t n = 0; n < exposures; ++n) {
            element->AddTextElement("Waveform", "");
            element->AddTextElement("mAsWaveform", "");
        }
        return element;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&, const automation::ObjectPtr&) override {
    }
    host::ResultVerdict Verdict() const override {
        if (refuses) {
            automation::raise(automation::err::kInternalError, "StoredResult", "cannot judge");
        }
        host::ResultVerdict verdict;
        verdict.status = status;
        verdict.exposures = exposures;
        verdict.measuring = measuring;
        return verdict;
    }
};

class PlannedConfig : public host::IConfigData {
  public:
    std::string planned;  // empty: no count stored

    bool HasDialog() const override { return false; }
    std::shared_ptr<host::IConfigData> Clone() override {
        return std::make_shared<PlannedConfig>(*this);
    }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override {
        auto element = document->CreateElement("PlugInData");
        if (!planned.empty()) {
            element->AddTextElement("NumberOfExposures", planned);
        }
        return element;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&) override {}
};

struct Element {
    std::shared_ptr<host::TestElementCore> element = std::make_shared<host::TestElementCore>();
    std::shared_ptr<StoredResult> result = std::make_shared<StoredResult>();
    std::shared_ptr<PlannedConfig> config = std::make_shared<PlannedConfig>();

    Element(std::int32_t testID, const std::string& planned) {
        element->Initialize("Halvex", testID, testID);
        element->Result(result);
        config->planned = planned;
        element->Configuration(config);
    }
    void store(std::int32_t exposures, std::int32_t status) {
        result->exposures = exposures;
        result->status = status;
    }
};

class Progress : public ::testing::Test {
  protected:
    std::ostringstream out;
    std::ostringstream err;
    ExposureProgress progress{
        out, err, [](const host::ITestElement& e) { return "Test " + std::to_string(e.TestID()); },
        [](const host::ITestElement& e) {
            return e.Result()->Status() == 2 ? std::string("fail") : std::string("pass");
        }};

    std::string lines() {
        std::string text = out.str();
        out.str({});
        return text;
    }
};

TEST_F(Progress, EachStoredExposureIsToldOnceWithTheStatusAfterIt) {
    Element test(200, "3");
    progress.performing(test.element);
    progress.look();
    EXPECT_EQ(lines(), "") << "nothing stored yet";

    test.store(1, 1);
    progress.look();
    EXPECT_EQ(lines(), "200  Test 200  exposure 1 of 3  pass so far\n");
    progress.look();
    EXPECT_EQ(lines(), "") << "the same exposure twice";

    // Two exposures between looks: both are told.
    test.store(3, 2);
    progress.look();
    EXPECT_EQ(lines(),
              "200  Test 200  exposure 2 of 3  fail so far\n"
              "200  Test 200  exposure 3 of 3  fail so far\n");
}

// A fluoroscopic exposure is stored at its first reading and measured until its end: its line
// (on which a simulator sends the next exposure) waits until the test has taken it whole, and
// exposures taken before it are told meanwhile.
TEST_F(Progress, AnExposureStillMeasuredIsToldOnceTaken) {
    Element test(500, "3");
    progress.performing(test.element);
    test.store(1, 1);
    test.result->measuring = true;
    progress.look();
    EXPECT_EQ(lines(), "") << "exposure 1 is still measured";

    test.result->measuring = false;
    progress.look();
    EXPECT_EQ(lines(), "500  Test 500  exposure 1 of 3  pass so far\n");

    // Exposure 3 stored while 2 was taken between looks: 2 is told, 3 once it is taken.
    test.store(3, 2);
    test.result->measuring = true;
    progress.look();
    EXPECT_EQ(lines(), "500  Test 500  exposure 2 of 3  fail so far\n");
    progress.look();
    EXPECT_EQ(lines(), "");
    test.result->measuring = false;
    progress.performing(nullptr);
    EXPECT_EQ(lines(), "500  Test 500  exposure 3 of 3  fail so far\n");
}

TEST_F(Progress, ATestThatStartsOverIsToldFromItsFirstExposure) {
    Element test(100, "2");
    progress.performing(test.element);
    test.store(2, 1);
    progress.look();
    lines();
    test.store(0, 0);  // started again: the stored exposures are gone
    progress.look();
    test.store(1, 1);
    progress.look();
    EXPECT_EQ(lines(), "100  Test 100  exposure 1 of 2  pass so far\n");
}

TEST_F(Progress, TheNextElementGivesThePreviousOneItsLastLook) {
    Element first(100, "1");
    Element second(300, "");  // no fixed number of exposures
    progress.performing(first.element);
    first.store(1, 1);
    progress.performing(second.element);
    second.store(1, 2);
    progress.performing(nullptr);
    EXPECT_EQ(lines(),
              "100  Test 100  exposure 1 of 1  pass so far\n"
              "300  Test 300  exposure 1  fail so far\n");
}

TEST_F(Progress, WhatCannotBeToldIsPassedOver) {
    // A group is not followed: its children perform in turn.
    const auto group = std::make_shared<host::TestContainerCore>();
    group->Initialize("Halvex", 1, 1);
    progress.performing(group);
    progress.look();

    // A result not evaluated is not looked into, nor one that cannot be saved.
    Element unevaluated(100, "2");
    unevaluated.result->exposures = 1;
    progress.performing(unevaluated.element);
    progress.look();

    Element refusing(200, "1");
    progress.performing(refusing.element);
    refusing.store(1, 1);
    refusing.result->refuses = true;
    EXPECT_NO_THROW(progress.look());

    // A count that does not read counts as none.
    Element unreadable(300, "many");
    progress.performing(unreadable.element);
    unreadable.store(1, 1);
    progress.look();
    EXPECT_EQ(lines(), "300  Test 300  exposure 1  pass so far\n");
}

// A test left with fewer exposures than it asks for says so as it is left; one whose
// exposures were stored before it performed, or that took all it asks for, does not.
TEST_F(Progress, ATestLeftShortOfItsExposuresIsNotComplete) {
    Element short_(100, "3");
    progress.performing(short_.element);
    short_.store(1, 1);
    progress.look();
    short_.store(2, 1);
    Element whole(200, "1");
    progress.performing(whole.element);
    whole.store(1, 1);
    progress.performing(nullptr);
    EXPECT_EQ(lines(),
              "100  Test 100  exposure 1 of 3  pass so far\n"
              "100  Test 100  exposure 2 of 3  pass so far\n"
              "100  Test 100  not complete: 2 of 3 exposures\n"
              "200  Test 200  exposure 1 of 1  pass so far\n");
}

// A run that waits for an exposure that does not come says once, after a while, what it waits
// for, again for a later exposure; a test that takes no fixed number, or has all it takes,
// waits for nothing. On a virtual clock.
TEST_F(Progress, ALongWaitForAnExposureIsToldOnce) {
    const auto clock = std::make_shared<platform::VirtualClock>(0);
    const platform::ScopedClock installed(clock);
    Element test(100, "3");
    progress.performing(test.element);
    clock->advance(kLongWaitMs - 1);
    progress.look();
    EXPECT_EQ(err.str(), "");
    clock->advance(1);
    progress.look();
    progress.look();
    const std::string told =
        "ovant: test 100 (Test 100) has waited 60 s for exposure 1 of 3 from the detector; the "
        "run goes on waiting for it until its time-out\n";
    EXPECT_EQ(err.str(), told);

    test.store(1, 1);
    progress.look();
    clock->advance(kLongWaitMs - 1);
    progress.look();
    EXPECT_EQ(err.str(), told) << "the wait starts again with each exposure";
    clock->advance(1);
    progress.look();
    EXPECT_EQ(err.str(), told +
                             "ovant: test 100 (Test 100) has waited 60 s for exposure 2 of 3 "
                             "from the detector; the run goes on waiting for it until its "
                             "time-out\n");

    for (const char* planned : {"", "1"}) {
        err.str({});
        Element other(200, planned);
        other.store(1, 1);
        progress.performing(other.element);
        clock->advance(2 * kLongWaitMs);
        progress.look();
        EXPECT_EQ(err.str(), "") << planned;
    }
}

// A test's window: its test-guide toolbar tells whether the test runs.
class FTestWindow : public forms::Form {
  public:
    FTestWindow() : Form("FHalvexTestGuide") {
        xtbToolbar = add<host::testguide::XTgToolbar>("xtbToolbar");
        std::int32_t flags = 0;
        xtbToolbar->CreateButtons(flags, 3);
    }
    std::shared_ptr<host::testguide::XTgToolbar> xtbToolbar;
};

// The long wait says what the test waits for as its window shows it: the detector while the
// test runs (or has no window), else the person or script that is to press Start, or Next for
// a test that ended with fewer exposures. A window of another test tells nothing of this one.
// A command the running test offers (Wake Up Detector, its detector asleep) is named.
TEST_F(Progress, ALongWaitSaysWhatTheTestWaitsFor) {
    const auto clock = std::make_shared<platform::VirtualClock>(0);
    const platform::ScopedClock installed(clock);
    constexpr std::int32_t kNoWindow = -1;
    constexpr std::int32_t kOtherTest = -2;
    const std::string detector =
        "ovant: test 100 (Test 100) has waited 60 s for exposure 2 of 3 from the detector; the "
        "run goes on waiting for it until its time-out\n";
    struct Case {
        std::int32_t mode;
        std::string told;
    };
    constexpr std::int32_t kAsleep = -3;  // running, the test's Wake Up Detector offered
    const Case cases[] = {
        {kNoWindow, detector},
        {kOtherTest, detector},
        {host::testguide::kRunRunning, detector},
        {kAsleep,
         "ovant: test 100 (Test 100) has waited 60 s for exposure 2 of 3 from the detector; its "
         "window offers \"Wake Up Detector\": the detector may be waiting for it to be pressed; "
         "the run goes on waiting for it until its time-out\n"},
        {host::testguide::kRunIdle,
         "ovant: test 100 (Test 100) has waited 60 s for Start to be pressed in its window "
         "FHalvexTestGuide: its exposures come after it; the run goes on waiting for it until its "
         "time-out\n"},
        {host::testguide::kRunEvaluated,
         "ovant: test 100 (Test 100) has waited 60 s for Next to be pressed in its window "
         "FHalvexTestGuide, with 1 of 3 exposures; the run goes on waiting for it until its "
         "time-out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        err.str({});
        Element test(100, "3");
        Element other(200, "3");
        test.store(1, 1);
        const auto window = std::make_shared<FTestWindow>();
        if (c.mode != kNoWindow) {
            window->xtbToolbar->SetTestElement(c.mode == kOtherTest ? other.element : test.element,
                                               nullptr);
            window->xtbToolbar->SetRunMode(c.mode == kOtherTest ? host::testguide::kRunIdle
                                           : c.mode == kAsleep  ? host::testguide::kRunRunning
                                                                : c.mode);
            // The test's own commands: only those it offers now are named.
            window->xtbToolbar->AddButton(1200, "Wake Up Detector")->Enabled(c.mode == kAsleep);
            window->xtbToolbar->AddButton(1201, "Ion Chamber")->Visible(false);
            window->xtbToolbar->AddButton(1202, "Disconnect From Detectors")->Enabled(false);
            window->Show();
        }
        progress.performing(test.element);
        clock->advance(kLongWaitMs);
        progress.look();
        EXPECT_EQ(err.str(), c.told);
        forms::Unload(*window);
    }
}

}  // namespace
}  // namespace ovant
