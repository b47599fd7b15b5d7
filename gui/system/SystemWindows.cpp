#include "SystemWindows.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <tuple>

#include <automation/locale.h>
#include <automation/object.h>
#include <forms/Application.h>
#include <forms/InputEvents.h>
#include <forms/OptionButton.h>
#include <forms/Screen.h>
#include <forms/ScriptedOperator.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/FLimits.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgContentPane.h>
#include <host/testguide/XTgToolbar.h>
#include <host/testing/StandardsLimits.h>
#include <instrument/CHalvexKivo.h>
#include <instrument/CHalvexQuery.h>
#include <instrument/FConnect.h>
#include <instrument/FScanForDetectors.h>
#include <instrument/FZeroMeasurement.h>
#include <instrument/LibraryState.h>
#include <instrument/NRdllFunctions.h>
#include <instrument/frmDeleteIC.h>
#include <instrument/frmEditIonChamber.h>
#include <instrument/frmIonChamberSetup.h>
#include <plugin/CHalvexSetUp.h>
#include <plugin/XPlugInPrefs.h>

#include "Session.h"
#include "SystemStage.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CWaveform.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/IHalvexResult.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestGuideLayout.h"
#include "testlib/TestGuideLines.h"
#include "testlib/TestIds.h"
#include "testlib/XImportWaveform.h"
#include "testlib/XResultFlxGrid.h"
#include "testlib/XResultListView.h"

namespace gallery {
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

// The instrument watching one connected detector: its connection and battery are fine, and
// the idle watch leaves it awake (the stage puts it to sleep when it chooses).
class OneDetectorKivo : public instrument::CHalvexKivo {
  public:
    bool CheckConnectionStatus() override { return true; }
    bool CheckDetectorStatus() override { return true; }
    bool CheckDetectorPowerStatus(std::int32_t, std::int32_t) override {
        return CHalvexKivo::CheckDetectorPowerStatus(kNever, kNever);
    }
    static constexpr std::int32_t kNever = -1;
};

class NoDetectorQuery : public instrument::CHalvexQuery {
  public:
    bool IsDetectorConnected() override { return false; }
    void SendDetectorType(std::int32_t) override {}
    void ScanAndConnectToDetector() override {}
};

// The query of a detector that is connected while the library lists it.
class ListedDetectorQuery : public instrument::CHalvexQuery {
  public:
    bool IsDetectorConnected() override {
        const auto& detectors = instrument::connectedDetectors();
        return !detectors.empty() && instrument::signedId(detectors.back()) > 0;
    }
    void SendDetectorType(std::int32_t) override {}
    void ScanAndConnectToDetector() override {}
};

// The detectors of the stand-in scan: alternately a Halvex detector on USB and a Tavrin
// dosimeter on the radio link.
int gDetectors = 0;
std::vector<std::uint32_t> gPowerModes;
std::uint32_t gConnection = 0;
int gStatusReads = 0;

std::uint8_t foundOfKind(std::uint32_t kind) {
    const int halvex = (gDetectors + 1) / 2;
    return static_cast<std::uint8_t>(kind == 1 ? halvex : kind == 3 ? gDetectors - halvex : 0);
}

NRDetectorInfo foundDetector(std::uint32_t kind, int index) {
    NRDetectorInfo record{};
    record.ConnectionKind = kind == 1 ? 1 : 2;
    record.Kind = kind;
    record.NameSerial = (kind == 1 ? 10234 : 20417) + static_cast<std::uint32_t>(index);
    record.RawSerial = record.NameSerial;
    record.FirmwareVersion = 0x01020304;
    record.HardwareVersion[0] = 3;
    record.HardwareVersion[1] = 1;
    record.HardwareVersion[2] = 7;
    record.Calibration.Date = {12, 3, 2026};
    record.Calibration.MasDate = {12, 3, 2026};
    return record;
}

const instrument::NRdllFunctions& standInTable() {
    static const instrument::NRdllFunctions table = [] {
        instrument::NRdllFunctions t;
        t.NRGetScanCompleteStatus = [] { return std::int32_t{1}; };
        t.NRGetNumberOfDetectors = [](std::uint32_t kind) { return foundOfKind(kind); };
        t.NRGetDetectorInfoOfType = [](std::uint32_t kind, NRDetectorInfo* out) {
            for (int i = 0; i < foundOfKind(kind); ++i) {
                out[i] = foundDetector(kind, i);
            }
            return std::int16_t{1};
        };
        t.NRGetUSBStatus = [] { return std::int16_t{1}; };
        t.NRGetZigBeeStatus = [] { return std::int16_t{1}; };
        t.NRSetPowerMode = [](std::uint32_t, std::uint32_t mode) {
            gPowerModes.push_back(mode);
            return std::int16_t{1};
        };
        t.NRGetDetectorStatus = [](std::uint32_t) {
            ++gStatusReads;
            NRDetectorStatus status{};
            status.ConnectionState = gConnection;
            status.Battery.BatteryState = 1;
            status.Battery.BatteryPercent = 85;
            return status;
        };
        t.NRGetNumberOfValidTargetFilters = [](std::uint32_t, std::uint16_t) {
            return std::uint8_t{2};
        };
        t.NRGetValidTargetFilters = [](std::uint32_t, NRTargetFilterEntry* out, std::uint8_t*) {
            std::snprintf(out[0].Name, sizeof out[0].Name, "W/Al 2.5mm");
            std::snprintf(out[1].Name, sizeof out[1].Name, "Mo/Mo");
        };
        t.NRGetDefaultTargetFilter = [](std::uint32_t, NRTargetFilterEntry* out) {
            std::snprintf(out->Name, sizeof out->Name, "W/Al 2.5mm");
        };
        return t;
    }();
    return table;
}

// The library lists the stand-in scan's first Halvex detector as connected, as the connect
// window leaves it.
void listOneDetector() {
    instrument::LibraryState& state = instrument::libraryState();
    state.ConnectedDetectors = std::vector<instrument::DetectorInfo>{foundDetector(1, 0)};
    state.ConnectedDetectorKinds = std::vector<std::int32_t>{1};
    state.DetectorStates.assign(1, instrument::DetectorState{});
}

// A modal window of the system, shown as its caller shows it: the look runs while it stands,
// then it is closed by its form's own means.
void whileModal(const std::string& formName, const std::function<void(forms::Form&)>& action,
                const std::function<void()>& show) {
    auto op = std::make_shared<forms::ScriptedOperator>();
    op->setFallback(forms::ScriptedOperator::defaultButton);
    op->onModal(formName, action);
    const forms::ScopedOperator scoped(op);
    show();
}

void scanWindow(gui::Session& session, const Look& look) {
    auto window = std::make_shared<instrument::FScanForDetectors>();
    forms::Load(*window);
    window->Timer1->Enabled(false);  // the picture stands still for its look
    window->Image1->Picture(window->ImageList1->ListImages()(2).Picture());
    window->Show();
    lookAt(session, look, "FScanForDetectors-scanning", *window);
    forms::Unload(*window);
}

void connectWindow(gui::Session& session, const Look& look) {
    auto window = loadConnectWindow(2);
    window->lvwDetector->operatorCheck(1);
    window->Show();
    lookAt(session, look, "FConnect-two-detectors-one-chosen", *window);
    forms::Unload(*window);
}

void zeroWindow(gui::Session& session, const Look& look) {
    auto window = std::make_shared<instrument::FZeroMeasurement>();
    window->lblSerialNumber->Caption("10234 Detector Zero Error");
    window->Show();
    lookAt(session, look, "FZeroMeasurement", *window);
    forms::Unload(*window);
}

// Tab pressed, as a person presses it, until the window's focus is on control.
void tabTo(forms::Form& window, const forms::VisualControl& control) {
    for (int i = 0; i < 100 && window.ActiveControl() != &control; ++i) {
        auto* keys = dynamic_cast<forms::KeyboardInput*>(window.ActiveControl());
        if (keys == nullptr) {
            return;
        }
        keys->pressKey(forms::keyTab);
    }
}

// The simulator's default chambers: RC6 with Radio and Fluoro, Mammo 15cc with Mammo.
void holdDefaultChambers() {
    auto chamber =
        [](const char* name, std::int16_t id,
           std::vector<std::tuple<const char*, std::int16_t, float, std::int32_t>> factors) {
            instrument::IonChamberRecord record{};
            std::memcpy(record.Name, name, std::strlen(name));
            record.ChamberID = id;
            record.NoOfCalFactors = static_cast<std::uint8_t>(factors.size());
            for (std::size_t j = 0; j < factors.size(); ++j) {
                auto& [factorName, factorId, constant, unit] = factors[j];
                std::memcpy(record.CalFactors[j].Name, factorName, std::strlen(factorName));
                record.CalFactors[j].CalFactorID = factorId;
                record.CalFactors[j].CalConstant = constant;
                record.CalFactors[j].CalConstantUnit = unit;
            }
            return record;
        };
    instrument::LibraryState& state = instrument::libraryState();
    state.IonChambers = {chamber("RC6", 1, {{"Radio", 1, 9.12e6F, 1}, {"Fluoro", 2, 9.05e6F, 1}}),
                         chamber("Mammo 15cc", 2, {{"Mammo", 3, 1.1e7F, 2}})};
    state.NoOfIonChambers = 2;
    state.SelectedIonChamberID = 1;
    state.SelectedCalFactorID = 1;
}

void ionChamberWindow(gui::Session& session, const Look& look) {
    holdDefaultChambers();
    auto window = std::make_shared<instrument::frmIonChamberSetup>();
    window->Show();
    lookAt(session, look, "frmIonChamberSetup", *window);
    // "New" reached by the arrows is only selected: no dialog until Space or a click.
    tabTo(*window, *window->lstIonChamber);
    while (window->lstIonChamber->ListIndex() < window->lstIonChamber->ListCount() - 1) {
        window->lstIonChamber->pressKey(forms::keyDown);
    }
    lookAt(session, look, "frmIonChamberSetup-New-reached-by-the-arrows", *window);
    forms::Unload(*window);
    {
        // A new chamber typed by the keys in a comma locale: its constant 2,5 e -12.
        const automation::ScopedLocale comma(automation::LocaleSettings::fromName("de_DE"));
        auto edit = std::make_shared<instrument::frmEditIonChamber>();
        forms::Load(*edit);
        edit->Caption("New Ion Chamber");
        edit->pSelectedICIndex(2);
        edit->pSelectedCFIndex(0);
        edit->Formsetting(1);
        edit->Show();
        for (const auto& [box, text] : {std::pair{edit->txtICName.get(), "RC7"},
                                        std::pair{edit->txtCalFactorName.get(), "Gen"},
                                        std::pair{edit->txtCalConstantMantisa.get(), "2,5"},
                                        std::pair{edit->txtCalConstantExponent.get(), "-12"}}) {
            tabTo(*edit, *box);
            box->typeText(text);
        }
        tabTo(*edit, *edit->cmbCalConstantUnit);
        edit->cmbCalConstantUnit->pressKey(forms::keyDown);
        lookAt(session, look, "frmEditIonChamber-mode-1-typed-in-a-comma-locale", *edit);
        forms::Unload(*edit);
    }
    for (const std::int32_t mode : {2, 3}) {
        auto edit = std::make_shared<instrument::frmEditIonChamber>();
        forms::Load(*edit);
        edit->Caption(mode == 2 ? "New Cal Factor" : "Edit Ion Chamber");
        edit->pSelectedICIndex(0);
        edit->pSelectedCFIndex(mode == 2 ? 2 : 0);
        edit->Formsetting(mode);
        edit->Show();
        lookAt(session, look, "frmEditIonChamber-mode-" + std::to_string(mode), *edit);
        forms::Unload(*edit);
    }
    auto remove = std::make_shared<instrument::frmDeleteIC>();
    remove->pSelectedICIndex(0);
    remove->pSelectedCFIndex(0);
    remove->Show();
    remove->lstVIonChamber->operatorCheck(1);
    lookAt(session, look, "frmDeleteIC-RC6-checked", *remove);
    forms::Unload(*remove);
    instrument::libraryState().IonChambers.assign(1, instrument::IonChamberRecord{});
    instrument::libraryState().NoOfIonChambers = 0;
}

void preferences(gui::Session& session, const Look& look) {
    // The preferences as a first start writes them (without touching the registry).
    const auto setup = std::make_shared<plugin::CHalvexSetUp>();
    setup->pSleepTimeout = 2;
    setup->pShutDownTimeout = 10;
    setup->pDoseUnit = 1;
    setup->pDoseRateUnit = 1;
    setup->pFluoroType = 1;
    setup->pTimeUnit = 1;
    setup->pPercentKV = 85;
    setup->pSDDUnit = 2;
    whileModal(
        host::kPreferencesWindow,
        [&](forms::Form& window) {
            lookAt(session, look, "FPreferences-page-docked", window);
            for (const auto& form : forms::Forms()) {
                if (auto wrapper = std::dynamic_pointer_cast<testlib::FDialogWrapper>(form);
                    wrapper && wrapper->pageSite()) {
                    look("XPlugInPrefs-docked", *wrapper->pageSite());
                    // Reached by Tab, the sleep time shows its focus; OK shows its default
                    // look only.
                    auto* sleep = wrapper->pageSite()->Controls().find("updSleepTime");
                    if (auto* spin = dynamic_cast<forms::VisualControl*>(sleep)) {
                        spin->SetFocus();
                        lookAt(session, look, "FPreferences-sleep-time-focused", window);
                    }
                    // The chosen SDD unit, the one stop of its group, with the focus.
                    for (const char* name : {"optInches", "optCentimerters"}) {
                        auto* unit = dynamic_cast<forms::OptionButton*>(
                            wrapper->pageSite()->Controls().find(name));
                        if (unit != nullptr && unit->Value()) {
                            unit->SetFocus();
                            lookAt(session, look, "FPreferences-SDD-unit-focused", window);
                        }
                    }
                }
            }
            window.Hide();
        },
        [&] { host::editPreferences(setup, "Halvex"); });
}

void configureWindow(gui::Session& session, const Look& look) {
    // As the configure command shows test 200's page, with OK and Cancel; its import marks
    // reached by Tab, the first exposure's ticked by Space.
    const auto element = configurableElement(200);
    whileModal(
        host::kConfigureWindow,
        [&](forms::Form& window) {
            lookAt(session, look, "FConfigureElement-200-page-docked", window);
            if (auto* marks =
                    dynamic_cast<testlib::XImportWaveform*>(dockedControl("XImportWaveform1"))) {
                tabTo(window, *marks->lvwConfig);
                marks->lvwConfig->pressKey(forms::keySpace);
                lookAt(session, look, "FConfigureElement-200-import-mark-ticked-by-Space", window);
            }
            window.Hide();
        },
        [&] { host::configureElement(element); });
    // Test 100's page with its mAs box reached by Tab: the value selected, which typing
    // replaces.
    const auto reproducibility = configurableElement(100);
    whileModal(
        host::kConfigureWindow,
        [&](forms::Form& window) {
            if (auto* mAs = dynamic_cast<forms::TextBox*>(dockedControl("txtMachinemAs"))) {
                tabTo(window, *mAs);
                lookAt(session, look, "FConfigureElement-100-mAs-selected-by-Tab", window);
            }
            window.Hide();
        },
        [&] { host::configureElement(reproducibility); });
}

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

// What the window for an element shows when it opens.
struct Opened {
    bool read = true;       // two exposures read
    bool waveform = false;  // the first one's waveform
    bool limits = true;     // limits of one standard, which choose the columns
};

// Loads the window for an element of the test ID as the test element does and fills the first
// rows of its result view.
std::shared_ptr<testlib::FHalvexTestGuide> loadTestGuide(std::int32_t testID, Opened opened) {
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(testID);
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", testID, testID);
    element->Configuration(config);
    element->Result(std::make_shared<testlib::CResultCommon>());
    // Limits of one standard, edited in the host's dialog.
    auto limits = std::make_shared<host::testing::StandardsLimits>();
    limits->hasDialog = true;
    auto standard = std::make_shared<host::Standard>();
    // The linearity by a site standard with only the adjacent coefficient's limits.
    const bool linearity = testID == testlib::kRadioLinearity;
    standard->Initialize(linearity ? "SITE" : "IEC", linearity ? "Site limits" : "IEC 61223-3-1",
                         1);
    using Limit = std::tuple<const char*, const char*, const char*, const char*, const char*>;
    const std::vector<Limit> kvLimits = {{testlib::kKVpAvgKey, "kV", "5", "-5", "X+Y"},
                                         {testlib::kKVpMaxKey, "kV", "6", "", "X+Y"},
                                         {testlib::kExposureTimeKey, "ms", "10", "-10", "X+Y"}};
    const std::vector<Limit> adjacentLimits = {{testlib::kAdjacentKey, "", "0.1", "-0.1", "Y"}};
    for (const auto& [key, unit, high, low, form] : linearity ? adjacentLimits : kvLimits) {
        auto expected = std::make_shared<host::ExpectedResult>();
        expected->Initialize(key, unit, high, low);
        expected->LimitType(0, form);
        expected->LimitType(1, form);
        standard->AddExpectedResult(expected);
    }
    if (linearity) {
        // Four exposures, the second and third at the station next to the one before.
        config->pNoOfExposures(4);
        config->SetArrayData(2, automation::Array<std::string>::fromVector({"0", "1", "1", "0"}));
    }
    if (opened.limits) {
        limits->standards->Add(standard);
    }
    element->Limits(limits);
    auto window = std::make_shared<testlib::FHalvexTestGuide>();
    forms::Load(*window);
    window->SetRunState(0, false);
    window->InitializeTestGuide(element, std::make_shared<host::RunContext>(),
                                automation::Variant(std::string(
                                    "1. Set the tube to 80 kV.\r\n2. Click 'Start' and expose.")));
    window->DefineResultColumns(config, true);
    auto& view = automation::objectRef(window->ResultView());
    // Two exposures read: every column of the list filled (a value per column shows which
    // column it landed in); the grid of the reproducibility test through its own cells.
    if (!opened.read) {
        // Before the first reading.
    } else if (linearity) {
        // Three exposures read as a run reads them: stored, judged, shown.
        const auto result = std::dynamic_pointer_cast<testlib::CResultCommon>(element->Result());
        result->pTestGuide(true);
        const char* records[] = {"1,0,80,81,80,137.46,1374.6,100,2.8,13.75,",
                                 "1,1,80,81,80,178.98,1789.8,100,2.8,14.32,0.02",
                                 "1,1,80,81,80,183.28,1832.8,100,2.8,11.45,-0.11"};
        for (std::uint8_t n = 1; n <= 3; ++n) {
            result->StoreResult(records[n - 1], 1);
            result->UpdateStatus(element, limits->Standards(), n, false);
            window->DisplayTestResult(element, n);
        }
    } else if (auto list =
                   std::dynamic_pointer_cast<testlib::XResultListView>(window->ResultView())) {
        view.pNoOfExposures(2);
        automation::Array<std::string> imported(0, 1);
        imported(0) = "1";
        imported(1) = "1";
        view.SetColumnSettings(1, imported, true);
        for (std::int32_t row = 1; row <= 2; ++row) {
            view.SetValue(static_cast<std::uint8_t>(row), 1, "1");
            auto& item = list->lvwResult->ListItems().Item(row);
            for (std::int32_t col = 1; col < list->lvwResult->ColumnHeaders().Count(); ++col) {
                item.SubItems(col, std::to_string(79 + row) + "." + std::to_string(col));
            }
        }
    } else {
        for (std::uint8_t row = 1; row <= 2; ++row) {
            view.SetValue(row, 1, "1");
            for (std::uint8_t col = 2; col <= 6; ++col) {
                view.SetValue(row, col, std::to_string(78 + row) + "." + std::to_string(col));
            }
        }
    }
    if (opened.waveform) {
        window->WaveformType(1);
        window->pWaveformExposureNo(1);
        window->ShowWaveforms(sampleWaveform());
    }
    return window;
}

// The same window shown modeless.
std::shared_ptr<testlib::FHalvexTestGuide> openTestGuide(std::int32_t testID, Opened opened) {
    auto window = loadTestGuide(testID, opened);
    window->Show();
    return window;
}

// The dialogs of a running test over its window, which the person moved: the connect window
// (the pointer on Connect) and the Limits dialog, each centred on it.
void dialogsOverTestWindow(gui::Session& session, const Look& look) {
    auto window = loadTestGuide(200, {});
    whileModal(
        "FHalvexTestGuide",
        [&](forms::Form& shown) {
            shown.Move(3000, 2250);
            settle(session);
            auto connect = loadConnectWindow(2);
            whileModal(
                "FConnect",
                [&](forms::Form& dialog) {
                    lookAt(session, look, "FConnect-over-FHalvexTestGuide", dialog);
                    dialog.Hide();
                },
                [&] { connect->Show(forms::modal); });
            forms::Unload(*connect);
            whileModal(
                "FLimits",
                [&](forms::Form& dialog) {
                    lookAt(session, look, "FLimits-over-FHalvexTestGuide", dialog);
                    dialog.Hide();
                },
                [&] { window->xtbToolbar->clickButton(host::testguide::kButtonLimits); });
            shown.Hide();
        },
        [&] { window->Show(forms::modal); });
    forms::Unload(*window);
}

// A detector put to sleep while its test runs: the notice stands above the modal window.
void sleepNotice(gui::Session& session, const Look& look) {
    const OneDetectorInstruments instruments;
    auto window = loadTestGuide(200, {});
    whileModal(
        "FHalvexTestGuide",
        [&](forms::Form& shown) {
            if (const auto notice = OneDetectorInstruments::sleep(*window)) {
                lookAt(session, look, "DisplayMessage-sleep-over-FHalvexTestGuide", *notice);
                notice->CloseWindow();
            }
            shown.Hide();
        },
        [&] { window->Show(forms::modal); });
    forms::Unload(*window);
}

// Test 200's window shown as in a run, its detector watched and connected, after Start found
// the detector (its target/filters, Disconnect From Detectors) and the watch's first look read
// the battery; `during` looks at it, the window and the link put back after.
void duringTest200(const std::function<void(testlib::FHalvexTestGuide&, instrument::CHalvexKivo&,
                                            forms::Form&)>& during) {
    const WatchedDetectorInstruments instruments;
    StandInProtocol::connection(1);
    struct Disconnected {
        ~Disconnected() { StandInProtocol::connection(0); }
    } disconnected;
    auto window = loadTestGuide(200, {});
    whileModal(
        "FHalvexTestGuide",
        [&](forms::Form& shown) {
            const auto kivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window->Kivo());
            window->xtbToolbar->clickButton(host::testguide::kButtonStart);
            window->Timer1_Timer();
            during(*window, *kivo, shown);
            shown.Hide();
        },
        [&] { window->Show(forms::modal); });
    forms::Unload(*window);
}

// "Connection Lost" as the watch shows it when the detector's link goes during a test: the
// instrument's own notice, with its own words, over test 200's window.
void notice(gui::Session& session, const Look& look) {
    duringTest200(
        [&](testlib::FHalvexTestGuide& window, instrument::CHalvexKivo& kivo, forms::Form&) {
            StandInProtocol::connection(2);  // the link went
            window.Timer1_Timer();
            if (const auto lost = kivo.generalNotice()) {
                lookAt(session, look, "DisplayMessage-connection-lost", *lost);
                lost->CloseWindow();
            } else {
                std::fprintf(stderr, "gallery: the watch showed no Connection Lost notice\n");
            }
        });
}

// The details of a test (200 unless named) as its element gives them, with the window's
// instrument object and the target/filter chosen in the window.
void showStatusLines(testlib::FHalvexTestGuide& window, std::int32_t testID = 200) {
    testlib::CConfigCommon config;
    config.DefaultValues(testID);
    config.pTargetFilterName(window.TargetFilter());
    testlib::StatusLineState state;
    const auto lines = testlib::UpdateStatusText(config, window.Kivo().get(), testID, 0, state);
    std::vector<automation::Variant> items(lines.begin(), lines.end());
    window.SetDetailsText(
        automation::Variant(automation::VariantArray::fromVector(std::move(items))));
}

// The detector's power and connection as the person meets them in test 200's window: a run's
// settings under their step, the detector asleep with its notice closed by the close box, the
// shut-down message over the window, the window after "Connection Lost", a lock wait.
void powerStates(gui::Session& session, const Look& look) {
    duringTest200([&](testlib::FHalvexTestGuide& window, instrument::CHalvexKivo& kivo,
                      forms::Form& shown) {
        showStatusLines(window);
        auto running =
            automation::Array<std::int16_t>::fromVector(testlib::RunningLayoutItems(200, true, 0));
        window.SetDetailsItems(running);
        lookAt(session, look, "FHalvexTestGuide-200-running-step-shown-whole", shown);
        showStatusLines(window);
        // Asleep; its notice closed by its close box, as Cancel: Wake Up Detector offered.
        kivo.CheckDetectorPowerStatus(0, OneDetectorKivo::kNever);
        if (const auto notice = kivo.sleepNotice()) {
            forms::Unload(*notice, forms::unloadFromControlMenu);
        }
        lookAt(session, look, "FHalvexTestGuide-200-asleep-notice-closed-by-its-close-box", shown);
        // Shut down: the message stands over the window until it is answered.
        {
            const forms::ScopedOperator person(session.person());
            const auto answer = forms::Application::instance().setTimeout(0, [&] {
                lookAt(session, look, "FHalvexTestGuide-200-detector-shut-down", shown);
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    box && !box->buttons().isEmpty()) {
                    box->buttons().front()->click();
                }
            });
            kivo.CheckDetectorPowerStatus(OneDetectorKivo::kNever, 0);
            forms::Application::instance().killTimer(answer);
        }
        window.Timer1_Timer();  // the watch's next look: the detector went
        showStatusLines(window);
        lookAt(session, look, "FHalvexTestGuide-200-after-the-detector-went", shown);
        session.tellLockWait(
            "another process (process 4242) holds the registry's lock "
            "/home/physicist/.config/ovant/registry/HKEY_CURRENT_USER.lock; waiting up to "
            "9 s");
        lookAt(session, look, "FHalvexTestGuide-200-lock-wait-told", shown);
        session.tellLockWait({});
    });
}

void testGuide(gui::Session& session, const Look& look) {
    {
        auto window = openTestGuide(200, {});
        // Running: Start is pressed in (it stops the run), the result view has the focus.
        window->SetRunState(1, false);
        lookAt(session, look, "FHalvexTestGuide-200-mid-run", *window);
        window->SetRunState(0, true);
        window->xtbToolbar->Progress()->Value(2);
        lookAt(session, look, "FHalvexTestGuide-200-failed", *window);
        whileModal(
            "FLimits",
            [&](forms::Form& dialog) {
                lookAt(session, look, "FLimits", dialog);
                // Editing High: the row it belongs to stays marked; then OK with the focus,
                // drawn apart from OK that is only the default.
                auto& limits = dynamic_cast<host::testguide::FLimits&>(dialog);
                limits.txtHigh->SetFocus();
                lookAt(session, look, "FLimits-editing-High", dialog);
                limits.cmdOK->SetFocus();
                lookAt(session, look, "FLimits-OK-focused", dialog);
                dialog.Hide();
            },
            [&] { window->xtbToolbar->clickButton(host::testguide::kButtonLimits); });
        {
            // In a comma locale the limits show with a comma, and Low takes "-2,5" typed.
            const automation::ScopedLocale comma(automation::LocaleSettings::fromName("de_DE"));
            whileModal(
                "FLimits",
                [&](forms::Form& dialog) {
                    auto& limits = dynamic_cast<host::testguide::FLimits&>(dialog);
                    tabTo(limits, *limits.txtLow);
                    limits.txtLow->typeText("-2,5");
                    lookAt(session, look, "FLimits-Low-typed-in-a-comma-locale", dialog);
                    dialog.Hide();
                },
                [&] { window->xtbToolbar->clickButton(host::testguide::kButtonLimits); });
        }
        auto list = std::dynamic_pointer_cast<testlib::XResultListView>(window->ResultView());
        automation::objectRef(window->ResultView()).DisplayAllColumns(true, "");
        lookAt(session, look, "FHalvexTestGuide-200-all-columns", *window);
        list->lvwResult->operatorScroll(4000, 0);
        lookAt(session, look, "FHalvexTestGuide-200-all-columns-scrolled", *window);
        // Tabbed to the toolbar, the arrows on Start: drawn focused, it is what Space presses.
        window->xtbToolbar->FocusButton(host::testguide::kButtonStart);
        lookAt(session, look, "FHalvexTestGuide-200-toolbar-focused", *window);
        forms::Unload(*window);
    }
    {
        // Mid-run: the adjacency of each exposure ticked as configured, every coefficient.
        auto window = openTestGuide(300, {});
        lookAt(session, look, "FHalvexTestGuide-300-mid-run", *window);
        forms::Unload(*window);
    }
    {
        auto window = openTestGuide(100, {.waveform = true});
        lookAt(session, look, "FHalvexTestGuide-100", *window);
        // The first exposure's import mark reached by the keyboard and cleared with Space.
        if (auto grid = std::dynamic_pointer_cast<testlib::XResultFlxGrid>(window->ResultView())) {
            grid->msFlexGrid->Row(1);
            grid->msFlexGrid->Col(0);
            grid->msFlexGrid->SetFocus();
            grid->msFlexGrid->pressKey(forms::keySpace);
            lookAt(session, look, "FHalvexTestGuide-100-import-mark-cleared-by-Space", *window);
        }
        window->xtwWizard->SelectPage(1);
        lookAt(session, look, "FHalvexTestGuide-100-waveform", *window);
        forms::Unload(*window);
    }
    {
        // Every column, before data arrive; then the window as large as the screen it is on,
        // as maximised.
        auto window = openTestGuide(100, {.read = false, .limits = false});
        lookAt(session, look, "FHalvexTestGuide-100-before-data", *window);
        window->Move(0, 0, forms::Screen::Width(), forms::Screen::Height());
        lookAt(session, look, "FHalvexTestGuide-100-maximised", *window);
        forms::Unload(*window);
    }
    {
        // Test 1100's instructions, more than the pane holds, with a scroll bar; read to their
        // last line by the keys: Tab to them, Home, PgDn a page on, End.
        auto window = openTestGuide(1100, {.read = false});
        showStatusLines(*window, 1100);
        lookAt(session, look, "FHalvexTestGuide-1100-instructions-scrolled", *window);
        tabTo(*window, *window->xtwDetails->txtText);
        window->xtwDetails->txtText->pressKey(forms::keyHome);
        window->xtwDetails->txtText->pressKey(forms::keyPageDown);
        lookAt(session, look, "FHalvexTestGuide-1100-instructions-a-page-on", *window);
        window->xtwDetails->txtText->pressKey(forms::keyEnd);
        lookAt(session, look, "FHalvexTestGuide-1100-instructions-read-to-their-end", *window);
        forms::Unload(*window);
    }
    dialogsOverTestWindow(session, look);
    sleepNotice(session, look);
    powerStates(session, look);
}

}  // namespace

forms::Control* dockedControl(const std::string& name) {
    for (const auto& form : forms::Forms()) {
        if (auto wrapper = std::dynamic_pointer_cast<testlib::FDialogWrapper>(form);
            wrapper && wrapper->pageSite()) {
            return wrapper->pageSite()->Controls().find(name);
        }
    }
    return nullptr;
}

void settle(gui::Session& session) {
    forms::Application::instance().runFor(50);
    session.synchronize();
}

void lookAt(gui::Session& session, const Look& look, const std::string& state,
            forms::ControlHost& window) {
    settle(session);
    look(state, window);
}

struct NoDetectorInstruments::Replacements {
    automation::ScopedClassReplacement kivo{
        "OvantHalvexKivo.CHalvexKivo",
        []() -> automation::ObjectPtr { return std::make_shared<NoDetectorKivo>(); }};
    automation::ScopedClassReplacement query{
        "OvantHalvexKivo.CHalvexQuery",
        []() -> automation::ObjectPtr { return std::make_shared<NoDetectorQuery>(); }};
};

struct OneDetectorInstruments::Replacements {
    automation::ScopedClassReplacement kivo{
        "OvantHalvexKivo.CHalvexKivo",
        []() -> automation::ObjectPtr { return std::make_shared<OneDetectorKivo>(); }};
    automation::ScopedClassReplacement query{
        "OvantHalvexKivo.CHalvexQuery",
        []() -> automation::ObjectPtr { return std::make_shared<NoDetectorQuery>(); }};
};

OneDetectorInstruments::OneDetectorInstruments() : replacements_(std::make_unique<Replacements>()) {
    listOneDetector();
}

OneDetectorInstruments::~OneDetectorInstruments() {
    instrument::resetConnectedDevices();
}

std::shared_ptr<host::testguide::DisplayMessage> OneDetectorInstruments::sleep(
    testlib::FHalvexTestGuide& window) {
    auto kivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window.Kivo());
    if (!kivo) {
        return nullptr;
    }
    constexpr std::int32_t kAtOnce = 0;
    kivo->instrument::CHalvexKivo::CheckDetectorPowerStatus(kAtOnce, OneDetectorKivo::kNever);
    return kivo->sleepNotice();
}

std::vector<std::uint32_t> StandInProtocol::powerModes() {
    return gPowerModes;
}

void StandInProtocol::connection(std::uint32_t state) {
    gConnection = state;
}

int StandInProtocol::statusReads() {
    return gStatusReads;
}

struct WatchedDetectorInstruments::Replacements {
    automation::ScopedClassReplacement kivo{
        "OvantHalvexKivo.CHalvexKivo",
        []() -> automation::ObjectPtr { return std::make_shared<instrument::CHalvexKivo>(); }};
    automation::ScopedClassReplacement query{
        "OvantHalvexKivo.CHalvexQuery",
        []() -> automation::ObjectPtr { return std::make_shared<ListedDetectorQuery>(); }};
};

WatchedDetectorInstruments::WatchedDetectorInstruments()
    : replacements_(std::make_unique<Replacements>()) {
    listOneDetector();
}

WatchedDetectorInstruments::~WatchedDetectorInstruments() {
    instrument::resetConnectedDevices();
}

std::shared_ptr<testlib::FHalvexTestGuide> loadTestGuide(std::int32_t testID) {
    return loadTestGuide(testID, {});
}

NoDetectorInstruments::NoDetectorInstruments() : replacements_(std::make_unique<Replacements>()) {}

NoDetectorInstruments::~NoDetectorInstruments() = default;

StandInProtocol::StandInProtocol(int detectors) {
    gDetectors = detectors;
    instrument::testing::installNRdll(&standInTable());
}

StandInProtocol::~StandInProtocol() {
    instrument::testing::installNRdll(nullptr);
    gDetectors = 0;
    gPowerModes.clear();
    gConnection = 0;
    gStatusReads = 0;
}

std::shared_ptr<host::TestElementCore> configurableElement(std::int32_t testID) {
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", testID, testID);
    auto configuration = std::make_shared<testlib::CConfigCommon>();
    configuration->DefaultValues(testID);
    element->Configuration(configuration);
    return element;
}

std::shared_ptr<instrument::FConnect> loadConnectWindow(int detectors) {
    auto window = std::make_shared<instrument::FConnect>();
    window->InitTheDetectorArray();
    for (const std::uint32_t kind : {1u, 3u}) {  // ascending kinds, as the scan appends them
        for (int i = 0; i < foundOfKind(kind); ++i) {
            window->DetectorName(static_cast<std::int32_t>(kind));
        }
    }
    window->pbyteNoOfDetector(static_cast<std::uint8_t>(detectors));
    forms::Load(*window);
    return window;
}

void showSystemWindows(gui::Session& session, const Look& look) {
    const NoDetectorInstruments instruments;
    const StandInProtocol protocol(2);
    scanWindow(session, look);
    connectWindow(session, look);
    zeroWindow(session, look);
    ionChamberWindow(session, look);
    notice(session, look);
    preferences(session, look);
    configureWindow(session, look);
    testGuide(session, look);
    showPages(session, look);
}

}  // namespace gallery
