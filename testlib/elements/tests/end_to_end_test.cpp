// Test elements run as the host runs them, against the detector simulator in this process: the
// real protocol and instrument libraries, the real test-guide window and an operator who
// presses Start, waits for the run to end, then presses Next. Real clock; one process per
// case (the protocol library keeps its registration for the life of the process).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <automation/automation.h>
#include <forms/ScriptedOperator.h>
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/IMeasurement.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/TestElementCore.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/FConnect.h>
#include <protocol/testing/NRLibraryFixture.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CTestCommon.h"
#include "testlib/CTestGroup.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/GGlobals.h"

namespace testlib {
namespace {

constexpr std::uint32_t kSerial = 1234;

class EndToEnd : public nrdll_test::NRLibraryTest {
  protected:
    void SetUp() override {
        NRLibraryTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // An all-in-one detector that exposes every 300 ms while its measurements are on.
        halvex_sim::SimulatorOptions options;
        options.detectors = {halvex_sim::DetectorConfig{1, kSerial}};
        options.exposurePeriodMs = 300;
        options.log = [](const std::string&) {};
        simulator_ = std::make_unique<halvex_sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(simulator_->start(error)) << error;
        // The simulated detector's target/filter table holds an entry it marks invalid.
        op->answerMessageBox(forms::answerOK, "Target/Filter: Rh/Rh Invalid");
        // As the plug-in does when the host loads it.
        registration.RegisterApp();
        // The first Start finds no detector: the operator connects the simulated one.
        op->onModal("FConnect", [](forms::Form& form) {
            auto& window = dynamic_cast<instrument::FConnect&>(form);
            window.lvwDetector->operatorCheck("AIO0");
            window.btnConnect->click();
        });
    }
    void TearDown() override {
        registration.CloseApp();
        NRLibraryTest::TearDown();
        EXPECT_TRUE(op->failures().empty()) << op->failures().front();
    }

    // An instrument test as the plug-in makes it, taking three exposures.
    static std::shared_ptr<CTestCommon> instrumentTest(std::int32_t testID) {
        auto element = std::make_shared<CTestCommon>();
        const auto config = std::dynamic_pointer_cast<CConfigCommon>(element->Configuration());
        config->DefaultValues(testID);
        element->Initialize("Halvex", testID, testID);
        config->pNoOfExposures(3);
        return element;
    }

    // The operator of one test-guide window: Start, and once the run has ended, Next.
    void startThenNext() {
        op->onModal("FHalvexTestGuide", [](forms::Form& form) {
            auto& window = dynamic_cast<FHalvexTestGuide&>(form);
            window.ExecuteToolbarCommand(window.xtbToolbar->Button(202), true);
            window.ExecuteToolbarCommand(window.xtbToolbar->Button(103), true);
        });
    }

    // The element saved with its result and loaded back into a fresh one of its test, made as
    // the plug-in makes the elements of a stored run.
    static std::shared_ptr<CTestCommon> savedAndLoaded(
        const std::shared_ptr<CTestCommon>& element) {
        const auto document = std::make_shared<host::DataDocument>();
        const auto node = element->Save(document, host::kSaveResult);
        EXPECT_TRUE(node);
        auto fresh = instrumentTest(element->TestID());
        if (node) {
            host::loadElement(fresh, node, nullptr);
        }
        return fresh;
    }

    // Checks what a finished three-exposure run leaves.
    void expectEvaluatedRun(const std::shared_ptr<CTestCommon>& element) {
        SCOPED_TRACE(element->TestID());
        const auto result = std::dynamic_pointer_cast<CResultCommon>(element->Result());
        ASSERT_TRUE(result);
        EXPECT_NE(result->Status(), 0) << "evaluated";
        EXPECT_EQ(result->StoredExposureCount(), 3);
        // Outside the window the host sees every exposure under a heading.
        const auto first = result->Measurement(1);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Description(), "++Exposure #1++");

        const auto loaded = savedAndLoaded(element);
        EXPECT_EQ(loaded->TestID(), element->TestID());
        const auto back = std::dynamic_pointer_cast<CResultCommon>(loaded->Result());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Status(), result->Status());
        EXPECT_EQ(back->StoredExposureCount(), 3);
        EXPECT_EQ(back->MeasurementCount(), result->MeasurementCount());
    }

    void expectSimulatedDetectorRegistered() {
        const auto equipment = context->TestEquipment();
        ASSERT_TRUE(equipment);
        ASSERT_EQ(equipment->Count(), 1);
        const auto detector = equipment->Item(1);
        EXPECT_EQ(detector->SerialNumber(), std::to_string(kSerial));
        EXPECT_EQ(detector->FirmwareVersion(), "3.12 - 0.7");
    }

    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
    CRegisterDll registration;
};

TEST_F(EndToEnd, GroupOfTwoInstrumentTests) {
    const auto radiography = instrumentTest(100);
    const auto outputRate = instrumentTest(1200);
    const auto group = std::make_shared<CTestGroup>();
    group->Initialize("Halvex", 1, 1);
    group->Add(radiography, nullptr, 1);
    group->Add(outputRate, nullptr, 1);
    startThenNext();
    startThenNext();

    EXPECT_EQ(host::runSequence({group}, context), host::RunOutcome::completed);

    EXPECT_EQ(op->modalForms(), (std::vector<std::string>{"FHalvexTestGuide", "FScanForDetectors",
                                                          "FConnect", "FHalvexTestGuide"}));
    expectEvaluatedRun(radiography);
    expectEvaluatedRun(outputRate);
    EXPECT_NE(group->Result()->Status(), 0);
    expectSimulatedDetectorRegistered();
    const auto done = context->DoneElements();
    EXPECT_EQ(done,
              (std::vector<std::shared_ptr<host::ITestElement>>{radiography, outputRate, group}));
}

TEST_F(EndToEnd, OneInstrumentTestStartThenNext) {
    const auto element = instrumentTest(200);
    startThenNext();
    EXPECT_EQ(host::runSequence({element}, context), host::RunOutcome::completed);
    expectEvaluatedRun(element);
    expectSimulatedDetectorRegistered();
}

}  // namespace
}  // namespace testlib
