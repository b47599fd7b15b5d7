// Scan and connect against the detector simulator in this process, through the real protocol
// library, answered by a scripted operator.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <automation/dates.h>
#include <automation/locale.h>
#include <forms/ScriptedOperator.h>
#include <host/testguide/DisplayMessage.h>
#include <platform/beep.h>
#include <protocol/testing/NRLibraryFixture.h>

#include "instrument/CHalvexKivo.h"
#include "instrument/CHalvexQuery.h"
#include "instrument/FConnect.h"
#include "instrument/LibraryState.h"
#include "instrument/frmDeleteIC.h"
#include "instrument/frmEditIonChamber.h"
#include "instrument/frmIonChamberSetup.h"

namespace instrument {
namespace {

// A trace viewer: a datagram socket where OVANT_TRACE points.
class TraceViewer {
  public:
    // The socket is bound before the variable is set, so whoever reads the path finds a receiver
    // there. The path field of a Unix address is a small fixed array, and snprintf keeps the copy
    // inside it and terminated.
    explicit TraceViewer(const std::filesystem::path& path)
        : fd_(::socket(AF_UNIX, SOCK_DGRAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::setenv("OVANT_TRACE", path.c_str(), 1);
    }
    ~TraceViewer() {
        ::unsetenv("OVANT_TRACE");
        ::close(fd_);
    }
    // Empties the socket without waiting: each recv returns one datagram, hence one trace line,
    // and the call that finds nothing more returns -1 and ends the loop. A second call returns
    // only what arrived since.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                return out;
            }
            out.emplace_back(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
};

// A simulated device with the calibration dates the tables name: 15 and 20 March 2026.
halvex_sim::DetectorConfig device(std::uint8_t kind, std::uint32_t serial) {
    halvex_sim::DetectorConfig config{kind, serial};
    // The two dates differ on purpose of the checks: 15 March belongs to the detector and 20 March
    // to the mAs meter, so the date on display tells whose details are shown.
    config.calDate = halvex_sim::CalDate{15, 3, 26};
    config.masCalDate = halvex_sim::CalDate{20, 3, 26};
    return config;
}

// What the connect window showed, copied out while it was open, because the window is not
// available to the test after its modal run.
struct Details {
    // One text for each list entry, as key=caption, for example "AIO0=HalvexWD 1234".
    std::vector<std::string> entries;
    // In the order calibration date, due date, hardware version, software version.
    std::vector<std::string> labels;
};

class InstrumentSimulatorTest : public nrdll_test::NRLibraryTest,
                                public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        NRLibraryTest::SetUp();
        // A skip in the base set-up returns from that function alone, so this one has to notice it
        // and leave before it touches the library.
        if (IsSkipped()) {
            return;
        }
        // The library state and the beep log are shared by the whole process. Without a reset a
        // test would see the detectors and beeps of the one before it.
        testing::resetLibraryState();
        platform::clearBeepLog();
        query.RegisterApp();
    }
    bool german() const { return std::string(GetParam()) != "C"; }
    const char* date(const char* english, const char* german) const {
        // The parameter named german hides the member function of the same name, hence the
        // explicit this.
        return this->german() ? german : english;
    }
    // The connect window: note its entries and the details of the selected one, tick keys,
    // show the details of showKey, then Connect.
    void connectWith(std::vector<std::string> keys, std::string showKey = {}) {
        // Must be called before the scan, which opens the window and runs this handler. Keys are
        // captured by copy because the handler runs after this function has returned.
        op->onModal("FConnect", [this, keys, showKey](forms::Form& form) {
            auto& window = dynamic_cast<FConnect&>(form);
            for (const auto& item : window.lvwDetector->ListItems()) {
                seen.entries.push_back(item->Key() + "=" + item->Text());
            }
            for (const auto& key : keys) {
                window.lvwDetector->operatorCheck(key);
            }
            if (!showKey.empty()) {
                // Raises the click on an entry without ticking it, so the details shown and the
                // detectors connected can be chosen independently.
                window.lvwDetector->ItemClick.raise(window.lvwDetector->ListItems().Item(showKey));
            }
            seen.labels = {window.lblCalDt->Caption(), window.lblCalDuedt->Caption(),
                           window.lblHWVer->Caption(), window.lblSWVer->Caption()};
            // Comes last, since a successful Connect ends the window; entries and labels have to
            // be noted by then.
            window.btnConnect->click();
        });
    }
    // The id of the first connected entry, or 0 when nothing is connected. Tests use it both to
    // address the detector and to see that a connection came about.
    std::uint32_t connectedId() const { return (*libraryState().ConnectedDetectors)[0].NameSerial; }
    // Connects the all-in-one detector of a kind-4 device (id 20001234).
    void connectAllInOne() {
        startSimulator({device(4, 1234)});
        // The handler is set between starting the simulator and scanning; the scan then finds the
        // device and opens the window for it.
        connectWith({"AIO0"});
        query.ScanAndConnectToDetector();
    }
    // Whatever the simulator sent before this call has reached the library: its answer to a
    // request comes after them.
    void drain() { nr.NRGetBatteryStatus(connectedId(), 1); }
    std::string n(std::string text) const {
        if (german()) {
            std::replace(text.begin(), text.end(), '.', ',');
        }
        return text;
    }
    // The poll's events as text.
    void record(CHalvexKivo& kivo) {
        // The handlers write into the fixture's own event list. Connect them once for an object,
        // before the first poll whose events matter.
        kivo.EnableStopButton.connect([this](bool value) {
            events.push_back(std::string("EnableStopButton(") + (value ? "True" : "False") + ")");
        });
        kivo.DataReady.connect(
            [this](std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
                   std::string& f, std::string& g, std::string& h, std::string& i, std::string& j) {
                events.push_back("DataReady(" + a + "|" + b + "|" + c + "|" + d + "|" + e + "|" +
                                 f + "|" + g + "|" + h + "|" + i + "|" + j + ")");
            });
        // Keeps temperature, pressure and leakage, the first, second and fourth texts, and leaves
        // the others unnamed. The expected texts of these tests are therefore shorter than the
        // event itself.
        kivo.TestSWDataReady.connect([this](std::string temperature, std::string pressure,
                                            std::string, std::string leakage, std::string,
                                            std::string, std::string) {
            events.push_back("TestSWDataReady(" + temperature + "|" + pressure + "|" + leakage +
                             ")");
        });
        kivo.DisplayErrorMsg.connect([this](std::string text, std::string caption, bool value) {
            events.push_back("DisplayErrorMsg(" + text + "|" + caption + "|" +
                             (value ? "True" : "False") + ")");
        });
    }
    std::int32_t connectedKind() const { return (*libraryState().ConnectedDetectorKinds)[0]; }
    // A dosimeter with the simulator's default chambers, connected.
    void connectDosimeter() {
        // The simulator supplies two chambers by default: RC6 with factors 1 and 2, and Mammo 15cc
        // with factor 3.
        startSimulator({device(3, 1234)});
        connectWith({"DOSE0"});
        query.ScanAndConnectToDetector();
        ASSERT_GT(connectedId(), 0u);
    }

    automation::ScopedLocale locale{automation::LocaleSettings::fromName(GetParam())};
    // Fixed at 14 December 2026, between the calibration of 15 March 2026 and its due date a year
    // later. With the real date the detector would some day count as overdue and the tests would
    // meet a message they do not expect.
    automation::ScopedWallClock wall{automation::DateSerial(2026, 12, 14)};
    // Declared before the scope object that installs it, as members are built in order of
    // declaration.
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    // Only where a test reads the lines: a viewer nobody reads fills up, and every trace line
    // then waits out its send time-out.
    std::unique_ptr<TraceViewer> viewer;
    CHalvexQuery query;
    Details seen;
    std::vector<std::string> events;
};

TEST_P(InstrumentSimulatorTest, AllInOneDetectorAloneOfACombinedDevice) {
    // Opened before the simulator starts and the scan runs, so that the lines of the whole
    // connection reach it.
    viewer = std::make_unique<TraceViewer>(runtime_.folder() / "trace");
    startSimulator({device(4, 1234)});
    connectWith({"AIO0"});
    query.ScanAndConnectToDetector();

    // One combined device is listed as two entries, one for each function, and each can be ticked
    // alone.
    EXPECT_EQ(seen.entries,
              (std::vector<std::string>{"AIO0=HalvexWD 1234", "MAS0=HalvexWD mAs 1234"}));
    // No entry was clicked, so these are the details the window shows by itself, those of the
    // first entry. The due date lies one year after the calibration, and both are written in the
    // date order of the locale.
    EXPECT_EQ(seen.labels, (std::vector<std::string>{
                               std::string("Cal Date: ") + date("3/15/2026", "15.03.2026"),
                               std::string("Cal Due Date: ") + date("3/15/2027", "15.03.2027"),
                               "HW Version: 2-1-0", "SW Version: 3.12-0.7"}));
    // The device has the id 40001234, as the trace below shows, but its detector function alone is
    // entered as 20001234 with kind 1.
    EXPECT_EQ(connectedId(), 20001234u);
    EXPECT_EQ(connectedKind(), 1);
    const auto beeps = platform::beepLog();
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].frequency, 2500u);
    EXPECT_EQ(beeps[1].durationMs, 200u);
    const auto lines = viewer->lines();
    // Compares whole datagrams, so the text must match from its leading colon to the closing tab.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ": $SaveNConnectToDetectors$ - AIO Detector :: 40001234\t"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ": $UpdateBatteryStatus$ - Battery Charge status20001234::85\t"),
              lines.end());
    EXPECT_TRUE(op->messageBoxes().empty()) << "a correctly calibrated detector";

    CHalvexKivo kivo;
    EXPECT_TRUE(kivo.IsDetectorConnected());
    EXPECT_TRUE(query.IsDetectorConnected());
    // Serial numbers and firmware versions are returned as lists in which each item is followed by
    // a comma, so a single detector leaves one at the end.
    EXPECT_EQ(kivo.pSerialNumber(), "1234,");
    EXPECT_EQ(kivo.pFirmWareVersion(), "3.12 - 0.7,");
    EXPECT_EQ(kivo.pDetectorName(0), "HalvexWD");
    EXPECT_EQ(kivo.pPercentageCharge(), 85);
}

TEST_P(InstrumentSimulatorTest, BothFunctionsOfACombinedDevice) {
    startSimulator({device(4, 1234)});
    connectWith({"AIO0", "MAS0"}, "MAS0");
    query.ScanAndConnectToDetector();
    // Ticking both functions still fills a single entry. Its id now begins with 3 and its kind is
    // 4, against 2 and 1 for the detector function alone.
    EXPECT_EQ(connectedId(), 30001234u);
    EXPECT_EQ(connectedKind(), 4);
    // The clicked entry is the mAs meter, so the date is its own 20 March and not the detector's
    // 15 March.
    EXPECT_EQ(seen.labels.at(0), std::string("Cal Date: ") + date("3/20/2026", "20.03.2026"));
}

TEST_P(InstrumentSimulatorTest, DosimeterWithMasMeterOfTheSecondFamily) {
    halvex_sim::DetectorConfig dosimeter{5, 123456};
    // With this switch set, the entries are named Tavrin and the device is offered as a dosimeter
    // and an mAs meter. Both carry the same serial number.
    dosimeter.variant = true;
    startSimulator({dosimeter});
    // A handler of its own, because this window is left by Cancel: the entries are noted and
    // nothing may be connected afterwards.
    op->onModal("FConnect", [this](forms::Form& form) {
        auto& window = dynamic_cast<FConnect&>(form);
        for (const auto& item : window.lvwDetector->ListItems()) {
            seen.entries.push_back(item->Key() + "=" + item->Text());
        }
        window.btnCancel->click();
    });
    query.ScanAndConnectToDetector();
    EXPECT_EQ(seen.entries,
              (std::vector<std::string>{"DOSE0=Tavrin PTB 123456", "MAS0=Tavrin mAs 123456"}));
    EXPECT_FALSE(query.IsDetectorConnected());
}

TEST_P(InstrumentSimulatorTest, ARequiredKindRefusesAndCancelConnectsNothing) {
    startSimulator({device(1, 1234)});
    // Sets the required kind before the scan. The device found is of kind 1, so Connect is
    // answered with the refusal below.
    query.SendDetectorType(3);
    op->answerMessageBox(forms::answerOK, "The selected detector does not support Tavrin.");
    op->onModal("FConnect", [](forms::Form& form) {
        auto& window = dynamic_cast<FConnect&>(form);
        window.lvwDetector->operatorCheck("AIO0");
        // The refusal leaves the window open, so the same run can go on to Cancel. Without that
        // second click the window would have no answer.
        window.btnConnect->click();
        window.btnCancel->click();
    });
    query.ScanAndConnectToDetector();
    EXPECT_EQ(op->messageBoxes().at(0).title, "Ovant Halvex Plug-In Response");
    EXPECT_FALSE(query.IsDetectorConnected());
    EXPECT_EQ(connectedId(), 0u);
}

TEST_P(InstrumentSimulatorTest, NoDetectorFound) {
    // No simulator is started here, so the scan comes back empty. The connect window is not opened
    // at all, as the list of modal forms shows.
    op->answerMessageBox(forms::answerOK,
                         "No Detector Found\r\n\r\n1) Please turn on the "
                         "detector.\r\n2) Bring the detector within range.     ");
    query.ScanAndConnectToDetector();
    EXPECT_EQ(op->messageBoxes().at(0).title, "No Detector Found");
    EXPECT_EQ(op->modalForms(), (std::vector<std::string>{"FScanForDetectors"}));
}

TEST_P(InstrumentSimulatorTest, SetUpReachesTheDetector) {
    startSimulator({device(1, 1234)});
    connectWith({"AIO0"});
    query.ScanAndConnectToDetector();
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    kivo.pCurrentSettings("AUTO");
    kivo.ChangeAllsettings();
    // In RADIO mode the detector offers one filter, and that one is the default as well.
    EXPECT_EQ(kivo.GetNumberOfTargetFilters(), 1);
    EXPECT_EQ(kivo.GetDefaultTargetFilterName(), "W/Al 2.5mm");

    // Written in lower case on purpose of the check: the mode is recognised regardless of case.
    kivo.pCurrentMode("mammo");
    kivo.ChangeDetectorMode();
    automation::Array<std::string> names;
    // Five names are asked for and four exist, so the array is filled up with an empty text.
    kivo.GetValidTargetFilters(names, 5);  // follows the mode at once, without a new count
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"Mo/Mo", "Mo/Rh", "W/Rh", "W/Ag", ""}));
    EXPECT_EQ(kivo.GetNumberOfTargetFilters(), 4);
    EXPECT_EQ(kivo.GetDefaultTargetFilterName(), "Mo/Mo");
}

// A target/filter entry without a value is a calibration fault the simulator presents on
// demand: connecting tells it in a critical box, and the detector is connected all the same.
TEST_P(InstrumentSimulatorTest, AnUncalibratedTargetFilterIsToldOnConnecting) {
    auto faulty = device(4, 1234);
    // The second entry has 0 as its last value, and its name is the one that appears in the
    // message; the first entry is complete.
    faulty.filters =
        std::vector<halvex_sim::TargetFilterSpec>{{"W/Al 2.5mm", 0x55, 1}, {"Rh/Rh", 0x02, 0}};
    startSimulator({faulty});
    connectWith({"AIO0"});
    // Queued ahead of the scan, since the box appears while connecting.
    op->answerMessageBox(forms::answerOK, "   Target/Filter: Rh/Rh Invalid     \r\n");
    query.ScanAndConnectToDetector();
    // The message does not stop the connection: the detector is entered with its usual id.
    EXPECT_EQ(connectedId(), 20001234u);
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_EQ(op->messageBoxes()[0].title, "Calibration Error");
}

TEST_P(InstrumentSimulatorTest, AnExposureArrivesAsDataReady) {
    startSimulator({device(4, 1234)});
    connectWith({"AIO0"});
    query.ScanAndConnectToDetector();
    ASSERT_EQ(connectedId(), 20001234u);
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    kivo.pDoseUnits(1);
    std::vector<std::string> readings;
    // The handler leaves three of the ten texts unnamed, so a reading here is voltage, dose, time,
    // three pulse fields and HVL.
    kivo.DataReady.connect([&](std::string& kvp, std::string&, std::string&, std::string& dose,
                               std::string&, std::string& time, std::string& pulses,
                               std::string& rate, std::string& width, std::string& hvl) {
        readings.push_back(kvp + "|" + dose + "|" + time + "|" + pulses + "|" + rate + "|" + width +
                           "|" + hvl);
    });
    kivo.EnableMeasurements(true);
    ASSERT_EQ(sim("expose kvp=80.5 dose=1.2 time=100 hvl=2.3").rfind("ok", 0), 0u);
    // The window's connection watch reads the status between the exposure and the poll.
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckConnectionStatus();
        kivo.IsDetectorConnected();
        return kivo.CheckDataStatus();
    }));
    const std::string sep = german() ? "," : ".";
    // 1.2 mGy divided by 0.00873 mGy per mR gives 137.457. The pulse fields are empty in this
    // mode.
    EXPECT_EQ(readings,
              (std::vector<std::string>{"80" + sep + "5|137" + sep + "457|100||||2" + sep + "3"}))
        << "1.2 mGy in mR";
}

TEST_P(InstrumentSimulatorTest, TheDosimetersChamberFileAndSelection) {
    startSimulator({device(3, 1234)});
    connectWith({"DOSE0"});
    query.ScanAndConnectToDetector();
    ASSERT_GT(connectedId(), 0u);
    CHalvexKivo kivo;
    // Returns the number of chambers read from the dosimeter and fills the library's lists and the
    // current selection along the way.
    EXPECT_EQ(kivo.GetIonChamberInfo(), 2);
    EXPECT_EQ(libraryState().SelectedIonChamberID, 1);
    EXPECT_EQ(libraryState().SelectedCalFactorID, 1);
    EXPECT_EQ(kivo.GetIonChamberName(), "RC6");
    EXPECT_EQ(kivo.GetCalFactor(), "Radio");
    EXPECT_EQ(kivo.GetCalConst(), "9.12E+06 R/C");

    // Chamber 1 gone: the dosimeter's selection is corrected to the file's first chamber.
    ASSERT_EQ(nr.NRDeleteIonChamber(connectedId(), 1), 1);
    EXPECT_EQ(kivo.GetIonChamberInfo(), 1);
    EXPECT_EQ(libraryState().SelectedIonChamberID, 2);
    // Factor numbers run on across the chambers. RC6 has 1 and 2, so the first factor of chamber 2
    // is 3.
    EXPECT_EQ(libraryState().SelectedCalFactorID, 3);
    NRIonChamberCalFactor selected{};
    // Asks the dosimeter itself, which shows that the corrected selection was written to it and
    // not just kept in the program.
    nr.NRGetIonChamberCalFactor(connectedId(), &selected);
    EXPECT_EQ(selected.Chamber, 2);
    EXPECT_EQ(selected.CalFactor, 3);
    EXPECT_EQ(kivo.GetIonChamberName(), "Mammo 15cc");
    EXPECT_EQ(kivo.GetCalFactor(), "Mammo");
    EXPECT_EQ(kivo.GetCalConst(), "1.1E+07 R/nC");
}

// The chamber dialogs change the dosimeter; what it holds is read back after every step.
TEST_P(InstrumentSimulatorTest, ChamberDialogsChangeTheDosimeterAndReadBack) {
    connectDosimeter();
    CHalvexKivo kivo;
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);
    // Adds a chamber by way of the dialog and returns the setup window, so that the caller can
    // look at its list. The message is the one expected after OK, which makes the same steps serve
    // for success and for each kind of failure.
    const auto addChamber = [&](const std::string& name, const std::string& message) {
        op->onModal("frmEditIonChamber", [&, name, message](forms::Form& form) {
            auto& dialog = dynamic_cast<frmEditIonChamber&>(form);
            dialog.txtICName->typeText(name);
            dialog.txtCalFactorName->typeText("Gen");
            dialog.txtCalConstantMantisa->typeText(n("2.5"));
            // The exponent is emptied before typing, so that the text typed is the whole content.
            dialog.txtCalConstantExponent->Text("");
            dialog.txtCalConstantExponent->typeText("-12");
            // The list counts from 0 and the stored unit from 1: index 1 becomes unit 2, which is
            // R/nC.
            dialog.cmbCalConstantUnit->ListIndex(1);
            op->answerMessageBox(forms::answerOK, message);
            dialog.cmdOK->click();
        });
        auto window = std::make_shared<frmIonChamberSetup>();
        forms::Load(*window);
        // The last item of the list is "New", and choosing it opens the dialog. The handler above
        // must be registered by then.
        window->lstIonChamber->chooseItem(window->lstIonChamber->ListCount() - 1);
        return window;
    };
    auto window = addChamber("RC7", "New Ion Chamber is added successfully.");
    // Position 0 is "No Ion Chamber", followed by the two default chambers, so the new one stands
    // at 3 and "New" moves behind it.
    EXPECT_EQ(window->lstIonChamber->List(3), "RC7");
    std::string state = sim("state 1");
    // The new chamber gets number 3 and its factor number 4, the next one free across the
    // chambers. The simulator writes the constant with a point in both locales.
    EXPECT_NE(state.find("chamber-3=RC7\nfactor-3-4=Gen,2.5E-12,2\n"), std::string::npos) << state;
    ASSERT_EQ(kivo.GetIonChamberInfo(), 3);
    const IonChamberRecord& added = libraryState().IonChambers[2];
    EXPECT_EQ(added.ChamberID, 3);
    EXPECT_EQ(added.CalFactors[0].CalConstant, 2.5e-12F);
    EXPECT_EQ(added.CalFactors[0].CalConstantUnit, 2);

    // A refused factor leaves nothing of the new chamber on the dosimeter.
    ASSERT_EQ(sim("fault refuse command=51"), "ok");
    window = addChamber("RC8", "Unable to add new Cal Factor.");
    EXPECT_EQ(sim("state 1").find("RC8"), std::string::npos);
    EXPECT_EQ(libraryState().NoOfIonChambers, 3);
    // The fault stays in force until it is cleared; the steps that follow need an answering
    // dosimeter.
    ASSERT_EQ(sim("fault clear"), "ok");

    // Deleting RC7.
    op->onModal("frmDeleteIC", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmDeleteIC&>(form);
        // Marks the third chamber, RC7, which is a different one from the chamber chosen in the
        // window below.
        dialog.lstVIonChamber->operatorCheck(3);
        op->answerMessageBox(forms::answerYes);
        dialog.cmdDelete->click();
    });
    window = std::make_shared<frmIonChamberSetup>();
    forms::Load(*window);
    window->lstIonChamber->chooseItem(1);
    window->cmdDelete->click();
    EXPECT_EQ(sim("state 1").find("RC7"), std::string::npos);
    EXPECT_EQ(libraryState().NoOfIonChambers, 2);
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);

    // A lost reply: the library sends the add again and the dosimeter adds twice; the lists
    // hold the chamber of the reply that arrived, the first stays on the dosimeter until it is
    // read again.
    ASSERT_EQ(sim("fault badcheck count=1"), "ok");
    window = addChamber("RC8", "New Ion Chamber is added successfully.");
    state = sim("state 1");
    EXPECT_NE(state.find("chamber-3=RC8\n"), std::string::npos) << state;
    EXPECT_NE(state.find("chamber-4=RC8\n"), std::string::npos) << state;
    EXPECT_EQ(libraryState().IonChambers[2].ChamberID, 4);
    ASSERT_EQ(kivo.GetIonChamberInfo(), 4);
    // Removes both copies directly, so that the next step starts from the two default chambers
    // again.
    ASSERT_EQ(nr.NRDeleteIonChamber(connectedId(), 3), 1);
    ASSERT_EQ(nr.NRDeleteIonChamber(connectedId(), 4), 1);
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);

    // Silence from the factor request on: one wait, the message says the link is gone, the
    // lists keep what the dosimeter confirmed.
    ASSERT_EQ(sim("fault silence from=51"), "ok");
    window = addChamber("RC9", "The connection to the dosimeter was lost.");
    EXPECT_EQ(libraryState().NoOfIonChambers, 2);
    EXPECT_EQ(window->lstIonChamber->ListCount(), 4);
}

TEST_P(InstrumentSimulatorTest, ChamberEditsFactorDeletesAndTheChosenPairReadBack) {
    connectDosimeter();
    CHalvexKivo kivo;
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);
    // Opens the dialog on the chosen chamber and factor and replaces their values. An empty
    // message means that no box is expected, as an edit that succeeds is silent.
    const auto edit = [&](const std::string& chamber, const std::string& message) {
        op->onModal("frmEditIonChamber", [&, chamber, message](forms::Form& form) {
            auto& dialog = dynamic_cast<frmEditIonChamber&>(form);
            dialog.txtICName->Text(chamber);
            dialog.txtCalFactorName->Text("Soft");
            dialog.txtCalConstantMantisa->Text(n("1.5"));
            dialog.txtCalConstantExponent->Text("-09");
            dialog.cmbCalConstantUnit->ListIndex(1);
            if (!message.empty()) {
                op->answerMessageBox(forms::answerOK, message);
            }
            dialog.cmdOK->click();
        });
        auto window = std::make_shared<frmIonChamberSetup>();
        forms::Load(*window);
        window->cmdEdit->click();  // RC6 and Radio are chosen
        return window;
    };
    auto window = edit("RC6x", "");
    std::string state = sim("state 1");
    // The chamber and the factor keep their number 1: an edit changes them in place and adds
    // nothing.
    EXPECT_NE(state.find("chamber-1=RC6x\nfactor-1-1=Soft,1.5E-09,2\n"), std::string::npos)
        << state;
    EXPECT_EQ(window->lblCalConstant->Caption(), "1.5E-09 R/nC");

    // Fluoro goes; then Continue on the edited pair.
    op->onModal("frmDeleteIC", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmDeleteIC&>(form);
        // Factor 2 is Fluoro. Radio, which has been renamed to Soft, stays and can still be
        // chosen.
        dialog.lstVCalFactor->operatorCheck(2);
        op->answerMessageBox(forms::answerYes);
        dialog.cmdDelete->click();
    });
    window->cmdDelete->click();
    EXPECT_EQ(sim("state 1").find("Fluoro"), std::string::npos);
    window->lstIonChamber->chooseItem(1);
    window->cmdContinue->click();
    // The selection is written as chamber and factor, so 1:1 is the edited pair. It reaches the
    // dosimeter through Continue.
    EXPECT_NE(sim("state 1").find("selected=1:1\n"), std::string::npos);
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);
    EXPECT_EQ(kivo.GetCalConst(), "1.5E-09 R/nC");  // typed "1,5" under ","

    // Silent from the name request on: nothing changes in the lists, one message.
    ASSERT_EQ(sim("fault silence from=47"), "ok");
    window = edit("RC6y", "Unable to save the Ion Chamber changes in the dosimeter.");
    EXPECT_EQ(window->lstIonChamber->List(1), "RC6x");
    // The fourth character is the x of "RC6x"; a partly applied edit would have left a y.
    EXPECT_EQ(libraryState().IonChambers[0].Name[3], 'x');
}

// A factor added to a chamber, a refused chamber, then every chamber deleted: the dosimeter is
// read back after each step.
TEST_P(InstrumentSimulatorTest, AFactorARefusedChamberAndDeleteAllReadBack) {
    connectDosimeter();
    CHalvexKivo kivo;
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);

    // A factor for RC6 (the remembered chamber), typed "3.25" (the locale's separator) E+05,
    // Gy/nC.
    op->onModal("frmEditIonChamber", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmEditIonChamber&>(form);
        EXPECT_EQ(dialog.txtICName->Text(), "RC6");
        dialog.txtCalFactorName->typeText("Hard");
        dialog.txtCalConstantMantisa->typeText(n("3.25"));
        dialog.txtCalConstantExponent->Text("");
        dialog.txtCalConstantExponent->typeText("+05");
        dialog.cmbCalConstantUnit->ListIndex(3);
        op->answerMessageBox(forms::answerOK, "New Cal Factor is added successfully.");
        dialog.cmdOK->click();
    });
    auto window = std::make_shared<frmIonChamberSetup>();
    forms::Load(*window);
    ASSERT_EQ(window->lstIonChamber->List(window->lstIonChamber->ListIndex()), "RC6");
    // The last item of the factor list opens the dialog for a new factor, which shows the name of
    // the chamber it will belong to.
    window->lstCalFactor->chooseItem(window->lstCalFactor->ListCount() - 1);
    EXPECT_EQ(window->lstCalFactor->List(2), "Hard");
    std::string state = sim("state 1");
    // 3.25 with exponent +05 is stored as 325000, and list index 3 as unit 4. The factor gets
    // number 4 because 3 belongs to the second chamber. The text runs up to "chamber-2=" to show
    // that nothing else was added to the first one.
    EXPECT_NE(state.find("chamber-1=RC6\nfactor-1-1=Radio,9120000,1\nfactor-1-2=Fluoro,9050000,1\n"
                         "factor-1-4=Hard,325000,4\nchamber-2="),
              std::string::npos)
        << state;
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);
    ASSERT_EQ(libraryState().IonChambers[0].NoOfCalFactors, 3);
    EXPECT_EQ(libraryState().IonChambers[0].CalFactors[2].CalFactorID, 4);
    EXPECT_EQ(libraryState().IonChambers[0].CalFactors[2].CalConstant, 3.25e5F);
    EXPECT_EQ(libraryState().IonChambers[0].CalFactors[2].CalConstantUnit, 4);

    // The dosimeter refuses the chamber: nothing of it there or in the lists.
    ASSERT_EQ(sim("fault refuse command=50"), "ok");
    op->onModal("frmEditIonChamber", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmEditIonChamber&>(form);
        dialog.txtICName->typeText("RC8");
        dialog.txtCalFactorName->typeText("Gen");
        dialog.txtCalConstantMantisa->typeText("2");
        op->answerMessageBox(forms::answerOK, "Unable to add new Ion Chamber.");
        dialog.cmdOK->click();
    });
    window = std::make_shared<frmIonChamberSetup>();
    forms::Load(*window);
    window->lstIonChamber->chooseItem(window->lstIonChamber->ListCount() - 1);
    EXPECT_EQ(op->messageBoxes().back().prompt, "Unable to add new Ion Chamber.");
    // Four items are the two chambers between "No Ion Chamber" and "New", the same as before the
    // attempt.
    EXPECT_EQ(window->lstIonChamber->ListCount(), 4);
    EXPECT_EQ(libraryState().NoOfIonChambers, 2);
    state = sim("state 1");
    EXPECT_EQ(state.find("RC8"), std::string::npos) << state;
    EXPECT_EQ(state.find("chamber-3"), std::string::npos) << state;
    ASSERT_EQ(sim("fault clear"), "ok");
    ASSERT_EQ(kivo.GetIonChamberInfo(), 2);

    // Both chambers marked: all go at once.
    op->onModal("frmDeleteIC", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmDeleteIC&>(form);
        dialog.lstVIonChamber->operatorCheck(1);
        dialog.lstVIonChamber->operatorCheck(2);
        op->answerMessageBox(forms::answerYes);
        dialog.cmdDelete->click();
        // False after a deletion that went through; the test of a failed deletion further down
        // finds true.
        EXPECT_FALSE(dialog.pCancelClick());
    });
    window = std::make_shared<frmIonChamberSetup>();
    forms::Load(*window);
    window->cmdDelete->click();
    state = sim("state 1");
    // The factors have to go with their chambers, so neither kind of line may be left.
    EXPECT_EQ(state.find("chamber-"), std::string::npos) << state;
    EXPECT_EQ(state.find("factor-"), std::string::npos) << state;
    EXPECT_EQ(libraryState().NoOfIonChambers, 0);
    EXPECT_EQ(window->lstIonChamber->ListCount(), 2);  // "No Ion Chamber" and "New"
    EXPECT_EQ(kivo.GetIonChamberInfo(), 0);
}

// Silence from the first of three chamber deletes: one message, the lists keep every chamber
// as the dosimeter does; after the fault clears, a reconnect reads the same chambers back.
TEST_P(InstrumentSimulatorTest, SilenceInAThreeChamberDeleteAndAReconnectAfterClear) {
    connectDosimeter();
    // Added in the simulator, not through the dialog; the reply names the number given. The
    // program learns of both chambers when it reads the dosimeter below.
    ASSERT_EQ(sim("chamber name=RC8 factors=Gen:2.5E-12:2"), "ok 3");
    ASSERT_EQ(sim("chamber name=RC9 factors=Soft:1.5E-09:4"), "ok 4");
    CHalvexKivo kivo;
    ASSERT_EQ(kivo.GetIonChamberInfo(), 4);
    // Kept for comparison after the fault, to show that the dosimeter holds exactly what it held
    // before.
    const std::string before = sim("state 1");

    // Command 46 deletes a chamber. Silence from the first of the three means that none is
    // confirmed, so none may leave the lists.
    ASSERT_EQ(sim("fault silence from=46"), "ok");
    bool cancelled = false;
    op->onModal("frmDeleteIC", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmDeleteIC&>(form);
        dialog.lstVIonChamber->operatorCheck(1);
        dialog.lstVIonChamber->operatorCheck(2);
        dialog.lstVIonChamber->operatorCheck(3);
        op->answerMessageBox(forms::answerYes);
        op->answerMessageBox(forms::answerOK,
                             "Unable to delete all selected Ion Chambers and Cal "
                             "Factors in the dosimeter.");
        dialog.cmdDelete->click();
        // Copied out of the handler because the dialog is not available afterwards.
        cancelled = dialog.pCancelClick();
    });
    auto window = std::make_shared<frmIonChamberSetup>();
    forms::Load(*window);
    window->cmdDelete->click();
    EXPECT_TRUE(cancelled);
    ASSERT_FALSE(op->messageBoxes().empty());
    EXPECT_NE(op->messageBoxes().back().prompt.find("The connection to the dosimeter was lost."),
              std::string::npos)
        << op->messageBoxes().back().prompt;
    EXPECT_EQ(libraryState().NoOfIonChambers, 4);
    // Four chambers plus "No Ion Chamber" and "New" make six items.
    EXPECT_EQ(window->lstIonChamber->ListCount(), 6);
    EXPECT_EQ(window->lstIonChamber->List(1), "RC6");
    EXPECT_EQ(window->lstIonChamber->List(4), "RC9");

    ASSERT_EQ(sim("fault clear"), "ok");
    EXPECT_EQ(sim("state 1"), before) << "the silenced delete reached the dosimeter";
    // The connection was given up after the silence, so the detector is scanned for and connected
    // again before its chambers are read.
    connectWith({"DOSE0"});
    query.ScanAndConnectToDetector();
    ASSERT_GT(connectedId(), 0u);
    ASSERT_EQ(kivo.GetIonChamberInfo(), 4);
    window = std::make_shared<frmIonChamberSetup>();
    forms::Load(*window);
    std::vector<std::string> listed;
    for (std::int32_t i = 0; i < window->lstIonChamber->ListCount(); ++i) {
        listed.push_back(window->lstIonChamber->List(i));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"No Ion Chamber", "RC6", "Mammo 15cc", "RC8", "RC9",
                                                "New"}));
    // The fourth record is RC9 with the factor given to the simulator above, 1.5E-09 in unit 4.
    EXPECT_EQ(libraryState().IonChambers[3].CalFactors[0].CalConstant, 1.5e-9F);
    EXPECT_EQ(libraryState().IonChambers[3].CalFactors[0].CalConstantUnit, 4);
}

TEST_P(InstrumentSimulatorTest, AnUnpluggedDetectorIsAnnouncedOnceAndEmptied) {
    startSimulator({device(4, 1234)});
    connectWith({"AIO0"});
    query.ScanAndConnectToDetector();
    ASSERT_EQ(connectedId(), 20001234u);
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    std::vector<bool> wakeUp;
    kivo.AddWakeUpButton.connect([&](bool value) { wakeUp.push_back(value); });
    kivo.EnableMeasurements(true);
    ASSERT_EQ(sim("unplug 1").rfind("ok", 0), 0u);
    // The loss is noticed some time after the unplugging, so the poll is repeated until the entry
    // is empty.
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return connectedId() == 0;
    }));
    // One more poll after the loss: the single event below shows that it is not told again.
    kivo.CheckDataStatus();
    EXPECT_EQ(wakeUp, std::vector<bool>{false});
    ASSERT_TRUE(kivo.generalNotice());
    EXPECT_EQ(kivo.generalNotice()->Caption(), "Connection Lost");
    EXPECT_EQ(kivo.generalNotice()->lblHeading->Caption(),
              "Connection lost with the detector : 1234");
    EXPECT_FALSE(kivo.pMeasurementStatus());
    kivo.CloseWindow();
}

TEST_P(InstrumentSimulatorTest, AFluoroscopicExposureCompletesWithItsEndStatus) {
    connectAllInOne();
    ASSERT_EQ(connectedId(), 20001234u);
    CHalvexKivo kivo;
    record(kivo);
    kivo.pCurrentMode("FLUORO");
    kivo.ChangeDetectorMode();
    kivo.pDoseUnits(1);
    kivo.pDoseRateUnits(3);
    kivo.EnableMeasurements(true);
    // Code 1 is the start status. It is sent alone first, so that a poll can be seen between the
    // start and the end of the exposure.
    ASSERT_EQ(sim("status code=1").rfind("ok", 0), 0u);
    drain();
    EXPECT_FALSE(kivo.CheckDataStatus());  // started, not ended
    ASSERT_EQ(sim("expose rate=0.5 time=500").rfind("ok", 0), 0u);
    ASSERT_TRUE(nrdll_test::eventually([&] { return kivo.CheckDataStatus(); }));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "EnableStopButton(True)");
    // The dose rate in the fifth text, in the unit asked for (0.5 mGy/s in R/h), the time in
    // the sixth, in seconds as fluoroscopy counts it (500 ms).
    const std::string rate = n("|206.1864|0.5|");
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [&rate](const std::string& e) {
                               return e.rfind("DataReady(", 0) == 0 &&
                                      e.find(rate) != std::string::npos;
                           }),
              events.end())
        << ::testing::PrintToString(events);
    // Read from the simulator: the change to fluoroscopy reached the detector, where it is mode 3.
    EXPECT_NE(sim("state 1").find("mode=3\n"), std::string::npos);
}

TEST_P(InstrumentSimulatorTest, AVeryLowBatteryOverThreePollsIsAnnouncedOnce) {
    connectAllInOne();
    ASSERT_EQ(connectedId(), 20001234u);
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    kivo.EnableMeasurements(true);
    ASSERT_EQ(sim("battery state=3").rfind("ok", 0), 0u);
    // Connecting beeps as well, so the log is emptied to count the battery beeps alone.
    platform::clearBeepLog();
    for (int i = 0; i < 3; ++i) {
        drain();  // the poll reads what the last battery request brought
        kivo.CheckDataStatus();
    }
    const auto beeps = platform::beepLog();
    ASSERT_EQ(beeps.size(), 3u);
    // One long beep for each poll, while the notice below is put up once.
    for (const auto& beep : beeps) {
        EXPECT_EQ(beep.frequency, 2500u);
        EXPECT_EQ(beep.durationMs, 400u);
    }
    ASSERT_TRUE(kivo.generalNotice());
    EXPECT_EQ(kivo.generalNotice()->Caption(), "Very Low Battery");
    EXPECT_EQ(kivo.generalNotice()->lblHeading->Caption(), "Low battery detector : 20001234");
    kivo.CloseWindow();
}

TEST_P(InstrumentSimulatorTest, DosimeterSensorsInTheChosenUnitsAndTheirErrors) {
    startSimulator({device(3, 1234)});
    connectWith({"DOSE0"});
    query.ScanAndConnectToDetector();
    ASSERT_GT(connectedId(), 0u);
    CHalvexKivo kivo;
    record(kivo);
    kivo.pCurrentMode("RADIO");
    kivo.dosimeterUnits(2, 1);  // F, inHg
    kivo.EnableMeasurements(true);
    // The dosimeter reports an exposure as start, data and end; a start also raises the data
    // flag, so a poll between them reads the exposure twice. Each exposure is polled once
    // all three are in (drain).
    ASSERT_EQ(sim("expose temp=20 pressure=760 leakage=1.5e-12").rfind("ok", 0), 0u);
    drain();
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return !events.empty();
    }));
    EXPECT_EQ(events,
              std::vector<std::string>{"TestSWDataReady(68|" + n("29.9") + "|" + n("1.5") + ")"});

    events.clear();
    kivo.dosimeterUnits(3, 3);  // K, mbar
    ASSERT_EQ(sim("expose temp=20 pressure=760 leakage=1.5e-12").rfind("ok", 0), 0u);
    drain();
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return !events.empty();
    }));
    // The same exposure in the other units: 293.15 K is rounded to 293.2, and 760 mmHg is 1013
    // mbar.
    EXPECT_EQ(events, std::vector<std::string>{"TestSWDataReady(" + n("293.2") + "|1013|" +
                                               n("1.5") + ")"});

    // Sensor codes 7: one error notice and no reading; cleared: one withdrawal.
    events.clear();
    // The number after the @ is the sensor's code. 7 marks an error, and the values beside it are
    // not reported.
    ASSERT_EQ(sim("expose temp=20@7 pressure=760@7").rfind("ok", 0), 0u);
    drain();
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return !events.empty();
    }));
    // A further poll with the error still standing must not repeat the message.
    kivo.CheckDataStatus();
    EXPECT_EQ(events, std::vector<std::string>{
                          "DisplayErrorMsg(Temperature / Pressure Sensor Error. |Error|True)"});
    ASSERT_EQ(sim("expose temp=20 pressure=760").rfind("ok", 0), 0u);
    drain();
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return events.size() > 1;
    }));
    EXPECT_EQ(events.at(1), "DisplayErrorMsg(||False)");
}

// A meter that is zeroing takes no exposure: the notice stays up through it and goes when the
// zeroing ends, with no reading in between.
TEST_P(InstrumentSimulatorTest, ZeroingMeterTakesNoExposureUntilItEnds) {
    startSimulator({device(2, 1234)});
    connectWith({"MAS0"});
    query.ScanAndConnectToDetector();
    ASSERT_GT(connectedId(), 0u);
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    // Hides the fixture's list of the same name; the handlers below write into this one.
    std::vector<std::string> events;
    kivo.ZeroingmAs.connect(
        [&](bool value) { events.push_back(value ? "ZeroingmAs(True)" : "ZeroingmAs(False)"); });
    kivo.TestmAsDataReady.connect([&](std::string mA, std::string, std::string, std::string) {
        events.push_back("TestmAsDataReady(" + mA + ")");
    });
    kivo.EnableMeasurements(true);
    ASSERT_EQ(sim("zeroing on").rfind("ok", 0), 0u);
    // Waits for the zeroing notice before the exposure is sent, so that the exposure surely falls
    // into the zeroing.
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return !events.empty();
    }));
    // The command is accepted, but a meter that is zeroing makes no reading of it.
    ASSERT_EQ(sim("expose ma=100 mas=10").rfind("ok", 0), 0u);
    // A request answered after the exposure: whatever the meter sent of it has arrived.
    nr.NRGetBatteryStatus(connectedId(), 1);
    kivo.CheckDataStatus();
    EXPECT_EQ(events, std::vector<std::string>{"ZeroingmAs(True)"});

    ASSERT_EQ(sim("zeroing off").rfind("ok", 0), 0u);
    ASSERT_TRUE(nrdll_test::eventually([&] {
        kivo.CheckDataStatus();
        return events.size() > 1;
    }));
    // One more poll after the end of zeroing, to catch a reading that was merely held back and
    // would come late.
    kivo.CheckDataStatus();
    EXPECT_EQ(events, (std::vector<std::string>{"ZeroingmAs(True)", "ZeroingmAs(False)"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, InstrumentSimulatorTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) {
                             return std::string(info.param) == "C" ? "C" : "German";
                         });

}  // namespace
}  // namespace instrument
