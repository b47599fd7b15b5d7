// The pages of the system staged as a person meets them: the survey configuration page (the
// grids with the cell editor, the settings; at the design and the least height), the survey
// window's pages (also a long entry in a cell's editor, the editor's menu, the window made
// smaller), the configuration editors, and each test's configuration page in a window of the
// configure command's kind (its first frame, page 200's other frames, page 1100's dosimeter
// frame, a locked page).
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <automation/array.h>
#include <automation/object.h>
#include <forms/Application.h>
#include <forms/ControlHost.h>
#include <forms/Form.h>
#include <forms/TextBox.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>
#include <host/TestGuideConfig.h>

#include "FormWindow.h"
#include "Session.h"
#include "SystemStage.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"
#include "testlib/ConfigEditors.h"
#include "testlib/ConfigPage.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/MLanguageID.h"
#include "testlib/TestIds.h"
#include "testlib/XFlexGrid.h"
#include "testlib/XImportWaveform.h"
#include "testlib/XMQSAConfig.h"
#include "testlib/XResultMQSA.h"

namespace gallery {
namespace {

// The survey configuration page at a page height, as the host's dialog shows it: the grids
// with the editor opened by a person's click on collimation (1, 2), then the settings.
void surveyConfig(gui::Session& session, const Look& look, double height,
                  const std::string& suffix) {
    auto form = std::make_shared<forms::Form>("FMQSAConfig");
    form->Caption("Survey set-ups");
    form->Move(0, 0, 11880 + 240, height + 600);
    const auto site = form->Controls().Add("OvantHalvexTest.XMQSAConfig", "isc");
    auto page = std::dynamic_pointer_cast<testlib::XMQSAConfig>(site);
    page->Move(0, 0, 11880, height);
    page->Visible(true);
    page->Initialize(
        automation::Variant(automation::ObjectPtr(std::make_shared<testlib::CConfigMQSA>())));
    form->Show();
    settle(session);
    auto& grid = *page->flxDeviation2;
    const auto cell = grid.cellRect(1, 2);
    grid.click(forms::leftButton, 0, static_cast<float>(cell.left + cell.width / 2),
               static_cast<float>(cell.top + cell.height / 2));
    lookAt(session, look, "MQSAConfigGrids" + suffix, *form);
    // By the keys: Escape gives the cell back and the grid the keys; "R" typed on the next
    // cell opens its editor with the letter in.
    page->txtEdit->pressKey(forms::keyEscape);
    grid.pressKey(forms::keyRight);
    grid.typeText("R");
    lookAt(session, look, "MQSAConfigGrids-typed-by-the-keys" + suffix, *form);
    page->txtEdit->pressKey(forms::keyEscape);
    page->lstSelectConfiguration->ListIndex(1);
    lookAt(session, look, "MQSAConfigSettings" + suffix, *form);
    forms::Unload(*form);
}

// The survey window (test 1300) with a filled sample survey: each of its ten pages with the
// derived cells showing, the editor on a Collimation cell, the Image Quality date picker and
// the ticked checklist.
void survey(gui::Session& session, const Look& look) {
    auto config = std::make_shared<testlib::CConfigMQSA>();
    auto result = std::make_shared<testlib::CResultMQSA>();
    result->Initialize(config);
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", 1300, 1300);
    element->Configuration(config);
    element->Result(result);
    auto window = std::make_shared<testlib::FHalvexTestGuide>();
    forms::Load(*window);
    window->SetRunState(0, false);
    window->InitializeTestGuide(element, std::make_shared<host::RunContext>(),
                                automation::Variant(std::string("Enter the survey.")));
    window->DefineResultColumns(nullptr, true);
    auto view = std::dynamic_pointer_cast<testlib::XResultMQSA>(window->ResultView());
    if (!view) {
        throw std::runtime_error("no survey view");
    }
    view->ShowTestResult(element, 0);
    window->Show();
    auto enter = [&](forms::FlexGrid& grid, std::int32_t row, std::int32_t col,
                     const std::string& text) {
        grid.Row(row);
        grid.Col(col);
        grid.Click.raise();
        view->txtEdit->SelStart(0);
        view->txtEdit->SelLength(static_cast<std::int32_t>(view->txtEdit->Text().size()));
        view->txtEdit->typeText(text);
    };
    auto page = [&](std::int32_t index) { view->lstMQSA->chooseItem(index); };

    view->txtSite->Text("Riverside Breast Centre\r\n12 Mill Road");
    view->txtTech->Text("A. Morgan, J. Lee");
    view->txtRoomid->Text("Mammo 2");
    view->txtXRayUnitManufacturer->Text("Sample Imaging");
    view->txtXrayUnitModel->Text("M-4000");
    page(1);
    for (std::int32_t row = 2; row <= 5; ++row) {
        enter(*view->flxEvaluation, row, 1, "Mo");
        enter(*view->flxEvaluation, row, 2, "Mo");
        enter(*view->flxEvaluation, row, 3, std::to_string(24 + row));
        enter(*view->flxEvaluation, row, 4, "0");
    }
    page(3);
    view->txtSID->Text("65");
    enter(*view->flxDeviation2, 2, 1, "0.3");
    enter(*view->flxDeviation2, 3, 1, "0.5");
    enter(*view->flxDeviation2, 6, 1, "-0.2");
    enter(*view->flxDeviation2, 7, 1, "0.4");
    enter(*view->flxDeviation1, 0, 1, "0.6");
    enter(*view->flxAlignment, 0, 1, "0.4");
    page(4);
    enter(*view->flxResolution, 0, 2, "0.3");
    enter(*view->flxResolution, 1, 2, "Mo");
    enter(*view->flxResolution, 7, 2, "13");
    enter(*view->flxResolution, 8, 2, "12");
    page(5);
    for (std::int32_t row = 4; row <= 7; ++row) {
        enter(*view->flxThicknesskvpTracking, row, 4, std::to_string(24 + row));
        enter(*view->flxThicknesskvpTracking, row, 7, "1." + std::to_string(40 + row * 3));
    }
    for (std::int32_t row = 4; row <= 6; ++row) {
        enter(*view->flxImageModeTracking, row, 7, "1." + std::to_string(45 + row));
    }
    enter(*view->flxDensityControlFunction, 9, 2, "80");
    enter(*view->flxDensityControlFunction, 9, 3, "1.45");
    enter(*view->flxDensityControlFunction, 10, 2, "92");
    enter(*view->flxDensityControlFunction, 10, 3, "1.62");
    page(6);
    for (std::int32_t row = 2; row <= 4; ++row) {
        enter(*view->flxSmallCassettes, row, 0, "S" + std::to_string(row - 1));
        enter(*view->flxSmallCassettes, row, 3, "1.2" + std::to_string(row));
    }
    for (std::int32_t row = 8; row <= 10; ++row) {
        enter(*view->flxSmallCassettes, row, 3, "1.3" + std::to_string(row - 8));
        enter(*view->flxLargeCassettes, row, 3, "1.4" + std::to_string(row - 8));
    }
    page(7);
    enter(*view->flxArtifactEval, 0, 1, "C-12");
    enter(*view->flxArtifactEval, 3, 1, "n");
    page(8);
    enter(*view->flxImageQuality, 4, 1, "100");
    enter(*view->flxImageQuality, 4, 2, "112.5");
    enter(*view->flxImageQuality, 14, 1, "5");
    enter(*view->flxImageQuality, 14, 2, "4");
    page(9);
    enter(*view->flxViewboxLuminanceandRoomllluminance, 3, 1, "3000");
    enter(*view->flxViewboxLuminanceandRoomllluminance, 2, 1, "Reading room");
    for (std::uint8_t row = 2; row <= 54; ++row) {
        view->sGridResult->SelectCell(row, 2);
        view->sGridResult->MouseDown.raise(forms::leftButton, 0, 0, 0);
    }

    const char* names[] = {"GeneralInformation", "TechniqueChart",
                           "AssemblyEvaluation", "Collimation",
                           "Resolution",         "AEC",
                           "Uniformity",         "ArtifactEval",
                           "ImageQuality",       "Viewbox"};
    for (std::int32_t index = 0; index < 10; ++index) {
        page(index);
        lookAt(session, look, std::string("Survey") + names[index], *window);
    }
    // By the keys: the chart's grid with them, the arrows to an empty Target cell, "W" typed
    // (its editor opened by the letter); then the AEC page's first grid with the keys on its
    // first input cell, the only one of its four grids that marks its current cell.
    page(1);
    auto& chart = *view->flxEvaluation;
    chart.SetFocus();
    chart.Row(2);
    chart.Col(4);
    chart.pressKey(forms::keyRight);
    chart.typeText("W");
    lookAt(session, look, "SurveyTechniqueChart-cell-typed-by-the-keys", *window);
    view->txtEdit->pressKey(forms::keyEscape);
    page(5);
    auto& tracking = *view->flxThicknesskvpTracking;
    tracking.SetFocus();
    lookAt(session, look, "SurveyAEC-first-grid-with-the-keys", *window);
    page(3);
    view->flxDeviation2->Row(3);
    view->flxDeviation2->Col(2);
    view->flxDeviation2->Click.raise();
    lookAt(session, look, "SurveyEditorOnCollimation", *window);
    page(8);
    view->flxImageQuality->Row(1);
    view->flxImageQuality->Col(1);
    view->flxImageQuality->Click.raise();
    lookAt(session, look, "SurveyImageQualityDate", *window);
    // By the keys: Enter on the second date opens its picker with them, Right chooses its
    // second part (drawn selected); the checklist's comment reached by Tab.
    view->flxImageQuality->SetFocus();
    view->flxImageQuality->Col(2);
    view->flxImageQuality->pressKey(forms::keyReturn);
    view->DTPickerImageQuality->pressKey(forms::keyRight);
    lookAt(session, look, "SurveyImageQualityDate-keyed", *window);
    view->DTPickerImageQuality->pressKey(forms::keyReturn);
    page(2);
    auto& checklist = *view->sGridResult;
    checklist.SetFocus();
    checklist.pressKey(forms::keyTab);
    lookAt(session, look, "SurveyChecklist-comment-by-Tab", *window);
    // A long entry scrolls within its cell's editor, its end in sight; the editor's menu of
    // the right button, answered at the screen (closed after the look).
    page(1);
    enter(*view->flxEvaluation, 3, 1, "Staub auf Kassette 1 und ein Kratzer am Schirm");
    lookAt(session, look, "SurveyTechniqueChart-long-entry-scrolled-in-its-editor", *window);
    {
        const forms::ScopedOperator atTheScreen(session.person());
        auto& application = forms::Application::instance();
        const auto looking = application.setTimeout(0, [&] {
            lookAt(session, look, "SurveyEditor-right-button-menu", *window);
            if (QWidget* menu = QApplication::activePopupWidget()) {
                menu->close();
            }
        });
        view->txtEdit->click(forms::rightButton, 0, 300, 150);
        application.killTimer(looking);
    }
    view->txtEdit->pressKey(forms::keyEscape);
    // The window a person dragged smaller than its form: it scrolls, and the comment box that
    // Tab reached stands in sight.
    page(0);
    if (QWidget* shown = session.windowOf(*window)) {
        const QSize full = shown->size();
        shown->resize(664, 402);
        view->txtCommentRSide->SetFocus();
        lookAt(session, look, "SurveyWindow-made-smaller-the-comment-in-sight", *window);
        shown->resize(full);
    }
    forms::Unload(*window);
}

automation::Array<std::string> texts(std::vector<std::string> values) {
    return automation::Array<std::string>::fromVector(std::move(values));
}

// A form holding one editor, shown; the editor is returned as its class.
template <typename Editor>
std::shared_ptr<Editor> showEditor(std::shared_ptr<forms::Form>& form, const char* progId,
                                   const char* caption, double width, double height) {
    form = std::make_shared<forms::Form>(std::string("frm") + (std::strrchr(progId, '.') + 1));
    form->Caption(caption);
    form->Move(0, 0, width + 480, height + 840);
    auto control = form->Controls().Add(progId, "editor");
    control->Move(120, 120, width, height);
    control->Visible(true);
    auto editor = std::dynamic_pointer_cast<Editor>(control);
    if (!editor) {
        throw std::runtime_error(std::string("no editor ") + progId);
    }
    form->Show();
    return editor;
}

// Each configuration editor on a form of its own, in the states a person meets.
void editors(gui::Session& session, const Look& look) {
    std::shared_ptr<forms::Form> form;

    // The exposure list with the radiographic accuracy page's columns.
    auto list = showEditor<testlib::XImportWaveform>(form, "OvantHalvexTest.XImportWaveform",
                                                     "Exposure list", 7400, 2175);
    list->SetWidth(7000);
    list->pMiniNoOfExposures(1);
    list->pNoOfExposures(3);
    list->SetItem(1, texts({"1", "0", "1"}), true);
    const char* columns[][2] = {{"Focal Spot Size", "22106::Focal Spot Size"},
                                {"PassFail", "23007::Pass/Fail Criterion"},
                                {"kVp", "22524::kVp"},
                                {"mA", "22110::mA"},
                                {"mSec", "22142::mSec"}};
    std::int16_t index = 2;
    for (const auto& column : columns) {
        list->Add_Columns(index++, column[0], testlib::HalvexText(column[1]));
    }
    list->SetItem(2, texts({"1", "0", "1"}));
    list->SetItem(3, texts({"1", "3", "2"}));
    list->SetItem(4, texts({"70", "80", "90"}));
    list->SetItem(5, texts({"100", "200", "100"}));
    list->SetItem(6, texts({"50", "100", "200"}));
    auto cell = [&](int row, int column) {
        const auto& header = list->lvwConfig->ColumnHeaders().Item(column);
        const auto& item = list->lvwConfig->ListItems().Item(row);
        return std::pair{static_cast<float>(header.Left() + header.Width() / 2),
                         static_cast<float>(item.Top() + item.Height() / 2)};
    };
    auto [kx, ky] = cell(2, 4);
    list->lvwConfig->click(forms::leftButton, 0, kx, ky);
    lookAt(session, look, "ExposureListKvpOpen", *form);
    auto [cx, cy] = cell(3, 3);
    list->lvwConfig->click(forms::leftButton, 0, cx, cy);
    lookAt(session, look, "ExposureListCriterionOpen", *form);
    forms::Unload(*form);

    // The linearity page's grid.
    auto grid = showEditor<testlib::XFlexGrid>(form, "OvantHalvexTest.XFlexGrid", "Exposure grid",
                                               5000, 2175);
    grid->Initialize();
    grid->pMiniNoOfExposures(1);
    grid->pNoOfExposures(3);
    grid->Add_Columns(2, "Adjacent", "Adjacent", 900);
    grid->Add_Columns(3, "Focal Spot Size", "Focal Spot Size", 1200);
    grid->Add_Columns(4, "Set mA", "", 900);
    grid->SetItem(1, texts({"1", "0", "1"}), true);
    grid->SetItem(2, texts({"0", "1", "0"}), true);
    grid->SetItem(3, texts({"1", "1", "0"}));
    grid->SetItem(4, texts({"100", "200", "320"}));
    lookAt(session, look, "ExposureGrid", *form);
    // By the keys: Enter on the second exposure's Set mA cell opens its editor.
    grid->MSFlexGrid1->Row(3);
    grid->MSFlexGrid1->Col(3);
    grid->MSFlexGrid1->SetFocus();
    grid->MSFlexGrid1->pressKey(forms::keyUp);
    grid->MSFlexGrid1->pressKey(forms::keyReturn);
    lookAt(session, look, "ExposureGrid-cell-opened-by-Enter", *form);
    forms::Unload(*form);

    // The measurement settings in two modes.
    auto measurement = showEditor<testlib::MeasurementSettingsEditor>(
        form, "OvantHalvexTest.XMeasureMentSettings", "Measurement settings", 2550, 2910);
    measurement->pMeasurementSettingDetectorMode(1);
    measurement->pMeasurementSettingDetectorSettings(2);
    measurement->pMeasurementSettingDoseUnits(1);
    measurement->pMeasurementSettingTimeUnits(1);
    measurement->pMeasurementSettingPercentKV(85);
    measurement->pMeasurementSettingDelay(20);
    lookAt(session, look, "MeasurementRadioManual", *form);
    measurement->pMeasurementSettingDetectorMode(3);
    measurement->pMeasurementSettingDetectorSettings(3);
    lookAt(session, look, "MeasurementFluoroDefault", *form);
    forms::Unload(*form);

    // The dosimeter panel in Gy and °F.
    auto dosimeter = showEditor<testlib::DosimeterSettingsEditor>(
        form, "OvantHalvexTest.XTavrinSettings", "Dosimeter settings", 8880, 2880);
    dosimeter->UserSetTemperature(true);
    dosimeter->TemperatureValue(22.5f);
    dosimeter->TVTemperatureUnit(1);
    dosimeter->TVDoseUnit(1);
    dosimeter->TVDoseRateUnit(3);
    lookAt(session, look, "DosimeterGyFahrenheit", *form);
    forms::Unload(*form);

    auto mas = showEditor<testlib::MasSettingsEditor>(form, "OvantHalvexTest.XMASSettings",
                                                      "mAs settings", 2580, 2025);
    mas->MASOption(true);
    lookAt(session, look, "MasSettings", *form);
    forms::Unload(*form);

    auto testGuide = showEditor<testlib::TestGuideSettingsEditor>(
        form, "OvantHalvexTest.XTestGuideSettings", "Test guide settings", 2295, 960);
    auto flags = std::make_shared<host::TestGuideConfig>();
    flags->Flags(1);
    testGuide->Initialize(flags);
    lookAt(session, look, "TestGuideSettings", *form);
    forms::Unload(*form);
}

// A configuration page bound to a new configuration of its test, in a window as large as the
// page, the frame list at item frame.
struct ConfigWindow {
    std::shared_ptr<forms::Form> window;
    std::shared_ptr<testlib::ConfigPage> page;
};

class FConfigureElement : public forms::Form {
  public:
    FConfigureElement() : Form("FConfigureElement") {}
};

ConfigWindow openConfig(std::int32_t testID) {
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(testID);
    auto window = std::make_shared<FConfigureElement>();
    window->Caption(std::to_string(testID));
    forms::Load(*window);
    auto page = std::dynamic_pointer_cast<testlib::ConfigPage>(
        window->Controls().Add(testlib::ConfigPageProgId(testID), "isc"));
    page->Initialize(automation::Variant(config));
    page->Initialize(automation::Variant(config));
    // As the configure command sizes it: 9600 x 7200 at least, the page at its design size.
    window->Move(0, 0, std::max(9600.0, page->Width() + window->Width() - window->ScaleWidth()),
                 std::max(7200.0, page->Height() + window->Height() - window->ScaleHeight()));
    page->Move(0, 0, window->ScaleWidth(), window->ScaleHeight());
    page->Visible(true);
    window->Show();
    return {window, page};
}

// Each test's configuration page, page 200's other frames, page 1100's dosimeter frame and a
// locked page.
void configPages(gui::Session& session, const Look& look) {
    for (const std::int32_t testID : testlib::kInstrumentTests) {
        const auto shown = openConfig(testID);
        lookAt(session, look, "Config" + std::to_string(testID) + "Setup", *shown.window);
        if (testID == testlib::kRadioAccuracy) {
            const char* frames[] = {"Dosimeter", "MasInput", "TestGuide"};
            for (std::int32_t item = 1; item <= 3; ++item) {
                shown.page->lstSelectConfiguration->ListIndex(item);
                lookAt(session, look, std::string("Config200") + frames[item - 1], *shown.window);
            }
        }
        if (testID == testlib::kMammoAec) {
            shown.page->lstSelectConfiguration->ListIndex(1);
            lookAt(session, look, "Config1100Dosimeter", *shown.window);
        }
        if (testID == testlib::kMammoAccRepro) {
            shown.page->Locked(true);
            lookAt(session, look, "Config900Locked", *shown.window);
        }
        forms::Unload(*shown.window);
    }
}

}  // namespace

void showPages(gui::Session& session, const Look& look) {
    surveyConfig(session, look, 4020, "");
    surveyConfig(session, look, 2055, "Short");
    survey(session, look);
    editors(session, look);
    configPages(session, look);
}

}  // namespace gallery
