// gui_system_gallery FOLDER: pictures of the system's own windows, drawn offscreen by the
// renderer in the states a person meets (gui/system/SystemWindows.cpp stages them), named
// "<nn>-<state>.png"; then the survey configuration page (grids with the cell editor,
// settings; at the design and the least height), the survey window's pages and the
// configuration editors, and each test's configuration page in a window of the configure
// command's kind (its first frame, page 200's other frames, page 1100's dosimeter frame, a
// locked page). No detector is connected: a stand-in protocol library lists two for
// the staged windows, and the survey's instrument objects stand in with "none found".
#include <QDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include <automation/object.h>
#include <forms/Application.h>
#include <forms/ControlHost.h>
#include <forms/Form.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "editors.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"
#include "testlib/ConfigPage.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/XMQSAConfig.h"
#include "testlib/XResultMQSA.h"

namespace {

// The survey configuration page at a page height, as the host's dialog shows it: the grids
// with the editor opened by a person's click on collimation (1, 2), then the settings.
void surveyConfigPictures(gui::Session& session, double height, const std::string& suffix) {
    auto& app = forms::Application::instance();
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
    app.runFor(50);
    session.synchronize();
    auto& grid = *page->flxDeviation2;
    const auto cell = grid.cellRect(1, 2);
    grid.click(forms::leftButton, 0, static_cast<float>(cell.left + cell.width / 2),
               static_cast<float>(cell.top + cell.height / 2));
    app.runFor(50);
    session.synchronize();
    session.shoot(*static_cast<QWidget*>(session.windowOf(*form)), "MQSAConfigGrids" + suffix);
    page->lstSelectConfiguration->ListIndex(1);
    app.runFor(50);
    session.synchronize();
    session.shoot(*static_cast<QWidget*>(session.windowOf(*form)), "MQSAConfigSettings" + suffix);
    forms::Unload(*form);
}

// The survey window (test 1300) with a filled sample survey: each of its ten pages with the
// derived cells showing, the editor on a Collimation cell, the Image Quality date picker and
// the ticked checklist.
void surveyPictures(gui::Session& session) {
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
    auto& app = forms::Application::instance();
    auto settle = [&] {
        app.runFor(50);
        session.synchronize();
    };
    auto shot = [&](const std::string& name) {
        settle();
        session.shoot(*static_cast<QWidget*>(session.windowOf(*window)), name);
    };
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
        shot(std::string("Survey") + names[index]);
    }
    page(3);
    view->flxDeviation2->Row(3);
    view->flxDeviation2->Col(2);
    view->flxDeviation2->Click.raise();
    shot("SurveyEditorOnCollimation");
    page(8);
    view->flxImageQuality->Row(1);
    view->flxImageQuality->Col(1);
    view->flxImageQuality->Click.raise();
    shot("SurveyImageQualityDate");
    forms::Unload(*window);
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
void configPagePictures(gui::Session& session) {
    auto& app = forms::Application::instance();
    const auto shoot = [&](const ConfigWindow& shown, const std::string& name) {
        app.runFor(50);
        session.synchronize();
        session.shoot(*static_cast<QWidget*>(session.windowOf(*shown.window)), name);
    };
    for (const std::int32_t testID : {100, 200, 300, 500, 700, 900, 1100, 1200}) {
        const auto shown = openConfig(testID);
        shoot(shown, "Config" + std::to_string(testID) + "Setup");
        if (testID == 200) {
            const char* frames[] = {"Dosimeter", "MasInput", "TestGuide"};
            for (std::int32_t item = 1; item <= 3; ++item) {
                shown.page->lstSelectConfiguration->ListIndex(item);
                shoot(shown, std::string("Config200") + frames[item - 1]);
            }
        }
        if (testID == 1100) {
            shown.page->lstSelectConfiguration->ListIndex(1);
            shoot(shown, "Config1100Dosimeter");
        }
        if (testID == 900) {
            shown.page->Locked(true);
            shoot(shown, "Config900Locked");
        }
        forms::Unload(*shown.window);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gui_system_gallery FOLDER\n";
        return 2;
    }
    try {
        gui::Session session;
        QDir().mkpath(gui::qs(argv[1]));
        int number = 0;
        forms::ScopedOperator person(session.person());
        gallery::showSystemWindows(session, [&](const std::string& state,
                                                forms::ControlHost& host) {
            const auto* form = dynamic_cast<const forms::Form*>(&host);
            QWidget* window = form ? session.windowOf(*form) : nullptr;
            if (window == nullptr) {
                return;  // a docked page is pictured in its host's window
            }
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%03d-", ++number);
            window->grab().save(QDir(gui::qs(argv[1])).filePath(gui::qs(prefix + state + ".png")));
        });
        session.setShotsFolder(argv[1]);
        const gallery::NoDetectorInstruments instruments;
        surveyConfigPictures(session, 4020, "");
        surveyConfigPictures(session, 2055, "Short");
        surveyPictures(session);
        gallery::shootConfigurationEditors(session);
        configPagePictures(session);
    } catch (const std::exception& error) {
        std::cerr << "gui_system_gallery: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
