// The test element of the mammography survey (test ID 1300). It drives no instrument: Perform
// shows the test-guide window with the survey's entry view, where the physicist marks each
// checklist item; the survey, its evaluation and its pages are the CResultMQSA that the host's
// core holds as the element's result, with a CConfigMQSA as configuration.
//
// Decisions where the run lost entries or left state behind:
// - Opening the window clears the discard-result flag, so an Abort or Skip of an earlier
//   visit does not drop what this visit enters.
// - A failing Perform resets the window's run state and status text and unloads the window.
// - The comment's print selection, split off into the configuration while the window shows,
//   goes back to the comment when the window closes: opening and leaving keep the comment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/event.h>
#include <automation/variant.h>
#include <host/ITestElement.h>

#include "testlib/CoreElement.h"

#include "testlib/TestGuideWindow.h"

namespace host {
class TestElementCore;
class IConfigData;
class IResultData;
}  // namespace host

namespace testlib {

class CResultMQSA;

class CTestMQSA : public CoreElement, public std::enable_shared_from_this<CTestMQSA> {
  public:
    using WindowFactory = std::function<std::shared_ptr<TestGuideWindow>()>;

    CTestMQSA();
    ~CTestMQSA() override;

    void Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) override;
    std::shared_ptr<host::ITestElement> Clone() override;
    void Perform(const std::shared_ptr<host::IRunContext>& runContext) override;
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>& document,
                                             std::int32_t flags) override;
    void PrintReport(const std::shared_ptr<host::IReport>& report, std::int32_t option) override;
    bool QuerySetParent(const std::shared_ptr<host::ITestElement>&) override { return true; }
    void Terminate() override;
    void UpdateReferences() override;
    automation::Variant GetMeasurementList() override { return {}; }

    // --- Friend members
    std::shared_ptr<host::TestElementCore> CoreCopy() const;
    void CopyFrom(const std::shared_ptr<CTestMQSA>& source);

    // The one creation point of the window; tests replace it.
    void SetWindowFactory(WindowFactory factory) { windowFactory_ = std::move(factory); }

    // Run flags, kept from one run to the next.
    bool DiscardResult() const { return discardResult_; }
    bool NotApplicable() const { return notApplicable_; }

  private:
    void PrepareResult(bool force);
    automation::Variant InstructionLines() const;
    void HandOverResult();
    void ShowWindow(bool alreadyEvaluated);
    void ConnectWindow();
    void Navigate(std::int32_t status);
    void ClaimLimits();

    void mfrmTestGuide_AbortTest();
    void mfrmTestGuide_NextTest();
    void mfrmTestGuide_Previous();
    void mfrmTestGuide_Skip();
    void mfrmTestGuide_NA();
    void mfrmTestGuide_ItemClicked(bool item);

    // Weak: the run context keeps the elements it was told are done.
    std::weak_ptr<host::IRunContext> runContext_;
    std::shared_ptr<CResultMQSA> survey_;
    std::shared_ptr<TestGuideWindow> mfrmTestGuide_;
    std::vector<automation::ScopedConnection> windowEvents_;
    WindowFactory windowFactory_;
    bool discardResult_ = false;
    bool notApplicable_ = false;
};

}  // namespace testlib
