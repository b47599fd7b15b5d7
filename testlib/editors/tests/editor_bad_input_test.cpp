// Outside input reaching the editors: stored codes and values out of range, the most rows a
// count can name, characters beyond ASCII. Nothing throws to the page; the editors keep sane.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/object.h>
#include <forms/Form.h>
#include <forms/UserControl.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/XImportWaveform.h"
#include "testlib/XMeasureMentSettings.h"
#include "testlib/XTavrinSettings.h"

namespace testlib {
namespace {

// These editors are made by identifier and mostly used without a form, so the setters have to cope
// before anything is shown.
class EditorBadInput : public testing::TestlibTest {
  protected:
    template <typename T>
    std::shared_ptr<T> make(const char* progId) {
        // The cast gives null when the identifier names another type, so T and progId must match.
        return std::dynamic_pointer_cast<T>(automation::createObject(progId));
    }
};

TEST_F(EditorBadInput, StoredCodesOutOfRange) {
    auto measurement = make<XMeasureMentSettings>("OvantHalvexTest.XMeasureMentSettings");
    // 70000 does not fit in 16 bits and the last code is the lowest a 32-bit integer holds. These
    // setters are only required not to throw; what they store is not checked.
    for (std::int32_t code : {-1, 0, 255, 70000, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_NO_THROW(measurement->pMeasurementSettingDetectorMode(code));
        EXPECT_NO_THROW(measurement->pMeasurementSettingDetectorSettings(code));
        EXPECT_NO_THROW(measurement->pMeasurementSettingDoseRateUnits(code));
    }
    // The lowest 16-bit value comes back unchanged, whereas 255 for the percentage below reads as
    // 0.
    measurement->pMeasurementSettingDelay(-32768);
    EXPECT_EQ(measurement->pMeasurementSettingDelay(), -32768);
    measurement->pMeasurementSettingPercentKV(255);
    EXPECT_EQ(measurement->pMeasurementSettingPercentKV(), 0);

    auto dosimeter = make<XTavrinSettings>("OvantHalvexTest.XTavrinSettings");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Pressure units run from 0 to 2, so 3 is the first code past the end.
    for (std::int32_t code : {-2, 3, 70000, std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_NO_THROW(dosimeter->TVMode(code));
        EXPECT_NO_THROW(dosimeter->TVPressureUnit(code));
    }
    EXPECT_EQ(dosimeter->TVMode(), 0);
    // 3.4e38 is just under the largest float, so scaling it in a unit conversion can overflow to
    // infinity.
    for (float value : {nan, inf, -inf, 3.4e38f}) {
        EXPECT_NO_THROW(dosimeter->InternalPressureOffset(value));
        const float read = dosimeter->InternalPressureOffset();
        // Comparisons with NaN are false, so this also fails if a NaN is handed back.
        EXPECT_TRUE(read >= -10 && read <= 10) << value;
        EXPECT_NO_THROW(dosimeter->PressureValue(value));
        EXPECT_NO_THROW(dosimeter->TemperatureValue(value));
    }
    EXPECT_NO_THROW(dosimeter->TVFrameRate(std::string(10000, '9')));
}

TEST_F(EditorBadInput, TheMostRowsACountNamesAndHugeValues) {
    auto list = make<XImportWaveform>("OvantHalvexTest.XImportWaveform");
    list->Add_Columns(2, "kVp", "kVp");
    list->pNoOfExposures(255);
    std::vector<std::string> values(255, std::string(10000, '8'));
    // Index 3 is the fourth row: arrays count from 0 here, while GetValue counts rows from 1,
    // hence GetValue(4, 2) below.
    values[3] = "\xC3\xA9\xE2\x82\xAC";
    list->SetItem(1, automation::Array<std::string>::fromVector(values), true);
    list->SetItem(2, automation::Array<std::string>::fromVector(values));
    EXPECT_EQ(list->lvwConfig->ListItems().Count(), 255);
    EXPECT_TRUE(list->GetValue(4, 2) == values[3]);
    automation::Array<std::string> back;
    list->GetItem(2, back);
    // The upper bound is the last index, 254 for 255 values.
    EXPECT_EQ(back.UBound(), 254);
    // Thirty at most by the toolbar: the count already beyond stays.
    list->tbrShock->ButtonClick.raise(list->tbrShock->Buttons().Item("pluss"));
    EXPECT_EQ(list->pNoOfExposures(), 255);

    auto grid = std::dynamic_pointer_cast<ExposureGridEditor>(
        automation::createObject("OvantHalvexTest.XFlexGrid"));
    grid->pNoOfExposures(255);
    grid->SetItem(1, automation::Array<std::string>::fromVector(values), true);
    grid->SetItem(4, automation::Array<std::string>::fromVector(values));
    // Row 255 is the last one and matches values[254], so the far end of the grid was filled too.
    EXPECT_EQ(grid->GetValue(255, 4).size(), values[254].size());
    EXPECT_TRUE(grid->GetValue(4, 1) == values[3]);
}

TEST_F(EditorBadInput, KeysBeyondAscii) {
    auto form = std::make_shared<forms::Form>("frm");
    auto dosimeter = std::dynamic_pointer_cast<XTavrinSettings>(
        form->Controls().Add("OvantHalvexTest.XTavrinSettings", "tv"));
    dosimeter->Visible(true);
    form->Show();
    // The form is shown first so that the box can take the focus and the keys.
    dosimeter->txtOffsetTemp->SetFocus();
    dosimeter->txtOffsetTemp->typeText("é€1");
    // The characters beyond ASCII are dropped whole, with none of their bytes left in front of the
    // 1.
    EXPECT_EQ(dosimeter->txtOffsetTemp->Text(), "1");
}

}  // namespace
}  // namespace testlib
