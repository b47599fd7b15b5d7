// The library against the simulator's own model of a detector: settings set through the
// library are read back through the library and from the simulator's state, which decodes
// them by its own reading of the packets; the bytes on the wire are seen through a tap.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "UsbTap.h"
#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

using halvex_sim::DetectorConfig;
using halvex_sim::Link;
using Bytes = UsbTap::Bytes;

// Finds the needle at any offset, not only where a packet starts, because the tap's bytes of a
// connection are one unbroken run. An empty needle would be found in everything, so callers pass
// whole packets.
bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Copies the bit pattern instead of converting the number, and memcpy does it without breaking the
// aliasing rules. For 2.5f the result is 0x40200000, or 1075838976 in the decimal text that the
// simulator's state uses.
std::uint32_t floatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Fixture of the tests below. It adds a parsed view of the simulator's state to the library
// fixture, so a test can compare what the library sent with what the other side understood.
class SimulatorModel : public NRLibraryTest {
  protected:
    // The simulator's state of detector 1.
    std::map<std::string, std::string> state() {
        // Every call asks the simulator again, so the map is a snapshot and a polling loop has to
        // call this anew. A line is cut at its first equals sign, which leaves later ones in the
        // value. Lines without one are skipped, and a repeated key keeps its last value.
        std::map<std::string, std::string> values;
        std::istringstream lines(sim("state 1"));
        std::string line;
        while (std::getline(lines, line)) {
            const auto equals = line.find('=');
            if (equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }
};

// --- set, then read back through the library and from the simulator's state ------------

struct RoundTrip {
    const char* name;
    std::uint8_t kind;  // detector kind presented and connected (whole device)
    // Returns true when the library call reported 1. That alone does not prove arrival, which is
    // why the state is polled afterwards.
    std::function<bool(NRApi&, std::uint32_t)> set;
    // Reads the value back through the library; true when it is what was set.
    std::function<bool(NRApi&, std::uint32_t)> readBack;
    // Only the keys listed here are compared, as exact text, and other keys in the state are
    // ignored. Numbers must be spelled as the simulator prints them, such as "1.5,-2.25".
    std::map<std::string, std::string> expectedState;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of a dump of its bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) {
    *out << c.name;
}

// The name becomes part of the test's name, so each row needs its own, made of letters and digits
// only.
std::string roundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
    return info.param.name;
}

// The simulator is started in the test body and not in a set-up step, because the detector kind
// comes from the row.
class SettingRoundTrip : public SimulatorModel, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SettingRoundTrip, LibraryAndSimulatorAgreeOnTheBytes) {
    const RoundTrip& c = GetParam();
    startSimulator({DetectorConfig{c.kind, 1001, Link::Usb}});
    // The same kind is passed twice to connect the whole device.
    // ConnectFlagChoosesTheReadingsOfTheSession passes two different values to connect one part of
    // it.
    const std::uint32_t id = connectFirst(c.kind, c.kind);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(c.set(nr, id));
    // Rows without a way to read the setting back hold nullptr, which makes an empty function.
    // Calling that would throw, so such rows rest on the simulator's state alone.
    if (c.readBack) {
        EXPECT_TRUE(c.readBack(nr, id));
    }
    // Settings sent without waiting reach the simulator a moment later.
    ASSERT_TRUE(eventually([&] {
        // A non-const copy, because operator[] inserts an empty string for a key the simulator has
        // not reported. A missing key therefore counts as a mismatch and the poll goes on.
        auto s = state();
        for (const auto& [key, value] : c.expectedState)
            if (s[key] != value)
                return false;
        return true;
    })) << sim("state 1");
}

// Each row holds a name, a kind, a setter, a reader or nullptr, and the expected state. Values
// within a row mostly differ from each other, so that swapped fields show up as a mismatch.
const RoundTrip kRoundTrips[] = {
    {"HardwareVersion",
     4,
     [](NRApi& nr, std::uint32_t id) {
         const NRHardwareVersion version{{2, 5, 9}};
         return nr.NRSetHardwareVersion(id, &version) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         const NRHardwareVersion read = nr.NRGetHardwareVersion(id, 1);
         return read.Bytes[0] == 2 && read.Bytes[1] == 5 && read.Bytes[2] == 9;
     },
     // In the order of reply 0x07: low byte of the word, the byte, high byte of the word.
     {{"hardware", "2,9,5"}}},
    {"SerialNumber",
     4,
     [](NRApi& nr, std::uint32_t id) { return nr.NRSetSerialNumber(id, 30004321) == 1; },
     [](NRApi& nr, std::uint32_t) {
         // The lookup uses the new number, not the id from connecting, so the row also checks that
         // the library now knows the detector by it. 30004321 ends in the raw serial 4321 that was
         // set.
         NRDetectorInfo info = nr.NRGetDetectorInfo(30004321);
         std::free(info.Calibration.Entries);  // the caller's copy of the filter list
         return info.RawSerial == 4321;
     },
     {{"serial", "4321"}}},
    {"MeasurementSettings",
     4,
     [](NRApi& nr, std::uint32_t id) {
         // Zeroed first, so that fields the row does not set hold a known value.
         NRMeasurementSettingsRecord r{};
         r.DoseUnit = 2;
         r.DoseRateUnit = 3;
         r.FluoroType = 2;
         r.TimeUnit = 2;
         // 300 does not fit into one byte. If only the low byte arrived, the state would show 44.
         r.Delay = 300;
         // Both bytes are set to 0xFF, yet the expected state is 255 and not 65535.
         r.IncludeDelay = 0xFF;
         r.IncludeDelayHigh = 0xFF;
         r.PercentKv = 75;
         // Copies the five characters without a terminator. Whatever follows them in the field is
         // zero from the initialisation above.
         std::memcpy(r.TargetFilter, "Mo/Rh", 5);
         return nr.NRSetMeasurementSettings(id, &r) == 1;
     },
     nullptr,
     {{"dose-unit", "2"},
      {"rate-unit", "3"},
      {"fluoro-type", "2"},
      {"time-unit", "2"},
      {"delay", "300"},
      {"include-delay", "255"},
      {"percent-kv", "75"},
      {"target-filter", "Mo/Rh"}}},
    {"DetectorMode",
     4,
     [](NRApi& nr, std::uint32_t id) { return nr.NRSetDetectorMode(id, 3) == 1; },
     nullptr,
     {{"mode", "3"}}},
    {"Setup",
     4,
     [](NRApi& nr, std::uint32_t id) { return nr.NRSetSetup(id, 7) == 1; },
     nullptr,
     {{"setup", "7"}}},
    {"PowerMode",
     4,
     [](NRApi& nr, std::uint32_t id) { return nr.NRSetPowerMode(id, 1) == 1; },
     nullptr,
     {{"power-mode", "1"}}},
    {"DosimeterMode",
     5,
     [](NRApi& nr, std::uint32_t id) {
         const NRDosimeterMode mode{3, 1, {}};
         return nr.NRSetDosimeterMode(id, &mode) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         NRDosimeterMode read{};
         return nr.NRGetDosimeterMode(id, &read) == 1 && read.Mode == 3 && read.Flag == 1;
     },
     {{"dosimeter-mode", "3"}, {"dosimeter-flag", "1"}}},
    {"DosimeterUnit",
     5,
     [](NRApi& nr, std::uint32_t id) {
         // Four different small values show a swap of fields, and 500 shows a loss of the high
         // byte, which would leave 244.
         const NRDosimeterUnit unit{1, 2, 3, 4, 500, 0};
         return nr.NRSetDosimeterUnit(id, &unit) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         NRDosimeterUnit read{};
         return nr.NRGetDosimeterUnit(id, &read) == 1 && read.Field1 == 1 && read.Field2 == 2 &&
                read.Field3 == 3 && read.Field4 == 4 && read.Field5 == 500;
     },
     {{"units", "1,2,3,4,500"}}},
    {"Adcf",
     5,
     [](NRApi& nr, std::uint32_t id) {
         // The two 9.0f are markers. The expected state has 1 and 0 in their places, so a library
         // that sent them would fail the row.
         const NRAdcfRecord adcf{1, {9.0f, 9.0f, 1.5f, 2.5f, 3.5f}, 1, 0, {}};
         return nr.NRSetADCF(id, &adcf) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         NRAdcfRecord read{};
         return nr.NRGetADCF(id, &read) == 1 && read.Mode == 1 && read.Values[2] == 1.5f &&
                read.Values[3] == 2.5f && read.Values[4] == 3.5f && read.FirstFlag == 1 &&
                read.SecondFlag == 0;
     },
     // Only the last three values travel; the detector keeps its first two.
     {{"adcf-mode", "1"}, {"adcf-flags", "1,0"}, {"adcf", "1,0,1.5,2.5,3.5"}}},
    {"TempPressureOffsets",
     5,
     [](NRApi& nr, std::uint32_t id) {
         // Both values are exact in binary, so the reader may compare floats with == and the
         // printed text has no rounding in it.
         const NRTempPressureOffsets offsets{1.5f, -2.25f};
         return nr.NRSetTempPressureOffset(id, &offsets) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         NRTempPressureOffsets read{};
         return nr.NRGetTempPressureOffset(id, &read) == 1 && read.Temperature == 1.5f &&
                read.Pressure == -2.25f;
     },
     {{"offsets", "1.5,-2.25"}}},
    {"MasCalConstants",
     5,
     [](NRApi& nr, std::uint32_t id) {
         // The first field selects the set, which is why the reader asks for set 1 and the state
         // key ends in 1. The state lists the float factor as the integer of its bits, hence
         // floatBits in the expected text.
         const NRMasCalConstants constants{1, {11, 12, 13, 14, 15, 16}, 2.5f, 18, 19, 20};
         return nr.NRSetmAsCalConstant(id, &constants) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         NRMasCalConstants read{};
         return nr.NRGetmAsCalConstant(id, 1, &read) == 1 && read.SetNumber == 1 &&
                read.Constants[0] == 11 && read.Constants[5] == 16 && read.Factor == 2.5f &&
                read.FromP38 == 18 && read.FromP2 == 19 && read.FromP6 == 20;
     },
     {{"mas-constants-1", "11,12,13,14,15,16," + std::to_string(floatBits(2.5f)) + ",18,19,20"}}},
    {"MasInput",
     5,
     [](NRApi& nr, std::uint32_t id) { return nr.NRSetmAsInput(id, 2) == 1; },
     [](NRApi& nr, std::uint32_t id) {
         std::uint32_t read = 0;
         return nr.NRGetmAsInput(id, &read) == 1 && read == 2;
     },
     {{"mas-input", "2"}}},
    {"MasCalDate",
     5,
     [](NRApi& nr, std::uint32_t id) {
         // Packs 5 into the low byte, 11 into the next and 2010 into the upper half, giving
         // 0x07DA0B05. The simulator unpacks this on its own and prints 05.11.2010.
         const std::uint32_t date = 5u | (11u << 8) | (2010u << 16);
         return nr.NRSetmAsCalDate(id, &date) == 1;
     },
     [](NRApi& nr, std::uint32_t id) {
         std::uint32_t read = 0;
         return nr.NRGetmAsCalDate(id, &read) == 1 && read == (5u | (11u << 8) | (2010u << 16));
     },
     {{"mas-cal-date", "05.11.2010"}}},
};

// The empty prefix keeps the test names short: suite, test and the row's name.
INSTANTIATE_TEST_SUITE_P(, SettingRoundTrip, ::testing::ValuesIn(kRoundTrips), roundTripName);

// --- on the wire ------------------------------------------------------------------------

TEST_F(SimulatorModel, UnchosenDetectorReceivesTheDisconnect) {
    // Two detectors of the same kind, so that one scan lists both and the choice between them is
    // made by serial number alone.
    startSimulator({DetectorConfig{4, 1001, Link::Usb}, DetectorConfig{4, 1002, Link::Usb}});
    // A tap needs the device path of a started simulator, and it has to be in place before the
    // scan to see the library's traffic from the beginning.
    UsbTap chosen(simulator_->usbDevicePath(1));
    UsbTap unchosen(simulator_->usbDevicePath(2));
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    ASSERT_TRUE(scan());
    NRDetectorInfo infos[2] = {};
    ASSERT_EQ(nr.NRGetNumberOfDetectors(4), 2);
    ASSERT_EQ(nr.NRGetDetectorInfoOfType(4, infos), 1);
    // The order of the list is not assumed. The raw serial 1001 marks the detector behind the
    // first tap, and its NameSerial is what the connect call takes.
    std::uint32_t id = infos[0].RawSerial == 1001 ? infos[0].NameSerial : infos[1].NameSerial;
    // Both entries carry their own copy of the filter list, so both are freed, not just the chosen
    // one's.
    for (auto& info : infos)
        std::free(info.Calibration.Entries);
    const std::uint8_t kinds[] = {4};
    // Only one id is passed although two detectors were found. The other one is thereby left
    // unchosen.
    ASSERT_EQ(nr.NRConnectToDetectors(&id, kinds, 1), 1);

    // Start byte, length 1, command, and a check byte that is the XOR of length and command: 0x01
    // ^ 0x28 = 0x29, and for the connect 0x01 ^ 0x19 = 0x18.
    const Bytes disconnect = {0x55, 0x01, 0x28, 0x29};
    const Bytes connect = {0x55, 0x01, 0x19, 0x18};
    // The unchosen detector: its last connection carries the disconnect, then closes.
    ASSERT_TRUE(eventually([&] {
        // Tested for empty first, because back() on an empty list is undefined. The disconnect and
        // the close must both belong to the last connection.
        auto connections = unchosen.connections();
        return !connections.empty() && connections.back().closed &&
               contains(connections.back().toDevice, disconnect);
    })) << "waited "
        << kPatienceMs / 1000 << " s for the unchosen detector's disconnect";
    // The chosen one's connect is sent on another connection: its tap may see it later.
    ASSERT_TRUE(eventually([&] {
        const auto connections = chosen.connections();
        return !connections.empty() && contains(connections.back().toDevice, connect);
    })) << "waited "
        << kPatienceMs / 1000 << " s for the chosen detector's connect";
    // Looked at only after the connect has been seen, so the bytes examined do belong to the
    // session that was kept.
    EXPECT_FALSE(contains(chosen.connections().back().toDevice, disconnect));
}

TEST_F(SimulatorModel, ReadingsAreAcknowledgedOnTheWireAndTheSimulatorCountsThem) {
    startSimulator({DetectorConfig{4, 1001, Link::Usb}});
    UsbTap tap(simulator_->usbDevicePath(1));
    const std::uint32_t id = connectFirst(4, 4);
    ASSERT_NE(id, 0u);
    nr.NREnableMeasurement(id);
    // The simulator takes the tapped connection on its own loop: expose once it has it.
    ASSERT_TRUE(
        eventually([&] { return sim("expose kvp=80 dose=1 time=100").rfind("ok", 0) == 0; }));
    // 55 02 1B code check: the acknowledgement of the status and of the measured data.
    const Bytes statusAck = {0x55, 0x02, 0x1B, 0x0C, 0x02 ^ 0x1B ^ 0x0C};
    const Bytes dataAck = {0x55, 0x02, 0x1B, 0x0D, 0x02 ^ 0x1B ^ 0x0D};
    // The check byte works out as 0x02 ^ 0x1B ^ 0x57 = 0x4E.
    const Bytes masAck = {0x55, 0x02, 0x1B, 0x57, 0x02 ^ 0x1B ^ 0x57};
    // This shows only that each acknowledgement occurs at least once on the wire. How often is
    // left to the simulator's counters below.
    ASSERT_TRUE(eventually([&] {
        const auto c = tap.connections();
        return !c.empty() && contains(c.back().toDevice, statusAck) &&
               contains(c.back().toDevice, dataAck) && contains(c.back().toDevice, masAck);
    }));
    // All six counters must match in one snapshot. One exposure brings one 0x0C, one 0x0D and two
    // 0x57 packets, each of them acknowledged.
    ASSERT_TRUE(eventually([&] {
        auto s = state();
        return s["sent-0C"] == "1" && s["acknowledged-0C"] == "1" && s["sent-0D"] == "1" &&
               s["acknowledged-0D"] == "1" && s["sent-57"] == "2" && s["acknowledged-57"] == "2";
    })) << sim("state 1");
}

// A detector part connected alone gets the detector's readings and not the mAs meter's.
TEST_F(SimulatorModel, ConnectFlagChoosesTheReadingsOfTheSession) {
    startSimulator({DetectorConfig{4, 1001, Link::Usb}});
    const std::uint32_t id = connectFirst(4, 6);  // detector function of the combined device
    ASSERT_NE(id, 0u);
    // The exposure must follow the connect flag on the detector's side.
    ASSERT_TRUE(eventually([&] { return state()["connect-flag"] == "1"; }));
    nr.NREnableMeasurement(id);
    ASSERT_TRUE(
        eventually([&] { return sim("expose kvp=80 dose=1 time=100").rfind("ok", 0) == 0; }));
    // Waiting for the acknowledged detector reading gives the check for a missing 0x57 a point in
    // time. Without it the test could pass simply because nothing had arrived yet.
    ASSERT_TRUE(eventually([&] { return state()["acknowledged-0D"] == "1"; }));
    const auto s = state();
    EXPECT_EQ(s.at("connect-flag"), "1");
    // The key must be absent altogether, so a reported count of "0" would fail too. count() does
    // not insert the key, unlike operator[].
    EXPECT_EQ(s.count("sent-57"), 0u) << sim("state 1");
}

// --- detector modes ---------------------------------------------------------------------

TEST_F(SimulatorModel, FluoroscopicExposureEndsWithItsEndStatus) {
    startSimulator({DetectorConfig{1, 1001, Link::Usb}});
    const std::uint32_t id = connectFirst(1, 1);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(nr.NRSetDetectorMode(id, 3), 1);  // FLUORO
    // The setting call can return before the simulator has the new mode, and the exposure has to
    // run in that mode.
    ASSERT_TRUE(eventually([&] { return state()["mode"] == "3"; }));
    nr.NREnableMeasurement(id);
    // rfind with position 0 can match only at the start, so this asks whether the answer begins
    // with "ok". Here the first attempt must be accepted.
    ASSERT_EQ(sim("expose kvp=70 rate=0.3 time=2000").rfind("ok", 0), 0u);
    NRMeasurementStatus seen{};
    ASSERT_TRUE(eventually([&] {
        const NRDetectorStatus status = nr.NRGetDetectorStatus(id);
        // The latches are gathered over all polls with OR. One that shows in a single poll still
        // counts when the next poll no longer has it.
        seen.StartLatch |= status.Measurement.StartLatch;
        seen.DataLatch |= status.Measurement.DataLatch;
        seen.EndLatch |= status.Measurement.EndLatch;
        return seen.EndLatch != 0;
    }));
    EXPECT_NE(seen.StartLatch, 0);
    EXPECT_NE(seen.DataLatch, 0);
}

TEST_F(SimulatorModel, MammographySelectsTheMammographyTargetFilters) {
    startSimulator({DetectorConfig{1, 1001, Link::Usb}});
    const std::uint32_t id = connectFirst(1, 1);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(nr.NRSetDetectorMode(id, 2), 1);  // MAMMO
    EXPECT_EQ(nr.NRGetNumberOfValidTargetFilters(id, 1), 4);
    // Two places more than the four filters of this mode, so there is room to see whether anything
    // is written behind them.
    NRTargetFilterEntry entries[6];
    // Fills the entries with a pattern that a written entry would not keep, which makes untouched
    // entries recognisable.
    std::memset(entries, 0xA5, sizeof entries);
    std::uint8_t capacity = 6;
    nr.NRGetValidTargetFilters(id, entries, &capacity);
    // The capacity is passed by pointer but stays 6. It is not replaced by the number of entries
    // copied.
    EXPECT_EQ(capacity, 6);
    const char* expected[] = {"Mo/Mo", "Mo/Rh", "W/Rh", "W/Ag"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(entries[i].Name, expected[i]);
    // Nothing is written past the entries copied.
    for (int i = 4; i < 6; ++i)
        EXPECT_EQ(entries[i].Flags, 0xA5);
    NRTargetFilterEntry fallback;
    std::memset(&fallback, 0xA5, sizeof fallback);
    nr.NRGetDefaultTargetFilter(id, &fallback);
    EXPECT_STREQ(fallback.Name, "Mo/Mo");

    // A mode without a list writes nothing at all.
    ASSERT_EQ(nr.NRSetDetectorMode(id, 5), 1);
    // The pattern is laid down again, since the entries still hold the filters of the earlier call
    // and would hide whether this one writes.
    std::memset(entries, 0xA5, sizeof entries);
    std::memset(&fallback, 0xA5, sizeof fallback);
    nr.NRGetValidTargetFilters(id, entries, &capacity);
    nr.NRGetDefaultTargetFilter(id, &fallback);
    EXPECT_EQ(entries[0].Flags, 0xA5);
    EXPECT_EQ(fallback.Flags, 0xA5);
}

// --- radio signal ---------------------------------------------------------------------

TEST_F(SimulatorModel, SignalStrengthOverUsbIsTheDetectorsOwn) {
    startSimulator({DetectorConfig{4, 1001, Link::Usb}});
    const std::uint32_t id = connectFirst(4, 4);
    ASSERT_NE(id, 0u);
    // An exact match, where the test over the radio link asks only for a value above zero. 0x4B is
    // 75.
    EXPECT_EQ(nr.NRGetZigBeeRSSI(id, 4), 0x4B);
}

}  // namespace
}  // namespace nrdll_test
