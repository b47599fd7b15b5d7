/*
 * Drives a serial port through a pseudo-terminal: the test writes at one end and reads at the
 * other, and reads line settings back with tcgetattr rather than trusting return values alone. The
 * fixture opens a terminal and a port on it before each of its tests, while the framing table
 * opens its own pair for each row. Framing is checked twice, once through a terminal and once
 * through framingFlags alone, which needs no device and so shows the flags a pseudo-terminal would
 * hide. The remaining tests cover a vanished controller end and paths that are no terminal.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "test_support.h"

namespace platform {
namespace {

class SerialPortTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests use pty_ and port_
    // without checking them for null.
    void SetUp() override {
        pty_ = PseudoTerminal::create();
        ASSERT_TRUE(pty_);
        port_ = SerialPort::open(pty_->devicePath());
        ASSERT_TRUE(port_);
    }

    // Reads what the controller end has, waiting up to 5 s for count bytes.
    std::vector<std::uint8_t> controllerRead(std::size_t count) {
        // Bytes may arrive in pieces, so reads are gathered until count is reached; the 5 s wait
        // starts anew with each poll. On a timeout, an error or end of file the bytes so far are
        // returned, and the caller's comparison fails instead of hanging. More than count can come
        // back, since one read takes up to 256 bytes.
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{pty_->controllerFd(), POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1) {
                break;
            }
            std::uint8_t buffer[256];
            const ssize_t n = ::read(pty_->controllerFd(), buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    termios settings() const {
        // Asked of the terminal at each call, so a test sees what is in force now, not a copy from
        // before the last change.
        termios tio{};
        ::tcgetattr(port_->fd(), &tio);
        return tio;
    }

    // Declared before port_ so that it is destroyed after it: the port closes while its controller
    // end still exists.
    std::unique_ptr<PseudoTerminal> pty_;
    std::unique_ptr<SerialPort> port_;
};

TEST_F(SerialPortTest, OpensRaw8N1WithoutModemControl) {
    const termios tio = settings();
    // CSIZE masks a field of two bits, so the value is compared whole: CS6 and CS7 are nonzero
    // too.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    // With ICANON on, input would be held until a line ended; with ECHO on, the controller would
    // read its own bytes back.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(port_->path(), pty_->devicePath());
}

TEST_F(SerialPortTest, BytesPassBothWaysUnchanged) {
    const std::vector<std::uint8_t> frame = {0x7E, 0x00, 0x0A, 0x0D, 0x11, 0x13, 0x03, 0xFF};
    ASSERT_TRUE(port_->write(frame));
    EXPECT_EQ(controllerRead(frame.size()), frame);

    ASSERT_EQ(::write(pty_->controllerFd(), frame.data(), frame.size()),
              static_cast<ssize_t>(frame.size()));
    std::vector<std::uint8_t> got;
    // The port's read does not wait for data, so poll comes first. A read of 0 just goes round
    // again; a negative n must stop the test before it is used as the end of the range to insert.
    while (got.size() < frame.size()) {
        pollfd p{port_->fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        std::uint8_t buffer[64];
        const long n = port_->read(buffer);
        ASSERT_GE(n, 0);
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, frame);
}

TEST_F(SerialPortTest, ReadReturnsAtOnceWhenNothingArrived) {
    std::uint8_t buffer[16];
    // 0 means nothing yet, which a caller must be able to tell from the -1 of a lost line.
    EXPECT_EQ(port_->read(buffer), 0);
}

TEST_F(SerialPortTest, SpeedsAndFlowControl) {
    for (std::uint32_t baud : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u}) {
        EXPECT_TRUE(port_->setSpeed(baud)) << baud;
    }
    // The loop ends at 230400, so 57600 is set again before the refused 12345: reading back B57600
    // shows both that the speed took effect and that the refusal left it alone.
    EXPECT_TRUE(port_->setSpeed(57600));
    EXPECT_FALSE(port_->setSpeed(12345));
    termios tio = settings();
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B57600));

    // The order matters: software control after hardware shows that CRTSCTS is cleared, and none
    // after software shows that IXON is.
    EXPECT_TRUE(port_->setFlowControl(FlowControl::Hardware));
    EXPECT_NE(settings().c_cflag & CRTSCTS, 0u);
    EXPECT_TRUE(port_->setFlowControl(FlowControl::Software));
    EXPECT_EQ(settings().c_cflag & CRTSCTS, 0u);
    EXPECT_NE(settings().c_iflag & IXON, 0u);
    EXPECT_TRUE(port_->setFlowControl(FlowControl::None));
    EXPECT_EQ(settings().c_iflag & (IXON | IXOFF), 0u);
}

// A pseudo-terminal keeps the stop bits, the parity sense and the input check as set, but
// always reads back eight bits with parity generation off: the byte size and the parity enable
// are judged where the frame is refused, and by the bits the terminal keeps.
TEST(SerialPortFramingTest, ByteSizeParityAndStopBitsAsGiven) {
    struct Row {
        unsigned dataBits;
        Parity parity;
        StopBits stopBits;
        bool accepted;
        tcflag_t cflag;  // of CSTOPB, PARODD, CMSPAR
        tcflag_t iflag;  // of INPCK
    };
    // Even parity has none of the three cflag bits, just like no parity, so INPCK tells them
    // apart. One and a half stop bits share CSTOPB with two. The flags of refused rows are not
    // compared.
    const Row rows[] = {
        {8, Parity::None, StopBits::One, true, 0, 0},
        {8, Parity::Odd, StopBits::One, true, PARODD, INPCK},
        {8, Parity::Even, StopBits::One, true, 0, INPCK},
        {8, Parity::Mark, StopBits::One, true, CMSPAR | PARODD, INPCK},
        {8, Parity::Space, StopBits::One, true, CMSPAR, INPCK},
        {8, Parity::None, StopBits::Two, true, CSTOPB, 0},
        {7, Parity::Even, StopBits::One, true, 0, INPCK},
        {7, Parity::Odd, StopBits::Two, true, CSTOPB | PARODD, INPCK},
        {6, Parity::None, StopBits::Two, true, CSTOPB, 0},
        {5, Parity::None, StopBits::OneAndHalf, true, CSTOPB, 0},
        {5, Parity::Space, StopBits::One, true, CMSPAR, INPCK},
        {5, Parity::None, StopBits::Two, false, 0, 0},
        {6, Parity::None, StopBits::OneAndHalf, false, 0, 0},
        {8, Parity::None, StopBits::OneAndHalf, false, 0, 0},
        {4, Parity::None, StopBits::One, false, 0, 0},
        {9, Parity::Odd, StopBits::One, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.dataBits << " bits, parity " << static_cast<int>(row.parity)
                     << ", stop " << static_cast<int>(row.stopBits));
        // A fresh terminal per row: the C library refuses a parity that leaves a pseudo-terminal's
        // settings as they were.
        auto pty = PseudoTerminal::create();
        ASSERT_TRUE(pty);
        auto port = SerialPort::open(pty->devicePath());
        ASSERT_TRUE(port);
        // This frame sets CSTOPB, PARODD and INPCK. Were the refused 5 bits, no parity, two stop
        // bits applied even in part, PARODD or INPCK would be lost and the checks below would
        // fail.
        if (!row.accepted) {
            // A refused frame is refused before the terminal is touched.
            ASSERT_TRUE(port->setFraming(8, Parity::Odd, StopBits::Two));
        }
        // Cleared so that the EINVAL checked below cannot be left over from an earlier call.
        errno = 0;
        EXPECT_EQ(port->setFraming(row.dataBits, row.parity, row.stopBits), row.accepted);
        termios tio{};
        ASSERT_EQ(::tcgetattr(port->fd(), &tio), 0);
        if (!row.accepted) {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CMSPAR), CSTOPB | PARODD);
            EXPECT_EQ(tio.c_iflag & INPCK, static_cast<tcflag_t>(INPCK));
            continue;
        }
        EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CMSPAR), row.cflag);
        EXPECT_EQ(tio.c_iflag & INPCK, row.iflag);
    }
}

// Every byte size, parity and stop-bit count to its terminal flags, each flag named once in
// the tables below: a frame that lost its byte size, its parity enable or any other flag
// fails its row. OneAndHalf goes only with five bits, Two only with six to eight.
TEST(SerialPortFramingTest, EveryFrameToItsTerminalFlags) {
    struct Size {
        unsigned bits;
        tcflag_t code;
    };
    const Size sizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
    struct Sense {
        Parity parity;
        tcflag_t cflag;
        tcflag_t iflag;
    };
    const Sense senses[] = {{Parity::None, 0, 0},
                            {Parity::Odd, PARENB | PARODD, INPCK},
                            {Parity::Even, PARENB, INPCK},
                            {Parity::Mark, PARENB | PARODD | CMSPAR, INPCK},
                            {Parity::Space, PARENB | CMSPAR, INPCK}};
    struct Stop {
        StopBits stopBits;
        tcflag_t cflag;
        bool fiveBitsOnly;
        bool notFiveBits;
    };
    const Stop stops[] = {{StopBits::One, 0, false, false},
                          {StopBits::OneAndHalf, CSTOPB, true, false},
                          {StopBits::Two, CSTOPB, false, true}};
    for (const Size& size : sizes) {
        for (const Sense& sense : senses) {
            for (const Stop& stop : stops) {
                SCOPED_TRACE(::testing::Message()
                             << size.bits << " bits, parity " << static_cast<int>(sense.parity)
                             << ", stop " << static_cast<int>(stop.stopBits));
                const auto flags = framingFlags(size.bits, sense.parity, stop.stopBits);
                const bool five = size.bits == 5;
                // Of the 60 combinations 20 are refused: two stop bits with five data bits (5
                // parities), and one and a half with six to eight (3 sizes by 5 parities).
                if ((stop.fiveBitsOnly && !five) || (stop.notFiveBits && five)) {
                    EXPECT_FALSE(flags);
                    continue;
                }
                ASSERT_TRUE(flags);
                // Compared without a mask, so a flag too many fails as well as one missing: 7
                // bits, odd, two stop bits must give exactly CS7, PARENB, PARODD and CSTOPB.
                EXPECT_EQ(flags->cflag, size.code | sense.cflag | stop.cflag);
                EXPECT_EQ(flags->iflag, sense.iflag);
            }
        }
    }
    // No parity and one stop bit go with every valid size, so only the size can be the cause of
    // refusal; 4 and 9 lie just outside the range.
    for (unsigned bits : {0u, 4u, 9u, 16u}) {
        EXPECT_FALSE(framingFlags(bits, Parity::None, StopBits::One)) << bits;
    }
}

TEST_F(SerialPortTest, ReadFailsOnceTheOtherEndIsGone) {
    // The port outlives its controller end here, the reverse of the fixture's usual teardown, and
    // pty_ is null from now on.
    pty_.reset();
    std::uint8_t buffer[16];
    EXPECT_EQ(port_->read(buffer), -1);
}

TEST(SerialPortOpenTest, OnlyTerminalsOpen) {
    test::TempWorld world;
    const auto file = world.root() / "not-a-port";
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // content before the loop tries it.
    std::ofstream(file) << "x";
    // /dev/null is a character device yet no terminal, so checking the kind of file alone would
    // not be enough to refuse it.
    for (const std::string& path : {std::string(), file.string(), std::string("/dev/null"),
                                    std::string("/nonexistent/ttyUSB0"), world.root().string()}) {
        EXPECT_FALSE(SerialPort::open(path)) << path;
    }
}

}  // namespace
}  // namespace platform
