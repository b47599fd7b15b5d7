// Scan and connect against the detector simulator in this process, through the real protocol
// library, answered by a scripted operator.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <automation/dates.h>
#include <automation/locale.h>
#include <forms/ScriptedOperator.h>
#include <platform/beep.h>
#include <protocol/testing/NRLibraryFixture.h>

#include "instrument/CHalvexKivo.h"
#include "instrument/CHalvexQuery.h"
#include "instrument/FConnect.h"
#include "instrument/LibraryState.h"

namespace instrument {
namespace {

// A trace viewer: a datagram socket where OVANT_TRACE points.
class TraceViewer {
  public:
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
    config.calDate = halvex_sim::CalDate{15, 3, 26};
    config.masCalDate = halvex_sim::CalDate{20, 3, 26};
    return config;
}

struct Details {
    std::vector<std::string> entries;
    std::vector<std::string> labels;
};

class InstrumentSimulatorTest : public nrdll_test::NRLibraryTest,
                                public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        NRLibraryTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        testing::resetLibraryState();
        platform::clearBeepLog();
        query.RegisterApp();
    }
    bool german() const { return std::string(GetParam()) != "C"; }
    const char* date(const char* english, const char* german) const {
        return this->german() ? german : english;
    }
    // The connect window: note its entries and the details of the selected one, tick keys,
    // show the details of showKey, then Connect.
    void connectWith(std::vector<std::string> keys, std::string showKey = {}) {
        op->onModal("FConnect", [this, keys, showKey](forms::Form& form) {
            auto& window = dynamic_cast<FConnect&>(form);
            for (const auto& item : window.lvwDetector->ListItems()) {
                seen.entries.push_back(item->Key() + "=" + item->Text());
            }
            for (const auto& key : keys) {
                window.lvwDetector->operatorCheck(key);
            }
            if (!showKey.empty()) {
                window.lvwDetector->ItemClick.raise(window.lvwDetector->ListItems().Item(showKey));
            }
            seen.labels = {window.lblCalDt->Caption(), window.lblCalDuedt->Caption(),
                           window.lblHWVer->Caption(), window.lblSWVer->Caption()};
            window.btnConnect->click();
        });
    }
    std::uint32_t connectedId() const { return (*libraryState().ConnectedDetectors)[0].NameSerial; }
    std::int32_t connectedKind() const { return (*libraryState().ConnectedDetectorKinds)[0]; }

    automation::ScopedLocale locale{automation::LocaleSettings::fromName(GetParam())};
    automation::ScopedWallClock wall{automation::DateSerial(2026, 12, 14)};
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    TraceViewer viewer{runtime_.folder() / "trace"};
    CHalvexQuery query;
    Details seen;
};

TEST_P(InstrumentSimulatorTest, AllInOneDetectorAloneOfACombinedDevice) {
    startSimulator({device(4, 1234)});
    connectWith({"AIO0"});
    op->answerMessageBox(forms::answerOK, "   Target/Filter: Rh/Rh Invalid     \r\n");
    query.ScanAndConnectToDetector();

    EXPECT_EQ(seen.entries,
              (std::vector<std::string>{"AIO0=HalvexWD 1234", "MAS0=HalvexWD mAs 1234"}));
    EXPECT_EQ(seen.labels, (std::vector<std::string>{
                               std::string("Cal Date: ") + date("3/15/2026", "15.03.2026"),
                               std::string("Cal Due Date: ") + date("3/15/2027", "15.03.2027"),
                               "HW Version: 2-1-0", "SW Version: 3.12-0.7"}));
    EXPECT_EQ(connectedId(), 20001234u);
    EXPECT_EQ(connectedKind(), 1);
    const auto beeps = platform::beepLog();
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].frequency, 2500u);
    EXPECT_EQ(beeps[1].durationMs, 200u);
    const auto lines = viewer.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ": $SaveNConnectToDetectors$ - AIO Detector :: 40001234\t"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ": $UpdateBatteryStatus$ - Battery Charge status20001234::85\t"),
              lines.end());
    EXPECT_EQ(op->messageBoxes().at(0).title, "Calibration Error");

    CHalvexKivo kivo;
    EXPECT_TRUE(kivo.IsDetectorConnected());
    EXPECT_TRUE(query.IsDetectorConnected());
    EXPECT_EQ(kivo.pSerialNumber(), "1234,");
    EXPECT_EQ(kivo.pFirmWareVersion(), "3.12 - 0.7,");
    EXPECT_EQ(kivo.pDetectorName(0), "HalvexWD");
    EXPECT_EQ(kivo.pPercentageCharge(), 85);
}

TEST_P(InstrumentSimulatorTest, BothFunctionsOfACombinedDevice) {
    startSimulator({device(4, 1234)});
    connectWith({"AIO0", "MAS0"}, "MAS0");
    op->answerMessageBox(forms::answerOK, "Rh/Rh");
    query.ScanAndConnectToDetector();
    EXPECT_EQ(connectedId(), 30001234u);
    EXPECT_EQ(connectedKind(), 4);
    EXPECT_EQ(seen.labels.at(0), std::string("Cal Date: ") + date("3/20/2026", "20.03.2026"));
}

TEST_P(InstrumentSimulatorTest, DosimeterWithMasMeterOfTheSecondFamily) {
    halvex_sim::DetectorConfig dosimeter{5, 123456};
    dosimeter.variant = true;
    startSimulator({dosimeter});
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
    query.SendDetectorType(3);
    op->answerMessageBox(forms::answerOK, "The selected detector does not support Tavrin.");
    op->onModal("FConnect", [](forms::Form& form) {
        auto& window = dynamic_cast<FConnect&>(form);
        window.lvwDetector->operatorCheck("AIO0");
        window.btnConnect->click();
        window.btnCancel->click();
    });
    query.ScanAndConnectToDetector();
    EXPECT_EQ(op->messageBoxes().at(0).title, "Ovant Halvex Plug-In Response");
    EXPECT_FALSE(query.IsDetectorConnected());
    EXPECT_EQ(connectedId(), 0u);
}

TEST_P(InstrumentSimulatorTest, NoDetectorFound) {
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
    op->answerMessageBox(forms::answerOK, "Rh/Rh");
    query.ScanAndConnectToDetector();
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    kivo.pCurrentSettings("AUTO");
    kivo.ChangeAllsettings();
    EXPECT_EQ(kivo.GetDefaultTargetFilterName(), "W/Al 2.5mm");
    EXPECT_GT(kivo.GetNumberOfTargetFilters(), 0);
    automation::Array<std::string> names;
    const std::uint8_t offered = kivo.GetNumberOfTargetFilters();
    kivo.GetValidTargetFilters(names, static_cast<std::uint8_t>(offered + 2));
    EXPECT_EQ(names(offered + 1), "");
    EXPECT_FALSE(names(0).empty());
}

TEST_P(InstrumentSimulatorTest, AnExposureArrivesAsDataReady) {
    startSimulator({device(4, 1234)});
    connectWith({"AIO0"});
    op->answerMessageBox(forms::answerOK, "Rh/Rh");
    query.ScanAndConnectToDetector();
    ASSERT_EQ(connectedId(), 20001234u);
    CHalvexKivo kivo;
    kivo.pCurrentMode("RADIO");
    kivo.pDoseUnits(1);
    std::vector<std::string> readings;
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
    EXPECT_EQ(readings,
              (std::vector<std::string>{"80" + sep + "5|1" + sep + "2|100||||2" + sep + "3"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, InstrumentSimulatorTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) {
                             return std::string(info.param) == "C" ? "C" : "German";
                         });

}  // namespace
}  // namespace instrument
