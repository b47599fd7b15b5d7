/*
 * Runs a survey checklist as one step of a host's test run, keeping configuration, limits and
 * result in a shared core object. Perform readies the result, opens a modal guide window and
 * waits; the window's handlers set the navigation status and the flags discardResult_ and
 * notApplicable_, then hide it. Once the window is gone, HandOverResult reads those flags and
 * either drops the result or updates its status and reports the element as done. survey_ is a
 * typed view of the core's result, so PrepareResult must run before code that relies on it.
 */
#include "testlib/CTestMQSA.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/IReport.h>
#include <host/IRunContext.h>
#include <host/IStandardCollection.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <host/TestElementCore.h>

#include "testlib/CConfigMQSA.h"
#include "testlib/CLimitData.h"
#include "testlib/CResultMQSA.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

constexpr const char* kLogSource = "OvantHalvexTest.CTestMQSA";
constexpr const char* kHostRegistryKey = "Software\\Quelt\\ovant";
constexpr std::int32_t kSurveyTestID = 1300;

// The report's option bits the survey looks at.
constexpr std::int32_t kPrintSurveyPages = 4;
// Narrows the survey to failed results; it does not request the pages by itself.
constexpr std::int32_t kFailedOnly = 16;

}  // namespace

CTestMQSA::CTestMQSA() {
    core_->Initialize("Halvex", kSurveyTestID, 3);
    core_->Configuration(std::make_shared<CConfigMQSA>());
    core_->Limits(std::make_shared<CLimitData>());
    // The limits learn their owner in ClaimLimits: the element is not shared yet.
}

CTestMQSA::~CTestMQSA() = default;

// Replaces the constructor's default category, ID and kind. Limits are claimed here because the
// caller can by now hold the element in a shared_ptr, which a constructor cannot count on.
void CTestMQSA::Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) {
    core_->Initialize(category, testID, kind);
    ClaimLimits();
}

void CTestMQSA::Terminate() {
    core_->Terminate();
}

void CTestMQSA::UpdateReferences() {
    if (const auto limits = core_->Limits()) {
        if (const auto standards = limits->Standards()) {
            standards->UpdateReferences(shared_from_this());
        }
    }
}

// Makes this element the owner of its limits. It has to run again whenever the core is replaced,
// as in CopyFrom, because the copied limits do not yet have this element as owner.
void CTestMQSA::ClaimLimits() {
    const auto limits = std::dynamic_pointer_cast<CLimitData>(core_->Limits());
    if (!limits) {
        return;
    }
    std::shared_ptr<host::ITestElement> self;
    // shared_from_this throws while no shared_ptr owns the element; self then stays null and the
    // claim is left for a later call.
    automation::skipOnError([&] { self = shared_from_this(); });
    if (self) {
        bool hasDialog = false;
        limits->SetOwner(self, hasDialog);
    }
}

std::shared_ptr<host::TestElementCore> CTestMQSA::CoreCopy() const {
    return core_->CopyTo();
}

void CTestMQSA::CopyFrom(const std::shared_ptr<CTestMQSA>& source) {
    if (!source) {
        return;
    }
    // The copy is taken before the old core is terminated, so a failure in copying leaves this
    // element as it was, and copying an element onto itself still has a live source.
    auto copy = source->CoreCopy();
    automation::skipOnError([&] { core_->Terminate(); });
    core_ = std::move(copy);
    // Only the core and the window factory are carried over. The flags, the run context and
    // survey_ are not; PrepareResult derives survey_ again from the new core.
    windowFactory_ = source->windowFactory_;
    ClaimLimits();
}

// Returns null after logging if any part of the copy fails, including when this element is not
// owned by a shared_ptr, so callers must check the result.
std::shared_ptr<host::ITestElement> CTestMQSA::Clone() {
    try {
        auto copy = std::make_shared<CTestMQSA>();
        copy->CopyFrom(shared_from_this());
        return copy;
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kLogSource);
        return nullptr;
    }
}

void CTestMQSA::Load(const std::shared_ptr<host::IDataElement>& node,
                     const std::shared_ptr<host::ILoadLog>& log) {
    try {
        // A "ResultItem" node needs a fresh CResultMQSA in the core before the core loads it; any
        // result held until then is replaced.
        if (node && node->Name() == "ResultItem") {
            PrepareResult(true);
        }
        core_->Load(node, log);
    } catch (const automation::Error& error) {
        endFailedLoad(error, kLogSource);
    }
}

std::shared_ptr<host::IDataElement> CTestMQSA::Save(
    const std::shared_ptr<host::IDataDocument>& document, std::int32_t flags) {
    return saveThroughCore(document, flags, kLogSource);
}

// With force, or with no result yet, a new result is built from the configuration. Otherwise the
// existing one is kept and survey_ is pointed at it, or becomes null when it is of another type.
void CTestMQSA::PrepareResult(bool force) {
    if (force || !core_->Result()) {
        auto result = std::make_shared<CResultMQSA>();
        result->Initialize(std::dynamic_pointer_cast<CConfigMQSA>(core_->Configuration()));
        core_->Result(result);
        survey_ = std::move(result);
    } else {
        survey_ = std::dynamic_pointer_cast<CResultMQSA>(core_->Result());
    }
}

automation::Variant CTestMQSA::InstructionLines() const {
    std::vector<automation::Variant> lines{automation::Variant(
        host::languageService().GetText("Halvex", "22848::Please select Pass, Fail or NA."))};
    return automation::Variant(automation::VariantArray::fromVector(std::move(lines)));
}

// A discarded result is removed from the core and ElementDone is not called. Otherwise the status
// is updated before ElementDone, so the run context is told only once the result is final. Nothing
// is reported if the run context has already gone.
void CTestMQSA::HandOverResult() {
    if (discardResult_) {
        core_->Result(nullptr);
        survey_.reset();
        return;
    }
    const auto survey = std::dynamic_pointer_cast<CResultMQSA>(core_->Result());
    const auto runContext = runContext_.lock();
    if (!survey || !runContext) {
        return;
    }
    const auto self = shared_from_this();
    survey->UpdateStatus(self, runContext->SelectedStandards(), notApplicable_);
    runContext->ElementDone(self);
}

void CTestMQSA::ConnectWindow() {
    windowEvents_.clear();
    auto& w = *mfrmTestGuide_;
    // The handlers hold the element weakly: the window may outlive a run that failed.
    const std::weak_ptr<CTestMQSA> self = weak_from_this();
    auto& c = windowEvents_;
    c.emplace_back(w.AbortTest.connect(ElementHandler(self, &CTestMQSA::mfrmTestGuide_AbortTest)));
    c.emplace_back(w.NextTest.connect(ElementHandler(self, &CTestMQSA::mfrmTestGuide_NextTest)));
    c.emplace_back(w.Previous.connect(ElementHandler(self, &CTestMQSA::mfrmTestGuide_Previous)));
    c.emplace_back(w.Skip.connect(ElementHandler(self, &CTestMQSA::mfrmTestGuide_Skip)));
    c.emplace_back(w.NA.connect(ElementHandler(self, &CTestMQSA::mfrmTestGuide_NA)));
    c.emplace_back(
        w.ItemClicked.connect(ElementHandler(self, &CTestMQSA::mfrmTestGuide_ItemClicked)));
}

void CTestMQSA::ShowWindow(bool alreadyEvaluated) {
    auto& window = *mfrmTestGuide_;
    // This visit's entries are kept, whatever an earlier visit ended with.
    discardResult_ = false;
    window.Load();
    if (survey_) {
        survey_->pUpdateMQSATestStatus();
    }
    window.SetRunState(0, alreadyEvaluated);
    window.ShowTestStatus(core_->Result());
    window.InitializeTestGuide(shared_from_this(), runContext_.lock(), InstructionLines());
    window.DefineResultColumns(core_->Configuration(), true);
    std::string printSelection;
    const auto result = core_->Result();
    // The comment is split for the visit: the part taken with true is set aside in printSelection,
    // and the text taken with false is what the result holds while the window is open. If they are
    // "A" and "B" and the user edits "B" to "C", the result ends as "CA".
    if (result && !result->Comment().empty()) {
        const std::string comment = result->Comment();
        auto& language = host::languageService();
        printSelection = language.ToPlainText(comment, true);
        if (const auto config = std::dynamic_pointer_cast<CConfigMQSA>(core_->Configuration())) {
            config->PrintTheComment(printSelection);
        }
        result->Comment(language.ToPlainText(comment, false));
    }
    if (alreadyEvaluated) {
        window.DisplayTestResult(shared_from_this(), 0);
    }
    window.EnableStartStopButton(false);
    // Blocks until the window is hidden, so the handlers run inside this call and their flags are
    // settled when it returns.
    window.ShowModal();
    if (result && !printSelection.empty()) {
        result->Comment(result->Comment() + printSelection);
    }
}

void CTestMQSA::Perform(const std::shared_ptr<host::IRunContext>& runContext) {
    if (!runContext || !runContext->CanPerform(shared_from_this())) {
        return;
    }
    try {
        PrepareResult(false);
        if (!core_->Result()) {
            auto result = std::make_shared<CResultMQSA>();
            core_->Result(result);
            survey_ = std::move(result);
        }
        // Read before the window opens, since clicks can change the status. A result of another
        // type leaves survey_ null, and its own status decides instead.
        const bool alreadyEvaluated = survey_
                                          ? survey_->ChecklistStatus() != host::kStatusNotEvaluated
                                          : core_->Result()->Status() != host::kStatusNotEvaluated;
        runContext_ = runContext;
        mfrmTestGuide_ = windowFactory_ ? windowFactory_() : MakeTestGuideWindow();
        if (!mfrmTestGuide_) {
            // Caught by the handler below, so a missing window ends the step without an exception
            // reaching the caller.
            automation::raise(automation::err::kObjectNotSet, kLogSource, "No test-guide window");
        }
        ConnectWindow();
        // Pending skip or NA requests settle the step without showing the window. Each is cleared
        // once used; if both are set, skip wins and NA stays pending for a later Perform.
        if (GetRemainingSkipped()) {
            runContext->Status(host::kNavigateSkip);
            notApplicable_ = false;
            discardResult_ = true;
            SetRemainingSkipped(false);
        } else if (GetRemainingNA()) {
            runContext->Status(host::kNavigateNext);
            discardResult_ = false;
            notApplicable_ = true;
            SetRemainingNA(false);
        } else {
            ShowWindow(alreadyEvaluated);
        }
        windowEvents_.clear();
        mfrmTestGuide_->Unload();
        mfrmTestGuide_.reset();
        // Comes after the window is released; an exception earlier in the block bypasses it, so a
        // failed step is not reported as done.
        HandOverResult();
    } catch (...) {
        // Goes on as a step that goes on does: a fault of our C++ is recorded.
        automation::recordIfFault();
        windowEvents_.clear();
        // Moving the window out empties the member first, so a handler that still fires finds no
        // window. Each cleanup step is guarded separately so that one failure does not stop the
        // next.
        if (const auto window = std::move(mfrmTestGuide_)) {
            automation::skipOnError([&] { window->SetRunState(0, false); });
            automation::skipOnError([&] { window->SetStatusText(""); });
            automation::skipOnError([&] { window->Unload(); });
        }
    }
}

// Errors are swallowed and an expired run context is ignored, so the calling handler still gets to
// hide its window.
void CTestMQSA::Navigate(std::int32_t status) {
    if (const auto runContext = runContext_.lock()) {
        automation::skipOnError([&] { runContext->Status(status); });
    }
}

void CTestMQSA::mfrmTestGuide_AbortTest() {
    Navigate(host::kNavigateAbort);
    discardResult_ = true;
    if (mfrmTestGuide_) {
        automation::skipOnError([&] { mfrmTestGuide_->Hide(); });
    }
}

// Leaves discardResult_ alone: ShowWindow set it to false, so the entries are handed over.
// Previous behaves the same way, while abort and skip discard them.
void CTestMQSA::mfrmTestGuide_NextTest() {
    Navigate(host::kNavigateNext);
    if (mfrmTestGuide_) {
        automation::skipOnError([&] { mfrmTestGuide_->Hide(); });
    }
}

void CTestMQSA::mfrmTestGuide_Previous() {
    Navigate(host::kNavigatePrevious);
    if (mfrmTestGuide_) {
        automation::skipOnError([&] { mfrmTestGuide_->Hide(); });
    }
}

void CTestMQSA::mfrmTestGuide_Skip() {
    Navigate(host::kNavigateSkip);
    discardResult_ = true;
    if (mfrmTestGuide_) {
        automation::skipOnError([&] { mfrmTestGuide_->Hide(); });
    }
}

void CTestMQSA::mfrmTestGuide_NA() {
    Navigate(host::kNavigateNext);
    discardResult_ = false;
    notApplicable_ = true;
    // If TestNotApp fails, notApplicable_ still carries the choice to UpdateStatus in
    // HandOverResult.
    if (survey_) {
        automation::skipOnError([&] { survey_->TestNotApp(); });
    }
    if (mfrmTestGuide_) {
        automation::skipOnError([&] { mfrmTestGuide_->Hide(); });
    }
}

void CTestMQSA::mfrmTestGuide_ItemClicked(bool) {
    // Clicking an item withdraws an earlier NA choice.
    notApplicable_ = false;
    if (!survey_) {
        return;
    }
    // The checklist counts as complete once its status is no longer "not evaluated"; only then is
    // the Next button enabled here.
    const bool complete = survey_->ChecklistStatus() != host::kStatusNotEvaluated;
    if (complete) {
        discardResult_ = false;
    }
    if (mfrmTestGuide_) {
        automation::skipOnError([&] { mfrmTestGuide_->ShowTestStatus(survey_); });
        if (complete) {
            automation::skipOnError([&] { mfrmTestGuide_->EnableNextButton(true); });
        }
    }
}

void CTestMQSA::PrintReport(const std::shared_ptr<host::IReport>& report, std::int32_t option) {
    automation::skipOnError([&] { core_->PrintReport(report, option); });
    if (!report) {
        return;
    }
    const auto survey = std::dynamic_pointer_cast<CResultMQSA>(core_->Result());
    // Stays 0 if the options cannot be read, which prints no survey. With 4 the pages print for
    // any status, with 20 (16 + 4) only for a failed one, and with 16 alone not at all.
    std::int32_t options = 0;
    automation::skipOnError([&] { options = report->Options(); });
    if (!survey || ((options & kFailedOnly) != 0 && survey->Status() != host::kStatusFail)) {
        return;
    }
    if ((options & kPrintSurveyPages) == 0) {
        return;
    }
    const auto config = std::dynamic_pointer_cast<CConfigMQSA>(core_->Configuration());
    std::string title;
    std::string subTitle;
    automation::skipOnError([&] { title = report->Title(); });
    automation::skipOnError([&] { subTitle = report->SubTitle(); });
    automation::skipOnError([&] { survey->PrintComment(report); });
    automation::skipOnError(
        [&] { report->PrintText("<+" + std::to_string(report->PageWidth(-1)), ""); });
    using Page = void (CResultMQSA::*)(const std::shared_ptr<host::IReport>&,
                                       const std::shared_ptr<CConfigMQSA>&);
    // The pages print in this order, each on a new page. Every call is guarded on its own, so a
    // page that fails does not hold back those after it.
    for (const Page page :
         {&CResultMQSA::GetPreliminaryResultsData, &CResultMQSA::GetSummaryOneData,
          &CResultMQSA::GetSummaryTwoData, &CResultMQSA::GetAssistantLogData}) {
        automation::skipOnError([&] { report->NewPage(); });
        automation::skipOnError([&] { ((*survey).*page)(report, config); });
    }
    automation::skipOnError([&] {
        std::string format;
        std::string header;
        std::string rows = ";";
        report->PrintTable(format, header, rows, 0, 0, 0);
    });
    automation::skipOnError([&] { report->PrintText(title, subTitle); });
    // A value of 1 asks once for a page break after the survey.
    automation::skipOnError([&] {
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kHostRegistryKey);
        const auto value = registry.GetValue("MQSA");
        // The value is reset only after the page break succeeds, so a failing NewPage leaves the
        // request standing.
        if (automation::Val(value.toString()) == 1.0) {
            report->NewPage();
            registry.SetValue("MQSA", automation::Variant(std::int32_t{0}));
        }
    });
}

}  // namespace testlib
