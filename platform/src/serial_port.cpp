/*
 * Opens serial devices in raw mode and creates pseudo-terminal pairs, each held by an object that
 * closes its descriptor when destroyed. A serial port starts at 8 data bits, no parity, one stop
 * bit and no flow control, with the speed the device already had. The setters each read the
 * current termios settings, change their own bits and write everything back, so they may be called
 * in any order. Serial descriptors are non-blocking: read returns at once, while write waits for
 * room, up to a stall limit.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/environment_problem.h"
#include "posix.h"

namespace platform {

namespace {

// A write that makes no progress for this long (flow control held, cable gone) fails.
constexpr int kWriteStallMs = 5000;

// Returns 0 for a rate not listed. On Linux B0, the code for hanging up the line, is 0 too, so
// setSpeed must refuse it before it reaches the driver.
speed_t speedCode(std::uint32_t baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return 0;
    }
}

// An optional rather than 0 for failure, because CS5 is itself 0 on Linux.
std::optional<tcflag_t> sizeCode(unsigned dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::open(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return nullptr;  // only character devices: never a file, fifo or socket
    }
    // O_NOCTTY keeps the port from becoming our controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for a carrier signal.
    detail::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        noteResourceError("cannot open the serial port " + path, errno);
        return nullptr;
    }
    // Character devices such as /dev/null pass the check above but have no line settings.
    if (!::isatty(fd.get())) {
        return nullptr;
    }
    ::ioctl(fd.get(), TIOCEXCL);  // nobody else opens it while we hold it
    termios tio{};
    if (::tcgetattr(fd.get(), &tio) != 0) {
        return nullptr;
    }
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits and hardware flow control as the last user set them, so they
    // are cleared here. CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0 a read never waits for bytes, so an idle line can give 0 as well as EAGAIN;
    // read() handles both.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd.get(), TCSANOW, &tio) != 0) {
        return nullptr;
    }
    // From here on the object owns the descriptor, and its destructor closes it.
    return std::unique_ptr<SerialPort>(new SerialPort(fd.release(), path));
}

SerialPort::SerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

SerialPort::~SerialPort() {
    ::close(fd_);
}

bool SerialPort::setSpeed(std::uint32_t baud) {
    const speed_t code = speedCode(baud);
    termios tio{};
    if (code == 0 || ::tcgetattr(fd_, &tio) != 0) {
        return false;
    }
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool SerialPort::setFlowControl(FlowControl flow) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        return false;
    }
    // Both kinds are cleared first, so switching from hardware to software does not leave the two
    // active together.
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (flow == FlowControl::Hardware) {
        tio.c_cflag |= CRTSCTS;
    } else if (flow == FlowControl::Software) {
        tio.c_iflag |= IXON | IXOFF;
    }
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

// Works out the termios bits without touching a device. One and a half stop bits are accepted only
// with 5 data bits, and two only with 6 to 8. For example, 7 bits, even parity and two stop bits
// give CS7, CSTOPB and PARENB, plus INPCK for input; 8 bits with two and 5 bits with one and a
// half both set CSTOPB.
std::optional<FramingFlags> framingFlags(unsigned dataBits, Parity parity, StopBits stopBits) {
    const std::optional<tcflag_t> size = sizeCode(dataBits);
    const bool fiveBits = dataBits == 5;
    if (!size || (stopBits == StopBits::OneAndHalf && !fiveBits) ||
        (stopBits == StopBits::Two && fiveBits)) {
        return std::nullopt;
    }
    FramingFlags flags{*size, 0};
    // With a 5-bit byte the UART sends one and a half stop bits where two are asked.
    if (stopBits != StopBits::One) {
        flags.cflag |= CSTOPB;
    }
    if (parity != Parity::None) {
        flags.cflag |= PARENB;
        flags.iflag |= INPCK;  // received bytes are checked too
    }
    // PARODD means odd parity by itself; together with CMSPAR it selects the fixed 1 of mark.
    if (parity == Parity::Odd || parity == Parity::Mark) {
        flags.cflag |= PARODD;
    }
    if (parity == Parity::Mark || parity == Parity::Space) {
        flags.cflag |= CMSPAR;  // the parity bit is fixed: 1 for mark, 0 for space
    }
    return flags;
}

bool SerialPort::setFraming(unsigned dataBits, Parity parity, StopBits stopBits) {
    const std::optional<FramingFlags> flags = framingFlags(dataBits, parity, stopBits);
    if (!flags) {
        // A refused combination makes no system call, so errno is set here to give the caller a
        // reason, as a failed termios call does.
        errno = EINVAL;
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        return false;
    }
    // Every bit framingFlags can set is cleared first; otherwise going from mark to even parity
    // would keep PARODD and CMSPAR.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    tio.c_cflag |= flags->cflag;
    tio.c_iflag |= flags->iflag;
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

// Drops both the bytes received but not yet read and those written but not yet sent.
void SerialPort::purge() {
    ::tcflush(fd_, TCIOFLUSH);
}

// Returns the number of bytes read, 0 when nothing is waiting, or -1 when the device is gone or
// fails. An interrupted call is repeated.
long SerialPort::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            return static_cast<long>(n);
        }
        if (n == 0) {
            // Nothing there, or the device hung up (unplugged, the other end closed).
            pollfd p{fd_, POLLIN, 0};
            // A zero timeout only asks for the present state. poll reports POLLHUP and POLLERR
            // even though only POLLIN was requested.
            const bool hungUp = ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
            return hungUp ? -1 : 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// True means the driver has accepted all the bytes, not that they have left the line; empty data
// succeeds at once. On false, a first part of the data may already have been accepted.
bool SerialPort::write(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The limit applies to each wait, not to the whole call: a long write on a slow line
            // may take far more than 5 seconds as long as room keeps appearing.
            if (!detail::pollReady(fd_, POLLOUT, kWriteStallMs)) {
                return false;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

const std::string& SerialPort::path() const {
    return path_;
}
// The object keeps ownership: callers may poll this descriptor but must not close it.
int SerialPort::fd() const {
    return fd_;
}

// ---- PseudoTerminal ----

std::unique_ptr<PseudoTerminal> PseudoTerminal::create() {
    // The device end cannot be opened until grantpt and unlockpt have succeeded. Unlike a serial
    // port's, this descriptor is opened in blocking mode.
    detail::UniqueFd fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::grantpt(fd.get()) != 0 || ::unlockpt(fd.get()) != 0) {
        return nullptr;
    }
    char name[PATH_MAX];
    if (::ptsname_r(fd.get(), name, sizeof name) != 0) {
        return nullptr;
    }
    // Raw from the start, so nothing written before the device end is opened is echoed.
    if (detail::UniqueFd device(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)); device) {
        // The settings belong to the terminal, not to this descriptor, so they last after it
        // closes while the controller end stays open. A failure here does not stop the creation.
        termios tio{};
        if (::tcgetattr(device.get(), &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(device.get(), TCSANOW, &tio);
        }
    }
    return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(fd.release(), name));
}

PseudoTerminal::PseudoTerminal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

PseudoTerminal::~PseudoTerminal() {
    ::close(fd_);
}

const std::string& PseudoTerminal::devicePath() const {
    return path_;
}
int PseudoTerminal::controllerFd() const {
    return fd_;
}

}  // namespace platform
