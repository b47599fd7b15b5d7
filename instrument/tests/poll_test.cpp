/*
 * Runs the polling side of CHalvexKivo against a stubbed protocol library and compares what it
 * raises, shows, beeps and sends. The fixture writes the events it connects to as texts into one
 * vector, while the stubs hand out status, reading, dosimeter and mAs structures that a test fills
 * in beforehand. Start and data latches are cleared in their source once copied, so a latched
 * reading reaches the poll a single time. A test connects detectors first, fills the structures,
 * polls, and then looks at the texts. The power tests add a virtual clock advanced by hand.
 */
#include <deque>
#include <functional>
#include <utility>

#include <automation/locale.h>
#include <forms/Application.h>
#include <forms/InputEvents.h>
#include <host/testguide/DisplayMessage.h>
#include <platform/clock.h>

#include "InstrumentFixture.h"
#include "instrument/CHalvexKivo.h"
#include "instrument/FZeroMeasurement.h"

namespace instrument::testing {
namespace {

class PollTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        kivo = std::make_shared<CHalvexKivo>();
        kivo->IncrementWaveCount.connect([this] { events.push_back("IncrementWaveCount"); });
        kivo->ZeroingmAs.connect([this](bool v) { events.push_back(flag("ZeroingmAs", v)); });
        kivo->AddWakeUpButton.connect(
            [this](bool v) { events.push_back(flag("AddWakeUpButton", v)); });
        kivo->EnableStopButton.connect(
            [this](bool v) { events.push_back(flag("EnableStopButton", v)); });
        // The ten texts come by non-const reference, yet this handler just reads them. They are
        // joined with bars, so an empty field shows up as two bars side by side and a test can see
        // which position was left blank.
        kivo->DataReady.connect(
            [this](std::string& a, std::string& b, std::string& c, std::string& d, std::string& e,
                   std::string& f, std::string& g, std::string& h, std::string& i, std::string& j) {
                events.push_back("DataReady(" + a + "|" + b + "|" + c + "|" + d + "|" + e + "|" +
                                 f + "|" + g + "|" + h + "|" + i + "|" + j + ")");
            });
        kivo->CheckExposureWaveform.connect([this](std::uint8_t type) {
            events.push_back("CheckExposureWaveform(" + std::to_string(type) + ")");
        });
        kivo->DisplayErrorMsg.connect([this](std::string m, std::string c, bool v) {
            events.push_back(flag("DisplayErrorMsg(" + m + "|" + c, v));
        });
        kivo->DisplaySensorResetMsg.connect(
            [this](bool v) { events.push_back(flag("DisplaySensorResetMsg", v)); });
        kivo->TestSWDataReady.connect([this](std::string a, std::string b, std::string c,
                                             std::string d, std::string e, std::string f,
                                             std::string g) {
            events.push_back("TestSWDataReady(" + a + "|" + b + "|" + c + "|" + d + "|" + e + "|" +
                             f + "|" + g + ")");
        });
        kivo->TestmAsDataReady.connect(
            [this](std::string a, std::string b, std::string c, std::string d) {
                events.push_back("TestmAsDataReady(" + a + "|" + b + "|" + c + "|" + d + ")");
            });
        // The copy is taken before the latches go, so one poll sees them set and the next finds 0.
        // The id is ignored: with two detectors connected both get this same status, which is why
        // a test that needs them to differ installs its own stub.
        nr.NRGetDetectorStatus = [this](std::uint32_t) {
            NRDetectorStatus s = status;
            status.Measurement.StartLatch = 0;  // the library clears its latches on copy
            status.Measurement.DataLatch = 0;
            status.Measurement.EndLatch = 0;
            return s;
        };
        // Nothing is cleared here. Whether a reading is new is told by the latches in the status,
        // so a test that raises those latches again gets the same values again unless it refills
        // the structure.
        nr.NRGetMeasuredData = [this](std::uint32_t, std::uint16_t) { return measured; };
        // The end latch is left standing, unlike the data and start latches. Once a test has set
        // it, a further reading needs the data latch alone.
        nr.NRGetDosimeterMeasuredData = [this](std::uint32_t, std::uint16_t) {
            auto d = dosimeter;
            dosimeter.DataLatch = 0;
            dosimeter.StartLatch = 0;
            return d;
        };
        // Here the end latch is cleared too, so a second mAs reading must raise both the data and
        // the end latch again.
        nr.NRGetmAsMeasuredData = [this](std::uint32_t, std::uint16_t) {
            auto m = mas;
            mas.DataLatch = 0;
            mas.StartLatch = 0;
            mas.EndLatch = 0;
            return m;
        };
        // The starting point is a healthy detector: connection state 1 and battery state 1. Tests
        // move away from it with connection state 2 for a lost link and battery state 3 for a very
        // low battery.
        status.ConnectionState = 1;
        status.Battery.BatteryState = 1;
        status.Battery.BatteryPercent = 85;
        kivo->pDoseUnits(1);
        kivo->pCurrentMode("RADIO");
    }
    // Opens the bracket when the name has none yet, and otherwise adds the value as one more
    // field. "ZeroingmAs" gives "ZeroingmAs(True)", while "DisplayErrorMsg(|", built from two
    // empty texts, gives "DisplayErrorMsg(||False)". The name must not be empty, since its last
    // character is read.
    static std::string flag(const std::string& name, bool v) {
        return name + (name.back() == '(' || name.find('(') == std::string::npos ? "(" : "|") +
               (v ? "True" : "False") + ")";
    }
    // Raises the start and data latches but not the end latch, which fluoroscopy needs in
    // addition. The arguments are raw counts: in RADIO mode 805 is reported as 80.5 kVp, a time of
    // 1000 as 100 and an HVL of 23 as 2.3. The structure is rebuilt first, so any other field a
    // test wants must be set after this call.
    void exposure(std::uint16_t kvp, std::uint32_t dose, std::uint32_t time, std::uint8_t hvl) {
        status.Measurement.StartLatch = 1;
        status.Measurement.DataLatch = 1;
        measured = NRMeasuredData{};
        measured.DoseCode = measured.DoseRateCode = measured.ExposureTimeCode =
            measured.KvpAverageCode = measured.KvpMaximumCode = measured.KvPracticalCode =
                measured.HvlCode = measured.PulsesCode = measured.PulseRateCode =
                    measured.PulseWidthCode = 1;
        measured.KvpAverage = kvp;
        measured.KvpMaximum = kvp;
        measured.KvPractical = kvp;
        measured.Dose = dose;
        measured.ExposureTime = time;
        measured.Hvl = hvl;
    }

    std::shared_ptr<CHalvexKivo> kivo;
    // Holds the texts in the order the events were raised, over several polls. Tests that look at
    // one poll by position clear it first.
    std::vector<std::string> events;
    // The stubs reach these four structures through the fixture, so a change made between two
    // polls takes effect without installing a stub again.
    NRDetectorStatus status{};
    NRMeasuredData measured{};
    NRDosimeterMeasuredData dosimeter{};
    NRMasMeasuredData mas{};
};

// Number texts follow the locale's decimal separator, so these tests run once with a point and
// once with a comma. Expected texts are written with a point and passed through n().
class PollLocaleTest : public PollTest, public ::testing::WithParamInterface<const char*> {
  protected:
    // As a member it is in force before SetUp creates the object under test, and it stays so until
    // the fixture is destroyed.
    automation::ScopedLocale locale{automation::LocaleSettings::fromName(GetParam())};
    // Any locale but "C" counts as one with a comma. Another parameter whose separator is a point
    // would need this test changed.
    bool comma() const { return std::string(GetParam()) != "C"; }
    // Replaces every point, so "1.02" becomes "1,02". Pass it a single number, not a sentence or a
    // whole event text, whose other points would change as well.
    std::string n(std::string text) const {
        if (comma()) {
            std::replace(text.begin(), text.end(), '.', ',');
        }
        return text;
    }
};

TEST_P(PollLocaleTest, ARadiographicExposureIsReportedOnceAndCompletes) {
    connected({detectorRecord(1, 1234)}, {1});
    exposure(805, 1200, 1000, 23);
    EXPECT_TRUE(kivo->CheckDataStatus());
    // Traced from the raw counts: 805 gives 80.5 in the three voltage fields, 1200 gives 1.2, the
    // unset dose rate gives 0 and 1000 gives 100. The three pulse fields stay empty although their
    // codes are 1, and 23 gives 2.3. The offer to read the waveform comes before the wave count
    // goes up.
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "EnableStopButton(False)",
                  "DataReady(" + n("80.5") + "|" + n("80.5") + "|" + n("80.5") + "|" + n("1.2") +
                      "|0|100||||" + n("2.3") + ")",
                  "EnableStopButton(False)", "CheckExposureWaveform(1)", "IncrementWaveCount"}));
    ASSERT_EQ(platform::beepLog().size(), 1u);
    EXPECT_EQ(platform::beepLog()[0].durationMs, 200u);
    EXPECT_DOUBLE_EQ(kivo->pGetExposurekVp(), 80.5);
    EXPECT_DOUBLE_EQ(kivo->pGetExposureTime(), 100);
    events.clear();
    // The first poll took the latches with its copy of the status, so this one has neither a
    // reading nor an end to report.
    EXPECT_FALSE(kivo->CheckDataStatus());  // nothing new
    EXPECT_TRUE(events.empty());
}

TEST_P(PollLocaleTest, MammographyHvlAndFluoroscopicDoseRate) {
    connected({detectorRecord(1, 1234)}, {1});
    kivo->pCurrentMode("MAMMO");
    exposure(280, 500, 1000, 35);
    EXPECT_TRUE(kivo->CheckDataStatus());
    // The scale of the HVL depends on the mode: 35 reads as 0.35 here, where 23 in RADIO mode
    // reads as 2.3. Searching with the bar and the closing bracket makes sure that it is the whole
    // last field.
    EXPECT_NE(events.at(1).find("|" + n("0.35") + ")"), std::string::npos) << events.at(1);

    events.clear();
    kivo->pCurrentMode("FLUORO");
    kivo->pDoseRateUnits(3);
    exposure(700, 0, 0, 20);
    // Set after exposure(), which would otherwise wipe it. In dose rate unit 3 the raw 500000 is
    // shown as 1800, a factor of 0.0036.
    measured.DoseRate = 500000;
    EXPECT_FALSE(kivo->CheckDataStatus());  // fluoroscopy ends with the end status
    EXPECT_EQ(events.at(0), "EnableStopButton(True)");
    EXPECT_NE(events.at(1).find("|1800|"), std::string::npos) << events.at(1);
    // The start and data latches went with the previous poll. The end latch alone completes the
    // exposure, so the poll has to remember that one was running.
    status.Measurement.EndLatch = 1;
    EXPECT_TRUE(kivo->CheckDataStatus());
}

TEST_P(PollLocaleTest, DosimeterReadingsInTheDosimetersUnits) {
    connected({detectorRecord(3, 31)}, {3});
    // The expected texts follow from these units: 20 °C is 20 × 1.8 + 32 = 68 °F, and 760 mmHg
    // divided by 25.4 is 29.9 inHg. The leakage of 1.5e-12 is shown as 1.5, and the other two
    // values pass through as they are.
    kivo->dosimeterUnits(2, 1);  // F, inHg
    dosimeter.DataLatch = 1;
    dosimeter.EndLatch = 1;
    for (auto& code : dosimeter.Codes) {
        code = 1;
    }
    dosimeter.FromP31 = 1;
    dosimeter.FromP40 = 1;
    dosimeter.Values[0] = 20;
    dosimeter.Values[1] = 760;
    dosimeter.Values[2] = 1.02F;
    dosimeter.Values[3] = 1.5e-12F;
    dosimeter.Values[4] = 2.5F;
    EXPECT_TRUE(kivo->CheckDataStatus());
    EXPECT_EQ(events.at(0), "TestSWDataReady(68|" + n("29.9") + "|" + n("1.02") + "|" + n("1.5") +
                                "|" + n("2.5") + "|0|0)");
    // A dosimeter reading does not count as a wave, unlike the radiographic exposure above.
    EXPECT_EQ(std::count(events.begin(), events.end(), "IncrementWaveCount"), 0);

    events.clear();
    kivo->dosimeterUnits(3, 3);  // K, mbar
    // The stub kept the end latch, so raising the data latch is enough. The same raw values now
    // give 20 + 273.15, rounded to 293.2 K, and 760 mmHg as 1013 mbar.
    dosimeter.DataLatch = 1;
    kivo->CheckDataStatus();
    EXPECT_EQ(events.at(0).rfind("TestSWDataReady(" + n("293.2") + "|1013|", 0), 0u) << events[0];
}

// Working without a chamber sends Celsius and mmHg: the poll converts with those, whatever
// it read from the dosimeter before.
TEST_P(PollLocaleTest, DosimeterReadingsAfterWorkingWithoutAChamber) {
    connected({detectorRecord(3, 31)}, {3});
    kivo->dosimeterUnits(2, 1);  // F, inHg, as read before
    // The answer has to be queued before the call, because the box opens and is answered inside
    // it. Cancel is the way to go on without a chamber.
    op->answerMessageBox(forms::answerCancel,
                         "No Ion Chambers are selected / configured in this detector.\r\nClick OK "
                         "to add Ion Chamber details.");
    kivo->CongiureDoseDetector();
    dosimeter.DataLatch = 1;
    dosimeter.EndLatch = 1;
    for (auto& code : dosimeter.Codes) {
        code = 1;
    }
    dosimeter.FromP31 = 1;
    dosimeter.FromP40 = 1;
    dosimeter.Values[0] = 20;
    dosimeter.Values[1] = 760;
    EXPECT_TRUE(kivo->CheckDataStatus());
    // Unchanged 20 and 760 prove that Celsius and mmHg are in use. Had the earlier units survived,
    // the text would start with 68 and 29.9.
    EXPECT_EQ(events.at(0).rfind("TestSWDataReady(20|760|", 0), 0u) << events.at(0);
}

TEST_P(PollLocaleTest, DosePerMasOfACombinedDevice) {
    connected({detectorRecord(4, 1234)}, {4});
    exposure(805, 2500, 1000, 23);
    // A combined device completes when both of its parts have reported, so the exposure alone
    // leaves the poll at false.
    EXPECT_FALSE(kivo->CheckDataStatus());  // the mAs part is still open
    mas.DataLatch = 1;
    mas.EndLatch = 1;
    mas.Codes[0] = mas.Codes[1] = mas.Codes[2] = 1;
    mas.Values[0] = 100;
    mas.Values[1] = 10;
    mas.Values[2] = 0.5F;
    EXPECT_TRUE(kivo->CheckDataStatus());
    // The fourth field is the dose divided by the mAs: a raw dose of 2500 is 2.5, and 2.5 / 10
    // gives 0.25. The first three fields are the meter's own values in order.
    EXPECT_NE(std::find(events.begin(), events.end(),
                        "TestmAsDataReady(100|10|" + n("0.5") + "|" + n("0.25") + ")"),
              events.end());
    std::vector<std::string> offers;
    for (const auto& e : events) {
        if (e.rfind("CheckExposureWaveform", 0) == 0) {
            offers.push_back(e);
        }
    }
    // The waveform is offered once for the exposure and once for the mAs part, with types 1 and 3
    // in that order.
    EXPECT_EQ(offers,
              (std::vector<std::string>{"CheckExposureWaveform(1)", "CheckExposureWaveform(3)"}));

    // A quotient beyond single precision is no number: the dose per mAs stays empty.
    events.clear();
    exposure(805, 2500, 1000, 23);
    kivo->CheckDataStatus();
    // 2.5 / 1e-39 is 2.5e39, beyond the largest single-precision number of about 3.4e38. The poll
    // above has already taken the dose, so only the divisor changes here.
    mas.Values[1] = 1e-39F;
    mas.DataLatch = 1;
    mas.EndLatch = 1;
    kivo->CheckDataStatus();
    const auto ready = std::find_if(events.begin(), events.end(), [](const std::string& e) {
        return e.rfind("TestmAsDataReady(", 0) == 0;
    });
    ASSERT_NE(ready, events.end());
    EXPECT_TRUE(ready->ends_with("|)")) << *ready;
}

INSTANTIATE_TEST_SUITE_P(Locales, PollLocaleTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so the locale name with its hyphen and point cannot be used as it
                             // stands.
                             return std::string(info.param) == "C" ? "C" : "German";
                         });

TEST_F(PollTest, AConnectionCheckBetweenExposureAndPollLosesNothing) {
    connected({detectorRecord(1, 1234)}, {1});
    exposure(805, 1200, 1000, 23);
    // The stub gives each latch out once. A check that reads the status before the poll takes the
    // latches with it, so the exposure can still be reported only if the object keeps what it saw.
    EXPECT_TRUE(kivo->CheckConnectionStatus());
    EXPECT_TRUE(kivo->IsDetectorConnected());
    EXPECT_TRUE(kivo->CheckDataStatus());
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("DataReady", 0) == 0; }),
              1);
}

TEST_F(PollTest, ZeroErrorRetryAndConnect) {
    connected({detectorRecord(1, 1234)}, {1});
    status.Measurement.StatusCode = 7;
    std::string label;
    // The window opens modally inside the poll, so its handler must be in place beforehand. The
    // caption is copied out before the click that answers the window.
    op->onModal("FZeroMeasurement", [&](forms::Form& form) {
        auto& window = dynamic_cast<FZeroMeasurement&>(form);
        label = window.lblSerialNumber->Caption();
        window.btnRetry->click();
    });
    EXPECT_FALSE(kivo->CheckDataStatus());
    EXPECT_EQ(label, "1234 Detector Zero Error");
    // The id is the kind times 10,000,000 plus the serial number: kind 1 and serial 1234 give
    // 10001234.
    EXPECT_EQ(nr.callsOf("NREnableMeasurement"),
              (std::vector<std::string>{"NREnableMeasurement(10001234)"}));

    nr.calls.clear();
    op->onModal("FZeroMeasurement", [](forms::Form& form) {
        dynamic_cast<FZeroMeasurement&>(form).btnConnect->click();
    });
    // Ends the new search at once with status 2, which leads to the "No Detector Found" box queued
    // below. Choosing Connect first sends power mode 3 to the old detector, the command also used
    // for a shutdown, and then scans.
    nr.NRGetScanCompleteStatus = [] { return 2; };
    op->answerMessageBox(forms::answerOK, "No Detector Found");
    EXPECT_FALSE(kivo->CheckDataStatus());
    EXPECT_EQ(nr.callsOf("NRSetPowerMode"),
              (std::vector<std::string>{"NRSetPowerMode(10001234,3)"}));
    EXPECT_EQ(nr.callsOf("NRScanForDetectors").size(), 1u);
}

TEST_F(PollTest, AVeryLowBatteryIsAnnouncedOnce) {
    connected({detectorRecord(2, 1234)}, {2});
    status.Battery.BatteryState = 3;
    for (int i = 0; i < 3; ++i) {
        kivo->CheckDataStatus();
    }
    // The beep repeats on each of the three polls, while the notice is put up once.
    const auto beeps = platform::beepLog();
    ASSERT_EQ(beeps.size(), 3u);
    EXPECT_EQ(beeps[2].durationMs, 400u);
    ASSERT_TRUE(kivo->generalNotice());
    EXPECT_EQ(kivo->generalNotice()->Caption(), "Very Low Battery");
    EXPECT_EQ(kivo->generalNotice()->lblHeading->Caption(), "Low battery detector : 20001234");
    kivo->generalNotice()->cmdButton1->click();
    // The click is only taken up when waiting events are processed; the notice is released after
    // that.
    forms::DoEvents();
    EXPECT_FALSE(kivo->generalNotice());
}

TEST_F(PollTest, ALostConnectionIsAnnouncedOnceAndTheEntryEmptied) {
    connected({detectorRecord(1, 1234)}, {1});
    // Switched on first, so that finding it off afterwards shows that the lost connection ended
    // the measuring.
    libraryState().MeasurementsEnabled = true;
    status.ConnectionState = 2;
    kivo->CheckDataStatus();
    // The first poll emptied the entry, so this one finds no detector to complain about.
    kivo->CheckDataStatus();
    EXPECT_EQ(events, (std::vector<std::string>{"AddWakeUpButton(False)"}));
    ASSERT_TRUE(kivo->generalNotice());
    EXPECT_EQ(kivo->generalNotice()->Caption(), "Connection Lost");
    EXPECT_EQ(kivo->generalNotice()->lblHeading->Caption(),
              "Connection lost with the detector : 1234");
    EXPECT_EQ(connectedDetectors()[0].NameSerial, 0u);
    EXPECT_FALSE(kivo->pMeasurementStatus());
    kivo->CloseWindow();
    EXPECT_FALSE(kivo->generalNotice());
}

TEST_F(PollTest, SensorErrorsOnceAndResetOnEveryPoll) {
    connected({detectorRecord(3, 31)}, {3});
    dosimeter.Codes[0] = dosimeter.Codes[1] = 7;
    kivo->CheckDataStatus();
    kivo->CheckDataStatus();
    dosimeter.Codes[0] = dosimeter.Codes[1] = 1;
    kivo->CheckDataStatus();
    dosimeter.FromP49 = 1;
    kivo->CheckDataStatus();
    kivo->CheckDataStatus();
    dosimeter.FromP49 = 0;
    kivo->CheckDataStatus();
    // Six polls give five events. The sensor error is told once over two polls and withdrawn once,
    // whereas the reset message is repeated while the flag stands and withdrawn once when it
    // falls.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "DisplayErrorMsg(Temperature / Pressure Sensor Error. |Error|True)",
                          "DisplayErrorMsg(||False)", "DisplaySensorResetMsg(True)",
                          "DisplaySensorResetMsg(True)", "DisplaySensorResetMsg(False)"}));
}

TEST_F(PollTest, ZeroingHoldsBackMasReadings) {
    connected({detectorRecord(2, 21)}, {2});
    mas.Status = 8;
    mas.DataLatch = 1;
    // The data latch is consumed by this poll while status 8 reports zeroing. The reading is
    // dropped rather than saved, so the next poll raises just the end of zeroing.
    kivo->CheckDataStatus();
    mas.Status = 0;
    kivo->CheckDataStatus();
    EXPECT_EQ(events, (std::vector<std::string>{"ZeroingmAs(True)", "ZeroingmAs(False)"}));
}

TEST_F(PollTest, NoDetectorNoPoll) {
    EXPECT_FALSE(kivo->CheckDataStatus());
    // Without a connected detector the poll returns before it asks the library anything.
    EXPECT_TRUE(nr.calls.empty());
}

// Power management on a virtual clock (300000 ms to sleep, 1200000 to shut down).
class PowerTest : public PollTest {
  protected:
    // Declared before the scoped clock that is built from it; swapping the two would install an
    // empty pointer.
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(1000);
    platform::ScopedClock scopedClock{clock};
};

TEST_F(PowerTest, IdleDetectorsSleepThenShutDown) {
    connected({detectorRecord(1, 11), detectorRecord(2, 21)}, {1, 2});
    kivo->InitTimer();
    EXPECT_TRUE(kivo->CheckDetectorPowerStatus(300000, 1200000));
    EXPECT_TRUE(nr.calls.empty());
    // Exactly the limit is enough for sleep: 300000 ms after InitTimer both detectors receive
    // power mode 1.
    clock->advance(300000);
    EXPECT_TRUE(kivo->CheckDetectorPowerStatus(300000, 1200000));
    EXPECT_EQ(nr.calls, (std::vector<std::string>{"NRSetPowerMode(10000011,1)",
                                                  "NRSetPowerMode(20000021,1)"}));
    ASSERT_TRUE(kivo->sleepNotice());
    EXPECT_EQ(kivo->sleepNotice()->Caption(), "Detector Sleep");

    nr.calls.clear();
    // Idle time counts from InitTimer, not from falling asleep: 300000 + 900000 reaches the
    // 1200000 of the shutdown.
    clock->advance(900000);
    // One answer for each of the two detectors, since each shutdown shows its own box.
    op->answerMessageBox(forms::answerOK, "Detector is shutdown. Please restart the detector.");
    op->answerMessageBox(forms::answerOK, "Detector is shutdown. Please restart the detector.");
    EXPECT_FALSE(kivo->CheckDetectorPowerStatus(300000, 1200000));
    EXPECT_EQ(op->messageBoxes().at(0).title, "Detector Shutdown");
    EXPECT_EQ(
        nr.callsOf("NRSetPowerMode"),
        (std::vector<std::string>{"NRSetPowerMode(10000011,3)", "NRSetPowerMode(20000021,3)"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "AddWakeUpButton(False)"), 2);
    EXPECT_FALSE(kivo->sleepNotice());
    nr.calls.clear();
    EXPECT_FALSE(kivo->CheckDetectorPowerStatus(300000, 1200000));
    EXPECT_TRUE(nr.calls.empty());

    // A shut-down detector is no longer connected: there is nothing to wake.
    events.clear();
    kivo->CheckSleepStatus();
    kivo->DetectorWakeUp();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(nr.calls.empty());
}

TEST_F(PowerTest, TheCountersWrapIsNoIdleTime) {
    // The clock starts at 1000, so this brings it to 4294967285. Another 100 ms passes the end of
    // a 32-bit counter, which then reads 89; unsigned subtraction still gives 100 ms of idle time,
    // whereas a plain comparison would see a huge or negative span.
    clock->advance(0xFFFFFFFFu - 1000 - 10);  // just before the wrap
    connected({detectorRecord(1, 11)}, {1});
    kivo->InitTimer();
    clock->advance(100);  // past it
    EXPECT_TRUE(kivo->CheckDetectorPowerStatus(300000, 1200000));
    EXPECT_TRUE(nr.calls.empty());
}

TEST_F(PowerTest, WakeUpAndCancelOnTheSleepNotice) {
    connected({detectorRecord(1, 11)}, {1});
    kivo->InitTimer();
    clock->advance(300000);
    kivo->CheckDetectorPowerStatus(300000, 1200000);
    // The second button is Cancel: the detector stays asleep, marked by -1, and the holder is
    // asked to show a wake-up button of its own.
    kivo->sleepNotice()->cmdButton2->click();
    forms::DoEvents();
    EXPECT_EQ(events.back(), "AddWakeUpButton(True)");
    EXPECT_EQ(libraryState().DetectorStates[0].Asleep, -1);
    events.clear();
    kivo->CheckSleepStatus();
    EXPECT_EQ(events, (std::vector<std::string>{"AddWakeUpButton(True)"}));

    clock->advance(300000);
    // Marks the detector awake by hand so that the next check puts it to sleep again with a fresh
    // notice. Even counted from InitTimer the idle time is 600000 ms, still short of the shutdown.
    libraryState().DetectorStates[0].Asleep = 0;
    kivo->CheckDetectorPowerStatus(300000, 1200000);
    nr.calls.clear();
    // The first button wakes the detector: power mode 2 is sent and the mark returns to 0.
    kivo->sleepNotice()->cmdButton1->click();
    forms::DoEvents();
    EXPECT_EQ(nr.calls, (std::vector<std::string>{"NRSetPowerMode(10000011,2)"}));
    EXPECT_EQ(libraryState().DetectorStates[0].Asleep, 0);
    EXPECT_FALSE(kivo->sleepNotice());
}

// A notice's other answers: Escape and the close box act as its cancel button. The sleep
// notice is then answered as by Cancel (the detector sleeps on, the holder offers its own
// Wake Up); the connection-lost notice, with its one button, as by OK.
TEST_F(PowerTest, EscapeAndTheCloseBoxAnswerANoticeAsItsCancelButton) {
    using Answer = std::function<void(host::testguide::DisplayMessage&)>;
    const std::pair<const char*, Answer> answers[] = {
        {"Escape",
         [](host::testguide::DisplayMessage& notice) {
             // The key goes to the first button, not to the cancel button, which shows that Escape
             // works wherever the focus is.
             notice.cmdButton1->pressKey(forms::keyEscape);
         }},
        {"the close box",
         [](host::testguide::DisplayMessage& notice) {
             // The notice refuses to unload itself and leaves that to its holder, which does it
             // once events are processed. Closing it directly would bypass the answer.
             EXPECT_FALSE(forms::Unload(notice, forms::unloadFromControlMenu))
                 << "the holder closes it, as for its button";
         }},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        // Connects anew in each round, because the round before ended with a lost connection that
        // emptied the entry.
        connected({detectorRecord(1, 11)}, {1});
        events.clear();
        nr.calls.clear();
        kivo->InitTimer();
        clock->advance(300000);
        kivo->CheckDetectorPowerStatus(300000, 1200000);
        // This shared pointer keeps the window object alive after the holder lets go of it, so
        // isLoaded() can still be asked.
        const auto sleep = kivo->sleepNotice();
        ASSERT_TRUE(sleep);
        answer(*sleep);
        forms::DoEvents();
        EXPECT_FALSE(kivo->sleepNotice());
        EXPECT_FALSE(sleep->isLoaded());
        EXPECT_EQ(events, (std::vector<std::string>{"AddWakeUpButton(True)"}));
        EXPECT_EQ(libraryState().DetectorStates[0].Asleep, -1) << "it sleeps on";
        EXPECT_EQ(nr.callsOf("NRSetPowerMode"),
                  (std::vector<std::string>{"NRSetPowerMode(10000011,1)"}));

        status.ConnectionState = 2;
        kivo->CheckDataStatus();
        const auto lost = kivo->generalNotice();
        ASSERT_TRUE(lost);
        answer(*lost);
        forms::DoEvents();
        EXPECT_FALSE(kivo->generalNotice());
        EXPECT_FALSE(lost->isLoaded());
        // Restores the healthy state, or the next round would start with a detector that already
        // counts as lost.
        status.ConnectionState = 1;
    }
}

TEST_F(PollTest, EachEntryIsJudgedByItsOwnStatus) {
    connected({detectorRecord(1, 11), detectorRecord(2, 21)}, {1, 2});
    // Answers by id: 20000021 is lost and the other is fine. One lost detector makes the overall
    // check false, yet only its own entry is emptied.
    nr.NRGetDetectorStatus = [](std::uint32_t id) {
        NRDetectorStatus s{};
        s.ConnectionState = id == 20000021 ? 2 : 1;
        s.Battery.BatteryState = 1;
        return s;
    };
    EXPECT_FALSE(kivo->CheckConnectionStatus());
    kivo->CheckDetectorStatus();
    EXPECT_EQ(connectedDetectors()[0].NameSerial, 10000011u);
    EXPECT_EQ(connectedDetectors()[1].NameSerial, 0u);
    EXPECT_EQ(kivo->generalNotice()->lblHeading->Caption(),
              "Connection lost with the detector : 21");
    EXPECT_EQ(kivo->GetDetectorType(), "4");
}

}  // namespace
}  // namespace instrument::testing
