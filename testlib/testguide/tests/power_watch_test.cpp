// The detector's idle watch as a run meets it, on a virtual clock: the test element, its test
// window and both their instrument objects are the real ones; the protocol library is a
// stand-in with one connected detector that notes the power modes asked of it. A person looks
// at the screen every 100 ms and answers what stands there.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/object.h>
#include <forms/Application.h>
#include <host/RunContext.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/CHalvexKivo.h>
#include <instrument/CHalvexQuery.h>
#include <instrument/LibraryState.h>
#include <instrument/NRdllFunctions.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CTestCommon.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/GGlobals.h"

namespace testlib::testing {
namespace {

constexpr std::int32_t kSleepMs = 60000;  // the preference's one minute
constexpr std::int32_t kWakeUpDetector = 300;
constexpr std::int32_t kPollMs = 500;  // the run's poll of a radiographic test

std::vector<std::uint32_t> gPowerModes;
std::uint32_t gConnection = 1;  // the detector's connection state: 1 connected, 2 lost

// One Halvex detector, its battery at 85 %, with two target/filters.
const instrument::NRdllFunctions& oneDetector() {
    static const instrument::NRdllFunctions table = [] {
        instrument::NRdllFunctions t;
        t.NRGetDetectorStatus = [](std::uint32_t) {
            NRDetectorStatus status{};
            status.ConnectionState = gConnection;
            status.Battery.BatteryState = 1;
            status.Battery.BatteryPercent = 85;
            return status;
        };
        t.NRSetPowerMode = [](std::uint32_t, std::uint32_t mode) {
            gPowerModes.push_back(mode);
            return std::int16_t{1};
        };
        t.NRGetNumberOfValidTargetFilters = [](std::uint32_t, std::uint16_t) {
            return std::uint8_t{2};
        };
        t.NRGetValidTargetFilters = [](std::uint32_t, NRTargetFilterEntry* out, std::uint8_t*) {
            std::snprintf(out[0].Name, sizeof out[0].Name, "W/Al");
            std::snprintf(out[1].Name, sizeof out[1].Name, "Mo/Mo");
        };
        t.NRGetDefaultTargetFilter = [](std::uint32_t, NRTargetFilterEntry* out) {
            std::snprintf(out->Name, sizeof out->Name, "W/Al");
        };
        return t;
    }();
    return table;
}

// The detector in the library's list, as the connect window leaves it.
void connectDetector() {
    instrument::DetectorInfo info{};
    info.Kind = 1;
    info.NameSerial = 10234;
    info.RawSerial = 10234;
    auto& state = instrument::libraryState();
    state.ConnectedDetectors = std::vector<instrument::DetectorInfo>{info};
    state.ConnectedDetectorKinds = std::vector<std::int32_t>{1};
    state.DetectorStates.assign(1, instrument::DetectorState{});
}

// The query finds the detector in the list; its scan connects it.
class ConnectingQuery : public instrument::CHalvexQuery {
  public:
    bool IsDetectorConnected() override {
        const auto& detectors = instrument::connectedDetectors();
        return !detectors.empty() && instrument::signedId(detectors.back()) > 0;
    }
    void SendDetectorType(std::int32_t) override {}
    void ScanAndConnectToDetector() override { connectDetector(); }
};

class PowerWatch : public TestlibTest {
  protected:
    PowerWatch() {
        gPowerModes.clear();
        gConnection = 1;
        FHalvexTestGuide::ResetPowerFailCount();
        instrument::testing::installNRdll(&oneDetector());
        connectDetector();
        setPreference("SleepTimeOut", 1);
        element->Initialize("OvantHalvexTest", 200, 1);
        element->SetKivoFactory([this] {
            runKivo = std::make_shared<instrument::CHalvexKivo>();
            return runKivo;
        });
    }
    ~PowerWatch() override {
        instrument::resetConnectedDevices();
        instrument::testing::installNRdll(nullptr);
        RunInProgress(false);
    }

    // The sleep notice that stands now, of either instrument object (nullptr: none).
    std::shared_ptr<host::testguide::DisplayMessage> sleepNotice() const {
        for (const auto& kivo : {runKivo, windowKivo}) {
            if (kivo && kivo->sleepNotice()) {
                return kivo->sleepNotice();
            }
        }
        return nullptr;
    }

    // Shows the test's window as a run does: the person presses Start after waitMs and Skip
    // once the run has ended and whileIdle says they are done; look runs every 100 ms while
    // the window shows.
    void perform(const std::function<void(FHalvexTestGuide&)>& look, std::uint32_t waitMs = 0,
                 const std::function<bool(FHalvexTestGuide&)>& whileIdle = {}) {
        op->onModal("FHalvexTestGuide", [&](forms::Form& form) {
            auto& window = dynamic_cast<FHalvexTestGuide&>(form);
            windowKivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window.Kivo());
            auto& application = forms::Application::instance();
            const auto person = application.setTimer(100, [&] { look(window); });
            application.runFor(waitMs);
            runStart = clock->tickCount();
            window.xtbToolbar->clickButton(host::testguide::kButtonStart);
            watchAfterRun = window.Timer1->Enabled();
            if (whileIdle) {
                application.runUntil([&] { return whileIdle(window); }, "the person");
            }
            application.killTimer(person);
            window.xtbToolbar->clickButton(host::testguide::kButtonSkip);
        });
        element->Perform(context);
    }

    automation::ScopedClassReplacement kivoClass{
        "OvantHalvexKivo.CHalvexKivo",
        []() -> automation::ObjectPtr { return std::make_shared<instrument::CHalvexKivo>(); }};
    automation::ScopedClassReplacement queryClass{
        "OvantHalvexKivo.CHalvexQuery",
        []() -> automation::ObjectPtr { return std::make_shared<ConnectingQuery>(); }};
    std::shared_ptr<CTestCommon> element = std::make_shared<CTestCommon>();
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
    std::shared_ptr<instrument::CHalvexKivo> runKivo;
    std::shared_ptr<instrument::CHalvexKivo> windowKivo;
    std::uint32_t runStart = 0;
    bool watchAfterRun = false;
};

// The toolbar's Wake Up Detector, pressed during the run (a command inside Start's), leaves
// the window's watch paused: the run has one idle clock, its element's. Each later sleep
// comes a whole sleep time after the detector was woken, one notice each, and the notice's
// Wake Up holds for all of it.
TEST_F(PowerWatch, ARunHasOneIdleClockWhateverTheToolbarDid) {
    struct Seen {
        std::uint32_t at;
        bool runs;  // opened by the run's instrument object
    };
    std::vector<Seen> notices;
    std::vector<std::uint32_t> wakes;  // when the person woke the detector
    std::shared_ptr<host::testguide::DisplayMessage> last;
    bool watchedDuringRun = false;
    perform([&](FHalvexTestGuide& window) {
        watchedDuringRun = watchedDuringRun || (RunInProgress() && window.Timer1->Enabled());
        const auto notice = sleepNotice();
        if (notice && notice != last) {
            last = notice;
            notices.push_back({clock->tickCount(), runKivo && notice == runKivo->sleepNotice()});
            if (notices.size() == 1) {
                notice->cmdButton2->Value(true);  // Cancel: the toolbar offers Wake Up
            } else {
                notice->cmdButton1->Value(true);  // Wake Up
                wakes.push_back(clock->tickCount());
            }
            return;
        }
        const auto wakeUp = window.xtbToolbar->Button(kWakeUpDetector);
        if (wakeUp->Enabled() && wakes.empty()) {
            wakes.push_back(clock->tickCount());
            window.xtbToolbar->clickButton(kWakeUpDetector);
        } else if (notices.size() == 3 && !sleepNotice()) {
            window.xtbToolbar->clickButton(host::testguide::kButtonStop);
        }
    });
    ASSERT_EQ(notices.size(), 3u);
    ASSERT_EQ(wakes.size(), 3u);
    EXPECT_FALSE(watchedDuringRun) << "the window's watch ran inside the run";
    EXPECT_TRUE(watchAfterRun) << "the watch runs again once Start's command ended";
    const std::uint32_t from[] = {runStart, wakes[0], wakes[1]};
    for (std::size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE("notice " + std::to_string(i + 1));
        EXPECT_TRUE(notices[i].runs) << "the run's instrument object put the detector to sleep";
        // A whole sleep time after the last wake-up, within one poll and one look.
        EXPECT_GE(notices[i].at - from[i], static_cast<std::uint32_t>(kSleepMs));
        EXPECT_LE(notices[i].at - from[i], static_cast<std::uint32_t>(kSleepMs + kPollMs + 100));
    }
    EXPECT_EQ(gPowerModes, (std::vector<std::uint32_t>{1, 2, 1, 2, 1, 2}))
        << "asleep, woken by the toolbar, then by each notice";
}

// A detector lost during a run, in a window whose watch had already found none before Start
// connected it: once the person answered "Connection Lost" and the watch looked again, the
// window shows nothing of the detector: no target/filter button, Disconnect From Detectors
// and Wake Up Detector grey, the details say it is not connected (no battery line).
TEST_F(PowerWatch, ADetectorLostDuringARunLeavesNoLineOrButtonOfIt) {
    instrument::resetConnectedDevices();
    // The buttons of the detector that show and can be pressed.
    const auto detectorButtons = [](FHalvexTestGuide& window) {
        std::vector<std::int32_t> ids;
        for (const std::int32_t id : {1200, 1201, kWakeUpDetector, 700}) {
            const auto button = window.xtbToolbar->Button(id);
            if (button && button->Visible() && button->Enabled()) {
                ids.push_back(id);
            }
        }
        return ids;
    };
    std::vector<std::int32_t> duringRun;
    std::string detailsDuringRun;
    std::vector<std::int32_t> afterwards;
    std::string details;
    bool answered = false;
    perform(
        [&](FHalvexTestGuide& window) {
            if (RunInProgress() && gConnection == 1) {
                duringRun = detectorButtons(window);
                detailsDuringRun = window.xtwDetails->Text();
                gConnection = 2;  // the detector goes
            }
            if (const auto notice = runKivo ? runKivo->generalNotice() : nullptr) {
                EXPECT_EQ(notice->Caption(), "Connection Lost");
                notice->cmdButton1->Value(true);
                answered = true;
            }
        },
        2100,  // the watch looked once before Start, and found no detector
        [&](FHalvexTestGuide& window) {
            // Until the watch looked after the answer (a failed look stops it).
            if (!answered || window.Timer1->Enabled()) {
                return false;
            }
            afterwards = detectorButtons(window);
            details = window.xtwDetails->Text();
            return true;
        });
    ASSERT_TRUE(answered);
    EXPECT_EQ(duringRun, (std::vector<std::int32_t>{1200, 1201, 700}));
    // The run's settings stand under the number of their step.
    EXPECT_NE(detailsDuringRun.find("1. Set SDD to 26 Inches.\r\n    Set Focal Spot Size"),
              std::string::npos)
        << detailsDuringRun;
    EXPECT_EQ(afterwards, std::vector<std::int32_t>{});
    EXPECT_NE(details.find("Detector not connected"), std::string::npos) << details;
    EXPECT_EQ(details.find("Battery"), std::string::npos) << details;
}

}  // namespace
}  // namespace testlib::testing
