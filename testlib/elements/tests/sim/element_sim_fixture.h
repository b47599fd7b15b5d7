// Test elements carried out end to end: the real test-guide window, instrument and protocol
// library against the detector simulator in this process, on the real clock. The operator
// presses Start (toolbar 202) and, once the run has ended, Next (103); the connect window
// ticks the simulated detector. The simulator exposes whenever the run waits for an exposure.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <forms/Application.h>
#include <forms/ScriptedOperator.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/CHalvexQuery.h>
#include <instrument/FConnect.h>
#include <instrument/LibraryState.h>
#include <platform/clock.h>
#include <protocol/testing/NRLibraryFixture.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CTestCommon.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/MMiscUtils.h"

namespace testlib::testing {

// Long enough for any run here; a run still going then is abandoned by Abort.
inline constexpr std::uint32_t kRunPatienceMs = 30000;

class ElementSimTest : public nrdll_test::NRLibraryTest {
  protected:
    void SetUp() override {
        NRLibraryTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        instrument::testing::resetLibraryState();
        RunInProgress(false);
        PopupMenuOpen(false);
        // Notices the run does not depend on (calibration, target/filter) take their default.
        op->setFallback(forms::ScriptedOperator::defaultButton);
        query.RegisterApp();
    }

    // A simulated device, its calibration dates current.
    static halvex_sim::DetectorConfig device(std::uint8_t kind, std::uint32_t serial) {
        halvex_sim::DetectorConfig config{kind, serial};
        config.calDate = halvex_sim::CalDate{15, 3, 26};
        config.masCalDate = halvex_sim::CalDate{20, 3, 26};
        return config;
    }

    std::shared_ptr<CTestCommon> makeElement(std::int32_t testID, std::int32_t kind,
                                             std::uint8_t exposures) {
        auto element = std::make_shared<CTestCommon>();
        element->Initialize("OvantHalvexTest", testID, 1);
        auto config = std::dynamic_pointer_cast<CConfigCommon>(element->Configuration());
        config->DetectorName(kind);
        config->pNoOfExposures(exposures);
        return element;
    }

    // The connect window: ticks every detector it lists, then Connect.
    void connectEverything() {
        op->onModal("FConnect", [](forms::Form& form) {
            auto& window = dynamic_cast<instrument::FConnect&>(form);
            for (const auto& item : window.lvwDetector->ListItems()) {
                window.lvwDetector->operatorCheck(item->Key());
            }
            window.btnConnect->click();
        });
    }

    static void press(FHalvexTestGuide& window, std::int32_t id) {
        window.ExecuteToolbarCommand(window.xtbToolbar->Button(id), true);
    }

    // The operator of the element's next test-guide window: Start, the run (watch is called
    // every 50 ms while it goes on), then Next.
    void operate(const std::shared_ptr<CTestCommon>& element,
                 std::function<void(FHalvexTestGuide&)> watch) {
        op->onModal("FHalvexTestGuide", [this, element, watch](forms::Form& form) {
            auto& window = dynamic_cast<FHalvexTestGuide&>(form);
            auto& app = forms::Application::instance();
            const std::uint32_t started = platform::clock().tickCount();
            const auto timer = app.setTimer(50, [&, element, watch] {
                if (platform::clock().tickCount() - started > kRunPatienceMs) {
                    timedOut = true;
                    element->mfrmTestGuide_AbortTest();
                    return;
                }
                if (RunInProgress()) {
                    watch(window);
                }
            });
            press(window, host::testguide::kButtonStart);
            app.killTimer(timer);
            if (!timedOut) {
                press(window, host::testguide::kButtonNext);
            }
        });
    }

    // Performs the element as operate says, connecting the simulated detectors at Start.
    void perform(const std::shared_ptr<CTestCommon>& element,
                 std::function<void(FHalvexTestGuide&)> watch) {
        connectEverything();
        operate(element, std::move(watch));
        element->Perform(context);
    }

    // A watch that exposes once for each exposure the run waits for.
    std::function<void(FHalvexTestGuide&)> exposeEach(const std::shared_ptr<CTestCommon>& element,
                                                      std::string options) {
        auto exposed = std::make_shared<std::uint8_t>(0);
        return [this, element, options, exposed](FHalvexTestGuide&) {
            if (element->ExposureIndex() == *exposed && !element->Run().redoActive) {
                ++*exposed;
                sim("expose " + options);
            }
        };
    }

    static std::shared_ptr<CResultCommon> resultOf(const std::shared_ptr<CTestCommon>& element) {
        return std::dynamic_pointer_cast<CResultCommon>(element->Result());
    }
    static std::vector<std::string> column(const std::shared_ptr<CTestCommon>& element,
                                           std::uint8_t position) {
        automation::Array<std::string> values;
        resultOf(element)->GetMeasurementColumn(position, values);
        return values.isDimensioned() ? std::vector<std::string>(values.begin(), values.end())
                                      : std::vector<std::string>{};
    }

    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    instrument::CHalvexQuery query;
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
    bool timedOut = false;
};

}  // namespace testlib::testing
