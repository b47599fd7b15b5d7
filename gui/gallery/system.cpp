// gui_system_gallery FOLDER: pictures of the system's own windows, drawn offscreen by the
// renderer: the test-guide window of a radiographic and of a fluoroscopic test (the list-view
// and flex-grid result views with sample values), and its kV waveform page. No detector is
// connected: the instrument objects stand in with "none found". Also each test's configuration
// page in a window of the configure command's kind, at its first frame, page 200's other
// frames, page 1100's dosimeter frame and a locked page.
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include <automation/object.h>
#include <forms/Application.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>
#include <host/testguide/XTgContentPane.h>
#include <instrument/CHalvexKivo.h>
#include <instrument/CHalvexQuery.h>

#include "FormWindow.h"
#include "Session.h"
#include "editors.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CWaveform.h"
#include "testlib/ConfigPage.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/IHalvexResult.h"

namespace {

// The instrument with no detector attached: nothing connects, nothing is sent.
class NoDetectorKivo : public instrument::CHalvexKivo {
  public:
    void InitTimer() override {}
    bool CheckConnectionStatus() override { return true; }
    bool CheckDetectorStatus() override { return true; }
    bool CheckDetectorPowerStatus(std::int32_t, std::int32_t) override { return true; }
    void CheckSleepStatus() override {}
    void CloseWindow() override {}
};

class NoDetectorQuery : public instrument::CHalvexQuery {
  public:
    bool IsDetectorConnected() override { return false; }
    void SendDetectorType(std::int32_t) override {}
    void ScanAndConnectToDetector() override {}
};

// A kV waveform: a rise, a plateau with ripple, a fall.
std::shared_ptr<testlib::CWaveform> sampleWaveform() {
    std::ostringstream text;
    for (int p = 0; p < 400; ++p) {
        const double rise = p < 30 ? p / 30.0 : p > 340 ? std::max(0.0, (370 - p) / 30.0) : 1.0;
        text << (p ? "," : "") << static_cast<int>(800 * rise + 6 * std::sin(p * 0.9)) / 10.0;
    }
    auto waveform = std::make_shared<testlib::CWaveform>();
    waveform->Initialize(automation::Variant(text.str()));
    waveform->Resolution(100);
    return waveform;
}

// Opens the window for an element of the test ID as the test element does, fills the first
// rows of its result view and shows it modeless (its picture is taken when it shows).
std::shared_ptr<testlib::FHalvexTestGuide> open(std::int32_t testID, bool waveform) {
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(testID);
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", testID, testID);
    element->Configuration(config);
    element->Result(std::make_shared<testlib::CResultCommon>());
    auto window = std::make_shared<testlib::FHalvexTestGuide>();
    forms::Load(*window);
    window->SetRunState(0, false);
    window->InitializeTestGuide(element, std::make_shared<host::RunContext>(),
                                automation::Variant(std::string(
                                    "1. Set the tube to 80 kV.\r\n2. Click 'Start' and expose.")));
    window->DefineResultColumns(config, true);
    auto& view = automation::objectRef(window->ResultView());
    for (std::uint8_t row = 1; row <= 2; ++row) {
        view.SetValue(row, 1, "1");
        for (std::uint8_t col = 2; col <= 6; ++col) {
            view.SetValue(row, col, std::to_string(78 + row) + "." + std::to_string(col));
        }
    }
    if (waveform) {
        window->WaveformType(1);
        window->pWaveformExposureNo(1);
        window->ShowWaveforms(sampleWaveform());
    }
    window->Show();
    return window;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gui_system_gallery FOLDER\n";
        return 2;
    }
    try {
        gui::Session session;
        session.setShotsFolder(argv[1]);
        forms::ScopedOperator person(session.person());
        automation::ScopedClassReplacement kivo{
            "OvantHalvexKivo.CHalvexKivo",
            []() -> automation::ObjectPtr { return std::make_shared<NoDetectorKivo>(); }};
        automation::ScopedClassReplacement query{
            "OvantHalvexKivo.CHalvexQuery",
            []() -> automation::ObjectPtr { return std::make_shared<NoDetectorQuery>(); }};
        auto& app = forms::Application::instance();
        for (const auto& [testID, waveform] : {std::pair{200, false}, std::pair{100, true}}) {
            auto window = open(testID, waveform);
            app.runFor(50);
            session.synchronize();
            if (waveform) {
                window->xtwWizard->SelectPage(1);
                app.runFor(50);
                session.synchronize();
                session.shoot(*static_cast<QWidget*>(session.windowOf(*window)),
                              "TestGuideWaveform");
            }
            forms::Unload(*window);
        }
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
        gallery::shootConfigurationEditors(session);
    } catch (const std::exception& error) {
        std::cerr << "gui_system_gallery: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
