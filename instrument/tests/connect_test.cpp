/*
 * Runs the whole path from scan to connected detector against a scripted library and a scripted
 * operator, then the checks made after connecting. A test first sets the library's replies and
 * queues what the operator will do in each window or message box, because the scan call opens
 * those windows and returns only when they are done. Results are read from the recorded library
 * calls, the message boxes and the shared library state. The later tests skip the scan, put
 * connected records straight into that state and move the clock around the calibration due dates.
 */
#include <automation/dates.h>
#include <automation/error.h>
#include <host/RegistryAccess.h>

#include "InstrumentFixture.h"
#include "instrument/CHalvexQuery.h"
#include "instrument/FConnect.h"
#include "instrument/FScanForDetectors.h"
#include "instrument/MCommUtils.h"

namespace instrument::testing {
namespace {

using forms::Form;

// Each test gets its own query object, while the connect window and the library state are reached
// through shared access functions. The helpers prepare the operator's part and read back the
// outcome.
class ConnectTest : public InstrumentTest {
  protected:
    // The connect window, once shown: tick these keys, then press Connect (and Cancel when the
    // window stays open).
    void onConnectWindow(std::vector<std::string> keys, bool thenCancel = false) {
        // The handler runs later, inside the scan call, so it takes copies of the keys and the
        // flag; references to these parameters would be dead by then.
        op->onModal("FConnect", [keys, thenCancel](Form& form) {
            auto& window = dynamic_cast<FConnect&>(form);
            for (const auto& key : keys) {
                window.lvwDetector->operatorCheck(key);
            }
            window.btnConnect->click();
            // A successful connection closes the window, a refusal leaves it open. Cancel is
            // pressed just in the second case, as a window left open would keep the scan call from
            // returning.
            if (thenCancel && window.isLoaded() && window.Visible()) {
                window.btnCancel->click();
            }
        });
    }
    // With nothing connected the state holds one zero record, not an empty list, so tests for that
    // case expect {0}.
    std::vector<std::uint32_t> connectedIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& info : *libraryState().ConnectedDetectors) {
            ids.push_back(info.NameSerial);
        }
        return ids;
    }
    CHalvexQuery query;
};

TEST_F(ConnectTest, CountsAreAskedInTheLibraryOrderAndListedByKind) {
    found({detectorRecord(1, 11), detectorRecord(1, 12), detectorRecord(2, 21)});
    std::vector<std::string> listed;
    // The entries are copied before Cancel, while the window is still showing them. Capturing by
    // reference works because the handler runs before the scan call below returns.
    op->onModal("FConnect", [&](Form& form) {
        auto& window = dynamic_cast<FConnect&>(form);
        for (const auto& item : window.lvwDetector->ListItems()) {
            listed.push_back(item->Key() + "=" + item->Text());
        }
        window.btnCancel->click();
    });
    query.ScanAndConnectToDetector();

    // Three records of two kinds make seven calls: five from the scan and one more each for kinds
    // 1 and 2.
    EXPECT_EQ(nr.callsOf("NRGetNumberOfDetectors").size(), 5u + 2u);  // the scan, then per kind
    const auto counts = nr.callsOf("NRGetNumberOfDetectors");
    EXPECT_EQ(std::vector<std::string>(counts.begin(), counts.begin() + 5),
              (std::vector<std::string>{"NRGetNumberOfDetectors(1)", "NRGetNumberOfDetectors(3)",
                                        "NRGetNumberOfDetectors(2)", "NRGetNumberOfDetectors(5)",
                                        "NRGetNumberOfDetectors(4)"}));
    EXPECT_EQ(FConnect::instance()->detectorKinds(), (std::vector<std::int32_t>{1, 1, 2}));
    // The number in a key is the record's position over all kinds and does not restart per kind,
    // so the only record of kind 2 is MAS2. The prefix tells which part of the detector the entry
    // stands for.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"AIO0=HalvexWD 11", "AIO1=HalvexWD 12", "MAS2=mAs 21"}));
    EXPECT_EQ(op->modalForms(), (std::vector<std::string>{"FScanForDetectors", "FConnect"}));
    EXPECT_FALSE(query.mfScanAborted);
    EXPECT_EQ(nr.callsOf("NRStopScanningAndReset").size(), 1u);  // Cancel
}

// The connect window outlives a scan: it is topmost exactly while the rule is on.
TEST_F(ConnectTest, TheConnectWindowFollowsTheTopmostRuleOfEachScan) {
    found({detectorRecord(1, 11)});
    std::vector<bool> topmost;
    // The order matters: the same window is topmost after the first scan, so the second one passes
    // only if the flag is actively taken back.
    for (const std::int32_t setting : {4, 0}) {
        host::RegistryAccess registry;
        registry.CreateKey(host::HKEY_LOCAL_MACHINE, kTestGuideSettingsKey);
        registry.SetValue(kTestGuideSettingsValue, automation::Variant(setting));
        op->onModal("FConnect", [&](Form& form) {
            topmost.push_back(form.TopMost());
            dynamic_cast<FConnect&>(form).btnCancel->click();
        });
        query.ScanAndConnectToDetector();
    }
    EXPECT_EQ(topmost, (std::vector<bool>{true, false}));
}

TEST_F(ConnectTest, ALibraryWritingMoreRecordsThanListedStaysInItsBuffer) {
    // The scan counted one, the library holds three by the time the window asks.
    found({detectorRecord(1, 11)});
    bool first = true;
    nr.NRGetNumberOfDetectors = [&](std::uint32_t kind) -> std::uint8_t {
        if (kind != 1) {
            return 0;
        }
        // The flag tells the scan's count from the window's later one for the same kind. The scan
        // must see one and the window three.
        if (first) {
            first = false;
            return 1;
        }
        // The records grow together with the count, so the library really has three to write when
        // the window asks.
        found_ = {detectorRecord(1, 11), detectorRecord(1, 12), detectorRecord(1, 13)};
        return 3;
    };
    std::size_t entries = 0;
    op->onModal("FConnect", [&](Form& form) {
        entries = dynamic_cast<FConnect&>(form).lvwDetector->ListItems().Count();
        dynamic_cast<FConnect&>(form).btnCancel->click();
    });
    query.ScanAndConnectToDetector();
    // The scan's count decides the number of entries; the two late records are not listed until
    // another scan.
    EXPECT_EQ(entries, 1u);
}

TEST_F(ConnectTest, RecordsWithoutIdOrKindGetNoEntry) {
    DetectorInfo noId = detectorRecord(1, 11);
    noId.NameSerial = 0x80000001;  // negative as a signed id
    found({noId, detectorRecord(3, 31)});
    op->onModal("FConnect", [&](Form& form) {
        auto& window = dynamic_cast<FConnect&>(form);
        EXPECT_EQ(window.lvwDetector->ListItems().Count(), 1);
        // The skipped record still uses up position 0, so the remaining entry is DOSE1. Keys
        // therefore keep pointing at the right record even when some get no entry.
        EXPECT_EQ(window.lvwDetector->ListItems().Item(1).Key(), "DOSE1");
        window.btnCancel->click();
    });
    query.ScanAndConnectToDetector();
}

TEST_F(ConnectTest, SelectionRulesGhostTheOtherEntryOfTheGroup) {
    found({detectorRecord(1, 11), detectorRecord(3, 31)});
    op->onModal("FConnect", [&](Form& form) {
        auto& window = dynamic_cast<FConnect&>(form);
        auto& items = window.lvwDetector->ListItems();
        window.lvwDetector->operatorCheck("AIO0");
        EXPECT_TRUE(items.Item("DOSE1").Ghosted());
        EXPECT_EQ(items.Item("DOSE1").ForeColor(), 0x80000011u);
        window.lvwDetector->operatorCheck("DOSE1");  // dimmed: the tick is cleared again
        EXPECT_FALSE(items.Item("DOSE1").Checked());
        // The refused tick still moves the selection, so the selected entry is not necessarily a
        // ticked one.
        EXPECT_EQ(window.lvwDetector->SelectedItem()->Key(), "DOSE1");
        // A second operatorCheck on the same key unticks it, which frees the other entry and
        // restores its colour.
        window.lvwDetector->operatorCheck("AIO0");
        EXPECT_FALSE(items.Item("DOSE1").Ghosted());
        EXPECT_EQ(items.Item("DOSE1").ForeColor(), 0u);
        window.btnCancel->click();
    });
    query.ScanAndConnectToDetector();
}

TEST_F(ConnectTest, ConnectCodesFollowTheTickedEntries) {
    struct Case {
        const char* key;
        std::uint32_t kind;
        std::int32_t connected;
        int code;
    };
    // Kinds 4 and 5 have two entries, so the ticked one decides. Kind 4 ticked at AIO connects as
    // 1 with code 6, ticked at MAS as 2 with code 7. With a single-part kind the connected kind
    // and the code are the same number.
    const Case cases[] = {{"AIO", 1, 1, 1}, {"AIO", 4, 1, 6}, {"DOSE", 3, 3, 3}, {"DOSE", 5, 3, 8},
                          {"MAS", 2, 2, 2}, {"MAS", 4, 2, 7}, {"MAS", 5, 2, 9}};
    for (const Case& c : cases) {
        const ConnectCodes codes = connectCodes(std::string(c.key) + "0", c.kind);
        EXPECT_EQ(codes.kind, c.connected) << c.key << c.kind;
        EXPECT_EQ(codes.connectKind, c.code) << c.key << c.kind;
    }
}

TEST_F(ConnectTest, NothingTickedAsksForASelection) {
    found({detectorRecord(1, 11)});
    op->answerMessageBox(forms::answerOK, "No detector selected");
    onConnectWindow({}, true);
    query.ScanAndConnectToDetector();
    EXPECT_TRUE(nr.callsOf("NRConnectToDetectors").empty());
    EXPECT_EQ(op->messageBoxes().at(0).title, "Select Detector");
}

// The second detector is healthy and ticked as well, yet it is not connected either: one failed
// self test refuses the whole selection before the library is asked.
TEST_F(ConnectTest, AnyFailedSelfTestRefusesAndLeavesNothingConnected) {
    DetectorInfo failing = detectorRecord(1, 11);
    failing.SelfTest.Results[2] = 0;
    found({failing, detectorRecord(2, 21)});
    op->answerMessageBox(forms::answerOK,
                         "11 detector self test failed. Please select different detector.");
    onConnectWindow({"AIO0", "MAS1"}, true);
    query.ScanAndConnectToDetector();
    EXPECT_TRUE(nr.callsOf("NRConnectToDetectors").empty());
    EXPECT_EQ(op->messageBoxes().at(0).title, "Self Test Error");
    EXPECT_EQ(connectedIds(), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(*libraryState().ConnectedDetectorKinds, (std::vector<std::int32_t>{0}));
}

// No reply is set for NRConnectToDetectors here, so the fixture's own reply has to count as a
// refusal. The call is made once and not repeated, and the beeps belong to success alone.
TEST_F(ConnectTest, ARefusedConnectionLeavesNothingConnected) {
    found({detectorRecord(1, 11)});
    op->answerMessageBox(forms::answerOK, "Unable to connect the detector. Please try again.");
    onConnectWindow({"AIO0"}, true);
    query.ScanAndConnectToDetector();
    EXPECT_EQ(nr.callsOf("NRConnectToDetectors").size(), 1u);
    EXPECT_EQ(connectedIds(), (std::vector<std::uint32_t>{0}));
    EXPECT_FALSE(query.IsDetectorConnected());
    EXPECT_TRUE(platform::beepLog().empty());
}

TEST_F(ConnectTest, AKindTheTestCannotUseIsRefused) {
    found({detectorRecord(1, 11)});
    // The required type is remembered by the query until the next scan uses it. Sending 0
    // afterwards must not lift it, or the detector of kind 1 would be accepted.
    query.SendDetectorType(3);
    query.SendDetectorType(0);  // changes nothing
    op->answerMessageBox(forms::answerOK, "The selected detector does not support Tavrin.");
    onConnectWindow({"AIO0"}, true);
    query.ScanAndConnectToDetector();
    EXPECT_EQ(op->messageBoxes().at(0).title, "Ovant Halvex Plug-In Response");
    EXPECT_TRUE(nr.callsOf("NRConnectToDetectors").empty());
    EXPECT_EQ(connectedIds(), (std::vector<std::uint32_t>{0}));
}

TEST_F(ConnectTest, AConnectionTakesTheIdsTheLibraryWroteBack) {
    found({detectorRecord(4, 1234)});
    // The id array goes both ways: the library reads the wanted ids from it and may overwrite
    // them. Here 40001234 goes in and 30001234 comes back, with a reply of 1 for success.
    nr.NRConnectToDetectors = [](std::uint32_t* ids, const std::uint8_t* kinds,
                                 std::uint8_t count) -> std::int16_t {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(kinds[0], 4);
        ids[0] = 30001234;
        return 1;
    };
    // Both entries belong to the same record, so the library gets one id with kind 4 and not two
    // detectors.
    onConnectWindow({"AIO0", "MAS0"});
    query.ScanAndConnectToDetector();
    EXPECT_EQ(connectedIds(), (std::vector<std::uint32_t>{30001234}));
    EXPECT_EQ(*libraryState().ConnectedDetectorKinds, (std::vector<std::int32_t>{4}));
    ASSERT_EQ(platform::beepLog().size(), 2u);
    EXPECT_EQ(platform::beepLog()[1].frequency, 2500u);
    // The battery is asked under the id written back, so this call has to come after the ids are
    // taken over.
    EXPECT_EQ(nr.callsOf("NRGetBatteryStatus"),
              (std::vector<std::string>{"NRGetBatteryStatus(30001234,1)"}));
}

TEST_F(ConnectTest, NoDetectorAndStop) {
    found({});
    op->answerMessageBox(forms::answerOK,
                         "No Detector Found\r\n\r\n1) Please turn on the detector.\r\n2) Bring "
                         "the detector within range.     ");
    query.ScanAndConnectToDetector();
    EXPECT_EQ(op->modalForms(), (std::vector<std::string>{"FScanForDetectors"}));

    // The first scan has already asked for counts. Clearing the log makes the empty list below
    // prove that a stopped scan asks for none.
    nr.calls.clear();
    nr.NRGetScanCompleteStatus = [] { return 1; };
    op->onModal("FScanForDetectors",
                [](Form& form) { dynamic_cast<FScanForDetectors&>(form).btnStop->click(); });
    query.ScanAndConnectToDetector();
    EXPECT_TRUE(query.mfScanAborted);
    EXPECT_EQ(nr.callsOf("NRStopScanningAndReset").size(), 1u);
    EXPECT_TRUE(nr.callsOf("NRGetNumberOfDetectors").empty());
}

// A latch seen by IsDetectorConnected must not be lost to the poll. The first read brings
// DataLatch 1 and later reads bring 0, yet the first takeDetectorStatus still returns 1. Taking it
// uses it up, so the second returns 0.
TEST_F(ConnectTest, StatusReadsKeepTheLatchesForThePoll) {
    connected({detectorRecord(1, 11)}, {1});
    int reads = 0;
    nr.NRGetDetectorStatus = [&](std::uint32_t) {
        NRDetectorStatus status{};
        status.ConnectionState = 1;
        status.Measurement.DataLatch = reads++ == 0 ? 1 : 0;  // the library clears on copy
        return status;
    };
    EXPECT_TRUE(query.IsDetectorConnected());
    EXPECT_TRUE(query.IsDetectorConnected());
    EXPECT_EQ(takeDetectorStatus(10000011).Measurement.DataLatch, 1);
    EXPECT_EQ(takeDetectorStatus(10000011).Measurement.DataLatch, 0);
}

TEST_F(ConnectTest, ConnectionStateFollowsTheLastEntry) {
    connected({detectorRecord(1, 11), detectorRecord(2, 21)}, {1, 2});
    nr.NRGetDetectorStatus = [](std::uint32_t id) {
        NRDetectorStatus status{};
        // The first detector reports 2 and the last one 1, and the answer is connected: the last
        // entry alone decides.
        status.ConnectionState = id == 20000021 ? 1 : 2;
        return status;
    };
    EXPECT_TRUE(query.IsDetectorConnected());
    query.ResetTheDetectors();
    EXPECT_TRUE(query.mfScanAborted);
    // The library would still report 1 for the second id, so this answer has to come from the
    // reset and not from a new state in the library.
    EXPECT_FALSE(query.IsDetectorConnected());
}

// Post-connect checks, with today's date fixed.
class PostConnectTest : public InstrumentTest {
  protected:
    // The library is asked in two steps, first for the number of names and then for the names
    // themselves. Both replies own a copy of the list, since they are called after this helper has
    // returned, and they give the same list for whatever id is passed.
    void invalidFilters(std::vector<std::string> names) {
        nr.NRGetNumberOfInvalidTargetFilters = [names](std::uint32_t) {
            return static_cast<std::uint8_t>(names.size());
        };
        nr.NRGetAllInvalidTargetFilters = [names](std::uint32_t, NRTargetFilterEntry* out,
                                                  std::uint8_t* count) {
            // The count passed in is the room in the caller's array and limits the loop along with
            // the list. Names are cut at 15 bytes and no zero is added, so the end of a shorter
            // name depends on an array cleared beforehand.
            for (std::size_t i = 0; i < names.size() && i < *count; ++i) {
                std::memcpy(out[i].Name, names[i].data(),
                            std::min<std::size_t>(names[i].size(), 15));
            }
        };
    }
};

TEST_F(PostConnectTest, OverdueCalibrationAndInvalidFiltersMakeOneFinalBox) {
    connected({detectorRecord(1, 1234)}, {1});
    invalidFilters({"Rh/Rh"});
    // The calibration of 15 March 2026 is due on 15 March 2027, so this is the first overdue day.
    // The filter lines then join the calibration text in one box.
    automation::ScopedWallClock wall(automation::DateSerial(2027, 3, 16));
    op->answerMessageBox(forms::answerOK);
    RunPostConnectChecks();
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_EQ(op->messageBoxes()[0].title, "Calibration Error");
    EXPECT_EQ(op->messageBoxes()[0].prompt,
              std::string(18, ' ') +
                  "HalvexWD 1234 detector calibration over due.\r\nCalibration Date: 3/15/2026   "
                  "Calibration Due Date: 3/15/2027   \r\n\r\n" +
                  std::string(18, ' ') + "Target/Filter: Rh/Rh Invalid\r\n");
}

// A device whose checks fail is told in the final box, and the next device is still checked.
TEST_F(PostConnectTest, ACheckThatFailsIsToldWithTheOthers) {
    connected({detectorRecord(1, 1234), detectorRecord(4, 4321)}, {1, 4});
    nr.NRGetNumberOfInvalidTargetFilters = [](std::uint32_t id) -> std::uint8_t {
        // Only the first detector's check fails. The second one must still get its overdue text,
        // and both land in the same box.
        if (id == 10001234) {
            automation::raise(automation::err::kOverflow);
        }
        return 0;
    };
    automation::ScopedWallClock wall(automation::DateSerial(2027, 3, 18));
    op->answerMessageBox(forms::answerOK);
    RunPostConnectChecks();
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    const std::string& prompt = op->messageBoxes()[0].prompt;
    EXPECT_TRUE(prompt.starts_with("HalvexWD 1234: the calibration could not be checked ("))
        << prompt;
    EXPECT_NE(prompt.find("HalvexWD 4321 detector calibration over due."), std::string::npos)
        << prompt;
}

TEST_F(PostConnectTest, AValidCalibrationShowsInvalidFiltersAtOnce) {
    connected({detectorRecord(1, 1234)}, {1});
    invalidFilters({"Rh/Rh"});
    // The due day itself still counts as valid. With no calibration text to join, the filter line
    // gets its own box, with a shorter indent than in the combined one.
    automation::ScopedWallClock wall(automation::DateSerial(2027, 3, 15));
    op->answerMessageBox(forms::answerOK);
    RunPostConnectChecks();
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_EQ(op->messageBoxes()[0].prompt, "   Target/Filter: Rh/Rh Invalid     \r\n");
}

TEST_F(PostConnectTest, TheTwentyNinthOfFebruaryFallsDueOnTheFirstOfMarch) {
    DetectorInfo info = detectorRecord(1, 1234);
    info.Calibration.Date = {29, 2, 2012};
    connected({info}, {1});
    {
        // The inner block ends this clock before the next one is set. A calibration of 29 February
        // 2012 is due on 1 March 2013, so 2 March is overdue while 1 March is not.
        automation::ScopedWallClock wall(automation::DateSerial(2013, 3, 2));
        op->answerMessageBox(forms::answerOK, "Calibration Due Date: 3/1/2013   ");
        RunPostConnectChecks();
    }
    automation::ScopedWallClock wall(automation::DateSerial(2013, 3, 1));
    RunPostConnectChecks();
    // The single box is the one from the first run; the second run adds none.
    EXPECT_EQ(op->messageBoxes().size(), 1u);
}

TEST_F(PostConnectTest, TheMasParagraphFollowsTheMasDate) {
    connected({detectorRecord(4, 1234)}, {4});
    // This day lies between two due dates: the main calibration ran out on 15 March and the mAs
    // one lasts until 20 March. So kind 4 gets the main paragraph without the mAs one.
    automation::ScopedWallClock wall(automation::DateSerial(2027, 3, 18));
    op->answerMessageBox(forms::answerOK);
    RunPostConnectChecks();
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_NE(op->messageBoxes()[0].prompt.find("HalvexWD 1234 detector"), std::string::npos);
    EXPECT_EQ(op->messageBoxes()[0].prompt.find("mAs"), std::string::npos);

    connected({detectorRecord(2, 21)}, {2});
    RunPostConnectChecks();  // the mAs date 20 March 2026 is still valid: no box
    EXPECT_EQ(op->messageBoxes().size(), 1u);

    // One day past 20 March the mAs date is overdue as well. The text opens with a line break
    // because the main paragraph before it is empty for kind 2.
    automation::ScopedWallClock later(automation::DateSerial(2027, 3, 21));
    op->answerMessageBox(forms::answerOK, "\r\n" + std::string(18, ' ') + "mAs 21 detector");
    RunPostConnectChecks();
}

TEST_F(PostConnectTest, ImpossibleDatesAreNeverOverdue) {
    DetectorInfo info = detectorRecord(3, 31);
    // Month 13 and year 0 form no date, so no due date can be worked out and no box appears. The
    // test sets no clock of its own, as the result must not depend on the day.
    info.Calibration.Date = {31, 13, 0};
    connected({info}, {3});
    RunPostConnectChecks();
    EXPECT_TRUE(op->messageBoxes().empty());
    EXPECT_TRUE(nr.callsOf("NRGetNumberOfInvalidTargetFilters").empty());  // a Tavrin is not asked
}

}  // namespace
}  // namespace instrument::testing
