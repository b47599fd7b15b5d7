// The modal window in which the operator carries out one test element. The element creates
// and loads it, configures it through the members below, shows it modally and reacts to its
// fifteen events; the window never navigates by itself. It holds the toolbar, a content pane
// (result view page and two waveform pages), a details pane, the sensor-reset overlay, its own
// instrument object for the connection and power watch and a query object for scanning.
//
// Every member swallows its own failures (a failing step is skipped) except WaveformType,
// GetToolBarButtonStatus, SetToolBarButtonStatus and the mAs-input set-up, whose failures
// reach the caller; DisplaySensorResetScreen shows a failure in a message box and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/array.h>
#include <automation/collection.h>
#include <automation/event.h>
#include <automation/variant.h>
#include <forms/Form.h>
#include <forms/Timer.h>

namespace host {
class ITestElement;
class IRunContext;
class IResultData;
class IConfigData;
class ITestGuideConfig;
namespace testguide {
class XTestWizard;
class XTgContentPane;
class XTgToolbar;
class TgToolbarButton;
}  // namespace testguide
}  // namespace host

namespace instrument {
class _CHalvexKivo;
class _CHalvexQuery;
}  // namespace instrument

namespace forms {
class UserControl;
struct EventInfo;
}  // namespace forms

namespace testlib {

class IHalvexResult;
class IWaveform;
class XDischargeWaveform;
class XTransparent;

class FHalvexTestGuide : public forms::Form {
  public:
    FHalvexTestGuide();
    ~FHalvexTestGuide() override;

    // --- members the test elements call
    void InitializeTestGuide(const std::shared_ptr<host::ITestElement>& element,
                             const std::shared_ptr<host::IRunContext>& runContext,
                             const automation::Variant& message);
    // 0 idle (run mode 2 when evaluated, else 0), 1 running; anything else does nothing.
    void SetRunState(std::int32_t state, bool fEvaluated);
    void ShowTestStatus(const std::shared_ptr<host::IResultData>& result);
    void ClearTestStatus();
    // A text holding "::" within its first six characters is a localized key.
    void SetStatusText(const std::string& text);
    void SetDetailsText(const automation::Variant& lines);
    // Passes the 1-based numbers of the detail lines that apply to the details pane.
    void SetDetailsItems(automation::Array<std::int16_t>& items);
    void ClearResults();
    void DefineResultColumns(const std::shared_ptr<host::IConfigData>& configuration,
                             bool initialDefinition);
    void DisplayTestResult(const std::shared_ptr<host::ITestElement>& test, std::uint8_t bExposure);
    void pWaveformExposureNo(std::uint8_t value);
    void WaveformType(std::uint8_t bWaveformType);
    void ShowWaveforms(const std::shared_ptr<IWaveform>& waveform);
    void EnableNextButton(bool fEnable);
    void EnableStartStopButton(bool fEnable);
    void EnableResetButton(bool fEnable);
    void EnableWakeUpButton(bool fEnable);
    void EnableMenuRedoExposure();
    std::int32_t DetectorType() const;
    void DisplaySensorResetScreen(bool fDisplay, const std::string& sMessage, bool fRefreshOnly);
    void UpdateTestResult(bool fTestStatus, std::uint8_t bWaveFormIndex);
    void SetDetectorKindFromElement(const std::shared_ptr<host::ITestElement>& element);
    // Enabled states of the mAs-input buttons as "1,0,0" (then all three disabled), and back.
    std::string GetToolBarButtonStatus();
    void SetToolBarButtonStatus(const std::string& sStatus);

    // --- toolbar commands, also run by the window itself with fClicked False
    void ExecuteToolbarCommand(const std::shared_ptr<host::testguide::TgToolbarButton>& button,
                               bool fClicked);
    // Every event of the embedded result view, by name.
    void OnResultViewEvent(forms::EventInfo& info);
    // The content pane reports a page chosen by the operator.
    void xtwWizard_PageSelected(std::int32_t page);
    // One tick of the connection and power watch.
    void Timer1_Timer();

    // --- events, in the order of the window's event interface
    automation::Event<std::uint8_t, bool, std::uint8_t> DrawWaveForm;
    automation::Event<> StartTest;
    automation::Event<> StopTest;
    automation::Event<> AbortTest;
    automation::Event<> NA;
    automation::Event<> NextTest;
    automation::Event<> Previous;
    automation::Event<> Skip;
    automation::Event<bool> ItemClicked;
    automation::Event<std::uint8_t> ReDoExposure;
    automation::Event<> WakeUpDetector;
    automation::Event<> DisplayIonChamber;
    automation::Event<std::string> TargetFilterChangedEvent;
    automation::Event<> MASInputChanged;
    automation::Event<> ConnectionLost;

    // --- controls
    std::shared_ptr<XTransparent> xtTransparent;
    std::shared_ptr<host::testguide::XTestWizard> xtwDetails;
    std::shared_ptr<host::testguide::XTgContentPane> xtwWizard;
    std::shared_ptr<host::testguide::XTgToolbar> xtbToolbar;
    std::shared_ptr<forms::Timer> Timer1;
    std::shared_ptr<XDischargeWaveform> xdwDiscWaveform;
    std::shared_ptr<XDischargeWaveform> xmAsWaveform;

    // --- state read by tests and the renderer
    const std::string& HiddenColumns() const { return mHiddenColumns; }
    bool DetectorChecked() const { return mDetectorChecked; }
    std::int32_t ConnectedKind() const { return mConnectedKind; }
    std::int32_t PopupMenuHandle() const { return mPopupMenu; }
    std::int32_t TargetFilterMenuHandle() const { return mTargetFilterMenu; }
    std::uint8_t TargetFilterCount() const { return mTargetFilterCount; }
    const std::string& TargetFilter() const { return mTargetFilter; }
    std::int32_t DischargePage() const { return mDischargePage; }
    std::int32_t MasWavePage() const { return mMasWavePage; }
    std::int32_t SleepTime() const { return mSleepTime; }
    std::int32_t ShutdownTime() const { return mShutdownTime; }
    bool RedoDisabled() const { return mRedoDisabled; }
    bool WaveformShown() const { return mWaveformShown; }
    const std::shared_ptr<IHalvexResult>& ResultView() const { return mResultView; }
    const std::shared_ptr<instrument::_CHalvexKivo>& Kivo() const { return kivo; }
    // Consecutive failed power checks, one count for the whole process.
    static std::int32_t PowerFailCount();
    static void ResetPowerFailCount();

  private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void Form_Resize();
    void fitPanes();
    // The result view's designed place.
    static constexpr double kResultLeft = 330;
    static constexpr double kResultTop = 2310;
    static constexpr double kResultWidth = 8550;
    static constexpr double kResultViewHeight = 2895;
    std::shared_ptr<IHalvexResult> CreateResultView(std::int32_t testID);
    void SetUpContentPane(const std::shared_ptr<host::ITestElement>& element,
                          const std::shared_ptr<host::IRunContext>& runContext);
    std::int16_t AddContentPage(const std::string& captionKey, std::int32_t colour,
                                const std::string& pictureKey, const std::string& selectedKey,
                                const std::shared_ptr<XDischargeWaveform>& control);
    void SetUpToolbar(const std::shared_ptr<host::ITestElement>& element,
                      const std::shared_ptr<host::IRunContext>& runContext);
    // The test-guide options of an instrument test's or of the survey's configuration.
    static std::shared_ptr<host::ITestGuideConfig> GetTestGuideConfig(
        const std::shared_ptr<host::IConfigData>& configuration);
    void StartCommand(bool fClicked);
    // After a run the keys go to Next when the test may go on, else to the result view: never
    // to a button that ends the run, whichever one started it.
    void FocusAfterRun();
    void MasInputCommand(std::int32_t id);
    void ShowPopupMenu(std::int32_t row);
    void ItemClick(std::int32_t row, std::int32_t column, std::string key);
    void CellEdited(std::int32_t row, std::int32_t col, const std::string& text,
                    const std::string& key);
    // An mA entry stored as a measurement of the mAs meter in its exposure.
    void StoreMasEntry(std::uint8_t exposure, const std::string& text);
    // Every stored exposure judged again by the result's rule; the marks and status shown.
    void JudgeStoredAgain();
    // Columns
    std::shared_ptr<automation::Collection> BuildColumnSelection();
    void AddResultColumn(const std::shared_ptr<automation::Collection>& selection,
                         const std::string& key, const std::string& captionKey, std::int16_t width,
                         std::int32_t& counter);
    void AddDetectorColumns(const std::shared_ptr<automation::Collection>& selection,
                            std::int32_t& counter);
    void AddFirstColumn();
    void AddDirectColumn(const std::string& key, const std::string& captionKey, std::int16_t width,
                         std::int32_t& counter);
    void AddTimeColumn(const std::shared_ptr<automation::Collection>& selection,
                       std::int32_t testID, std::int32_t& counter);
    // Detector
    void CheckDetectorSupport();
    void AddTargetFilterButtons();
    void ApplyTargetFilter(std::int32_t index);
    void SetUpMasInputButtons();
    // Watch
    void StartPowerWatch(std::int32_t interval);
    void EnablePowerWatch();
    void DisablePowerWatch();
    void TearDownDetectorState();
    // One failed power check: the first of a run of them tears down and tells the element.
    void CountPowerFailure();
    // The instrument's power check; countedEarly: the failure was counted while its
    // shut-down box was up.
    bool CheckPowerStatus(bool& countedEarly);
    // Creates kivo when missing, with its wake-up handler.
    void EnsureKivo();
    void EnsureQuery();
    std::shared_ptr<host::testguide::TgToolbarButton> Button(std::int32_t id) const;
    std::int32_t TestID() const;

    std::shared_ptr<host::ITestElement> mTestElement;
    std::shared_ptr<IHalvexResult> mResultView;
    std::shared_ptr<forms::UserControl> mEmbeddedControl;
    std::shared_ptr<instrument::_CHalvexKivo> kivo;
    std::shared_ptr<instrument::_CHalvexQuery> mQuery;
    std::int32_t mDetectorKind = 0;
    std::int32_t mDetectorOption = 0;
    std::int32_t mConnectedKind = 0;
    bool mDetectorChecked = false;
    bool mManualMasSelected = false;
    bool mMasColumnsSelected = false;
    automation::Array<std::string> mTargetFilters;
    std::uint8_t mTargetFilterCount = 0;
    std::string mTargetFilter;
    std::int32_t mPopupMenu = 0;
    std::int32_t mTargetFilterMenu = 0;
    std::int32_t mPopupRow = 0;
    bool mRedoDisabled = false;
    std::string mHiddenColumns;
    bool mShowAllColumns = false;
    std::uint8_t mClickedRow = 0;
    std::uint8_t mWaveformExposureNo = 0;
    std::uint8_t mWaveformType = 0;
    bool mWaveformShown = false;
    std::int32_t mDischargePage = 0;
    std::int32_t mMasWavePage = 0;
    std::int32_t mSleepTime = 0;
    std::int32_t mShutdownTime = 0;
    // Run when the window's instrument object withdraws the wake-up control during a power
    // check (a detector is being shut down); empty outside one.
    std::function<void()> mWakeUpWithdrawn;
    // Toolbar commands being handled, one inside another.
    std::int32_t mCommandDepth = 0;
    // mA entries made during a run, stored when the run has ended.
    struct PendingMasEntry {
        std::uint8_t exposure;
        std::string text;
    };
    std::vector<PendingMasEntry> mPendingMasEntries;
};

}  // namespace testlib
