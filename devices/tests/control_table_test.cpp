// What the simulator answers to each control command, and what its connected detector then
// sends: a table a change of its dispatch must leave as it is.
#include <optional>

#include "sim_fixture.h"

namespace devices_test {
namespace {

// One step of the table: the command line, the answer expected and the packets detector 1 is
// expected to send because of it. An empty sent is a check too: it says that the command made
// detector 1 send nothing.
struct Row {
    const char* line;
    // The answer; "X..." one that starts with X, "...X" one that ends with X.
    std::string answer;
    // What detector 1 sent after it (packetText), joined by " | ", up to the reply to ask.
    const char* sent = "";
    // Some commands change a state without sending anything. For those a request with this code is
    // written afterwards, and its reply shows the change: after battery state=2 percent=40
    // charging=1 the reply to 0B is 0B 02 28 01 00, where 28 is 40 in hexadecimal.
    std::optional<std::uint8_t> ask{};
};

// Leading dots are tested first, so a text with dots at both ends would be matched by its end
// only, with the last dots taken as part of it. Without dots the whole answer has to be equal.
bool answers(const std::string& answer, const std::string& expected) {
    if (expected.starts_with("...")) {
        return answer.ends_with(expected.substr(3));
    }
    if (expected.ends_with("...")) {
        return answer.starts_with(expected.substr(0, expected.size() - 3));
    }
    return answer == expected;
}

// Detector 1 (all-in-one with an mAs meter) connected over USB, detector 2 (a dosimeter)
// plugged but not connected.
class ControlTable : public SimFixture {
  protected:
    void SetUp() override {
        // Detectors are numbered from 1 in the order of this list, the numbers that detector= and
        // the answers use.
        startSimulator({{4, 123456, halvex_sim::Link::Usb}, {3, 42, halvex_sim::Link::Usb}});
        // Only detector 1 gets a device opened on it, so the list command reports connections=1
        // for it and 0 for detector 2, and expose detector=2 is refused.
        device_ = std::make_unique<UsbDevice>(simulator_->usbDevicePath(1));
        ASSERT_TRUE(device_->open());
    }
    // The packets detector 1 sent since the last call, and the reply to ask: a device-type
    // request behind them marks their end.
    std::string sentSince(std::optional<std::uint8_t> ask) {
        // Written before the marker request, so that its reply comes before the marker and is
        // collected with the rest.
        if (ask) {
            device_->write(request(*ask));
        }
        // This is the detector's expected reply to the type request written next, built with the
        // same helper as a request. It must not turn up as an ordinary packet of a row, or the
        // collecting would end early.
        const Bytes marker = request(0x12, {0x02});
        device_->write(request(0x12));
        std::string text;
        // The loop reads one packet on each turn and ends at the marker, which is not added to the
        // text. Reading up to the marker also leaves nothing behind for the next row.
        for (Bytes packet; (packet = device_->nextPacket()) != marker;) {
            // An empty packet means that nothing came in time. The added words make the comparison
            // fail with what did arrive, instead of waiting for a marker that may not come.
            if (packet.empty()) {
                return text + " | nothing more in time";
            }
            text += (text.empty() ? "" : " | ") + packetText(packet);
        }
        return text;
    }
    std::unique_ptr<UsbDevice> device_;
};

// The rows run in order on one simulator, so a row can rest on those before it: the second state 2
// shows the chambers, factors and selection made above it, and the zeroing rows repeat the values
// of the last fluoro exposure. Faults and unplugging are tried on detector 2, because a disturbed
// detector 1 could lose the marker. In the first expose row 0D is followed by 03 20 01, which is
// 800 tenths for kvp=80 with code 1, and 00 03 E8 further on is 1000 tenths for time=100. quit
// stays last, since it ends the simulator.
const Row kRows[] = {
    {"help", "help\n    lists the commands\nlist\n..."},
    {"help", "...\nquit\n    ends the simulator\nok"},
    {"list",
     "1 kind=4 serial=123456 link=usb code=5 measuring=no mode=1 connections=1\n2 kind=3 serial=42 "
     "link=usb code=2 measuring=no mode=1 connections=0\nok"},
    {"state 1", "serial=123456\nhardware=2,1,0\n..."},
    {"state 2", "...\nselected=1:1\nok"},
    {"state", "error: state takes one detector number"},
    {"state 3", "error: detector must be 1 to 2"},
    {"state 0", "error: detector must be 1 to 2"},
    {"state 1 2", "error: state takes one detector number"},
    {"state 1 x=1", "error: state takes one detector number"},
    {"", "error: empty command"},
    {"   ", "error: empty command"},
    {"expose kvp=80 kvp=90", "error: 'kvp' is given twice"},
    {"bogus", "error: unknown command 'bogus' (try help)"},
    {"bogus detector=1", "error: unknown command 'bogus' (try help)"},
    {"bogus detector=9", "error: detector must be 1 to 2"},
    {"period ms=0", "ok"},
    {"period", "error: period takes ms=N"},
    {"period ms=x", "error: ms must be a whole number up to 3600000"},
    {"period ms=3600001", "error: ms must be a whole number up to 3600000"},
    {"period ms=1 foo=2", "error: period takes no option 'foo'"},
    {"expose kvp=80 time=100", "ok",
     "0C 00 01 00 | 0D 03 20 01 03 2C 01 03 18 01 00 00 2E FB 01 00 01 D5 D3 01 00 03 E8 01 00 00 "
     "01 01 00 00 01 00 00 01 1C 01 | 57 01 42 C8 00 00 01 41 20 00 00 01 41 20 00 00 01 00 00 00 "
     "01 | 57 03 42 C8 00 00 01 41 20 00 00 01 41 20 00 00 01 00 00 00 01"},
    {"expose mode=fluoro time=500 detector=1", "ok",
     "0C 00 01 00 | 0D 02 BC 01 02 C7 01 02 B5 01 00 00 2E FB 01 00 00 5D F7 01 00 00 05 01 00 00 "
     "08 01 00 96 01 00 50 01 18 01 | 0D 02 BC 01 02 C7 01 02 B5 01 00 00 2E FB 01 00 00 5D F7 01 "
     "00 00 05 01 00 00 08 01 00 96 01 00 50 01 18 01 | 0C 00 03 00 | 57 01 41 A0 00 00 01 41 20 "
     "00 00 01 3F A0 00 00 01 00 00 00 08 | 57 03 41 A0 00 00 01 41 20 00 00 01 3F A0 00 00 01 00 "
     "00 00 08"},
    {"expose detector=2", "error: no detector is connected"},
    {"expose detector=3", "error: detector must be 1 to 2"},
    {"expose detector=x", "error: detector must be 1 to 2"},
    {"expose kv=80", "error: unknown exposure value 'kv'"},
    {"queue kvp=70", "ok"},
    {"queue now", "error: queue takes the options of expose"},
    {"queue kv=1", "error: unknown exposure value 'kv'"},
    {"queue kvp=70 detector=0", "error: detector must be 1 to 2"},
    {"taken", "ok"},
    {"taken detector=1", "ok"},
    {"taken now", "error: taken takes detector=N only"},
    {"taken x=1", "error: taken takes no option 'x'"},
    {"status code=7", "ok", "0C 00 07 00"},
    {"status code=1 detector=1", "ok", "0C 00 01 00"},
    {"status", "error: status takes code=1 to 7"},
    {"status code=0", "error: status takes code=1 to 7"},
    {"status code=8", "error: code must be a whole number up to 7"},
    {"status code=1 foo=1", "error: status takes no option 'foo'"},
    {"zeroing on", "ok", "57 08 41 A0 00 00 01 41 20 00 00 01 3F A0 00 00 01 00 00 00 08"},
    {"zeroing off detector=1", "ok",
     "57 04 41 A0 00 00 01 41 20 00 00 01 3F A0 00 00 01 00 00 00 08"},
    {"zeroing", "error: zeroing takes on or off"},
    {"zeroing maybe", "error: zeroing takes on or off"},
    {"zeroing on x=1", "error: zeroing takes no option 'x'"},
    {"key 3", "ok", "35 03"},
    {"key 6 detector=1", "ok", "35 06"},
    {"key 7", "error: key takes a key number 1 to 6"},
    {"key 0", "error: key takes a key number 1 to 6"},
    {"key", "error: key takes a key number 1 to 6"},
    {"key 1 x=1", "error: key takes no option 'x'"},
    {"battery state=2 percent=40 charging=1", "ok", "0B 02 28 01 00", 0x0B},
    {"battery", "ok", "0B 01 55 00 00", 0x0B},
    {"battery state=0", "error: state must be 1 to 3"},
    {"battery state=4", "error: state must be a whole number up to 3"},
    {"battery percent=101", "error: percent must be a whole number up to 100"},
    {"battery charging=2", "error: charging must be a whole number up to 1"},
    {"battery x=1", "error: battery takes no option 'x'"},
    {"chambers clear detector=2", "ok"},
    {"chambers clear", "ok"},
    {"chambers", "error: chambers takes clear"},
    {"chambers all", "error: chambers takes clear"},
    {"chambers clear x=1", "error: chambers takes no option 'x'"},
    {"chamber name=A factors=X:1.5e6:2;Y:2 default=2 detector=2", "ok 1"},
    {"chamber name=B id=7 detector=2", "ok 7"},
    {"chamber name=C id=7 detector=2", "ok 0"},
    {"chamber name=B", "error: detector 1 has no ion chambers"},
    {"chamber", "error: chamber needs name= of 1 to 15 characters"},
    {"chamber name=ThisNameIsTooLong detector=2",
     "error: chamber needs name= of 1 to 15 characters"},
    {"chamber name=A now detector=2", "error: chamber takes name=, factors=, default= and id="},
    {"chamber name=A x=1 detector=2", "error: chamber takes no option 'x'"},
    {"chamber name=A factors=bad detector=2",
     "error: factor 'bad' is not NAME:CONSTANT[:UNIT] with a name of 1 to 15 characters and a unit "
     "1 to 4"},
    {"chamber name=A default=x detector=2", "error: default must be a whole number up to 65535"},
    {"chamber name=A id=65536 detector=2", "error: id must be a whole number up to 65535"},
    {"select chamber=1 cal=2 detector=2", "ok"},
    {"state 2",
     "...\nchamber-1=A\nfactor-1-1=X,1500000,2\nfactor-1-2=Y,2,1\nchamber-7=B\nselected=1:2\nok"},
    {"select chamber=1", "error: select takes chamber=N cal=N"},
    {"select chamber=x cal=1", "error: chamber must be a whole number up to 65535"},
    {"select chamber=1 cal=1 x=1", "error: select takes no option 'x'"},
    {"select now chamber=1 cal=1", "error: select takes chamber= and cal="},
    {"fault",
     "error: fault takes one of silence, badcheck, badlength, split, merge, delay, disconnect, "
     "refuse, clear"},
    {"fault sideways",
     "error: fault takes one of silence, badcheck, badlength, split, merge, delay, disconnect, "
     "refuse, clear"},
    {"fault silence from=51 detector=2", "ok"},
    {"fault refuse command=50 detector=2", "ok"},
    {"fault refuse detector=2", "error: refuse takes command=50 or command=51"},
    {"fault refuse command=52 detector=2", "error: refuse takes command=50 or command=51"},
    {"fault silence command=51 detector=2",
     "error: silence takes from=HH, refuse command=HH (hex)"},
    {"fault refuse from=51 detector=2", "error: silence takes from=HH, refuse command=HH (hex)"},
    {"fault silence from=XYZ detector=2", "error: silence takes from=HH, refuse command=HH (hex)"},
    {"fault delay ms=x detector=2", "error: ms must be a whole number up to 60000"},
    {"fault delay ms=60001 detector=2", "error: ms must be a whole number up to 60000"},
    {"fault merge count=0 detector=2", "error: count must be at least 1"},
    {"fault merge count=1001 detector=2", "error: count must be a whole number up to 1000"},
    {"fault badcheck count=3 detector=2", "ok"},
    {"fault clear x=1", "error: fault takes no option 'x'"},
    {"fault clear", "ok"},
    {"unplug 2", "ok"},
    {"list",
     "1 kind=4 serial=123456 link=usb code=5 measuring=no mode=1 connections=1\n2 kind=3 serial=42 "
     "link=usb code=2 measuring=no mode=1 connections=0 unplugged\nok"},
    {"plug 2", "ok"},
    {"unplug", "error: unplug takes one detector number"},
    {"plug 3", "error: detector must be 1 to 2"},
    {"plug 0", "error: detector must be 1 to 2"},
    {"unplug 2 x=1", "error: unplug takes one detector number"},
    {"plug 1 2", "error: plug takes one detector number"},
    {"quit", "ok"},
};

// One test walks the whole table, because splitting it would start a fresh simulator for each part
// and lose the state that later rows need. A new row belongs where the state it needs has been set
// up, and must not upset the rows after it.
TEST_F(ControlTable, EveryCommandIsAnsweredAsBefore) {
    for (const auto& row : kRows) {
        // Names the command in the failure output, as the checks below are the same lines for each
        // row.
        SCOPED_TRACE(row.line);
        const std::string answer = run(row.line);
        // These checks do not stop the test on a failure, so the packets are still collected after
        // a wrong answer and the next row starts with none left over.
        EXPECT_TRUE(answers(answer, row.answer)) << answer;
        // The whole text is compared, so an extra, missing or reordered packet fails the row as
        // much as a changed byte does.
        EXPECT_EQ(sentSince(row.ask), row.sent);
    }
}

}  // namespace
}  // namespace devices_test
