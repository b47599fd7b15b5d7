// Each editor as a person sees it, in the states it is shown in: nothing overlaps or leaves
// its container, captions fit, every input is reached by Tab.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <automation/object.h>
#include <forms/Layout.h>
#include <forms/UserControl.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/ConfigEditors.h"

namespace testlib {
namespace {

// One editor in one state. The state text only labels a failure; setUp receives the object just
// created from progId and brings it to that state.
struct LayoutCase {
    const char* progId;
    const char* state;
    std::function<void(automation::Object&)> setUp;
};

class EditorLayout : public testing::TestlibTest {};

TEST_F(EditorLayout, NothingCutOrOverlapping) {
    const LayoutCase cases[] = {
        {"OvantHalvexTest.XTestGuideSettings", "new", [](automation::Object&) {}},
        {"OvantHalvexTest.XMASSettings", "new", [](automation::Object&) {}},
        {"OvantHalvexTest.XTavrinSettings", "new", [](automation::Object&) {}},
        {"OvantHalvexTest.XImportWaveform", "three rows",
         [](automation::Object& o) {
             // The reference form of dynamic_cast throws std::bad_cast when progId creates another
             // type, so a mismatched case fails here instead of going on with a null pointer.
             auto& e = dynamic_cast<ExposureListEditor&>(o);
             e.SetWidth(1500);
             e.pNoOfExposures(3);
             // Setting the count alone leaves this list without rows; filling column 1 creates
             // them, so this call must follow pNoOfExposures and carry one entry for each of the
             // three exposures.
             e.SetItem(1, automation::Array<std::string>::fromVector({"1", "0", "1"}), true);
             e.Add_Columns(2, "kVp", "kVp");
         }},
        {"OvantHalvexTest.XFlexGrid", "three exposures",
         [](automation::Object& o) {
             auto& e = dynamic_cast<ExposureGridEditor&>(o);
             e.Initialize();
             e.pNoOfExposures(3);
             e.Add_Columns(4, "Set mA", "", 900);
             e.SetItem(1, automation::Array<std::string>::fromVector({"1", "0", "1"}), true);
         }},
        {"OvantHalvexTest.XMeasureMentSettings", "RADIO MANUAL",
         [](automation::Object& o) {
             auto& e = dynamic_cast<MeasurementSettingsEditor&>(o);
             e.pMeasurementSettingDetectorMode(1);
             e.pMeasurementSettingDetectorSettings(2);
         }},
        {"OvantHalvexTest.XMeasureMentSettings", "FLUORO DEFAULT",
         [](automation::Object& o) {
             auto& e = dynamic_cast<MeasurementSettingsEditor&>(o);
             e.pMeasurementSettingDetectorMode(3);
             e.pMeasurementSettingDetectorSettings(3);
         }},
        {"OvantHalvexTest.XMeasureMentSettings", "FLUORO AUTO",
         [](automation::Object& o) {
             auto& e = dynamic_cast<MeasurementSettingsEditor&>(o);
             e.pMeasurementSettingDetectorMode(3);
             e.pMeasurementSettingDetectorSettings(1);
         }},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps one state from leaking into the next, which matters for
        // the measurement editor, listed three times.
        auto object = automation::createObject(c.progId);
        auto& control = dynamic_cast<forms::UserControl&>(*object);
        c.setUp(*object);
        // An empty description means no problems were found. EXPECT rather than ASSERT lets the
        // remaining cases run after a failure, and progId with state tells apart the cases that
        // share an editor.
        EXPECT_EQ(forms::describe(forms::layoutProblems(control)), "")
            << c.progId << " " << c.state;
    }
}

}  // namespace
}  // namespace testlib
