// What the detector answers to each request of its protocol, byte for byte, with what it logs
// and what it then keeps: a table a change of its dispatch must leave as it is.
#include <cstring>
#include <ctime>

#include "sim_fixture.h"

namespace devices_test {
namespace {

// One request to the detector, without its framing: run() adds the start, length and check bytes
// through request(). A step written as {0x0C} has an empty payload, which is itself a test of
// length for commands that need bytes, such as 0x10.
struct Step {
    std::uint8_t command;
    Bytes payload{};
};

// One row of the table, filled by position, so a new field belongs at the end with a default or
// the rows would shift. The last three fields may be left out: a row that stops after its replies
// expects no messages, makes no claim about the state and uses device type 2.
struct Case {
    const char* what;
    // Decides which requests the detector takes at all: 0x13 is ignored by kind 2, 0x60 by kind 3
    // and 0x44 by kind 4, each with a message and no reply, while kind 5 answers 0x44.
    std::uint8_t kind;
    // Sent in this order to one detector, so a later request sees what an earlier one left: after
    // 0x15 with 0, 0, 7, request 0x06 answers 00 00 07. Where the detector sends a transfer, the
    // row must also play the other side's acknowledgements, 0x1B with the command of the packet
    // received. An acknowledgement of another packet does not move the transfer on: with 0x0F
    // waiting, {0x1B, {0x23}} brings nothing and {0x1B, {0x0F}} brings the first block.
    std::vector<Step> requests;
    // Every packet the detector wrote (packetText), joined by " | ".
    const char* replies;
    // Compared as a whole, so the default demands that the detector logs nothing. A row whose
    // requests are dropped or ignored must list each message in the order of the requests, each
    // ended by a line break.
    const char* logged = "";  // its messages, one a line
    // Only searched for in the state text, so an empty one matches whatever the state is. The line
    // breaks in it matter: the leading one in "\nmode=3" keeps it from matching inside
    // "power-mode=3", and the one at the end keeps "setup=7" from matching a longer number.
    const char* state = "";   // a part of its state afterwards
    // Changes what the detector reports for the same request: hardware version 5, 6, 7, once set,
    // is read back as 05 06 07 with type 2 but as 05 00 00 with type 1.
    std::uint8_t deviceType = 2;
};

// A payload of n bytes: the bytes given, then a name, then zeros.
Bytes field(Bytes head, const std::string& name, std::size_t n) {
    // The name follows the head directly, with no length and no terminator of its own; the zeros
    // after it mark its end. A name that fills its field exactly has none.
    head.insert(head.end(), name.begin(), name.end());
    // Fixes the total size, head included, since the detector drops a request of the wrong length.
    // For the measurement settings, 6 head bytes and the 10 of "W/Al 2.5mm" are followed by 5
    // zeros to make 21. A name that is too long is cut here and does not lengthen the payload.
    head.resize(n, 0);
    return head;
}

Bytes single(Bytes head, float value) {
    std::uint32_t bits = 0;
    // Copies the bit pattern as it is. A cast to an integer would convert the value, turning 1.5
    // into 1, and reading the float through an integer pointer is undefined in C++.
    std::memcpy(&bits, &value, 4);
    // Takes the bytes at shifts 24, 16, 8 and 0, so the order does not depend on the machine's
    // own. The shift must be signed: it ends the loop by reaching -8, which an unsigned one never
    // would.
    for (int shift = 24; shift >= 0; shift -= 8) {
        head.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return head;
}

// Puts byte strings one after another to build payloads of mixed fields. The sizes of the parts
// must add up to what the command takes: for 0x49, a field of 19 bytes, a float of 4 and a unit of
// 1 make the 24 it asks for, and for 0x66, 1, 36 and 4 make 41.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Plays the requests of a row on a detector of its own and returns the packets it wrote as text.
// It does not compare anything; the caller does. The messages are appended to logged, which must
// therefore come in empty, while state is overwritten. The expected fields of the row are not read
// here, so a caller may leave them empty and check the results in its own way.
std::string run(const Case& c, std::string& logged, std::string& state) {
    // Nothing here runs the loop: the replies that count are those written while the detector is
    // attached and handles its requests. An answer put off to a later turn of the loop would be
    // missing from the result.
    halvex_sim::EventLoop loop;
    // The values are fixed because they show up in the expected bytes. The serial number 123456 is
    // 0x01E240, read back as 01 E2 40 by requests 0x06, 0x1E and 0x1A, so changing it breaks those
    // rows.
    halvex_sim::DetectorConfig config{c.kind, 123456, halvex_sim::Link::Usb};
    config.deviceType = c.deviceType;
    config.calDate = halvex_sim::CalDate{15, 3, 26};
    // Read back by request 0x5D as 14 03 1A, which is 20, 3, 26. It differs from calDate, so an
    // answer that took the wrong one of the two dates would show.
    config.masCalDate = halvex_sim::CalDate{20, 3, 26};
    // The number 1 is the one in "detector 1:" at the start of the messages. The callback adds the
    // line break that the expected text has after each message, the last one included. It writes
    // to the caller's string by reference, which outlives the detector.
    halvex_sim::Detector detector(
        1, config, loop, {[&](const std::string& message) { logged += message + "\n"; }, {}});
    RecordingSession session;
    // Must come before the first request, so that the detector has a session to write to. The same
    // session is named again as the sender of each request.
    detector.attach(session);
    for (const auto& step : c.requests) {
        detector.receive(session, request(step.command, step.payload));
    }
    std::string replies;
    // The separator goes between chunks and not after the last, so a row without replies gives an
    // empty string. Each chunk is turned into text as one packet: a detector that wrote two
    // packets at once, or one in pieces, would give a different text even with the same bytes.
    for (const auto& chunk : session.chunks) {
        replies += (replies.empty() ? "" : " | ") + packetText(chunk);
    }
    // Taken after the last request, so a row sees only the final state. The ADCF row sets its
    // values twice, and its expected state shows those of the second setting alone.
    state = detector.stateText();
    return replies;
}

// Defined ahead of kCases, which copies it while the program starts: such objects of one file are
// set up in the order they are written. Its 11 bytes are the length 0x13 takes. The count of 5
// comes back in the header, 0F 00 00 00 05, and the block 0x23 then holds one byte and five values
// of four bytes: 0, 16, 32, 48 and 64. All of them fit in one block, so 0x24 follows as soon as
// that is acknowledged.
const Bytes kWaveform{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5};  // option, first 0, step 1, 5 samples

// Rows are independent, so they can be added or moved freely. Settings are mostly answered by 0x1B
// and the command they acknowledge, as 1B 03 for 0x03, while most of the dosimeter requests are
// answered under their own command. The answers start with the command, without start, length or
// check byte. Long packets stand only as a size and eight hex digits, as in <106 bytes 9E0C3300>,
// so a change inside one shows as a mismatch but not where it lies. Rows for rejected requests
// expect no reply and one message per request.
const Case kCases[] = {
    // Queries.
    {"status", 4, {{0x0C}}, "0C 00 02 00"},
    {"device code", 4, {{0x05}}, "05 05"},
    {"device code of a dosimeter", 5, {{0x05}}, "05 06"},
    {"serial", 4, {{0x06}, {0x1E}}, "06 01 E2 40 | 1E 01 E2 40"},
    {"versions", 4, {{0x07}, {0x1D}}, "07 02 01 00 03 0C 00 07 | 1D 01 04 02"},
    {"calibration table", 4, {{0x08}}, "08 <106 bytes 9E0C3300>"},
    {"self-test results", 4, {{0x09}, {0x0A}}, "09 01 01 01 | 0A 01 01 01"},
    {"battery", 4, {{0x0B}}, "0B 01 55 00 00"},
    {"measured data",
     4,
     {{0x0D}},
     "0D 03 20 01 03 2C 01 03 18 01 00 00 2E FB 01 00 01 D5 D3 01 00 03 E8 01 00 00 01 01 00 00 01 "
     "00 00 01 1C 01"},
    {"waveform samples", 4, {{0x0E, {0}}}, "0E 00 00 03 E8"},
    {"channel data",
     4,
     {{0x11}},
     "11 00 00 04 30 01 00 00 04 41 01 00 00 04 52 01 00 00 04 63 01 00 00 04 74 01 00 00 04 85 01 "
     "00 00 04 96 01 00 00 04 A7 01"},
    {"device type", 4, {{0x12}}, "12 02"},
    {"detector information", 4, {{0x1A}}, "1A 01 E2 40 05 01 01 01 01 01 01 02 01 00 03 0C 00 07"},
    {"calibration and offset data",
     4,
     {{0x2D}, {0x32}},
     "2D <200 bytes FF078FE1> | 32 <192 bytes F19B0305>"},
    {"signal strength", 4, {{0x69}, {0x69, {1, 2}}}, "69 4B | 69 4B"},
    // Settings, acknowledged.
    {"detector mode", 4, {{0x01, {3}}, {0x01, {9}}}, "1B 01 | 1B 01", "", "\nmode=3\nsetup=1\n"},
    {"measurement settings",
     4,
     {{0x02, field({1, 0x01, 0x2C, 50, 0x0F, 2}, "W/Al 2.5mm", 21)}},
     "1B 02",
     "",
     "dose-unit=2\nrate-unit=4\nfluoro-type=2\ntime-unit=2\ndelay=300\ninclude-delay=1\npercent-kv="
     "50\ntarget-filter=W/Al 2.5mm\n"},
    {"set-up", 4, {{0x03, {7}}}, "1B 03", "", "setup=7\n"},
    {"commands that are only acknowledged",
     4,
     {{0x10, {1}},
      {0x33, {1}},
      {0x34, {1}},
      {0x36, {1}},
      {0x6B, {1}},
      {0x6E, {1}},
      {0x2E, {1}},
      {0x6C, {1}},
      {0x2F},
      {0x2F, {1, 2}},
      {0x14},
      {0x6D, {1}},
      {0x6F}},
     "1B 10 | 1B 33 | 1B 34 | 1B 36 | 1B 6B | 1B 6E | 1B 2E | 1B 6C | 1B 2F | 1B 2F | 1B 14 | 1B "
     "6D | 1B 6F"},
    {"commands that are acknowledged take their byte",
     4,
     {{0x10}, {0x33}, {0x34}, {0x36}, {0x6B}, {0x6E}, {0x2E}, {0x6C}},
     "",
     "detector 1: request 0x10 with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x33 "
     "with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x34 with 0 payload bytes "
     "dropped (it takes 1)\ndetector 1: request 0x36 with 0 payload bytes dropped (it takes "
     "1)\ndetector 1: request 0x6B with 0 payload bytes dropped (it takes 1)\ndetector 1: request "
     "0x6E with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x2E with 0 payload "
     "bytes dropped (it takes 1)\ndetector 1: request 0x6C with 0 payload bytes dropped (it takes "
     "1)\n"},
    {"measurements on and off",
     4,
     {{0x04}, {0x27}, {0x04}},
     "1B 04 | 1B 27 | 1B 04",
     "",
     "measuring=1\n"},
    {"the library's disconnect ends measuring unanswered",
     4,
     {{0x04}, {0x28}},
     "1B 04",
     "",
     "measuring=0\n"},
    {"serial number set", 4, {{0x15, {0, 0, 7}}, {0x06}}, "1B 15 | 06 00 00 07"},
    {"hardware version set", 4, {{0x16, {5, 6, 7}}, {0x07}}, "1B 16 | 07 05 06 07 03 0C 00 07"},
    {"a readout unit's hardware version",
     4,
     {{0x16, {5, 6, 7}}, {0x07}},
     "1B 16 | 07 05 00 00 03 0C 00 07",
     "",
     "",
     1},
    {"power mode", 4, {{0x18, {1}}}, "1B 18", "", "power-mode=1\n"},
    {"shut down", 4, {{0x18, {3}}}, "1B 18 | 1C 00", "detector 1: shut down\n", "power-mode=3\n"},
    {"connection", 4, {{0x19}, {0x19, {2}}}, "", "", "connect-flag=2\n"},
    {"an acknowledgement nothing waits for",
     4,
     {{0x1B, {0x0C}}, {0x1B}},
     "",
     "detector 1: request 0x1B with 0 payload bytes dropped (it takes 1)\n",
     "acknowledged-0C=1\n"},
    // The detector's transfers, each packet acknowledged.
    {"kV waveform",
     4,
     {{0x13, kWaveform}, {0x1B, {0x0F}}, {0x1B, {0x23}}, {0x1B, {0x24}}, {0x1B, {0x24}}},
     "1B 13 | 0F 00 00 00 05 | 23 00 00 00 00 00 00 00 00 10 00 00 00 20 00 00 00 30 00 00 00 40 | "
     "24"},
    {"kV waveform of a detector without one",
     2,
     {{0x13, kWaveform}, {0x0E, {0}}, {0x0D}},
     "",
     "detector 1: request 0x13 ignored: not a command of kind 2\ndetector 1: request 0x0E ignored: "
     "not a command of kind 2\ndetector 1: request 0x0D ignored: not a command of kind 2\n"},
    {"mA waveform",
     4,
     {{0x60, {0, 0, 0, 0, 0, 2, 0, 0, 0, 3}}, {0x1B, {0x61}}, {0x1B, {0x62}}, {0x1B, {0x63}}},
     "1B 60 | 61 00 00 00 03 00 | 62 00 00 00 00 00 00 00 00 29 00 00 00 51 | 63"},
    {"mA waveform of a detector without one",
     3,
     {{0x60, {0, 0, 0, 0, 0, 2, 0, 0, 0, 3}}, {0x5F}, {0x6A, {0, 0, 1, 2}}, {0x57}},
     "",
     "detector 1: request 0x60 ignored: not a command of kind 3\ndetector 1: request 0x5F ignored: "
     "not a command of kind 3\ndetector 1: request 0x6A ignored: not a command of kind 3\ndetector "
     "1: request 0x57 ignored: not a command of kind 3\n"},
    {"mA points",
     4,
     {{0x6A, {0, 1, 2, 3}}, {0x6A, {0, 0, 0, 40}}},
     "6A 00 00 14 00 00 3D 00 00 64 | 6A <78 bytes 2DFE468D>"},
    {"a repeated packet waits for its own acknowledgement",
     4,
     {{0x13, kWaveform}, {0x1B, {0x23}}, {0x1B, {0x0F}}},
     "1B 13 | 0F 00 00 00 05 | 23 00 00 00 00 00 00 00 00 10 00 00 00 20 00 00 00 30 00 00 00 40"},
    {"chamber file",
     5,
     {{0x44}, {0x1B, {0x44}}, {0x1B, {0x59}}, {0x1B, {0x59}}, {0x1B, {0x5A}}},
     "44 00 54 | 59 <81 bytes 4C3E375F> | 59 01 37 09 32 0D | 5A"},
    {"chamber file of a detector without chambers",
     4,
     {{0x44}, {0x56}},
     "",
     "detector 1: request 0x44 ignored: not a command of kind 4\ndetector 1: request 0x56 ignored: "
     "not a command of kind 4\n"},
    {"byte-array exchange",
     4,
     {{0x39, {0, 3}}, {0x3A, {0, 1, 2, 3}}, {0x3B}, {0x1B, {0x3C}}, {0x1B, {0x3D}}, {0x1B, {0x3E}}},
     "1B 39 | 1B 3A | 1B 3B | 3C 00 03 | 3D 00 01 02 03 | 3E"},
    {"byte-array blocks out of their transfer",
     4,
     {{0x3A, {0, 1}}, {0x3B}, {0x39, {0, 2}}, {0x3A, {1, 1}}, {0x3A}},
     "1B 3B | 1B 39",
     "detector 1: byte-array block outside a transfer dropped\ndetector 1: byte-array block 1 out "
     "of order (0 expected)\ndetector 1: byte-array block outside a transfer dropped\n"},
    // Transfers from the library.
    {"upload",
     4,
     {{0x29, field({}, "TTTTTTTTTTTTTTT", 24)},
      {0x29, join({Bytes(16, 'T'), {0, 0, 0, 3}, Bytes(4, 0)})},
      {0x1B, {0x30}},
      {0x2A},
      {0x2B, {0, 9, 8, 7, 6}},
      {0x2C, {1}},
      {0x1B, {0x31}}},
     "1B 29 | 30 | 1B 29 | 30 | 1B 2A | 1B 2B | 1B 2C | 31 02"},
    {"upload out of order",
     4,
     {{0x2B, {0, 1}},
      {0x29, join({Bytes(16, 'T'), {0, 0, 0, 2}, Bytes(4, 0)})},
      {0x2B, {1, 1, 2}},
      {0x2C, {1}},
      {0x2C, {1, 1}}},
     "1B 29 | 30 | 1B 2C | 31 02",
     "detector 1: upload block outside a transfer dropped\ndetector 1: upload block 1 out of order "
     "(0 expected)\ndetector 1: request 0x2C with 2 payload bytes dropped (it takes 1)\n"},
    {"firmware",
     4,
     {{0x17, join({{1, 0, 0, 0, 0, 2}, Bytes(16, 0xAB)})},
      {0x1B, {0x26}},
      {0x1F},
      {0x20, {0, 1, 2}},
      {0x21, {1}},
      {0x21, {2}}},
     "1B 17 | 26 | 1B 1F | 1B 20 | 1B 21 | 25 01 | 1B 21 | 25 02"},
    {"firmware refused as failed",
     4,
     {{0x17, join({{1, 0, 0, 0, 0, 2}, Bytes(16, 0)})}, {0x20, {0, 1}}, {0x21, {2}}},
     "1B 17 | 26 | 1B 20 | 1B 21 | 25 02"},
    // Dosimeter and mAs meter.
    {"dosimeter mode",
     5,
     {{0x3F, {5}}, {0x40}, {0x3F, {0xFF}}, {0x40}},
     "3F | 40 05 | 3F | 40 07",
     "",
     "dosimeter-mode=4\ndosimeter-flag=1\n"},
    {"dosimeter units",
     5,
     {{0x41, {2, 3, 0, 9, 1, 4}}, {0x42}},
     "41 | 42 02 03 00 09 01 04",
     "",
     "units=2,3,1,4,9\n"},
    {"chambers counted, deleted, renamed",
     5,
     {{0x43}, {0x46, {0, 1}}, {0x43}, {0x47, field({0, 2}, "Renamed", 17)}, {0x43}},
     "43 02 | 46 | 43 01 | 47 | 43 01",
     "",
     "chamber-2=Renamed\n"},
    {"factors deleted",
     5,
     {{0x48, {0, 1, 0, 2}}, {0x48, {0, 9, 0, 1}}},
     "48 | 48",
     "",
     "chamber-1=RC6\nfactor-1-1=Radio,9120000,1\nchamber-2="},
    {"factor edited",
     5,
     {{0x49, join({single(field({0, 1, 0, 1}, "Soft", 19), 1.5e-9F), {3}})}},
     "49",
     "",
     "factor-1-1=Soft,1.5E-09,3\n"},
    {"factor edited with its unit",
     5,
     {{0x49, join({single(field({0, 2, 0, 3}, "Hard", 19), 2.5e6F), {4}})}},
     "49",
     "",
     "factor-2-3=Hard,2500000,4\n"},
    {"offsets",
     5,
     {{0x4A, single(single({}, 1.5F), -2.25F)}, {0x4B}},
     "4A | 4B 3F C0 00 00 C0 10 00 00",
     "",
     "offsets=1.5,-2.25\n"},
    {"ADCF",
     5,
     {{0x4D},
      {0x4C, single(single(single({1, 2}, 0.5F), 2.0F), -1.0F)},
      {0x4D},
      {0x4C, single(single(single({2, 1}, 0), 0), 0)},
      {0x4D}},
     "4D 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 4C | 4D 01 02 3F 80 "
     "00 00 00 00 00 00 3F 00 00 00 40 00 00 00 BF 80 00 00 | 4C | 4D 00 01 3F 80 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00",
     "",
     "adcf-mode=2\nadcf-flags=0,1\nadcf=1,0,0,0,0\n"},
    {"selection",
     5,
     {{0x4F}, {0x4E, {0, 2, 0, 3}}, {0x4F}, {0x4E, {0, 9, 0, 9}}, {0x4F}},
     "4F 00 01 52 43 36 00 00 00 00 00 00 00 00 00 00 00 00 00 01 52 61 64 69 6F 00 00 00 00 00 00 "
     "00 00 00 00 | 4E | 4F 00 02 4D 61 6D 6D 6F 20 31 35 63 63 00 00 00 00 00 00 03 4D 61 6D 6D "
     "6F 00 00 00 00 00 00 00 00 00 00 | 4E | 4F 00 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     "",
     "selected=9:9\n"},
    {"chambers and factors added",
     5,
     {{0x50, field({}, "New", 15)},
      {0x51, join({single(field({0, 3}, "Gen", 17), 2.0F), {3}})},
      {0x51, join({single(field({0, 8}, "Lost", 17), 2.0F), {3}})},
      {0x43}},
     "50 00 03 | 51 00 04 | 51 00 00 | 43 03",
     "",
     "chamber-3=New\nfactor-3-4=Gen,2,3\n"},
    {"chambers deleted all",
     5,
     {{0x52}, {0x43}, {0x4F}, {0x44}},
     "52 | 43 00 | 4F 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 | 44 00 02",
     "",
     "3008,3009\nselected=1:1\n"},
    {"reset and unlock", 5, {{0x53}, {0x54}, {0x53, {1}}}, "53 | 54 | 53"},
    {"dosimeter and mAs readings",
     5,
     {{0x56}, {0x57}},
     "56 <80 bytes 89C0560C> | 57 03 42 C8 00 00 01 41 20 00 00 01 41 20 00 00 01 00 00 00 01"},
    {"mAs input and calibration date",
     4,
     {{0x5C}, {0x5B, {2}}, {0x5C}, {0x5D}, {0x5E, {1, 2, 27}}, {0x5D}},
     "5C 01 | 5B | 5C 02 | 5D 14 03 1A | 5E | 5D 01 02 1B",
     "",
     "mas-input=2\n"},
    {"mAs waveform samples", 4, {{0x5F}}, "5F 00 00 03 E8 00 0A"},
    {"mAs calibration constants",
     4,
     {{0x65, {1}},
      {0x65, {7}},
      {0x66, join({{1}, Bytes(36, 0), {0, 0, 0, 42}})},
      {0x66, join({{9}, Bytes(40, 1)})},
      {0x65, {1}}},
     "65 01 00 00 07 D8 00 00 07 D9 00 00 07 D0 00 00 07 D1 00 00 07 D2 00 00 07 D3 00 00 07 D4 00 "
     "00 07 D5 00 00 07 D6 00 00 07 D7 | 65 02 00 00 0B C0 00 00 0B C1 00 00 0B B8 00 00 0B B9 00 "
     "00 0B BA 00 00 0B BB 00 00 0B BC 00 00 0B BD 00 00 0B BE 00 00 0B BF | 66 | 66 | 65 01 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 2A",
     "",
     "mas-constants-1=0,0,0,0,0,0,0,42,0,0\n"},
    {"mAs calibration settings and diagnostics",
     4,
     {{0x67, {2}}, {0x68}},
     "67 02 01 00 00 03 E8 | 68 00 00 10 00 00 00 00 0C 40 53 33 33 41 C8 00 00 00 01"},
    // What the detector does not take.
    {"requests of another length are dropped",
     4,
     {{0x01},      {0x02, {1}}, {0x03, {1, 2}}, {0x15, {1}}, {0x16},      {0x18},
      {0x37, {1}}, {0x05, {1}}, {0x06, {1}},    {0x07, {1}}, {0x08, {1}}, {0x09, {1}},
      {0x0A, {1}}, {0x0B, {1}}, {0x0C, {1}},    {0x0D, {1}}, {0x0E},      {0x11, {1}},
      {0x12, {1}}, {0x1A, {1}}, {0x1D, {1}},    {0x1E, {1}}, {0x2D, {1}}, {0x32, {1}},
      {0x38, {1}}, {0x13},      {0x60},         {0x44, {1}}, {0x39},      {0x29},
      {0x17},      {0x1B},      {0x1B, {1, 2}}},
     "",
     "detector 1: request 0x01 with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x02 "
     "with 1 payload bytes dropped (it takes 21)\ndetector 1: request 0x03 with 2 payload bytes "
     "dropped (it takes 1)\ndetector 1: request 0x15 with 1 payload bytes dropped (it takes "
     "3)\ndetector 1: request 0x16 with 0 payload bytes dropped (it takes 3)\ndetector 1: request "
     "0x18 with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x37 with 1 payload "
     "bytes dropped (it takes 6)\ndetector 1: request 0x05 with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x06 with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x07 with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x08 with 1 payload "
     "bytes dropped (it takes 0)\ndetector 1: request 0x09 with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x0A with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x0B with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x0C with 1 payload "
     "bytes dropped (it takes 0)\ndetector 1: request 0x0D with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x0E with 0 payload bytes dropped (it takes 1)\ndetector 1: request "
     "0x11 with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x12 with 1 payload "
     "bytes dropped (it takes 0)\ndetector 1: request 0x1A with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x1D with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x1E with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x2D with 1 payload "
     "bytes dropped (it takes 0)\ndetector 1: request 0x32 with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x38 with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x13 with 0 payload bytes dropped (it takes 11)\ndetector 1: request 0x60 with 0 payload "
     "bytes dropped (it takes 10)\ndetector 1: request 0x44 with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x39 with 0 payload bytes dropped (it takes 2)\ndetector 1: request "
     "0x29 with 0 payload bytes dropped (it takes 24)\ndetector 1: request 0x17 with 0 payload "
     "bytes dropped (it takes 22)\ndetector 1: request 0x1B with 0 payload bytes dropped (it takes "
     "1)\ndetector 1: request 0x1B with 2 payload bytes dropped (it takes 1)\n"},
    {"dosimeter requests of another length are dropped",
     5,
     {{0x3F},      {0x40, {1}}, {0x41},
      {0x42, {1}}, {0x43, {1}}, {0x46},
      {0x47},      {0x48},      {0x48, {0, 1, 0}},
      {0x49},      {0x4A},      {0x4B, {1}},
      {0x4C},      {0x4D, {1}}, {0x4E},
      {0x4F, {1}}, {0x50},      {0x51},
      {0x56, {1}}, {0x57, {1}}, {0x5B},
      {0x5C, {1}}, {0x5D, {1}}, {0x5E},
      {0x5F, {1}}, {0x65},      {0x66},
      {0x67},      {0x68, {1}}, {0x6A}},
     "",
     "detector 1: request 0x3F with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x40 "
     "with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x41 with 0 payload bytes "
     "dropped (it takes 6)\ndetector 1: request 0x42 with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x43 with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x46 with 0 payload bytes dropped (it takes 2)\ndetector 1: request 0x47 with 0 payload "
     "bytes dropped (it takes 17)\ndetector 1: request 0x48 with 0 payload bytes dropped\ndetector "
     "1: request 0x48 with 3 payload bytes dropped\ndetector 1: request 0x49 with 0 payload bytes "
     "dropped (it takes 24)\ndetector 1: request 0x4A with 0 payload bytes dropped (it takes "
     "8)\ndetector 1: request 0x4B with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x4C with 0 payload bytes dropped (it takes 14)\ndetector 1: request 0x4D with 1 payload "
     "bytes dropped (it takes 0)\ndetector 1: request 0x4E with 0 payload bytes dropped (it takes "
     "4)\ndetector 1: request 0x4F with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x50 with 0 payload bytes dropped (it takes 15)\ndetector 1: request 0x51 with 0 payload "
     "bytes dropped (it takes 22)\ndetector 1: request 0x56 with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x57 with 1 payload bytes dropped (it takes 0)\ndetector 1: request "
     "0x5B with 0 payload bytes dropped (it takes 1)\ndetector 1: request 0x5C with 1 payload "
     "bytes dropped (it takes 0)\ndetector 1: request 0x5D with 1 payload bytes dropped (it takes "
     "0)\ndetector 1: request 0x5E with 0 payload bytes dropped (it takes 3)\ndetector 1: request "
     "0x5F with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x65 with 0 payload "
     "bytes dropped (it takes 1)\ndetector 1: request 0x66 with 0 payload bytes dropped (it takes "
     "41)\ndetector 1: request 0x67 with 0 payload bytes dropped (it takes 1)\ndetector 1: request "
     "0x68 with 1 payload bytes dropped (it takes 0)\ndetector 1: request 0x6A with 0 payload "
     "bytes dropped (it takes 4)\n"},
    {"unknown requests are ignored",
     4,
     {{0x00}, {0x1C}, {0x22}, {0x3C}, {0x45}, {0x55}, {0x58}, {0x64}, {0x70}, {0xFF}},
     "",
     "detector 1: unknown request 0x00 ignored\ndetector 1: unknown request 0x1C ignored\ndetector "
     "1: unknown request 0x22 ignored\ndetector 1: unknown request 0x3C ignored\ndetector 1: "
     "unknown request 0x45 ignored\ndetector 1: unknown request 0x55 ignored\ndetector 1: unknown "
     "request 0x58 ignored\ndetector 1: unknown request 0x64 ignored\ndetector 1: unknown request "
     "0x70 ignored\ndetector 1: unknown request 0xFF ignored\n"},
};

// Goes through the whole table even when a row fails: the checks are EXPECTs, so one run shows
// each row that a change has altered.
TEST(RequestTable, EveryRequestIsAnsweredAsBefore) {
    for (const auto& c : kCases) {
        // Adds the name of the row to the failures below, which would otherwise all point to the
        // same few lines.
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each row starts with empty strings: run() appends to
        // logged, and messages of an earlier row would make the next one fail.
        std::string logged, state;
        // Has to come before the two checks after it, since this call is what fills logged and
        // state.
        EXPECT_EQ(run(c, logged, state), c.replies);
        EXPECT_EQ(logged, c.logged);
        // An empty expected state is found at position 0, so rows without one pass here. The text
        // printed on failure is the full state, to compare with the part that was not found.
        EXPECT_NE(state.find(c.state), std::string::npos) << state;
    }
}

// The clock the library sets runs on from there: read back as set, a second or two later.
TEST(RequestTable, TheClockSetIsTheClockRead) {
    // Kept out of the table because the seconds in the answer depend on how long the test takes,
    // and the table compares whole replies.
    std::string logged, state;
    // The expected fields stay empty, as run() does not read them. The clock is set to 28, 2, 30
    // and 23:59:30: with 30 seconds left in the minute, a short delay cannot carry over into the
    // minute, hour or date that are checked exactly.
    const Case set{"clock", 4, {{0x37, {28, 2, 30, 23, 59, 30}}, {0x38}}, "", "", "", 2};
    const std::string replies = run(set, logged, state);
    // Compares all but the seconds: the acknowledgement of 0x37, then 1C 02 1E 17 3B, which is 28,
    // 2, 30, 23, 59 in hex. The prefix is measured from the expected text itself, so the two
    // cannot get out of step.
    EXPECT_EQ(replies.substr(0, std::strlen("1B 37 | 38 1C 02 1E 17 3B")),
              "1B 37 | 38 1C 02 1E 17 3B")
        << replies;
    // The seconds are the last byte of the answer, two hex digits at the end of the text, so they
    // are read in base 16: 1E gives 30. Read as decimal, the conversion would stop at the letter
    // and give 1.
    const int second = std::stoi(replies.substr(replies.size() - 2), nullptr, 16);
    EXPECT_GE(second, 30);
    // Leaves three seconds for a slow machine between setting and reading. The lower bound above
    // catches a clock that was not set or runs backwards.
    EXPECT_LE(second, 33);
    // Both requests have the right length, so neither may leave a message.
    EXPECT_EQ(logged, "");
}

}  // namespace
}  // namespace devices_test
