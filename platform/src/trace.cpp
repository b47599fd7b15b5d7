/*
 * Sends trace lines to a viewer over a non-blocking Unix datagram socket named by the environment.
 * Each call makes its own connection and drops it on return, so nothing is kept between lines. The
 * line is escaped and cut to a bounded length first, then sent as one datagram.
 */
#include "platform/trace.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>

#include "platform/unix_socket.h"
#include "posix.h"
#include "text.h"

namespace platform {

namespace {

constexpr std::size_t kMaxTraceLine = 16384;

}  // namespace

std::string escapeTraceLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char ch : line) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters below
        // 0x20.
        const auto c = static_cast<unsigned char>(ch);
        // Looked at before each byte: a last "\x1b" begun at 16383 ends at 16387, and the mark
        // comes on top.
        if (out.size() >= kMaxTraceLine) {
            out += " [cut]";
            break;
        }
        if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && ch != '\t') || c == 0x7f) {
            out += "\\x";
            detail::appendHex(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

// A socket connected to the viewer, or an empty one when none listens.
detail::UniqueFd connectViewer() {
    return connectUnix(detail::envOr("OVANT_TRACE"), SOCK_DGRAM | SOCK_NONBLOCK);
}

}  // namespace

bool traceViewerListening() {
    return static_cast<bool>(connectViewer());
}

bool traceLine(std::string_view line, std::uint32_t sendTimeoutMs) {
    const detail::UniqueFd fd = connectViewer();
    if (!fd) {
        return false;  // no viewer listens
    }
    const std::string text = escapeTraceLine(line);
    // A larger value could turn negative in the cast, which poll() takes as waiting without end.
    const int timeout = sendTimeoutMs > INT_MAX ? INT_MAX : static_cast<int>(sendTimeoutMs);
    bool waited = false;
    for (;;) {
        if (::send(fd.get(), text.data(), text.size(), MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno == EINTR) {
            // An interrupted send is repeated without using up the one wait.
            continue;
        }
        // A viewer that is behind gets one bounded wait for room.
        if (waited || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        waited = true;
        if (!detail::pollReady(fd.get(), POLLOUT, timeout)) {
            return false;
        }
    }
}

}  // namespace platform
