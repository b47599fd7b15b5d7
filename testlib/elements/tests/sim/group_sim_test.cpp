// Instrument tests run as the host runs them, against the simulator, one process per case: a
// test group and a lone element through host::runSequence; the results are evaluated, saved and
// loaded back, and the simulated detector is in the run's equipment list.
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/IMeasurement.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/TestElementCore.h>

#include "element_sim_fixture.h"
#include "testlib/CTestGroup.h"

namespace testlib::testing {
namespace {

constexpr std::uint32_t kSerial = 1234;
constexpr const char* kExposure = "mode=radio kvp=80 dose=1.2 time=100";

class SequenceSimTest : public ElementSimTest {
  protected:
    // An instrument test as the plug-in makes it, taking three exposures.
    static std::shared_ptr<CTestCommon> instrumentTest(std::int32_t testID) {
        auto element = std::make_shared<CTestCommon>();
        const auto config = std::dynamic_pointer_cast<CConfigCommon>(element->Configuration());
        config->DefaultValues(testID);
        element->Initialize("Halvex", testID, testID);
        config->pNoOfExposures(3);
        if (testID == 200) {
            // Each exposure has its set kV and its kVp choice, as the page gives them.
            for (const auto& [column, text] : {std::pair{std::uint8_t{3}, "1"}, {4, "80"}}) {
                TextColumn values(0, 2);
                for (std::int32_t i = 0; i < 3; ++i) {
                    values(i) = text;
                }
                config->SetArrayData(column, values);
            }
        }
        return element;
    }

    // Saved with its result and loaded back into a fresh element of its test, made as the
    // plug-in makes the elements of a stored run.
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

    // What a finished three-exposure run leaves, before and after storing.
    static void expectEvaluatedRun(const std::shared_ptr<CTestCommon>& element) {
        SCOPED_TRACE(element->TestID());
        const auto result = resultOf(element);
        ASSERT_TRUE(result);
        // Evaluated: the run selects no standard, so no limit judged it and it is no pass.
        EXPECT_EQ(result->StatusText(), "no limit of the selected standards judged it");
        EXPECT_EQ(result->StoredExposureCount(), 3);
        // Outside the window the host sees every exposure under a heading.
        const auto first = result->Measurement(1);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Description(), "++Exposure #1++");

        const auto loaded = savedAndLoaded(element);
        const auto back = resultOf(loaded);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Status(), result->Status());
        EXPECT_EQ(back->StoredExposureCount(), 3);
        EXPECT_EQ(back->MeasurementCount(), result->MeasurementCount());
    }

    void expectSimulatedDetectorRegistered() {
        ASSERT_EQ(context->TestEquipment()->Count(), 1);
        const auto detector = context->TestEquipment()->Item(1);
        EXPECT_EQ(detector->SerialNumber(), std::to_string(kSerial));
        EXPECT_EQ(detector->FirmwareVersion(), "3.12 - 0.7");
    }
};

TEST_F(SequenceSimTest, GroupOfTwoInstrumentTests) {
    startSimulator({device(1, kSerial)});
    const auto radiography = instrumentTest(100);
    const auto outputRate = instrumentTest(1200);
    const auto group = std::make_shared<CTestGroup>();
    group->Initialize("Halvex", 1, 1);
    group->Add(radiography, nullptr, 1);
    group->Add(outputRate, nullptr, 1);
    connectEverything();
    operate(radiography, exposeEach(radiography, kExposure));
    operate(outputRate, exposeEach(outputRate, kExposure));

    EXPECT_EQ(host::runSequence({group}, context), host::RunOutcome::completed);

    ASSERT_FALSE(timedOut);
    EXPECT_EQ(op->modalForms(), (std::vector<std::string>{"FHalvexTestGuide", "FScanForDetectors",
                                                          "FConnect", "FHalvexTestGuide"}));
    expectEvaluatedRun(radiography);
    expectEvaluatedRun(outputRate);
    EXPECT_EQ(group->Result()->Status(), 0) << "its tests, judged by no limit, are not evaluated";
    EXPECT_EQ(context->Status(), host::kNavigateNext);
    expectSimulatedDetectorRegistered();
    EXPECT_EQ(context->DoneElements(),
              (std::vector<std::shared_ptr<host::ITestElement>>{radiography, outputRate, group}));
}

TEST_F(SequenceSimTest, InstrumentTestStartThenNext) {
    startSimulator({device(1, kSerial)});
    const auto element = instrumentTest(200);
    connectEverything();
    operate(element, exposeEach(element, kExposure));
    EXPECT_EQ(host::runSequence({element}, context), host::RunOutcome::completed);
    ASSERT_FALSE(timedOut);
    expectEvaluatedRun(element);
    expectSimulatedDetectorRegistered();
}

}  // namespace
}  // namespace testlib::testing
