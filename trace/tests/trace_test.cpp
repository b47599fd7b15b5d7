/*
 * Tests trace output end to end over a Unix datagram socket: a fixture points OVANT_TRACE at a
 * socket path, a viewer binds there, and each sent message is read back as one datagram. The
 * viewer has to be bound before the first trace call, because the outcome of that first search is
 * kept until ForgetTraceWindow().
 */
#include "trace/mTrace.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include <automation/array.h>
#include <platform/testing/PrivateRuntime.h>

namespace trace {
namespace {

// A trace viewer: a datagram socket bound where OVANT_TRACE points.
class Viewer {
  public:
    explicit Viewer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is never written, so the path stays
        // terminated; a longer one is cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~Viewer() { ::close(fd_); }
    std::optional<std::string> next() {
        char buffer[4096];
        // Without MSG_DONTWAIT, an empty queue would block the test instead of giving nullopt.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            return std::nullopt;
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }

  private:
    int fd_;
};

class TraceModule : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("OVANT_TRACE", socket_.c_str(), 1);
        ForgetTraceWindow();
    }
    void TearDown() override {
        ::unsetenv("OVANT_TRACE");
        ForgetTraceWindow();
    }
    platform::testing::PrivateRuntime runtime_;
    // Must stay declared after runtime_, whose folder its initializer reads.
    std::string socket_ = (runtime_.folder() / "trace.sock").string();
};

TEST_F(TraceModule, LinesHoldEachArgumentFollowedByATab) {
    Viewer viewer(socket_);
    Trace("a", 5);
    EXPECT_EQ(viewer.next(), ": a\t5\t");
    Trace();
    EXPECT_EQ(viewer.next(), ": ");
    // An array gives its elements, one level deep; numbers as CStr writes them.
    Trace("wave", automation::Array<std::string>::fromVector({"1", "2"}), 2.5, true);
    EXPECT_EQ(viewer.next(), ": wave\t1\t2\t2.5\tTrue\t");
    // The literal is split because "\x9Fe" would be read as one hex escape.
    Trace(
        "Gr\xC3\xBC\xC3\x9F"
        "e");
    EXPECT_EQ(viewer.next(),
              ": Gr\xC3\xBC\xC3\x9F"
              "e\t");
}

TEST_F(TraceModule, TheViewerIsSearchedOnceAtTheFirstCall) {
    Trace("nobody listens");
    EXPECT_FALSE(DoTrace());
    Viewer later(socket_);
    Trace("too late");
    EXPECT_FALSE(DoTrace());
    EXPECT_EQ(later.next(), std::nullopt);
}

TEST_F(TraceModule, AnArgumentWithoutTextIsReportedOnItsOwnLine) {
    Viewer viewer(socket_);
    Trace("before", automation::Variant::null(), "after");
    // The error datagram arrives first; the line itself follows, with no field for the null.
    const auto error = viewer.next();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("in OvantHalvexTest.mTrace.SendTraceMessage at line 0"),
              std::string::npos);
    EXPECT_EQ(viewer.next(), ": before\tafter\t");
}

}  // namespace
}  // namespace trace
