/*
 * Tests of trace lines sent as datagrams to the Unix socket that OVANT_TRACE names: what happens
 * without a viewer, how lines are escaped, and that a full queue does not hold the sender up.
 * FakeViewer is the receiving end inside the test process; the last test runs the ovant-trace
 * program instead and reads its output through pipes. The variable is set through TempWorld, which
 * restores it, and a change takes effect at the next call, so tests set it midway.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>

#include "platform/testing/Programs.h"

#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A viewer stand-in: a datagram socket bound where OVANT_TRACE points.
class FakeViewer {
  public:
    explicit FakeViewer(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        // Binding creates the socket file that senders look for, and fails if the path already
        // exists.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Closing leaves the socket file in place; it goes with the temporary folder.
    ~FakeViewer() { ::close(fd_); }

    // The next datagram, or nullopt when none is queued.
    std::optional<std::string> next() {
        char buffer[65536];
        // One call takes one datagram and drops what does not fit, so the buffer must hold a whole
        // line. An empty datagram gives 0 and an empty string, which is not the same as nullopt.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            return std::nullopt;
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

class TraceTest : public ::testing::Test {
  protected:
    test::TempWorld world_;
    // Must follow world_, whose folder it uses. No file is there until a viewer binds it.
    fs::path socket_ = world_.root() / "trace.sock";
};

TEST_F(TraceTest, NothingIsSentWithoutAViewer) {
    EXPECT_FALSE(traceLine("unset"));
    world_.set("OVANT_TRACE", socket_);
    EXPECT_FALSE(traceLine("nobody listens"));
    EXPECT_FALSE(fs::exists(socket_));
    // A socket address on Linux has room for 108 bytes of path, so 200 characters must be refused,
    // not cut to some other path.
    world_.set("OVANT_TRACE", world_.root() / std::string(200, 'x'));
    EXPECT_FALSE(traceLine("path too long for a socket"));
}

TEST_F(TraceTest, AViewerReceivesEachLineWhole) {
    world_.set("OVANT_TRACE", socket_);
    FakeViewer viewer(socket_);
    EXPECT_TRUE(traceLine("NRConnect\t1\t0"));
    EXPECT_EQ(viewer.next(), "NRConnect\t1\t0");
    EXPECT_EQ(viewer.next(), std::nullopt);
}

TEST_F(TraceTest, ListeningIsAskedWithoutSending) {
    EXPECT_FALSE(traceViewerListening());
    world_.set("OVANT_TRACE", socket_);
    EXPECT_FALSE(traceViewerListening());
    FakeViewer viewer(socket_);
    EXPECT_TRUE(traceViewerListening());
    // An empty queue shows that asking left no datagram behind for the viewer to print.
    EXPECT_EQ(viewer.next(), std::nullopt);
}

TEST_F(TraceTest, EmbeddedLineBreaksCannotForgeLines) {
    struct Case {
        std::string line;
        std::string shown;
    };
    // Line ends and control characters become visible text, while the tab and UTF-8 characters
    // pass unchanged. The NUL case gives its length, as a plain C string would end before the x.
    const std::vector<Case> cases = {
        {"one\ntwo", "one\\ntwo"},
        {"cr\r\nlf", "cr\\r\\nlf"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"tab\tkept", "tab\tkept"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeTraceLine(c.line), c.shown);
    }
    const std::string longLine(100000, 'a');
    EXPECT_LT(escapeTraceLine(longLine).size(), 17000u);
}

TEST_F(TraceTest, AViewerThatIsBehindCostsAtMostTheBound) {
    world_.set("OVANT_TRACE", socket_);
    FakeViewer viewer(socket_);
    int sent = 0;
    while (traceLine(std::string(1000, 'x'), 0)) {  // fill its queue; no wait allowed
        // Nobody reads the queue, so a send must fail at some point; the count ends the loop if
        // none does.
        ASSERT_LT(++sent, 100000);
    }
    EXPECT_GT(sent, 0);
    EXPECT_FALSE(traceLine("dropped", 0));
}

TEST_F(TraceTest, OvantTraceViewerPrintsTheLines) {
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaryDir == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR not set";
    }
    const fs::path viewer = fs::path(binaryDir) / "bin" / "ovant-trace";
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    // If the program cannot be started, _exit leaves without flushing buffers copied from the
    // parent; 127 is the shells' code for a command not found.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execl(viewer.c_str(), "ovant-trace", socket_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The viewer says on stderr when it listens.
    std::string said;
    char c;
    // Waiting for this line makes sure that the socket is bound before the first send. The parent
    // has closed its own write ends, so a viewer that dies early ends the loop with a read of 0
    // instead of blocking it.
    while (said.find('\n') == std::string::npos && ::read(err[0], &c, 1) == 1) {
        said += c;
    }
    ASSERT_NE(said.find("listening on"), std::string::npos) << said;

    world_.set("OVANT_TRACE", socket_);
    EXPECT_TRUE(traceLine("first"));
    EXPECT_TRUE(traceLine("second\nforged"));
    std::string printed;
    // A read may return part of a line or several, so pieces are gathered until the text is
    // complete. Wrong output never matches and fails at the 5 s poll.
    while (printed != "first\nsecond\\nforged\n") {
        pollfd p{out[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << printed;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    ::kill(pid, SIGTERM);
    const std::optional<int> status = platform::testing::endOf(pid, 30);
    ASSERT_TRUE(status) << "ovant-trace did not end within 30 s of SIGTERM";
    // A process killed by SIGTERM does not count as exited, so this holds only if the viewer
    // caught the signal and returned 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(fs::exists(socket_));
    ::close(out[0]);
    ::close(err[0]);
}

}  // namespace
}  // namespace platform
