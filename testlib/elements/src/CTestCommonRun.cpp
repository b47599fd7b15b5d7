// The exposure run of the instrument test element: start and stop, the poll tick, the
// readings of the instrument, redo, waveforms and the navigation commands of the window.
// Everything runs on the UI thread; handlers interleave only where one yields (the wait
// loops, the yield before a waveform download, the window's popup menu, the timer).
#include <exception>
#include <vector>

#include <automation/array.h>
#include <automation/error.h>
#include <automation/numbers.h>
#include <forms/Application.h>
#include <forms/Timer.h>
#include <host/IRunContext.h>
#include <host/TestElementCore.h>
#include <instrument/_CHalvexKivo.h>
#include <trace/mTrace.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CTestCommon.h"
#include "testlib/FrmTimer.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

// The timer form takes these as milliseconds between ticks. EnsureTimer picks one by detector
// mode, so a fluoroscopic run is polled half as often as a radiographic one.
constexpr std::int32_t kRadiographicIntervalMs = 500;
constexpr std::int32_t kFluoroscopicIntervalMs = 1000;
// The two waveform kinds RetrieveWaveform tells apart: the first is downloaded over the measured
// exposure time, the second over a fixed span. The same numbers travel to the window and the
// result, so they must not be renumbered on one side alone.
constexpr std::uint8_t kKvWaveform = 1;
constexpr std::uint8_t kMaWaveform = 3;
constexpr std::int32_t kWaveformPoints = 1000;

// Saturates instead of overflowing: 254 gives 255 and 255 stays 255. A wrap to 0 would put the
// index below the number of exposures again, and the wait loop would start counting afresh.
std::uint8_t next(std::uint8_t exposure) {
    // The index never wraps: a byte count of exposures ends at 255.
    return exposure == 255 ? exposure : static_cast<std::uint8_t>(exposure + 1);
}

}  // namespace

// --- helpers

std::shared_ptr<CConfigCommon> CTestCommon::Config() const {
    // Gives null both when the core holds no configuration and when it holds one of another type,
    // so callers test the pointer before they use it.
    return std::dynamic_pointer_cast<CConfigCommon>(core_->Configuration());
}

// Looks the result up in the core on each call and refreshes result_ as a side effect. A pointer
// taken earlier may differ from what the core holds now, for example after PrepareResult, so fetch
// it again after such a call.
std::shared_ptr<CResultCommon> CTestCommon::CoreResult() {
    result_ = std::dynamic_pointer_cast<CResultCommon>(core_->Result());
    return result_;
}

// The mode is recognised by comparing texts, not numbers, so it holds only while DetectorModeText
// and HalvexText yield the same wording for this mode. Without a configuration the answer is
// false, which gives the shorter poll interval and the plain stop.
bool CTestCommon::IsFluoroscopic() const {
    const auto config = Config();
    if (!config) {
        return false;
    }
    return DetectorModeText(config->MeasurementMode()) == HalvexText("22464::FLUORO");
}

// Packs two lookups for the record builders, one for a whole column and one for a single value.
// Both capture the shared pointer by value, so the result stays alive as long as the lookups do.
// With a null result they give an empty list and an empty string instead of failing.
StoredExposures CTestCommon::StoredOf(const std::shared_ptr<CResultCommon>& result) const {
    return {[result](std::uint8_t column) {
                std::vector<std::string> values;
                if (!result) {
                    return values;
                }
                automation::Array<std::string> array;
                result->GetMeasurementColumn(column, array);
                // Bounds are read only from a dimensioned array; otherwise the list stays empty.
                // Both bounds are inclusive, so 1 to 3 yields three values.
                if (array.isDimensioned()) {
                    for (std::int32_t i = array.LBound(); i <= array.UBound(); ++i) {
                        values.push_back(array(i));
                    }
                }
                return values;
            },
            [result](std::uint8_t exposure, std::uint8_t index) {
                return result ? result->GetValue(exposure, index) : std::string();
            }};
}

void CTestCommon::GiveDetailsLines() {
    if (window_) {
        const auto lines = StatusLines();
        // Tested a second time because StatusLines has run in between; a window dropped during
        // that call must not be dereferenced.
        if (window_) {
            window_->SetDetailsText(lines);
        }
    }
}

// Old connections are dropped first, even when there is no instrument, so connecting again does
// not leave a second set of handlers in the list. The handlers hold the element weakly: a strong
// pointer would tie element and instrument into a cycle. The element must already be owned by a
// shared_ptr, otherwise the weak pointer is empty and the handlers do nothing.
void CTestCommon::ConnectKivo() {
    kivoConnections_.clear();
    if (!kivo_) {
        return;
    }
    const std::weak_ptr<CTestCommon> weak = weak_from_this();
    auto& k = *kivo_;
    auto& c = kivoConnections_;
    c.emplace_back(k.DataReady.connect(
        [weak](std::string& kvpAvg, std::string& kvpMax, std::string& kvpPpv, std::string& dose,
               std::string& doseRate, std::string& time, std::string& pulses,
               std::string& pulseRate, std::string& pulseWidth, std::string& hvl) {
            if (const auto self = weak.lock()) {
                // The braced list is filled by position and all its members are strings, so
                // exchanging two of them would still compile and put readings into the wrong
                // fields.
                self->kivo_DataReady({kvpAvg, kvpMax, kvpPpv, dose, doseRate, time, pulses,
                                      pulseRate, pulseWidth, hvl});
            }
        }));
    c.emplace_back(
        k.AddWakeUpButton.connect(ElementHandler(weak, &CTestCommon::kivo_AddWakeUpButton)));
    c.emplace_back(
        k.EnableStopButton.connect(ElementHandler(weak, &CTestCommon::kivo_EnableStopButton)));
    c.emplace_back(k.CheckExposureWaveform.connect(
        ElementHandler(weak, &CTestCommon::kivo_CheckExposureWaveform)));
    c.emplace_back(k.TestSWDataReady.connect(
        [weak](std::string temperature, std::string pressure, std::string adcf, std::string leakage,
               std::string dose, std::string doseRate, std::string bias) {
            if (const auto self = weak.lock()) {
                self->kivo_TestSWDataReady(
                    {temperature, pressure, adcf, leakage, dose, doseRate, bias});
            }
        }));
    c.emplace_back(k.TestmAsDataReady.connect(
        [weak](std::string mA, std::string mAs, std::string mAsPulse, std::string doseMas) {
            if (const auto self = weak.lock()) {
                self->kivo_TestmAsDataReady({mA, mAs, mAsPulse, doseMas});
            }
        }));
    c.emplace_back(k.DisplaySensorResetMsg.connect(
        ElementHandler(weak, &CTestCommon::kivo_DisplaySensorResetMsg)));
    c.emplace_back(k.ZeroingmAs.connect(ElementHandler(weak, &CTestCommon::kivo_ZeroingmAs)));
}

// The timer form is created and connected once and then reused, while the interval is set on each
// call because the mode may have changed since the last run. The timer is left stopped; the caller
// starts it when the run's state is ready.
void CTestCommon::EnsureTimer(bool fluoroscopic) {
    if (!timer_) {
        timer_ = std::make_shared<FrmTimer>();
        const std::weak_ptr<CTestCommon> weak = weak_from_this();
        timerConnection_ =
            timer_->FireTimer.connect(ElementHandler(weak, &CTestCommon::mFrmTimer_FireTimer));
    }
    // The form's timer starts enabled: a new interval would start it at once.
    timer_->StopTimer();
    timer_->Interval(fluoroscopic ? kFluoroscopicIntervalMs : kRadiographicIntervalMs);
}

void CTestCommon::StartPollTimer() {
    if (timer_) {
        timer_->StartTimer();
    }
}

void CTestCommon::StopPollTimer() {
    if (timer_) {
        timer_->StopTimer();
    }
}

// Takes back the measuring mark that a stored reading sets. It is called when an exposure
// finishes, when the operator ends one and when a run closes, so repeated calls must do no harm.
void CTestCommon::ExposureTaken() {
    if (const auto result = CoreResult()) {
        result->Measuring(false);
    }
}

void CTestCommon::KeepTakenExposures() {
    // A redo counts the one exposure it takes again, not those stored after it.
    if (run_.redoActive) {
        return;
    }
    // The zero-based index is also the number of exposures finished. A run stopped during its
    // third exposure has index 2, so 2 is passed on and the unfinished third is not counted among
    // those kept.
    if (const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result())) {
        result->KeepExposures(exposureIndex_);
    }
}

bool CTestCommon::PollTimerRunning() const {
    return timer_ && timer_->FTimer && timer_->FTimer->Enabled();
}

void CTestCommon::ReleaseRunObjects() {
    // The timer is stopped and disconnected before it is released, and the instrument's handlers
    // go before the instrument, so no event reaches a half-released element.
    StopPollTimer();
    timerConnection_.disconnect();
    timer_.reset();
    windowConnections_.clear();
    kivoConnections_.clear();
    kivo_.reset();
}

// Both wait loops call this right after DoEvents, since the close arrives there. It only raises
// the flag; the loop's own condition then ends the wait, and the normal closing steps follow.
void CTestCommon::StopIfWindowClosed() {
    // The window closed under a wait (its close box): no command can come from it any more,
    // so the run ends as the operator's stop ends it and keeps what was measured.
    if (window_ && !window_->IsLoaded()) {
        flags_.stopRequested = true;
    }
}

// Clean-up for the catch blocks of a run and a redo. Calls to the timer, the window and the
// instrument are skipped singly when they fail, so one failure does not keep the later flags from
// being reset. A runGuard left set would make every later start return at once.
void CTestCommon::AbandonRun() {
    automation::skipOnError([&] { StopPollTimer(); });
    RunInProgress(false);
    if (kivo_) {
        automation::skipOnError([&] { kivo_->EnableMeasurements(false); });
    }
    if (const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result())) {
        result->pTestGuide(false);
    }
    if (window_) {
        automation::skipOnError([&] { window_->SetRunState(0, false); });
        automation::skipOnError([&] { window_->SetStatusText(""); });
    }
    run_.redoActive = false;
    flags_.storeResult = false;
    flags_.runGuard = false;
}

// --- Start and the run

void CTestCommon::mfrmTestGuide_StartTest() {
    // The run waits inside this handler while events are pumped, so a second start command can
    // arrive before the first has returned. It must not begin a nested run on the same index and
    // timer.
    if (flags_.runGuard) {
        return;
    }
    try {
        flags_.runGuard = true;
        flags_.stopRequested = false;
        flags_.storeResult = true;
        flags_.notApplicable = false;
        flags_.discardResult = false;
        if (window_) {
            window_->ClearResults();
        }
        const auto previous = core_->Result();
        // A result that has already been evaluated is prepared anew before the run. The run's own
        // pointer is fetched only after this, so it refers to whatever the core holds by then.
        if (previous && previous->Status() != host::kStatusNotEvaluated) {
            PrepareResult(true);
            if (window_) {
                window_->SelectContentPage(0);
            }
        }
        if (window_) {
            window_->ClearTestStatus();
            window_->SetRunState(1, false);
            window_->SetStatusText(HalvexText("22317::Test in progress"));
        }
        const auto result = CoreResult();
        if (!result) {
            automation::raise(automation::err::kObjectNotSet);
        }
        result->pTestGuide(true);
        RunExposures();
        result->pTestGuide(false);
        const auto runContext = runContext_.lock();
        // With no finished exposure there is nothing to evaluate. The run context is held weakly
        // and may have gone during the wait, so it is locked only now.
        if (exposureIndex_ > 0 && runContext) {
            result->UpdateAllStatus(shared_from_this(), runContext->SelectedStandards(), false);
        }
        if (window_) {
            window_->SetStatusText("");
            window_->ShowTestStatus(core_->Result());
            window_->SetRunState(0, !flags_.stopRequested);
            // After a stop the operator may go on only if at least one exposure was finished;
            // stopped at index 0, the next button is not enabled here.
            if (exposureIndex_ > 0 && flags_.stopRequested) {
                window_->EnableNextButton(true);
            }
        }
        ShowIdleLayout();
        flags_.runGuard = false;
    } catch (...) {
        // Goes on as a step that goes on does: a fault of our C++ is recorded.
        automation::recordIfFault();
        AbandonRun();
    }
}

// Configures the instrument, starts the timer and then waits while ticks and commands change the
// shared state: mFrmTimer_FireTimer and the fluoroscopic stop advance exposureIndex_, other
// commands raise flags. It returns when the exposures are complete or a flag ends the wait. A
// missing configuration is raised as an error, which the start handler catches and cleans up
// after.
void CTestCommon::RunExposures() {
    const auto config = Config();
    if (!config) {
        automation::raise(automation::err::kObjectNotSet);
    }
    run_.sleepTimeout = GetSleepTimeout();
    run_.shutdownTimeout = GetShutdownTimeout();
    const auto kivo = EnsureKivo();
    automation::skipOnError([&] { GiveDetailsLines(); });
    ShowRunningLayout();
    run_.exposureCounted = false;

    // The set-up, in the order the detectors take it, then sent at once.
    automation::skipOnError(
        [&] { kivo->pDoseUnits(static_cast<std::uint8_t>(config->MeasurementExposure())); });
    // Settings are sent in separate skips, so one that fails leaves the others to be applied and
    // the run still starts.
    automation::skipOnError([&] {
        kivo->pDoseRateUnits(static_cast<std::uint8_t>(config->MeasurementExposureRateUnit()));
    });
    automation::skipOnError(
        [&] { kivo->pFluoroType(static_cast<std::uint8_t>(config->MeasurementFluoroType())); });
    automation::skipOnError(
        [&] { kivo->pTimeUnit(static_cast<std::uint8_t>(config->MeasurementTimeUnit())); });
    automation::skipOnError([&] { kivo->pPercentKV(config->MeasurementPercentKV()); });
    automation::skipOnError([&] { kivo->pDelay(config->MeasurementDelay()); });
    automation::skipOnError([&] { kivo->pIncludeDelay(config->MeasurementIncludeDelay()); });
    automation::skipOnError(
        [&] { kivo->pCurrentMode(DetectorModeText(config->MeasurementMode())); });
    automation::skipOnError(
        [&] { kivo->pCurrentSettings(DetectorSettingsText(config->MeasurementSettings())); });
    automation::skipOnError([&] {
        std::string targetFilter = config->pTargetFilterName();
        kivo->pTargetFilter(targetFilter);
    });
    automation::skipOnError([&] { kivo->ChangeAllsettings(); });
    automation::skipOnError([&] { kivo->EnableMeasurements(true); });

    EnsureTimer(IsFluoroscopic());
    // The index and the flags below are reset before the timer starts, because the first tick
    // already reads them. A stale finished or dropped mark would belong to the previous run.
    exposureIndex_ = 0;
    automation::skipOnError([&] { kivo->InitTimer(); });
    run_.exposureFinished = false;
    run_.exposureDropped = false;
    run_.ignoreData = false;
    RunInProgress(true);
    StartPollTimer();
    // A navigation command ends the wait too: its window is gone, nothing could end it later.
    while (exposureIndex_ < config->pNoOfExposures() && !flags_.stopRequested && !run_.leaving) {
        // Timer ticks, readings and window commands are delivered inside this call. Without it
        // neither the index nor a flag could change and the loop would never end.
        forms::DoEvents();
        StopIfWindowClosed();
    }
    // A tick that ends the run leaves the timer stopped, but a command or a closed window can end
    // the wait with the timer still running. It is stopped before the exposures are trimmed, so
    // that no further tick changes the index.
    StopPollTimer();
    KeepTakenExposures();
    ExposureTaken();
    RunInProgress(false);
    automation::skipOnError([&] { kivo->EnableMeasurements(false); });
}

void CTestCommon::mFrmTimer_FireTimer() {
    // Cleared before StatusLines is called, so that the test afterwards speaks of this tick alone
    // and the window is redrawn only on a change.
    statusState_.changed = false;
    // The tick works with the timer off and starts it again only as its last step, when the run
    // goes on. Calls made on the way may take longer than an interval or pump events, and a second
    // tick must not enter in the middle.
    StopPollTimer();
    automation::skipOnError([&] {
        const auto lines = StatusLines();
        if (statusState_.changed && window_) {
            window_->SetDetailsText(lines);
            ShowRunningLayout();
        }
    });
    automation::skipOnError([&] { run_.exposureFinished = EnsureKivo()->CheckDataStatus(); });
    automation::skipOnError([&] {
        // A false answer ends the run in the same way as the operator's stop, so the exposures
        // finished so far are kept.
        if (!EnsureKivo()->CheckDetectorPowerStatus(run_.sleepTimeout, run_.shutdownTimeout)) {
            flags_.stopRequested = true;
        }
    });
    if (run_.exposureFinished) {
        ExposureTaken();
        if (run_.exposureDropped) {
            // A reading of it was not recorded: the run waits for the exposure again, and a
            // redo keeps the exposure stored before.
            run_.exposureDropped = false;
        } else if (!run_.exposureCounted) {
            exposureIndex_ = next(exposureIndex_);
            // With three exposures, the first moves the index from 0 to 1 and 3 > 1 clears the
            // measurements for the next one. The third moves it to 3, there is no more to come,
            // and the last readings stay in place. A redo takes a single exposure and so never
            // prepares another.
            const bool more = exposureCount_ > exposureIndex_ && !run_.redoActive;
            if (more) {
                if (const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result())) {
                    automation::skipOnError([&] { result->ResetTheMeasurements(); });
                }
                automation::skipOnError([&] { GiveDetailsLines(); });
                ShowRunningLayout();
            }
        } else {
            // The operator's stop has already advanced the index for this exposure. The
            // instrument's report that it finished only uses up the mark; advancing again would
            // count one exposure twice.
            run_.exposureCounted = false;
        }
    }
    // A redo ends with the first finished exposure, even a dropped one. In a normal run a dropped
    // exposure leaves the index where it was, so the run continues until it has been taken again.
    const bool ends = (run_.redoActive && run_.exposureFinished) ||
                      exposureIndex_ >= exposureCount_ || flags_.stopRequested;
    if (ends) {
        // Under the popup menu the wait loop cannot return until the menu closes.
        if (PopupMenuOpen()) {
            FinishRun();
        }
        return;  // the timer stays stopped
    }
    StartPollTimer();
}

// Does the closing steps that otherwise follow the wait loop. The loop's owner repeats them once
// the menu has closed, so they must bear running twice. KeepTakenExposures comes first because it
// needs the true index, which the last line overwrites.
void CTestCommon::FinishRun() {
    KeepTakenExposures();
    ExposureTaken();
    RunInProgress(false);
    if (kivo_) {
        automation::skipOnError([&] { kivo_->EnableMeasurements(false); });
    }
    const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result());
    if (result) {
        result->pTestGuide(false);
        const auto runContext = runContext_.lock();
        automation::skipOnError([&] {
            result->UpdateAllStatus(shared_from_this(),
                                    runContext ? runContext->SelectedStandards() : nullptr, false);
        });
    }
    if (window_) {
        automation::skipOnError([&] {
            window_->SetStatusText("");
            window_->ShowTestStatus(core_->Result());
            window_->SetRunState(0, !flags_.stopRequested);
            if (exposureIndex_ > 0 && flags_.stopRequested) {
                window_->EnableNextButton(true);
            }
        });
    }
    ShowIdleLayout();
    if (window_) {
        automation::skipOnError([&] { window_->EnableMenuRedoExposure(); });
    }
    // Together with RunInProgress(false) this lets a redo chosen from the menu pass its entry
    // test, although the handler of the finished run has not returned yet.
    flags_.runGuard = false;
    // Cleared only after KeepTakenExposures has seen it. Cleared earlier, a redo of exposure 1
    // would trim the result to one exposure and lose those stored after it.
    run_.redoActive = false;
    // Marks all exposures as taken, so the waiting loop ends when control returns to it. A redo
    // started from the menu in the meantime restores this value when it is done.
    exposureIndex_ = exposureCount_;
}

// --- Readings

std::optional<std::string> CTestCommon::RecordOfReading(const std::function<std::string()>& build) {
    // When the record cannot be built, the failure is logged and the exposure is marked as
    // dropped. The next finishing tick then does not advance the index, and the same exposure is
    // awaited again.
    auto record = RecordOrLogged(build, exposureIndex_, kLogSource);
    if (!record) {
        run_.exposureDropped = true;
    }
    return record;
}

// Hands the record to the result under its kind: 1 for an exposure, 2 for the dosimeter, 3 for the
// mAs meter. A failed store drops the exposure just as a failed build does.
bool CTestCommon::StoredReading(CResultCommon& result, const std::string& record,
                                std::int32_t kind) {
    const bool stored =
        ReadingTakenOrLogged([&] { result.StoreResult(record, kind); }, exposureIndex_, kLogSource);
    if (!stored) {
        run_.exposureDropped = true;
    }
    return stored;
}

void CTestCommon::kivo_DataReady(const DataReadings& readings) {
    // After the operator has ended an exposure the index already points to the next one. A late
    // reading of exposure 1 would then be recorded as exposure 2, so readings are ignored until
    // the stop button is enabled again.
    if (run_.ignoreData) {
        return;
    }
    // Kept before anything can fail, because RetrieveWaveform decides from these two values
    // whether a download makes sense and how long a span to ask for.
    run_.lastKvp = readings.kvpAvg;
    run_.lastExposureTime = readings.exposureTime;
    const auto config = Config();
    const auto result = CoreResult();
    if (!config || !result) {
        return;
    }
    // One copy serves the record, the evaluation and the display, so all three speak of the same
    // exposure even if the index moves during one of the calls.
    const std::uint8_t exposure = exposureIndex_;
    const auto record = RecordOfReading([&] {
        return BuildExposureRecord(*config, TestID(), exposure, run_.redoActive, StoredOf(result),
                                   readings);
    });
    if (!record || !StoredReading(*result, *record, 1)) {
        return;
    }
    result->Measuring(true);  // until the run has taken the whole exposure
    const auto runContext = runContext_.lock();
    automation::skipOnError([&] {
        result->UpdateStatus(shared_from_this(),
                             runContext ? runContext->SelectedStandards() : nullptr,
                             static_cast<std::uint8_t>(exposure + 1), false);
    });
    if (window_) {
        automation::skipOnError([&] {
            window_->DisplayTestResult(shared_from_this(), static_cast<std::uint8_t>(exposure + 1));
        });
    }
}

namespace {

// Evaluate and show one stored record of the dosimeter or the mAs meter.
void showReading(CTestCommon& element, const std::shared_ptr<CResultCommon>& result,
                 const std::shared_ptr<host::IRunContext>& runContext, TestGuideWindow* window,
                 std::uint8_t exposure) {
    // The index counts from 0, while the result and the window number exposures from 1: index 2 is
    // exposure 3.
    const auto number = static_cast<std::uint8_t>(exposure + 1);
    result->Measuring(true);
    automation::skipOnError([&] {
        result->UpdateStatus(element.shared_from_this(),
                             runContext ? runContext->SelectedStandards() : nullptr, number, false);
    });
    if (window != nullptr) {
        automation::skipOnError(
            [&] { window->DisplayTestResult(element.shared_from_this(), number); });
        automation::skipOnError([&] { window->pWaveformExposureNo(number); });
    }
}

}  // namespace

void CTestCommon::kivo_TestSWDataReady(const DosimeterReadings& readings) {
    const auto result = CoreResult();
    const auto config = Config();
    if (!result || !config) {
        return;
    }
    const auto record = RecordOfReading([&] {
        return BuildDosimeterRecord(*config, TestID(), exposureIndex_, run_.redoActive,
                                    StoredOf(result), readings);
    });
    if (!record) {
        return;
    }
    if (StoredReading(*result, *record, 2)) {
        showReading(*this, result, runContext_.lock(), window_.get(), exposureIndex_);
    }
}

void CTestCommon::kivo_TestmAsDataReady(const MasReadings& readings) {
    const auto result = CoreResult();
    const auto config = Config();
    if (!result || !config) {
        return;
    }
    const auto record = RecordOfReading([&] {
        return BuildMasRecord(*config, TestID(), exposureIndex_, run_.redoActive, StoredOf(result),
                              readings);
    });
    if (!record) {
        return;
    }
    // Traced before the record is stored, so the line is written even when storing it fails.
    if (TestID() == kRadioRepro) {
        automation::skipOnError([&] { trace::Trace(*record); });
    }
    if (StoredReading(*result, *record, 3)) {
        showReading(*this, result, runContext_.lock(), window_.get(), exposureIndex_);
    }
}

void CTestCommon::kivo_DisplaySensorResetMsg(bool display) {
    if (window_) {
        window_->DisplaySensorResetScreen(display, "25631::Resetting, Please Wait ...");
    }
}

void CTestCommon::kivo_ZeroingmAs(bool value) {
    if (window_) {
        window_->DisplaySensorResetScreen(value, "25632::Zeroing mAs, Please Wait ...");
    }
}

void CTestCommon::kivo_AddWakeUpButton(bool wakeUp) {
    if (window_) {
        automation::skipOnError([&] { window_->EnableWakeUpButton(wakeUp); });
    }
}

// The instrument's button state doubles as the exposure state. Enabled means a new exposure is on:
// readings are accepted again, its finish must be counted, and no waveform may be fetched yet.
// Disabled opens the way for the waveform.
void CTestCommon::kivo_EnableStopButton(bool value) {
    run_.waveformAllowed = !value;
    run_.stopButtonOn = value;
    if (value) {
        run_.ignoreData = false;
        run_.exposureCounted = false;
    }
}

void CTestCommon::kivo_CheckExposureWaveform(std::uint8_t waveformType) {
    if (window_) {
        automation::skipOnError([&] { window_->WaveformType(waveformType); });
    }
    // The window learns the type in any case, but after an operator's stop the download is left
    // out, because mfrmTestGuide_StopTest has already asked for the waveforms of that exposure.
    if (!run_.ignoreData) {
        RetrieveWaveform(waveformType);
    }
}

// --- Waveforms

void CTestCommon::RetrieveWaveform(std::uint8_t waveformType) {
    // Called inside a tick too: the tick alone decides whether the timer runs again.
    const bool wasRunning = PollTimerRunning();
    // The download below yields to events and switches measurements off, so no tick may poll the
    // instrument meanwhile. Inside a tick the timer is already off, wasRunning is false and it is
    // not started here.
    StopPollTimer();
    const auto config = Config();
    automation::skipOnError([&] { EnsureKivo(); });
    std::string importFlag;
    if (config && config->pNoOfExposures() > 0) {
        automation::skipOnError([&] { importFlag = config->GetValue(exposureIndex_, 1); });
    }
    const auto result = CoreResult();
    if (run_.waveformAllowed && result) {
        const auto number = static_cast<std::uint8_t>(exposureIndex_ + 1);
        const auto show = [&] {
            if (window_) {
                automation::skipOnError([&] { window_->pWaveformExposureNo(number); });
                automation::skipOnError([&] { window_->ShowWaveforms(result->CurrentWaveform()); });
            }
        };
        // An empty waveform is stored and shown first, so the window does not keep the previous
        // curve under the new exposure number while the download runs, or when there is none.
        automation::skipOnError([&] {
            result->WaveformType(waveformType);
            result->StoreWaveForm(automation::Variant(std::string()));
        });
        show();
        // A text that fails to parse leaves the value at 0 and so counts as not positive. An empty
        // reading thus prevents the download instead of raising an error.
        const auto positive = [](const std::string& text) {
            double value = 0;
            automation::skipOnError([&] { value = ParseInvariantNumber(text); });
            return value > 0;
        };
        double flag = 0;
        automation::skipOnError([&] { flag = ParseInvariantNumber(importFlag); });
        // The configured value for this exposure must be 1. The first waveform kind also needs a
        // positive kVp and exposure time, since the time becomes the length of the request. The
        // kind with the fixed span does without them.
        const bool fetch = flag == 1 && kivo_ &&
                           (waveformType == kMaWaveform ||
                            (positive(run_.lastKvp) && positive(run_.lastExposureTime)));
        if (fetch) {
            if (window_) {
                automation::skipOnError([&] {
                    window_->SetStatusText(
                        HalvexText("22318::Retrieving waveform, please wait..."));
                });
            }
            // Lets the status text appear before the download blocks the thread. Commands can run
            // here too, which is why stopRequested is looked at again before the samples are
            // stored.
            forms::DoEvents();
            automation::skipOnError([&] { kivo_->EnableMeasurements(false); });
            std::string samples;
            automation::skipOnError([&] {
                if (waveformType == kMaWaveform) {
                    samples = kivo_->GetWaveformInSecs(0, 1000.0F, kWaveformPoints, kMaWaveform);
                } else {
                    const auto seconds =
                        automation::CSng(ParseInvariantNumber(run_.lastExposureTime));
                    samples = kivo_->GetWaveformInSecs(0, seconds, kWaveformPoints, kKvWaveform);
                }
            });
            // Without samples, or after a stop during the download, the empty waveform stored
            // above remains.
            if (!samples.empty() && !flags_.stopRequested) {
                automation::skipOnError([&] { result->Resolution(kivo_->pResolution()); });
                automation::skipOnError(
                    [&] { result->StoreWaveForm(automation::Variant(samples)); });
                show();
            }
            // Reached even when the download failed, because its errors are skipped. Measurements
            // would otherwise stay off while the run goes on waiting.
            automation::skipOnError([&] { kivo_->EnableMeasurements(true); });
            if (window_) {
                automation::skipOnError(
                    [&] { window_->SetStatusText(HalvexText("22317::Test in progress")); });
            }
        }
    }
    if (wasRunning) {
        StartPollTimer();
    }
}

void CTestCommon::mfrmTestGuide_DrawWaveForm(std::uint8_t exposureNumber, bool,
                                             std::uint8_t waveformType) {
    // Exposure numbers start at 1; for 0 the subtraction below would wrap to 255 in a byte.
    if (exposureNumber == 0 || !window_) {
        return;
    }
    const std::uint8_t saved = exposureIndex_;
    // The index is lent to StatusLines so that it describes the chosen exposure, and is put back
    // before the window is called. A failure in StatusLines is skipped, so the restore still
    // happens and a running exposure keeps its place.
    exposureIndex_ = static_cast<std::uint8_t>(exposureNumber - 1);
    automation::Variant lines;
    automation::skipOnError([&] { lines = StatusLines(); });
    exposureIndex_ = saved;
    automation::skipOnError([&] { window_->SetDetailsText(lines); });
    const auto result = CoreResult();
    if (!result) {
        return;
    }
    result->WaveformType(waveformType);
    automation::skipOnError(
        [&] { window_->ShowWaveforms(result->ExposureWaveform(exposureNumber)); });
}

// --- Stop, redo and the other commands

void CTestCommon::mfrmTestGuide_StopTest() {
    // The stop command has two meanings. While a fluoroscopic exposure is on, it ends that
    // exposure alone and counts it at once; in all other cases it ends the whole run by raising
    // stopRequested.
    if (IsFluoroscopic() && run_.stopButtonOn) {
        // The operator ends a running fluoroscopic exposure: it counts now, the run goes on.
        run_.ignoreData = true;
        run_.stopButtonOn = false;
        // Must be set before RetrieveWaveform is called, which fetches nothing while waveforms are
        // not allowed.
        run_.waveformAllowed = true;
        run_.exposureCounted = true;
        ExposureTaken();
        std::int32_t kind = 0;
        if (window_) {
            automation::skipOnError([&] { kind = window_->DetectorType(); });
        }
        // Types 2 and 5 fetch one kind of waveform, type 1 the other and type 4 both in turn.
        // Other values, including the 0 left when the window is missing or its call fails, fetch
        // none.
        switch (kind) {
            case 1:
                RetrieveWaveform(kKvWaveform);
                break;
            case 2:
            case 5:
                RetrieveWaveform(kMaWaveform);
                break;
            case 4:
                RetrieveWaveform(kKvWaveform);
                RetrieveWaveform(kMaWaveform);
                break;
            default:
                break;
        }
        // Advanced only after the waveforms are stored, because RetrieveWaveform takes the
        // exposure number from the index. If this was the last exposure, the index reaches the
        // count and the wait ends.
        exposureIndex_ = next(exposureIndex_);
        automation::skipOnError([&] { GiveDetailsLines(); });
        ShowRunningLayout();
        return;
    }
    if (window_) {
        automation::skipOnError([&] { window_->EnableResetButton(false); });
    }
    flags_.stopRequested = true;
    run_.exposureCounted = false;
}

void CTestCommon::Navigate(std::int32_t status) {
    if (const auto runContext = runContext_.lock()) {
        runContext->Status(status);
    }
    // Ends a wait in progress without marking the run as stopped, so commands can leave the window
    // with or without stopRequested.
    run_.leaving = true;
    if (window_) {
        automation::skipOnError([&] { window_->Hide(); });
    }
}

void CTestCommon::mfrmTestGuide_AbortTest() {
    mfrmTestGuide_StopTest();
    flags_.discardResult = true;
    // Set explicitly, because during a fluoroscopic exposure the stop handler only ends that
    // exposure and returns without asking the run to stop.
    flags_.stopRequested = true;
    Navigate(host::kNavigateAbort);
}

void CTestCommon::mfrmTestGuide_NextTest() {
    Navigate(host::kNavigateNext);
}

void CTestCommon::mfrmTestGuide_Previous() {
    Navigate(host::kNavigatePrevious);
}

void CTestCommon::mfrmTestGuide_Skip() {
    flags_.discardResult = true;
    Navigate(host::kNavigateSkip);
}

void CTestCommon::mfrmTestGuide_NA() {
    Navigate(host::kNavigateNext);
    // The flags are set after Navigate and replace whatever an earlier command left: the outcome
    // is stored as not applicable. Clearing stopRequested does not prolong a wait, since leaving
    // already ends it.
    flags_.discardResult = false;
    flags_.notApplicable = true;
    flags_.storeResult = true;
    flags_.stopRequested = false;
}

void CTestCommon::mfrmTestGuide_ReDoExposure(std::uint8_t exposureNumber) {
    // A redo inside a running wait would stop the shared timer under it: the run never ends.
    if (RunInProgress() || flags_.runGuard) {
        return;
    }
    const auto config = Config();
    const auto& kivo = EnsureKivo();
    // Valid numbers run from 1 to the configured count. For 0 the index computed below would wrap
    // to 255.
    if (!config || exposureNumber == 0 || exposureNumber > config->pNoOfExposures()) {
        return;
    }
    // A failing query leaves this false, so a redo starts only when a connected detector has been
    // confirmed.
    bool connected = false;
    automation::skipOnError([&] { connected = AnyDetectorConnected(*kivo); });
    if (!connected) {
        return;
    }
    // A redo borrows exposureIndex_ to aim readings and waveforms at the chosen exposure. The
    // former value is restored on both the normal and the error path.
    const std::uint8_t remembered = exposureIndex_;
    const auto runContext = runContext_.lock();
    try {
        run_.sleepTimeout = GetSleepTimeout();
        run_.shutdownTimeout = GetShutdownTimeout();
        automation::skipOnError([&] { kivo->EnableMeasurements(true); });
        exposureIndex_ = static_cast<std::uint8_t>(exposureNumber - 1);
        const auto result = CoreResult();
        if (result) {
            std::uint8_t row = exposureIndex_;
            bool waveform = true;
            automation::skipOnError([&] { result->ShowResultInTestguide(row, waveform); });
        }
        automation::skipOnError([&] { GiveDetailsLines(); });
        if (window_) {
            automation::skipOnError([&] { window_->SetRunState(1, false); });
            automation::skipOnError([&] { window_->ClearTestStatus(); });
        }
        ShowRunningLayout();
        if (window_) {
            automation::skipOnError(
                [&] { window_->SetStatusText(HalvexText("22317::Test in progress")); });
        }
        // Set before any event is pumped: the record builders receive it, the tick ends after one
        // exposure because of it, and KeepTakenExposures leaves the other stored exposures alone.
        run_.redoActive = true;
        automation::skipOnError([&] { kivo->InitTimer(); });
        EnsureTimer(IsFluoroscopic());
        run_.exposureFinished = false;
        run_.exposureDropped = false;
        run_.ignoreData = false;
        run_.exposureCounted = false;
        flags_.stopRequested = false;
        if (result) {
            result->pTestGuide(true);
        }
        RunInProgress(true);
        StartPollTimer();
        // For a redo of exposure 2 the index starts at 1 and reaches 2 when the exposure is
        // counted. The finished flag also ends the wait when a dropped exposure left the index at
        // 1, and an operator's stop of a fluoroscopic exposure ends it through the index alone.
        while (exposureIndex_ < exposureNumber && !run_.exposureFinished && !flags_.stopRequested &&
               !run_.leaving) {
            forms::DoEvents();
            StopIfWindowClosed();
        }
        StopPollTimer();
        ExposureTaken();
        RunInProgress(false);
        if (result) {
            result->pTestGuide(false);
            automation::skipOnError([&] {
                result->UpdateAllStatus(shared_from_this(),
                                        runContext ? runContext->SelectedStandards() : nullptr,
                                        false);
            });
        }
        automation::skipOnError([&] { kivo->EnableMeasurements(false); });
        run_.redoActive = false;
        if (window_) {
            automation::skipOnError([&] {
                window_->SetStatusText("");
                window_->ShowTestStatus(core_->Result());
                window_->SetRunState(0, !flags_.stopRequested);
                if (flags_.stopRequested) {
                    window_->EnableNextButton(true);
                }
            });
        }
        ShowIdleLayout();
    } catch (...) {
        // Goes on as a step that goes on does: a fault of our C++ is recorded.
        automation::recordIfFault();
        // AbandonRun clears both flags as if a whole run had failed, so they are saved around the
        // call.
        const bool guard = flags_.runGuard;
        const bool store = flags_.storeResult;
        AbandonRun();
        flags_.runGuard = guard;  // a redo does not own the run's flags
        flags_.storeResult = store;
    }
    exposureIndex_ = remembered;
}

void CTestCommon::mfrmTestGuide_WakeUpDetector() {
    automation::skipOnError([&] { EnsureKivo()->DetectorWakeUp(); });
    if (window_) {
        // Switched off even if the wake-up call failed; kivo_AddWakeUpButton enables it again when
        // the instrument asks for it.
        automation::skipOnError([&] { window_->EnableWakeUpButton(false); });
    }
}

void CTestCommon::mfrmTestGuide_TargetFilterChangedEvent(const std::string&) {
    automation::skipOnError([&] { GiveDetailsLines(); });
    // The details apply at any time, but the running layout is shown only during a run, so that a
    // change in an idle window does not bring it up.
    if (RunInProgress()) {
        ShowRunningLayout();
    }
}

void CTestCommon::mfrmTestGuide_ConnectionLost() {
    automation::skipOnError([&] { GiveDetailsLines(); });
}

void CTestCommon::mfrmTestGuide_MASInputChanged() {
    automation::skipOnError([&] { GiveDetailsLines(); });
    if (RunInProgress()) {
        ShowRunningLayout();
    }
}

}  // namespace testlib
