// The exposure run on a virtual clock: a scripted instrument whose poll raises the readings,
// a recording window whose showing runs the operator's actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/array.h>
#include <automation/error.h>
#include <forms/Application.h>
#include <host/ITestEquipmentList.h>
#include <host/RunContext.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "recording_window.h"
#include "scripted_kivo.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CTestCommon.h"
#include "testlib/MMiscUtils.h"

namespace testlib {
namespace {

using testing::RecordingWindow;
using testing::ScriptedKivo;

constexpr std::int32_t kFluoroMode = 3;

class ExposureRun : public testing::TestlibTest {
  public:  // the scripts of a case table reach the fixture
    ExposureRun() { make(100, 5); }
    ~ExposureRun() override {
        PopupMenuOpen(false);
        RunInProgress(false);
    }

    void make(std::int32_t testID, std::uint8_t exposures, std::int32_t kind = 1) {
        element = std::make_shared<CTestCommon>();
        element->Initialize("OvantHalvexTest", testID, 1);
        config()->DetectorName(kind);
        config()->pNoOfExposures(exposures);
        element->SetWindowFactory([this] { return window; });
        element->SetKivoFactory([this] { return kivo; });
    }
    std::shared_ptr<CConfigCommon> config() const {
        return std::dynamic_pointer_cast<CConfigCommon>(element->Configuration());
    }
    std::shared_ptr<CResultCommon> result() const {
        return std::dynamic_pointer_cast<CResultCommon>(element->Result());
    }
    // One detector reading through the instrument's event.
    void expose(std::string kvp = "80", std::string time = "100") {
        std::string max = kvp, ppv = kvp, dose = "1", rate = "2", pulses = "3", pulseRate = "4",
                    pulseWidth = "5", hvl = "0.3";
        kivo->DataReady.raise(kvp, max, ppv, dose, rate, time, pulses, pulseRate, pulseWidth, hvl);
    }
    // Every poll delivers one exposure and finishes it; each poll notes the time and whether
    // the timer ran while it polled.
    void everyPollExposes(std::function<void(int)> also = {}) {
        kivo->poll = [this, also] {
            ++polls;
            pollTimes.push_back(clock->tickCount());
            timerRanDuringPoll = timerRanDuringPoll || element->PollTimerRunning();
            expose();
            if (also) {
                also(polls);
            }
            return true;
        };
    }
    std::size_t kivoCalls(const std::string& call) const {
        return static_cast<std::size_t>(std::count(kivo->calls.begin(), kivo->calls.end(), call));
    }
    // The operator presses Start, then leaves with Next.
    void startThenNext() {
        window->onShow = [this] {
            element->mfrmTestGuide_StartTest();
            element->mfrmTestGuide_NextTest();
        };
    }

    std::shared_ptr<CTestCommon> element;
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    std::shared_ptr<ScriptedKivo> kivo = std::make_shared<ScriptedKivo>();
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
    int polls = 0;
    std::vector<std::uint32_t> pollTimes;
    bool timerRanDuringPoll = false;
};

TEST_F(ExposureRun, SetsUpThenPollsOneTickAtATime) {
    make(100, 3);
    everyPollExposes([this](int poll) {
        if (poll == 1) {
            element->mfrmTestGuide_StartTest();  // a second Start while the run goes on
        }
    });
    startThenNext();
    element->Perform(context);

    const std::vector<std::string> setUp(kivo->calls.begin(), kivo->calls.begin() + 13);
    EXPECT_EQ(setUp,
              (std::vector<std::string>{"pDoseUnits", "pDoseRateUnits", "pFluoroType", "pTimeUnit",
                                        "pPercentKV", "pDelay", "pIncludeDelay", "pCurrentMode",
                                        "pCurrentSettings", "pTargetFilter", "ChangeAllsettings",
                                        "EnableMeasurements(True)", "InitTimer"}));
    EXPECT_EQ(kivoCalls("ChangeAllsettings"), 1u) << "Start twice gives one run";
    EXPECT_EQ(polls, 3) << "no poll after the last count";
    EXPECT_FALSE(timerRanDuringPoll);
    EXPECT_FALSE(element->PollTimerRunning());
    EXPECT_FALSE(RunInProgress());
    EXPECT_EQ(kivo->calls.back(), "EnableMeasurements(False)");
    EXPECT_EQ(result()->StoredExposureCount(), 3);
    // Evaluated, and judged by no limit (the run selects no standard): not a pass.
    EXPECT_EQ(result()->Status(), 0);
    EXPECT_EQ(result()->StatusText(), "no limit of the selected standards judged it");
    EXPECT_EQ(context->DoneElements().size(), 1u);
    EXPECT_TRUE(window->has("SetRunState 0 1"));
    EXPECT_FALSE(window->has("Next on")) << "a run that was not stopped";
}

TEST_F(ExposureRun, TickIntervalsAndASlowPoll) {
    struct Case {
        std::int32_t mode;
        std::uint32_t pollMs, gap;
    };
    const Case cases[] = {{1, 0, 500}, {kFluoroMode, 0, 1000}, {1, 700, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.pollMs));
        make(100, 3);
        config()->MeasurementMode(c.mode);
        polls = 0;
        pollTimes.clear();
        everyPollExposes([this, c](int) {
            if (c.pollMs > 0) {
                clock->advance(c.pollMs);  // the poll itself takes this long
            }
        });
        startThenNext();
        element->Perform(context);
        ASSERT_EQ(pollTimes.size(), 3u);
        // The timer restarts when a tick ends, so a slow poll delays the next one.
        EXPECT_EQ(pollTimes[1] - pollTimes[0], c.gap);
        EXPECT_EQ(pollTimes[2] - pollTimes[1], c.gap);
    }
}

// What a run leaves: the navigation code, the result, whether the element reported itself
// done, the exposures counted and the window's last state. The operator presses through the
// window's events, as the real window raises them.
TEST_F(ExposureRun, ScriptsAndOutcomes) {
    struct Case {
        const char* name;
        std::uint8_t exposures;
        std::function<void(ExposureRun&, int)> duringPoll;  // the operator, at poll n
        std::function<void(ExposureRun&)> after;            // the operator, after the run
        std::int32_t status;
        bool resultKept, done;
        std::int32_t detectors;  // registered with the run: every kept exposure names its own
        std::uint8_t counted;
        bool nextEnabled;
    };
    const auto nothing = [](ExposureRun&, int) {};
    const Case cases[] = {
        {"next without start",
         5,
         {},
         [](ExposureRun& t) { t.window->NextTest.raise(); },
         host::kNavigateNext,
         true,
         false,
         0,
         0,
         false},
        {"0 exposures", 0, nothing, [](ExposureRun& t) { t.window->NextTest.raise(); },
         host::kNavigateNext, true, true, 1, 0, false},
        {"power check fails after 2 of 5", 5,
         [](ExposureRun& t, int n) { t.kivo->powerOk = n < 2; },
         [](ExposureRun& t) { t.window->NextTest.raise(); }, host::kNavigateNext, true, false, 1, 2,
         true},
        {"radiographic stop", 5,
         [](ExposureRun& t, int n) {
             if (n == 2) {
                 t.window->StopTest.raise();
             }
         },
         [](ExposureRun& t) { t.window->NextTest.raise(); }, host::kNavigateNext, true, false, 1, 2,
         true},
        {"abort during the run", 5,
         [](ExposureRun& t, int n) {
             if (n == 2) {
                 t.window->AbortTest.raise();
             }
         },
         [](ExposureRun&) {}, host::kNavigateAbort, false, false, 0, 2, true},
        {"skip", 5, nothing, [](ExposureRun& t) { t.window->Skip.raise(); }, host::kNavigateSkip,
         false, false, 0, 5, false},
        {"previous", 5, nothing, [](ExposureRun& t) { t.window->Previous.raise(); },
         host::kNavigatePrevious, true, true, 1, 5, false},
        {"not applicable", 5, nothing, [](ExposureRun& t) { t.window->NA.raise(); },
         host::kNavigateNext, true, true, 1, 5, false},
        // The window's close box in the middle of a run: the run ends as a stop ends it,
        // what was measured stays and the navigation code is the one the context had.
        {"window closed during the run", 5,
         [](ExposureRun& t, int n) {
             if (n == 2) {
                 t.window->Unload();
             }
         },
         [](ExposureRun&) {}, host::kNavigatePrevious, true, false, 1, 2, true},
        // Next pressed in the middle of a run: the wait ends with the window.
        {"next during the run", 5,
         [](ExposureRun& t, int n) {
             if (n == 3) {
                 t.window->NextTest.raise();
             }
         },
         [](ExposureRun&) {}, host::kNavigateNext, true, true, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(100, c.exposures);
        kivo = std::make_shared<ScriptedKivo>();
        window = std::make_shared<RecordingWindow>();
        context = std::make_shared<host::RunContext>();
        context->Status(host::kNavigatePrevious);
        polls = 0;
        everyPollExposes([this, &c](int n) { c.duringPoll(*this, n); });
        window->onShow = [this, &c] {
            if (c.duringPoll) {
                window->StartTest.raise();
            }
            c.after(*this);
        };
        element->Perform(context);
        EXPECT_EQ(context->Status(), c.status);
        EXPECT_EQ(static_cast<bool>(element->Result()), c.resultKept);
        EXPECT_EQ(context->DoneElements().size(), c.done ? 1u : 0u);
        EXPECT_EQ(context->TestEquipment()->Count(), c.detectors);
        EXPECT_EQ(element->ExposureIndex(), c.counted);
        EXPECT_EQ(window->has("Next on"), c.nextEnabled);
        // No path leaves a run behind.
        EXPECT_FALSE(element->PollTimerRunning());
        EXPECT_FALSE(RunInProgress());
        EXPECT_FALSE(element->Flags().runGuard);
        if (c.duringPoll) {
            EXPECT_EQ(kivo->calls.back(), "EnableMeasurements(False)");
        }
    }
}

TEST_F(ExposureRun, RadiographicStopDisablesTheStopVariant) {
    everyPollExposes([this](int n) {
        if (n == 1) {
            element->mfrmTestGuide_StopTest();
        }
    });
    startThenNext();
    element->Perform(context);
    EXPECT_TRUE(window->has("201 off"));
    EXPECT_TRUE(element->Flags().stopRequested);
    EXPECT_EQ(polls, 1) << "the run ends after the current wait turn";
}

// The operator stops a running fluoroscopic exposure: later readings are ignored, the
// waveforms of the detector kind are fetched at once, and the exposure counts once.
TEST_F(ExposureRun, FluoroscopicStopMidExposure) {
    struct Case {
        std::int32_t detectorType;
        std::vector<std::int32_t> fetched;
    };
    const Case cases[] = {{1, {1}}, {2, {3}}, {4, {1, 3}}, {3, {}}, {5, {3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detectorType);
        make(500, 2);
        config()->MeasurementMode(kFluoroMode);
        for (std::uint8_t i = 0; i < 2; ++i) {
            config()->SetValue(i, 1, "1");
        }
        kivo = std::make_shared<ScriptedKivo>();
        kivo->samples = "1,2,3";
        window = std::make_shared<RecordingWindow>();
        window->detectorType = c.detectorType;
        context = std::make_shared<host::RunContext>();
        polls = 0;
        kivo->poll = [this] {
            ++polls;
            if (polls == 1) {
                kivo->EnableStopButton.raise(true);
                expose("70", "250");
                return false;  // the exposure runs on
            }
            if (polls == 2) {
                element->mfrmTestGuide_StopTest();
                expose("99");  // arrives after the stop: dropped
                return true;   // the instrument sees the end: already counted
            }
            kivo->EnableStopButton.raise(true);
            expose();
            return true;
        };
        startThenNext();
        element->Perform(context);
        std::vector<std::int32_t> fetched;
        for (const auto& request : kivo->waveformRequests) {
            fetched.push_back(request.value);
            EXPECT_EQ(request.rMin, 0.0F);
            EXPECT_EQ(request.points, 1000);
            EXPECT_EQ(request.rMax, request.value == 1 ? 250.0F : 1000.0F);
        }
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(polls, 3) << "counted once";
        EXPECT_EQ(window->count("DisplayTestResult 1"), 1u) << "the late reading is ignored";
        EXPECT_EQ(window->count("DisplayTestResult 2"), 1u);
        EXPECT_EQ(context->DoneElements().size(), 1u) << "the run went on to its end";
    }
}

// A fluoroscopic exposure is stored at its first reading and measured until its end: the
// result's verdict tells it, so that no one sends the next exposure while the test still takes
// this one's readings into it. A radiographic one is taken whole in the poll that reads it.
TEST_F(ExposureRun, TheVerdictTellsAnExposureStillMeasured) {
    for (const bool fluoroscopic : {true, false}) {
        SCOPED_TRACE(fluoroscopic ? "fluoroscopic" : "radiographic");
        make(500, 2);
        if (fluoroscopic) {
            config()->MeasurementMode(kFluoroMode);
        }
        kivo = std::make_shared<ScriptedKivo>();
        context = std::make_shared<host::RunContext>();
        polls = 0;
        std::vector<std::pair<std::int32_t, bool>> seen;  // the verdict before each poll
        kivo->poll = [&] {
            const host::ResultVerdict verdict = result()->Verdict();
            seen.emplace_back(verdict.exposures, verdict.measuring);
            ++polls;
            expose();
            return !fluoroscopic || polls % 2 == 0;  // a fluoroscopic end comes a poll later
        };
        startThenNext();
        element->Perform(context);
        seen.emplace_back(result()->Verdict().exposures, result()->Verdict().measuring);
        const std::vector<std::pair<std::int32_t, bool>> fluoro = {
            {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
        const std::vector<std::pair<std::int32_t, bool>> radio = {
            {0, false}, {1, false}, {2, false}};
        EXPECT_EQ(seen, fluoroscopic ? fluoro : radio);
    }
}

std::string kvpOf(const std::shared_ptr<CResultCommon>& result, std::uint8_t exposure) {
    return result->GetValue(exposure, 2);
}

// A run that ends (its time-out closes the window) while an exposure's reading is in and the
// exposure is not taken whole (its mAs reading or fluoroscopic end never came) keeps the
// exposures taken alone: the reading never stands as an exposure measured, nor judges one.
TEST_F(ExposureRun, AReadingOfAnExposureNotTakenIsNotKept) {
    for (const std::uint8_t taken : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(std::to_string(taken) + " taken");
        make(100, 3);
        kivo = std::make_shared<ScriptedKivo>();
        window = std::make_shared<RecordingWindow>();
        context = std::make_shared<host::RunContext>();
        polls = 0;
        kivo->poll = [this, taken] {
            ++polls;
            if (polls <= taken) {
                expose("80");
                return true;
            }
            expose("95");
            window->Unload();
            return false;
        };
        window->onShow = [this] { window->StartTest.raise(); };
        element->Perform(context);
        EXPECT_EQ(element->ExposureIndex(), taken);
        const host::ResultVerdict verdict = result()->Verdict();
        EXPECT_EQ(verdict.exposures, taken);
        EXPECT_FALSE(verdict.measuring);
        if (taken == 0) {
            EXPECT_EQ(verdict.status, host::kStatusNotEvaluated);
        } else {
            EXPECT_EQ(kvpOf(result(), 0), "80");  // exposure numbers from 0
            EXPECT_EQ(kvpOf(result(), 1), "");
        }
    }
}

// A waveform report after the exposure, by the exposure's import flag and the last reading.
TEST_F(ExposureRun, WaveformReports) {
    struct Case {
        const char* flag;
        std::uint8_t type;
        const char* time;
        bool downloaded;
    };
    const Case cases[] = {{"0", 1, "100", false},
                          {"1", 1, "0", false},
                          {"1", 1, "abc", false},
                          {"1", 3, "0", true},
                          {"1", 1, "100", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + "/" + std::to_string(c.type) + "/" + c.time);
        make(100, 1);
        config()->SetValue(0, 1, c.flag);
        kivo = std::make_shared<ScriptedKivo>();
        kivo->samples = "1,2,3";
        window = std::make_shared<RecordingWindow>();
        kivo->poll = [this, c] {
            expose("80", c.time);
            kivo->EnableStopButton.raise(false);
            kivo->CheckExposureWaveform.raise(c.type);
            return true;
        };
        startThenNext();
        element->Perform(context);
        EXPECT_EQ(kivo->waveformRequests.size(), c.downloaded ? 1u : 0u);
        // The empty waveform is shown first; a download shows its samples too.
        EXPECT_EQ(window->count("ShowWaveforms"), c.downloaded ? 2u : 1u);
        EXPECT_FALSE(element->PollTimerRunning());
    }
}

// The last count while the window's menu is open: the tick finishes the run once, and the
// waveform fetched in that tick does not start the timer again.
TEST_F(ExposureRun, LastCountUnderThePopupMenu) {
    make(100, 2);
    config()->SetValue(1, 1, "1");
    kivo->samples = "1,2,3";
    kivo->poll = [this] {
        ++polls;
        expose();
        if (polls == 1) {
            // The operator opens the menu: its own loop runs above the run's wait.
            forms::Application::instance().post([] {
                PopupMenuOpen(true);
                forms::Application::instance().runFor(5000);
                PopupMenuOpen(false);
            });
        } else {
            kivo->EnableStopButton.raise(false);
            kivo->CheckExposureWaveform.raise(1);
        }
        return true;
    };
    startThenNext();
    element->Perform(context);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(window->count("EnableMenuRedoExposure"), 1u) << "finished once";
    EXPECT_EQ(kivo->waveformRequests.size(), 1u);
    EXPECT_EQ(context->DoneElements().size(), 1u);
}

TEST_F(ExposureRun, RedoOfOneExposure) {
    std::string kvp = "80";
    kivo->poll = [this, &kvp] {
        ++polls;
        expose(kvp);
        return true;
    };
    window->onShow = [this, &kvp] {
        element->mfrmTestGuide_StartTest();
        kvp = "90";
        element->mfrmTestGuide_ReDoExposure(3);
        // Nothing happens for 0, past the exposures, or without a detector.
        element->mfrmTestGuide_ReDoExposure(0);
        element->mfrmTestGuide_ReDoExposure(6);
        for (const char* serials : {"", "0,0,"}) {
            kivo->serialNumbers = serials;
            element->mfrmTestGuide_ReDoExposure(2);
        }
        element->mfrmTestGuide_NextTest();
    };
    element->Perform(context);
    EXPECT_EQ(polls, 6) << "five exposures and one redo";
    EXPECT_EQ(kvpOf(result(), 2), "90");
    EXPECT_EQ(kvpOf(result(), 1), "80");
    EXPECT_EQ(kvpOf(result(), 3), "80");
    EXPECT_EQ(element->ExposureIndex(), 5) << "restored";
    EXPECT_EQ(kivoCalls("EnableMeasurements(True)"), 2u);
    EXPECT_FALSE(element->Run().redoActive);
    EXPECT_FALSE(element->PollTimerRunning());
    const auto lastState =
        std::find_if(window->calls.rbegin(), window->calls.rend(),
                     [](const std::string& call) { return call.rfind("SetRunState", 0) == 0; });
    ASSERT_NE(lastState, window->calls.rend());
    EXPECT_EQ(*lastState, "SetRunState 0 1") << "idle again";
}

// A redo requested while the run waits would stop the shared timer under the run.
TEST_F(ExposureRun, RedoDuringTheRunIsIgnored) {
    make(100, 3);
    everyPollExposes([this](int n) {
        if (n == 2) {
            element->mfrmTestGuide_ReDoExposure(1);
        }
    });
    startThenNext();
    element->Perform(context);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(kivoCalls("InitTimer"), 1u);
    EXPECT_EQ(context->DoneElements().size(), 1u);
}

TEST_F(ExposureRun, ReadingHandlersOfDosimeterAndMasMeter) {
    for (const char* locale : testing::kLocales) {
        SCOPED_TRACE(locale);
        automation::ScopedLocale scoped{automation::LocaleSettings::fromName(locale)};
        make(200, 2, 5);  // dosimeter with mAs meter
        window = std::make_shared<RecordingWindow>();
        window->onShow = [this] {
            kivo->TestSWDataReady.raise("22", "101", "1,01", "0", "1,5", "2", "300");
            kivo->TestmAsDataReady.raise("100", "10", "0.1", "0.5");
            kivo->DisplaySensorResetMsg.raise(true);
            kivo->ZeroingmAs.raise(false);
            element->mfrmTestGuide_MASInputChanged();
        };
        window->calls.clear();
        // The instrument object exists before the first window shows; its events reach the
        // element.
        element->Perform(context);
        automation::Array<std::string> doses;
        result()->GetMeasurementColumn(2, doses);
        ASSERT_TRUE(doses.isDimensioned());
        EXPECT_EQ(doses(doses.LBound()), "1.5");
        EXPECT_EQ(window->count("DisplayTestResult 1"), 2u);
        EXPECT_TRUE(window->has("Overlay 25631::Resetting, Please Wait ..."));
        EXPECT_TRUE(window->has("No overlay 25632::Zeroing mAs, Please Wait ..."));
        element->Terminate();
        EXPECT_EQ(kivo->DataReady.handlerCount(), 0u) << "connections end with the element";
    }
}

TEST_F(ExposureRun, HandlersWithoutWindowOrResult) {
    // Never shown: no window, no result, no instrument object.
    element->kivo_DataReady({"80", "80", "80", "1", "2", "100", "3", "4", "5", "0.3"});
    element->kivo_TestSWDataReady({"22", "101", "1", "0", "1", "2", "300"});
    element->kivo_TestmAsDataReady({"1", "2", "3", "4"});
    element->kivo_CheckExposureWaveform(1);
    element->kivo_DisplaySensorResetMsg(true);
    element->mfrmTestGuide_DrawWaveForm(1, false, 1);
    element->mfrmTestGuide_StopTest();
    element->mfrmTestGuide_ReDoExposure(1);
    element->mfrmTestGuide_WakeUpDetector();
    element->mfrmTestGuide_TargetFilterChangedEvent("Mo/Mo");
    element->mfrmTestGuide_ConnectionLost();
    element->mFrmTimer_FireTimer();
    element->mfrmTestGuide_NextTest();
    EXPECT_FALSE(RunInProgress());
}

TEST_F(ExposureRun, WakeUpAndDrawWaveform) {
    window->onShow = [this] {
        element->mfrmTestGuide_StartTest();
        kivo->AddWakeUpButton.raise(true);
        element->mfrmTestGuide_WakeUpDetector();
        element->mfrmTestGuide_DrawWaveForm(2, false, 3);
        element->mfrmTestGuide_DrawWaveForm(0, false, 3);  // nothing
        element->mfrmTestGuide_NextTest();
    };
    everyPollExposes();
    element->Perform(context);
    EXPECT_TRUE(window->has("WakeUp on"));
    EXPECT_TRUE(window->has("WakeUp off"));
    EXPECT_EQ(window->count("ShowWaveforms"), 1u);
    EXPECT_EQ(result()->WaveformType(), 3);
}

// A window that fails once the run has ended: the start ends at once and leaves no run.
class FailingAfterRunWindow : public RecordingWindow {
  public:
    void ShowTestStatus(const std::shared_ptr<host::IResultData>& result) override {
        RecordingWindow::ShowTestStatus(result);
        throw automation::Error(5, "progress");
    }
};

TEST_F(ExposureRun, AFailingStartLeavesNoRunBehind) {
    make(100, 2);
    const auto failing = std::make_shared<FailingAfterRunWindow>();
    element->SetWindowFactory([failing] { return failing; });
    everyPollExposes();
    failing->onShow = [this, failing = failing.get()] {
        element->mfrmTestGuide_StartTest();
        EXPECT_FALSE(element->PollTimerRunning());
        EXPECT_FALSE(RunInProgress());
        EXPECT_FALSE(element->Flags().runGuard);
        EXPECT_EQ(kivo->calls.back(), "EnableMeasurements(False)");
        const std::vector<std::string> tail(failing->calls.end() - 2, failing->calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"SetRunState 0 0", "Status "}));
        element->mfrmTestGuide_NextTest();
    };
    element->Perform(context);
    EXPECT_TRUE(context->DoneElements().empty()) << "store result cleared";
}

}  // namespace
}  // namespace testlib
