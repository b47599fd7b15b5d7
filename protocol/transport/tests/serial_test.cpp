/*
 * Drives the serial port class over pseudo-terminals in place of hardware: the class opens the
 * device end by its path while the test holds the controller end. Errors come back as return
 * values, with 0 for success, and a port must be open before it can be set up, read or written.
 * Transfers are checked by reading and writing the controller end, and line settings by querying
 * that same end. No terminal is shared between tests, so settings cannot carry over.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "TransportFixture.h"
#include "protocol/transport/CSerial.h"

namespace transport_test {
namespace {

using protocol::CSerial;

TEST(SerialPortTest, ErrorCodesOfEachMisuse) {
    auto pty = platform::PseudoTerminal::create();
    ASSERT_TRUE(pty);
    CSerial serial;
    std::uint8_t buffer[4] = {};
    // Starts at 99 so that the zeros expected below prove that the failing calls wrote the count
    // themselves.
    std::uint32_t count = 99;

    EXPECT_EQ(serial.Read(buffer, sizeof buffer, &count), CSerial::kNoPort);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(serial.Write(buffer, sizeof buffer, &count), CSerial::kNoPort);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(serial.Setup(9600, 8, 0, 0, 0), CSerial::kNoPort);
    EXPECT_EQ(serial.Close(), 0u);
    // A failed open must leave the object closed, or the real open below would be refused as a
    // second one.
    EXPECT_NE(serial.Open("/nonexistent/tty"), 0u);
    EXPECT_FALSE(serial.IsOpen());

    ASSERT_EQ(serial.Open(pty->devicePath()), 0u);
    // The second open is refused without disturbing the first: the port stays open and can still
    // be set up.
    EXPECT_EQ(serial.Open(pty->devicePath()), CSerial::kAlreadyOpen);
    EXPECT_EQ(serial.LastError(), CSerial::kAlreadyOpen);
    EXPECT_TRUE(serial.IsOpen());
    // Differs from the accepted call below only in the last argument, so that argument is what
    // gets refused.
    EXPECT_EQ(serial.Setup(57600, 8, 0, 0, 3), CSerial::kInvalidArgument);
    EXPECT_EQ(serial.Setup(57600, 8, 0, 0, 0), 0u);

    count = 99;
    EXPECT_EQ(serial.Read(buffer, sizeof buffer, &count), 0u);  // nothing arrived: at once
    EXPECT_EQ(count, 0u);
}

TEST(SerialPortTest, BytesTravelBothWays) {
    auto pty = platform::PseudoTerminal::create();
    ASSERT_TRUE(pty);
    CSerial serial;
    ASSERT_EQ(serial.Open(pty->devicePath()), 0u);
    ASSERT_EQ(serial.Setup(9600, 8, 0, 0, 0), 0u);

    const std::uint8_t out[] = {0x7E, 0x00, 0x0D};
    std::uint32_t written = 0;
    EXPECT_EQ(serial.Write(out, sizeof out, &written), 0u);
    EXPECT_EQ(written, sizeof out);
    std::uint8_t seen[3] = {};
    EXPECT_EQ(::read(pty->controllerFd(), seen, sizeof seen), 3);
    EXPECT_EQ(Bytes(seen, seen + 3), Bytes(out, out + 3));

    // No line end follows, so a terminal still in line mode would hold these two bytes back.
    ASSERT_EQ(::write(pty->controllerFd(), "OK", 2), 2);
    std::uint8_t in[8] = {};
    std::uint32_t count = 0;
    // A read returns at once even when nothing has arrived, hence the polling.
    ASSERT_TRUE(waitUntil([&] {
        serial.Read(in, sizeof in, &count);
        return count > 0;
    }));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(in[0], 'O');
}

TEST(SerialPortTest, SetupTakesTheFramingCodes) {
    struct Row {
        std::uint8_t dataBits, parity, stopBits;
        std::uint32_t error;
        tcflag_t cflag;  // of CSTOPB, PARODD, CMSPAR: what a pseudo-terminal keeps
    };
    // Stop code 1 depends on the data bits: it is accepted with 5 and refused with 8, while code 2
    // goes with 8. Parity 5, stop code 3 and 9 data bits are refused outright.
    const Row rows[] = {
        {8, 0, 0, 0, 0},      {8, 1, 0, 0, PARODD}, {8, 3, 2, 0, CMSPAR | PARODD | CSTOPB},
        {7, 4, 0, 0, CMSPAR}, {5, 0, 1, 0, CSTOPB}, {8, 5, 0, EINVAL, 0},
        {8, 0, 3, EINVAL, 0}, {8, 0, 1, EINVAL, 0}, {9, 0, 0, EINVAL, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << int(row.dataBits) << " bits, parity "
                                          << int(row.parity) << ", stop " << int(row.stopBits));
        // A fresh terminal for each row, since the refused rows expect untouched flags and speed,
        // which an earlier accepted row would have changed.
        auto pty = platform::PseudoTerminal::create();
        ASSERT_TRUE(pty);
        CSerial serial;
        ASSERT_EQ(serial.Open(pty->devicePath()), 0u);
        EXPECT_EQ(serial.Setup(57600, row.dataBits, row.parity, row.stopBits, 0), row.error);
        termios tio{};
        // The controller end reads the device end's settings.
        ASSERT_EQ(::tcgetattr(pty->controllerFd(), &tio), 0);
        EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CMSPAR), row.cflag);
        // A refused framing changes nothing, the speed neither.
        EXPECT_EQ(::cfgetospeed(&tio) == B57600, row.error == 0);
    }
}

}  // namespace
}  // namespace transport_test
