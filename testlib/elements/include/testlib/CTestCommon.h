// The test element of every instrument test (test IDs 100 to 1200): identity and persistence
// through the host's element core, its own configuration, limits and result, and Perform, which
// shows the modal test-guide window, records the detectors used and reports the element done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include <automation/array.h>
#include <automation/event.h>
#include <automation/variant.h>
#include <host/ITestElement.h>

#include "testlib/CoreElement.h"

#include "testlib/ExposureRecord.h"
#include "testlib/TestGuideLines.h"
#include "testlib/TestGuideWindow.h"

namespace host {
class TestElementCore;
class IConfigData;
class IResultData;
}  // namespace host

namespace instrument {
class _CHalvexKivo;
}  // namespace instrument

namespace testlib {

class CResultCommon;
class CMtiData2;
class CConfigCommon;
class CTestCommon;
class FrmTimer;
class IWaveform;

class CTestCommon : public CoreElement, public std::enable_shared_from_this<CTestCommon> {
  public:
    using WindowFactory = std::function<std::shared_ptr<TestGuideWindow>()>;
    using KivoFactory = std::function<std::shared_ptr<instrument::_CHalvexKivo>()>;

    CTestCommon();
    ~CTestCommon() override;

    void Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) override;
    std::shared_ptr<host::ITestElement> Clone() override;
    void Perform(const std::shared_ptr<host::IRunContext>& runContext) override;
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>& document,
                                             std::int32_t flags) override;
    void PrintReport(const std::shared_ptr<host::IReport>& report, std::int32_t option) override;
    bool QuerySetParent(const std::shared_ptr<host::ITestElement>& newParent) override;
    void Terminate() override;
    void UpdateReferences() override;
    automation::Variant GetMeasurementList() override;

    // Library members: a fresh clone takes the copied core; the element owns its limits.
    void ReplaceCore(const std::shared_ptr<host::TestElementCore>& core);
    void ClaimLimits();

    // The one creation point of the window and of the instrument; tests replace them.
    void SetWindowFactory(WindowFactory factory) { windowFactory_ = std::move(factory); }
    void SetKivoFactory(KivoFactory factory) { kivoFactory_ = std::move(factory); }

    // Run-state flags (the exposure run sets them; read by StoreInstrumentInfo).
    struct RunFlags {
        bool runGuard = false;
        bool stopRequested = false;
        bool discardResult = false;
        bool storeResult = false;
        bool notApplicable = false;
    };
    RunFlags& Flags() { return flags_; }
    const std::shared_ptr<instrument::_CHalvexKivo>& Kivo() const { return kivo_; }

    // The exposure run's state between ticks.
    struct RunState {
        bool exposureFinished = false;
        bool redoActive = false;
        bool stopButtonOn = false;
        bool ignoreData = false;
        bool waveformAllowed = false;
        bool exposureCounted = false;  // the operator's stop counted the current exposure
        bool exposureDropped = false;  // a reading of it was not recorded: it does not count
        bool leaving = false;          // a navigation command hid the window
        std::int32_t sleepTimeout = 0;
        std::int32_t shutdownTimeout = 0;
        std::string lastKvp;
        std::string lastExposureTime;
    };
    const RunState& Run() const { return run_; }
    std::uint8_t ExposureIndex() const { return exposureIndex_; }
    // The poll timer (created at the first run; absent before).
    const std::shared_ptr<FrmTimer>& PollTimer() const { return timer_; }
    bool PollTimerRunning() const;

    // --- Handlers of the window's events
    void mfrmTestGuide_StartTest();
    void mfrmTestGuide_StopTest();
    void mfrmTestGuide_AbortTest();
    void mfrmTestGuide_NextTest();
    void mfrmTestGuide_Previous();
    void mfrmTestGuide_Skip();
    void mfrmTestGuide_NA();
    // 1-based; 0 or past the configured exposures does nothing.
    void mfrmTestGuide_ReDoExposure(std::uint8_t exposureNumber);
    void mfrmTestGuide_DrawWaveForm(std::uint8_t exposureNumber, bool flag,
                                    std::uint8_t waveformType);
    void mfrmTestGuide_WakeUpDetector();
    void mfrmTestGuide_TargetFilterChangedEvent(const std::string& targetFilter);
    void mfrmTestGuide_ConnectionLost();
    void mfrmTestGuide_MASInputChanged();

    // --- Handlers of the instrument's events
    void kivo_DataReady(const DataReadings& readings);
    void kivo_AddWakeUpButton(bool wakeUp);
    void kivo_EnableStopButton(bool value);
    void kivo_CheckExposureWaveform(std::uint8_t waveformType);
    void kivo_TestSWDataReady(const DosimeterReadings& readings);
    void kivo_TestmAsDataReady(const MasReadings& readings);
    void kivo_DisplaySensorResetMsg(bool display);
    void kivo_ZeroingmAs(bool value);

    // --- The poll timer's tick
    void mFrmTimer_FireTimer();

    // The details pane: which entries apply (idle, during a run) and the ion-chamber button.
    // Each step is skipped when it fails (no window, no instrument).
    void ShowIdleLayout();
    void ShowRunningLayout();
    void mfrmTestGuide_DisplayIonChamber();

  private:
    // The source the element's errors are logged under.
    static constexpr const char* kLogSource = "OvantHalvexTest.CTestRadioRepro";

    void PrepareResult(bool force);
    void AdoptTestID();
    void StoreInstrumentInfo(const std::shared_ptr<CMtiData2>& first,
                             const std::shared_ptr<CMtiData2>& second);
    void ShowWindow(bool previouslyEvaluated);
    void ConnectWindow();
    automation::Variant StatusLines();
    const std::shared_ptr<instrument::_CHalvexKivo>& EnsureKivo();
    void ConnectKivo();
    // The exposure run (CTestCommonRun.cpp).
    void RunExposures();
    void RetrieveWaveform(std::uint8_t waveformType);
    // The record build makes of a reading of the exposure being taken; nothing when it raises:
    // the fault is logged and the exposure does not count (the run waits for it again).
    std::optional<std::string> RecordOfReading(const std::function<std::string()>& build);
    // Whether the result stored the record (of the kind StoreResult takes); a refusal is logged
    // and the exposure does not count, as a record that could not be built.
    bool StoredReading(CResultCommon& result, const std::string& record, std::int32_t kind);
    void FinishRun();
    void Navigate(std::int32_t status);
    void GiveDetailsLines();
    void EnsureTimer(bool fluoroscopic);
    void StartPollTimer();
    void StopPollTimer();
    // The exposure stored last is taken whole (or the run ends): its result says so.
    void ExposureTaken();
    // As the run ends, what was stored of an exposure the run did not take (a reading of
    // another mode, one that came as it stopped) is dropped: it is no exposure of the test.
    void KeepTakenExposures();
    // Leaves no run behind: timer stopped, flags cleared, measurements off, window idle.
    void AbandonRun();
    void StopIfWindowClosed();
    bool IsFluoroscopic() const;
    std::shared_ptr<CConfigCommon> Config() const;
    std::shared_ptr<CResultCommon> CoreResult();
    StoredExposures StoredOf(const std::shared_ptr<CResultCommon>& result) const;
    void ReleaseRunObjects();

    // Weak: the run context keeps the elements it was told are done.
    std::weak_ptr<host::IRunContext> runContext_;
    std::shared_ptr<CResultCommon> result_;
    std::shared_ptr<TestGuideWindow> window_;
    std::shared_ptr<instrument::_CHalvexKivo> kivo_;
    WindowFactory windowFactory_;
    KivoFactory kivoFactory_;
    RunFlags flags_;
    RunState run_;
    std::shared_ptr<FrmTimer> timer_;
    std::vector<automation::ScopedConnection> windowConnections_;
    std::vector<automation::ScopedConnection> kivoConnections_;
    automation::ScopedConnection timerConnection_;
    StatusLineState statusState_;
    std::uint8_t exposureCount_ = 0;
    std::uint8_t exposureIndex_ = 0;  // the exposure to be taken next
    bool generatorByMas_ = false;
    std::string printSelection_;  // split off the comment when the window opened
};

}  // namespace testlib
