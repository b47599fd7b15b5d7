/*
 * Puts one configuration editor after another on a form of its own, fills it with sample settings
 * and has the session save a picture of each state. A single form pointer serves all sections:
 * show() replaces it with a new form and returns the editor as its own class. The section then
 * shows the form, sets the editor up, calls shoot() and unloads the form before the next section
 * reuses the pointer.
 */
#include "editors.h"

#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <automation/array.h>
#include <forms/Application.h>
#include <forms/Form.h>
#include <host/TestGuideConfig.h>

#include "FormWindow.h"
#include "Session.h"
#include "testlib/ConfigEditors.h"
#include "testlib/MLanguageID.h"
#include "testlib/XFlexGrid.h"
#include "testlib/XImportWaveform.h"

namespace gallery {

namespace {

// Taken by value, so that a braced list at the call builds the vector, which is then moved on to
// the array.
automation::Array<std::string> texts(std::vector<std::string> values) {
    return automation::Array<std::string>::fromVector(std::move(values));
}

// A form holding one editor, shown; the editor is returned as its class.
template <typename Editor>
std::shared_ptr<Editor> show(std::shared_ptr<forms::Form>& form, const char* progId,
                             const char* caption, double width, double height) {
    // The form is named after the part of progId behind its last dot: "OvantHalvexTest.XFlexGrid"
    // gives "frmXFlexGrid". progId must hold a dot, since strrchr gives null without one.
    form = std::make_shared<forms::Form>(std::string("frm") + (std::strrchr(progId, '.') + 1));
    form->Caption(caption);
    // The form is larger than the editor, which stands 120 in from its corner: a 5000 x 2175
    // editor gets a form of 5480 x 3015, leaving 360 to the right and 720 below.
    form->Move(0, 0, width + 480, height + 840);
    auto control = form->Controls().Add(progId, "editor");
    control->Move(120, 120, width, height);
    control->Visible(true);
    // The cast gives null when the control made for progId is not an Editor, so the template
    // argument and progId have to name the same class.
    return std::dynamic_pointer_cast<Editor>(control);
}

// Lets the application run for a moment and brings the session up to date before the picture, so
// that changes just made to the editor can reach the window. The form must be shown and not yet
// unloaded, because the window found for it is dereferenced.
void shoot(gui::Session& session, forms::Form& form, const std::string& name) {
    forms::Application::instance().runFor(50);
    session.synchronize();
    session.shoot(*static_cast<QWidget*>(session.windowOf(form)), name);
}

}  // namespace

void shootConfigurationEditors(gui::Session& session) {
    std::shared_ptr<forms::Form> form;

    // The exposure list with the radiographic accuracy page's columns.
    auto list = show<testlib::XImportWaveform>(form, "OvantHalvexTest.XImportWaveform",
                                               "Exposure list", 7400, 2175);
    form->Show();
    list->SetWidth(7000);
    list->pMiniNoOfExposures(1);
    // Three exposures, so each array given to SetItem below holds three texts.
    list->pNoOfExposures(3);
    list->SetItem(1, texts({"1", "0", "1"}), true);
    const char* columns[][2] = {{"Focal Spot Size", "22106::Focal Spot Size"},
                                {"PassFail", "23007::Pass/Fail Criterion"},
                                {"kVp", "22524::kVp"},
                                {"mA", "22110::mA"},
                                {"mSec", "22142::mSec"}};
    // Runs from 2 to 6 over the five columns; the SetItem calls below use the same numbers, so 4
    // is kVp with 70, 80 and 90. Reordering the columns means renumbering those calls and the
    // clicks.
    std::int16_t index = 2;
    for (const auto& column : columns) {
        list->Add_Columns(index++, column[0], testlib::HalvexText(column[1]));
    }
    list->SetItem(2, texts({"1", "0", "1"}));
    list->SetItem(3, texts({"1", "3", "2"}));
    list->SetItem(4, texts({"70", "80", "90"}));
    list->SetItem(5, texts({"100", "200", "100"}));
    list->SetItem(6, texts({"50", "100", "200"}));
    // Gives the middle of a cell, across from the column's header and down from the row's item, so
    // a click still lands in the cell when widths or heights change.
    auto cell = [&](int row, int column) {
        const auto& header = list->lvwConfig->ColumnHeaders().Item(column);
        const auto& item = list->lvwConfig->ListItems().Item(row);
        return std::pair{static_cast<float>(header.Left() + header.Width() / 2),
                         static_cast<float>(item.Top() + item.Height() / 2)};
    };
    auto [kx, ky] = cell(2, 4);
    list->lvwConfig->click(forms::leftButton, 0, kx, ky);
    shoot(session, *form, "ExposureListKvpOpen");
    // Measured only now, after the first click and its picture, so the point fits the list as it
    // stands at this moment. Column 3 is PassFail.
    auto [cx, cy] = cell(3, 3);
    list->lvwConfig->click(forms::leftButton, 0, cx, cy);
    shoot(session, *form, "ExposureListCriterionOpen");
    forms::Unload(*form);

    // The linearity page's grid.
    auto grid =
        show<testlib::XFlexGrid>(form, "OvantHalvexTest.XFlexGrid", "Exposure grid", 5000, 2175);
    form->Show();
    grid->Initialize();
    grid->pMiniNoOfExposures(1);
    grid->pNoOfExposures(3);
    // The added columns take 2 to 4, yet items 1 to 4 are filled: item 1 needs no Add_Columns
    // here, as in the exposure list.
    grid->Add_Columns(2, "Adjacent", "Adjacent", 900);
    grid->Add_Columns(3, "Focal Spot Size", "Focal Spot Size", 1200);
    grid->Add_Columns(4, "Set mA", "", 900);
    grid->SetItem(1, texts({"1", "0", "1"}), true);
    grid->SetItem(2, texts({"0", "1", "0"}), true);
    grid->SetItem(3, texts({"1", "1", "0"}));
    grid->SetItem(4, texts({"100", "200", "320"}));
    shoot(session, *form, "ExposureGrid");
    forms::Unload(*form);

    // The measurement settings in two modes.
    auto measurement = show<testlib::MeasurementSettingsEditor>(
        form, "OvantHalvexTest.XMeasureMentSettings", "Measurement settings", 2550, 2910);
    form->Show();
    measurement->pMeasurementSettingDetectorMode(1);
    measurement->pMeasurementSettingDetectorSettings(2);
    measurement->pMeasurementSettingDoseUnits(1);
    measurement->pMeasurementSettingTimeUnits(1);
    measurement->pMeasurementSettingPercentKV(85);
    measurement->pMeasurementSettingDelay(20);
    shoot(session, *form, "MeasurementRadioManual");
    // The same editor goes on to the second mode without a reload; units, percentage and delay are
    // not set again.
    measurement->pMeasurementSettingDetectorMode(3);
    measurement->pMeasurementSettingDetectorSettings(3);
    shoot(session, *form, "MeasurementFluoroDefault");
    forms::Unload(*form);

    // The dosimeter panel in Gy and °F.
    auto dosimeter = show<testlib::DosimeterSettingsEditor>(form, "OvantHalvexTest.XTavrinSettings",
                                                            "Dosimeter settings", 8880, 2880);
    form->Show();
    dosimeter->UserSetTemperature(true);
    dosimeter->TemperatureValue(22.5f);
    dosimeter->TVTemperatureUnit(1);
    dosimeter->TVDoseUnit(1);
    dosimeter->TVDoseRateUnit(3);
    shoot(session, *form, "DosimeterGyFahrenheit");
    forms::Unload(*form);

    auto mas = show<testlib::MasSettingsEditor>(form, "OvantHalvexTest.XMASSettings",
                                                "mAs settings", 2580, 2025);
    form->Show();
    mas->MASOption(true);
    shoot(session, *form, "MasSettings");
    forms::Unload(*form);

    auto testGuide = show<testlib::TestGuideSettingsEditor>(
        form, "OvantHalvexTest.XTestGuideSettings", "Test guide settings", 2295, 960);
    form->Show();
    auto flags = std::make_shared<host::TestGuideConfig>();
    // Set before the object is handed over, so that Initialize finds the flag in it.
    flags->Flags(1);
    testGuide->Initialize(flags);
    shoot(session, *form, "TestGuideSettings");
    forms::Unload(*form);
}

}  // namespace gallery
