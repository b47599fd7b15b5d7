/*
 * Carries one test element through loading, running in the test-guide window and storing what the
 * run leaves. The element's data lives in the core behind core_, while result_ is a typed pointer
 * to the core's result, which PrepareResult brings back in step. Perform either takes a pending
 * skip or NA at once or shows the modal window; afterwards it identifies the detectors, and
 * StoreInstrumentInfo reads flags_ to drop the result, keep a partial one or report the element as
 * done. The instrument object is created on first need and shared by the status lines, the
 * detector identification and the ion chamber dialog.
 */
#include "testlib/CTestCommon.h"

#include <exception>
#include <vector>

#include <automation/array.h>
#include <automation/error.h>
#include <automation/object.h>
#include <forms/Form.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/IReport.h>
#include <host/IRunContext.h>
#include <host/IStandardCollection.h>
#include <host/LanguageService.h>
#include <host/TestElementCore.h>
#include <instrument/_CHalvexKivo.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CLimitData.h"
#include "testlib/CMtiData2.h"
#include "testlib/CResultCommon.h"
#include "testlib/ExposureRecord.h"
#include "testlib/GGlobals.h"
#include "testlib/MMiscUtils.h"
#include "testlib/TestGuideLayout.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

// "123,456," → {"123", "456", ""}: one entry per detector, each followed by ",".
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> entries;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        // Without a further comma, comma is npos and the count stays larger than what is left, so
        // substr takes the rest of the text. An empty list therefore gives one empty entry, which
        // Perform skips.
        entries.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) {
            return entries;
        }
        // After a trailing comma start equals the list's length, which substr still accepts; that
        // yields the final empty entry.
        start = comma + 1;
    }
}

}  // namespace

// Uses core_ at once, so the core must exist before this body runs. No result is made here:
// PrepareResult does that on loading or on the first run.
CTestCommon::CTestCommon() {
    core_->Configuration(std::make_shared<CConfigCommon>());
    core_->Limits(std::make_shared<CLimitData>());
    // The limits learn their owner in ClaimLimits: the element is not shared yet.
}

// An error that left a destructor would end the program, so the release is guarded here, unlike in
// Terminate.
CTestCommon::~CTestCommon() {
    automation::skipOnError([&] { ReleaseRunObjects(); });
}

// The claim comes after the core's own initialization so that it reaches the limits the core holds
// from then on.
void CTestCommon::Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) {
    core_->Initialize(category, testID, kind);
    ClaimLimits();
}

// Only the bounds are set and no text is filled in, so the caller gets an array of the array
// type's default entries.
automation::Variant CTestCommon::GetMeasurementList() {
    automation::Array<std::string> list;
    list.ReDim({{0, 20}, {0, 1}});
    return automation::Variant(list);
}

// The proposed parent is not looked at, so even a null one is accepted.
bool CTestCommon::QuerySetParent(const std::shared_ptr<host::ITestElement>&) {
    return true;
}

// The run's objects are released while the core is not yet terminated. The destructor releases
// them again, so ReleaseRunObjects must tolerate a second call.
void CTestCommon::Terminate() {
    ReleaseRunObjects();
    core_->Terminate();
}

void CTestCommon::PrintReport(const std::shared_ptr<host::IReport>& report, std::int32_t option) {
    // Under the heading, what failed the test where no limit did (a reading out of range): its
    // mark stands beside those words on its row.
    if (const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result());
        result && report) {
        if (const std::string why = result->FailedWithoutLimits(); !why.empty()) {
            // The extra table is guarded on its own, so that a failure in it does not keep the
            // core from printing the report proper.
            automation::skipOnError([&] {
                std::string format = "<+2400|<+8400;";
                std::string header;
                // The leading "|" leaves the first column empty and puts the text in the second.
                // The reason is escaped because "|" and ";" separate the cells and rows of this
                // table text.
                std::string body =
                    "|" + host::escapeReportText("Failed without a limit: " + why) + ";";
                report->PrintTable(format, header, body, 0, 0, 0);
            });
        }
    }
    core_->PrintReport(report, option);
}

void CTestCommon::UpdateReferences() {
    if (const auto limits = core_->Limits()) {
        if (const auto standards = limits->Standards()) {
            standards->UpdateReferences(shared_from_this());
        }
    }
}

// Null leaves the current core in place. Neither result_ nor the owner of the limits is updated
// here: a caller follows with ClaimLimits, as Clone does, and PrepareResult(false) picks up the
// new core's result at the next run.
void CTestCommon::ReplaceCore(const std::shared_ptr<host::TestElementCore>& core) {
    if (!core) {
        return;
    }
    // Guarded so that an old core that fails to terminate cannot prevent the exchange.
    automation::skipOnError([&] { core_->Terminate(); });
    core_ = core;
    AdoptTestID();
}

void CTestCommon::AdoptTestID() {
    // A configuration the core made or loaded learns its test ID here; the result's rows
    // follow it.
    if (const auto config = std::dynamic_pointer_cast<CConfigCommon>(core_->Configuration())) {
        config->OwnerTestID(core_->TestID());
    }
}

void CTestCommon::ClaimLimits() {
    if (const auto limits = std::dynamic_pointer_cast<CLimitData>(core_->Limits())) {
        bool hasDialog = true;
        std::shared_ptr<host::ITestElement> self;
        // shared_from_this raises while no shared pointer owns the element; self then stays null
        // and the limits keep the owner they had.
        automation::skipOnError([&] { self = shared_from_this(); });
        if (self) {
            limits->SetOwner(self, hasDialog);
        }
    }
}

// The copy gets the two factories, so it opens the same kind of window and instrument, and a copy
// of the core. The open window, the instrument object and the run flags are not handed over, so it
// starts without a run. An automation error is logged and gives null, which callers must expect.
std::shared_ptr<host::ITestElement> CTestCommon::Clone() {
    try {
        const auto copy = std::make_shared<CTestCommon>();
        copy->windowFactory_ = windowFactory_;
        copy->kivoFactory_ = kivoFactory_;
        copy->ReplaceCore(core_->CopyTo());
        // Must follow ReplaceCore: the limits to claim are those that came with the copied core.
        copy->ClaimLimits();
        return copy;
    } catch (const automation::Error& error) {
        host::errorReporter().LogError(error, kLogSource);
        return nullptr;
    }
}

void CTestCommon::Load(const std::shared_ptr<host::IDataElement>& node,
                       const std::shared_ptr<host::ILoadLog>& log) {
    try {
        if (node && node->Name() == "ResultItem") {
            // The order matters: the configuration learns the test ID first, since PrepareResult
            // initializes the new result from that configuration. The forced result replaces an
            // existing one, so stored exposures are not mixed with those about to be read.
            AdoptTestID();
            PrepareResult(true);
        }
        if (const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result())) {
            result->OwnerTestID(core_->TestID());
        }
        core_->Load(node, log);
        // Repeated because loading may have brought another configuration or test ID than the one
        // adopted before it.
        AdoptTestID();
        // Results read back are judged again, as the run judged them: a stored status that
        // its values and limits do not give is told, and what is read holds the judgement.
        if (node && node->Name() == "ResultItem" && result_) {
            // The callback rebuilds the records of one exposure from the exposures before it and
            // the stored rows, with the code the run uses; without a configuration it returns
            // empty records. It captures a bare this, so it must not be called after the element
            // is gone.
            result_->JudgeAgain(shared_from_this(), log,
                                [this](const std::shared_ptr<CResultCommon>& before,
                                       const MeasurementRows& stored, std::uint8_t exposure) {
                                    const auto config = Config();
                                    return config ? RecordsOfStoredExposure(
                                                        *config, TestID(), exposure,
                                                        StoredOf(before), stored)
                                                  : ExposureRecords();
                                });
        }
    } catch (const automation::Error& error) {
        endFailedLoad(error, kLogSource);
    }
}

std::shared_ptr<host::IDataElement> CTestCommon::Save(
    const std::shared_ptr<host::IDataDocument>& document, std::int32_t flags) {
    return saveThroughCore(document, flags, kLogSource);
}

// With force a new result replaces the core's, and whatever the old one stored goes with it.
// Without force the existing result is adopted; if it is not a CResultCommon, result_ becomes
// null, which Perform answers by forcing a new one.
void CTestCommon::PrepareResult(bool force) {
    if (force || !core_->Result()) {
        auto result = std::make_shared<CResultCommon>();
        result->Initialize(core_->Configuration());
        core_->Result(result);
        result_ = result;
    } else {
        result_ = std::dynamic_pointer_cast<CResultCommon>(core_->Result());
    }
    if (result_) {
        result_->OwnerTestID(TestID());
    }
}

// ConnectKivo runs only when the object is created, as later calls return the existing one. The
// returned reference is to the member itself, so a caller that needs the instrument beyond a
// release must copy the pointer.
const std::shared_ptr<instrument::_CHalvexKivo>& CTestCommon::EnsureKivo() {
    if (!kivo_) {
        kivo_ = kivoFactory_ ? kivoFactory_()
                             : automation::createObjectAs<instrument::_CHalvexKivo>(kKivoProgId);
        ConnectKivo();
    }
    return kivo_;
}

automation::Variant CTestCommon::StatusLines() {
    std::vector<automation::Variant> lines;
    if (const auto config = std::dynamic_pointer_cast<CConfigCommon>(core_->Configuration())) {
        // kivo_ is passed as it is and not created here; while it is null the detector reads as
        // not connected.
        for (auto& line :
             UpdateStatusText(*config, kivo_.get(), TestID(), exposureIndex_, statusState_)) {
            lines.emplace_back(std::move(line));
        }
        // Refreshed together with the lines because ShowIdleLayout and ShowRunningLayout choose
        // their items by this flag. Build the lines before calling either, or the items may belong
        // to the other generator setting.
        generatorByMas_ = GeneratorByMas(config.get(), TestID(), generatorByMas_);
    }
    return automation::Variant(automation::VariantArray::fromVector(std::move(lines)));
}

// Needs window_ and result_ to be set and the window's events to be connected. Returns only once
// the modal window has closed.
void CTestCommon::ShowWindow(bool previouslyEvaluated) {
    auto& window = *window_;
    // The status lines read the detectors through the instrument object: it must exist
    // before they are built, or a connected detector reads as not connected.
    automation::skipOnError([&] { EnsureKivo(); });
    window.Load();
    const auto config = std::dynamic_pointer_cast<CConfigCommon>(core_->Configuration());
    // Narrowed to a byte like the exposure indexes, so the configured count has to stay within
    // 255.
    exposureCount_ = config ? static_cast<std::uint8_t>(config->pNoOfExposures()) : 0;
    const std::string comment = result_->Comment();
    printSelection_.clear();
    if (!comment.empty()) {
        // The stored comment is split in two: the call with true gives the print selection, the
        // one with false the text left as the comment. Perform joins them again after the window
        // closes.
        printSelection_ = host::languageService().ToPlainText(comment, true);
        result_->Comment(host::languageService().ToPlainText(comment, false));
    }
    // The configuration holds this opening's selection only (none without a comment), which
    // the views add to while the window shows: one of an earlier visit never comes back.
    if (config) {
        config->PrintTheComment(printSelection_);
    }
    window.SetRunState(0, previouslyEvaluated);
    window.ShowTestStatus(core_->Result());
    window.InitializeTestGuide(shared_from_this(), runContext_.lock(), StatusLines());
    window.DefineResultColumns(core_->Configuration(), true);
    result_->pTestGuide(true);
    if (previouslyEvaluated) {
        // i counts from 1 and row from 0, so exposure 1 is row 0. The test for 0 ends the loop at
        // a count of 255: there ++i wraps from 255 to 0, and i <= exposureCount_ alone would stay
        // true forever.
        for (std::uint8_t i = 1; i != 0 && i <= exposureCount_; ++i) {
            std::uint8_t row = static_cast<std::uint8_t>(i - 1);
            bool waveform = true;
            if (!result_->ShowResultInTestguide(row, waveform)) {
                continue;
            }
            window.DisplayTestResult(shared_from_this(), i);
            window.pWaveformExposureNo(i);
            for (const std::uint8_t type : {std::uint8_t{1}, std::uint8_t{3}}) {
                // Result and window must be on the same type before the curve is fetched and
                // drawn. After types 1 and 3 both are put back to type 1.
                result_->WaveformType(type);
                window.WaveformType(type);
                if (const auto current = result_->CurrentWaveform()) {
                    window.ShowWaveforms(current);
                }
            }
            result_->WaveformType(1);
            window.WaveformType(1);
        }
    }
    window.SetDetailsText(StatusLines());
    window.ShowModal();
    result_->pTestGuide(false);
}

// Earlier connections are dropped first, so an event is not handled twice after a second run. The
// handlers get a weak pointer, which keeps the window's connections from holding the element
// alive.
void CTestCommon::ConnectWindow() {
    windowConnections_.clear();
    auto& w = *window_;
    const std::weak_ptr<CTestCommon> self = weak_from_this();
    auto& c = windowConnections_;
    c.emplace_back(
        w.StartTest.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_StartTest)));
    c.emplace_back(w.StopTest.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_StopTest)));
    c.emplace_back(
        w.AbortTest.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_AbortTest)));
    c.emplace_back(w.NextTest.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_NextTest)));
    c.emplace_back(w.Previous.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_Previous)));
    c.emplace_back(w.Skip.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_Skip)));
    c.emplace_back(w.NA.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_NA)));
    c.emplace_back(
        w.ReDoExposure.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_ReDoExposure)));
    c.emplace_back(
        w.DrawWaveForm.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_DrawWaveForm)));
    c.emplace_back(
        w.WakeUpDetector.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_WakeUpDetector)));
    c.emplace_back(w.DisplayIonChamber.connect(
        ElementHandler(self, &CTestCommon::mfrmTestGuide_DisplayIonChamber)));
    c.emplace_back(w.TargetFilterChangedEvent.connect(
        ElementHandler(self, &CTestCommon::mfrmTestGuide_TargetFilterChangedEvent)));
    c.emplace_back(w.MASInputChanged.connect(
        ElementHandler(self, &CTestCommon::mfrmTestGuide_MASInputChanged)));
    c.emplace_back(
        w.ConnectionLost.connect(ElementHandler(self, &CTestCommon::mfrmTestGuide_ConnectionLost)));
}

void CTestCommon::Perform(const std::shared_ptr<host::IRunContext>& runContext) {
    // Returning here leaves the result, the flags and the window untouched.
    if (!runContext || !runContext->CanPerform(shared_from_this())) {
        return;
    }
    bool windowShown = false;
    try {
        PrepareResult(false);
        bool previouslyEvaluated = false;
        if (!result_) {
            PrepareResult(true);
        } else {
            // A result that already has a status makes ShowWindow display its stored exposures
            // again.
            previouslyEvaluated = result_->Status() != host::kStatusNotEvaluated;
        }
        runContext_ = runContext;
        window_ = windowFactory_ ? windowFactory_() : MakeTestGuideWindow();
        run_.leaving = false;
        ConnectWindow();
        if (GetRemainingSkipped()) {
            // A pending skip opens no window: discardResult makes StoreInstrumentInfo drop the
            // result at the end, and the pending mark is cleared once it has been used.
            runContext->Status(host::kNavigateSkip);
            flags_.notApplicable = false;
            flags_.discardResult = true;
            SetRemainingSkipped(false);
        } else if (GetRemainingNA()) {
            runContext->Status(host::kNavigateNext);
            flags_.discardResult = false;
            flags_.notApplicable = true;
            // Without this, StoreInstrumentInfo would take the branch for stopped runs and never
            // reach ElementDone.
            flags_.storeResult = true;
            // As the NA button does: a stop left by an earlier run must not cancel the NA.
            flags_.stopRequested = false;
            SetRemainingNA(false);
        } else {
            windowShown = true;
            ShowWindow(previouslyEvaluated);
        }
    } catch (...) {
        // Goes on as a step that goes on does: a fault of our C++ is recorded.
        automation::recordIfFault();
        if (window_) {
            automation::skipOnError([&] { window_->SetRunState(0, false); });
            automation::skipOnError([&] { window_->SetStatusText(""); });
        }
        flags_.storeResult = false;
        flags_.runGuard = false;
        if (result_) {
            result_->pTestGuide(false);
        }
    }

    // first exists even when no detector is found, second only when the list has a second serial
    // number. With "123,456," the entries are "123", "456" and "", giving both; with "123," the
    // second entry is empty and second stays null.
    auto first = std::make_shared<CMtiData2>();
    std::shared_ptr<CMtiData2> second;
    automation::skipOnError([&] {
        const auto& kivo = EnsureKivo();
        const auto serials = splitList(kivo->pSerialNumber());
        const auto firmware = splitList(kivo->pFirmWareVersion());
        for (std::size_t i = 0; i < serials.size() && i < 2; ++i) {
            if (serials[i].empty()) {
                continue;
            }
            auto& identity = i == 0 ? first : second;
            if (!identity) {
                identity = std::make_shared<CMtiData2>();
            }
            identity->DetectorName(kivo->pDetectorName(static_cast<std::int32_t>(i)));
            identity->SerialNumber(serials[i]);
            // A shorter firmware list leaves the version empty.
            identity->FirmwareVersion(i < firmware.size() ? firmware[i] : std::string());
        }
        kivo->CloseWindow();
    });
    // Only a shown window has split the comment, so only then is the selection added back; after a
    // skip or NA it would be appended to a comment that was never split. printSelection_ serves if
    // the configuration cannot be read.
    if (windowShown && result_ &&
        (result_->Status() == host::kStatusPass || result_->Status() == host::kStatusFail)) {
        // The selection as the views left it in the configuration goes back with the comment.
        std::string selection = printSelection_;
        automation::skipOnError([&] {
            if (const auto config =
                    std::dynamic_pointer_cast<CConfigCommon>(core_->Configuration())) {
                selection = config->PrintTheComment();
            }
        });
        result_->Comment(result_->Comment() + selection);
    }
    if (flags_.runGuard) {
        AbandonRun();  // the window closed under a run that could not end
    }
    // Disconnected before the unload so that events raised while the window closes no longer reach
    // the element.
    windowConnections_.clear();
    if (window_) {
        automation::skipOnError([&] { window_->Unload(); });
        window_.reset();
    }
    automation::skipOnError([&] { StoreInstrumentInfo(first, second); });
}

// The flags are tested in a fixed order: discardResult wins over everything, then a run that was
// stopped or not stored keeps its exposures without ElementDone, and only a completed or NA run is
// reported as done.
void CTestCommon::StoreInstrumentInfo(const std::shared_ptr<CMtiData2>& first,
                                      const std::shared_ptr<CMtiData2>& second) {
    if (flags_.discardResult) {
        // The core and result_ both hold the result, so both must let go of it.
        core_->Result(nullptr);
        result_.reset();
        return;
    }
    // The context is held weakly and may be gone by now; then nothing is judged or registered.
    const auto runContext = runContext_.lock();
    const auto result = std::dynamic_pointer_cast<CResultCommon>(core_->Result());
    if (!runContext || !result) {
        return;
    }
    const auto registerDetectors = [&] {
        result->InstrumentNumber(RegisterTestInstrument(runContext->TestEquipment(), first));
        if (second) {
            result->InstrumentNumber(RegisterTestInstrument(runContext->TestEquipment(), second));
        }
    };
    if (!flags_.storeResult || flags_.stopRequested) {
        // A run that was stopped (the time-out, its window closed, its detector lost) keeps
        // the exposures it stored, and with them the detectors they came from; it is judged
        // whole on them, so that a test short of its exposures reads so, never a pass.
        if (result->StoredExposureCount() > 0) {
            result->UpdateAllStatus(shared_from_this(), runContext->SelectedStandards(), false);
            registerDetectors();
        }
        return;
    }
    const auto self = shared_from_this();
    // Judging and registering come before ElementDone, so the host is told only when the result is
    // complete.
    result->UpdateAllStatus(self, runContext->SelectedStandards(), flags_.notApplicable);
    registerDetectors();
    runContext->ElementDone(self);
}

namespace {

// ShowIdleLayout passes the window unchecked, so null has to be accepted here. An error from the
// window costs only this update of the pane.
void handOver(TestGuideWindow* window, std::vector<std::int16_t> items) {
    if (window == nullptr || items.empty()) {
        return;  // the pane keeps what it had
    }
    auto array = automation::Array<std::int16_t>::fromVector(std::move(items));
    automation::skipOnError([&] { window->SetDetailsItems(array); });
}

}  // namespace

void CTestCommon::ShowIdleLayout() {
    handOver(window_.get(), IdleLayoutItems(TestID(), generatorByMas_));
}

void CTestCommon::ShowRunningLayout() {
    if (!window_) {
        return;
    }
    std::int32_t detectorType = 0;
    // Only this layout depends on the window's detector kind, so the window is not asked
    // otherwise. The type stays 0, outside the kinds 1 to 5, when it is not asked or raises an
    // error.
    if (TestID() == kRadioRepro && generatorByMas_) {
        automation::skipOnError([&] { detectorType = window_->DetectorType(); });
    }
    handOver(window_.get(), RunningLayoutItems(TestID(), generatorByMas_, detectorType));
}

void CTestCommon::mfrmTestGuide_DisplayIonChamber() {
    if (!kivo_) {
        return;
    }
    automation::skipOnError([&] { kivo_->ShowDosimeterIonChamber(); });
    if (window_) {
        // The lines are rebuilt after the dialog because building them also copies the
        // instrument's ion chamber into the configuration.
        automation::skipOnError([&] { window_->SetDetailsText(StatusLines()); });
    }
}

}  // namespace testlib
