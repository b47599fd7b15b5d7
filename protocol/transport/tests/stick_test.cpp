// The radio-stick link: against the simulator's stick, its receive side, and a missing
// library (in a child process started without it).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "TransportFixture.h"
#include "platform/system_message.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace transport_test {
namespace {

using protocol::CZigBeeHandler;

// Environment variable that marks the child process and carries its mode, "hook" or "stderr";
// without it the child's case skips itself.
constexpr char kChildMode[] = "OVANT_TRANSPORT_STICK_CHILD";

class StickLinkTest : public TransportTest {
  protected:
    // The simulator has to run before the link start, which is when the handler looks for a stick.
    void SetUp() override {
        startSimulator({{.kind = 1, .serial = 200001, .link = halvex_sim::Link::Stick}});
        handler_ = CZigBeeHandler::GetZigBeeHandler();
        ASSERT_EQ(handler_->StartLink(CZigBeeHandler::Coordinator), 1);
    }
    void TearDown() override { handler_.reset(); }

    // A data indication as the stick hands it over: 5 header bytes, code and fields.
    static Bytes indication(std::uint16_t sourcePan, std::uint64_t source, std::uint16_t destPan,
                            const Bytes& data, std::size_t cut = 0) {
        // The length in byte 0 is filled in last. The 3 announces an eight-byte source address and
        // the 2 further down a two-byte destination, the same modes as in the requests; network
        // numbers go low byte first.
        Bytes m{0,
                0,
                0,
                0,
                0,
                0x42,
                3,
                static_cast<std::uint8_t>(sourcePan),
                static_cast<std::uint8_t>(sourcePan >> 8)};
        for (int i = 0; i < 8; ++i)
            m.push_back(static_cast<std::uint8_t>(source >> (8 * i)));
        m.insert(m.end(),
                 {2, static_cast<std::uint8_t>(destPan), static_cast<std::uint8_t>(destPan >> 8),
                  0x00, 0x00, static_cast<std::uint8_t>(data.size())});
        m.insert(m.end(), data.begin(), data.end());
        // The length leaves out the five header bytes. Ten bytes of data make a message of 33 and
        // a length of 28; a cut of 2 makes it 26, while the data count inside still says 10.
        m[0] = static_cast<std::uint8_t>(m.size() - 5 - cut);
        return m;
    }

    std::shared_ptr<CZigBeeHandler> handler_;
};

TEST_F(StickLinkTest, StickIsTheLinkWithItsOwnAddress) {
    EXPECT_EQ(handler_->IsXBeeLink(), 0);
    EXPECT_TRUE(handler_->IsStickLoaded());
    // Read without waiting: the address is known by the time the start returns.
    EXPECT_EQ(handler_->OwnExtendedAddress(), simulator_->stickAddress());
    EXPECT_EQ(handler_->AssociationPermitted(), 1);
}

TEST_F(StickLinkTest, OnlyDataForThisNetworkReachesTheDetector) {
    const std::uint64_t node = 0x00124B00AABBCCDD;
    handler_->AdmitNode(node);
    // Made after the node is admitted, because a detector attaches when it is constructed.
    protocol::CZigBeeDetector detector(node, 0);
    // Type 0 means that nothing has reached the detector. The rows to be dropped come first, while
    // it still reports 0; the two accepted rows carry different types, so that each shows up as a
    // change.
    struct Case {
        const char* name;
        std::uint16_t sourcePan;
        std::uint64_t source;
        std::uint16_t destinationPan;
        std::size_t cut;
        std::uint8_t type;  // what the detector reports afterwards
    } cases[] = {
        {"foreign source network", 0x22, node, 0x15, 0, 0},
        {"foreign destination network", 0x15, node, 0x22, 0, 0},
        {"cut short of its data", 0x15, node, 0x15, 2, 0},
        {"unknown node", 0x15, node + 1, 0x15, 0, 0},
        {"this network", 0x15, node, 0x15, 0, 2},
        {"broadcast network", 0x15, node, 0xFFFF, 0, 1},
    };
    for (const Case& c : cases) {
        // Dropped rows still send type 2, so a message let through by mistake would show as 2
        // instead of 0.
        const std::uint8_t sent = c.type != 0 ? c.type : 2;
        Bytes message =
            indication(c.sourcePan, c.source, c.destinationPan, packet(0x12, {sent}), c.cut);
        // Only a pointer is passed, so the length in byte 0 is what bounds the message.
        handler_->HandleStickMessage(message.data());
        EXPECT_EQ(reportedType(detector), c.type) << c.name;
    }
}

TEST_F(StickLinkTest, AssociationOutsideTheWindowIsRefused) {
    // Ends the window that the link start opened in SetUp.
    handler_->CloseAssociation();
    // The eight bytes after the code are the address, low byte first: 1 to 8 read as
    // 0x0807060504030201.
    Bytes indication{0, 0, 0, 0, 0, 0x47, 1, 2, 3, 4, 5, 6, 7, 8};
    indication[0] = static_cast<std::uint8_t>(indication.size() - 5);
    handler_->HandleStickMessage(indication.data());
    for (const auto& node : handler_->Nodes())
        EXPECT_NE(node.ExtendedAddress, 0x0807060504030201u);
}

// Runs in the child process only, where the library is absent (disabled: no claim of its own).
TEST(StickAbsentChild, DISABLED_ConnectReportsTheMissingLibrary) {
    const char* mode = std::getenv(kChildMode);
    if (mode == nullptr)
        GTEST_SKIP() << "runs as a child of MissingLibraryIsReported";
    PrivateRuntime runtime;
    // With the hook set the message is printed in a form of its own; in the other mode it takes
    // the default way to standard error.
    if (std::string(mode) == "hook") {
        platform::setSystemMessageHook([](const std::string& text, const std::string& caption) {
            std::printf("hook[%s|%s]\n", caption.c_str(), text.c_str());
            std::fflush(stdout);
        });
    }
    CZigBeeHandler handler;
    EXPECT_EQ(handler.ConnectStick(), -1);
    // Printed for the parent to search for, so that a library found by some other route is told
    // apart from a wrong message.
    if (handler.IsStickLoaded())
        std::printf("stick library found all the same\n");
    platform::setSystemMessageHook({});
}

// Runs this same executable again with a library folder that lacks the stick library. The path
// goes through this process's number, since /proc/self would name the process that opens it, and
// it stays valid because the parent waits. Standard error is merged in, as one mode reports there.
std::string runChild(const std::string& mode) {
    // The caller must have checked that this is set, since a null pointer cannot be appended to a
    // string.
    const char* build = std::getenv("OVANT_TEST_BINARY_DIR");
    // The child runs its one case whichever shard of the cases this process runs.
    const std::string command =
        "timeout -s KILL 120 env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " +
        std::string(kChildMode) + "=" + mode + " LD_LIBRARY_PATH='" + build +
        "/lib/stkusb-absent' /proc/" + std::to_string(::getpid()) +
        "/exe --gtest_also_run_disabled_tests --gtest_filter=StickAbsentChild.* 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        const int status = ::pclose(pipe);
        // timeout reports its kill as 128 + 9 = 137, which tells a hung child from one whose test
        // failed.
        EXPECT_NE(WEXITSTATUS(status), 128 + SIGKILL)
            << "the child " << mode << " did not end within 120 s and was killed: " << output;
        EXPECT_EQ(status, 0) << output;
    }
    return output;
}

TEST(StickAbsentTest, MissingLibraryIsReported) {
    if (std::getenv("OVANT_TEST_BINARY_DIR") == nullptr)
        GTEST_SKIP() << "needs OVANT_TEST_BINARY_DIR (set by ctest)";
    const std::string toStandardError = runChild("stderr");
    EXPECT_EQ(toStandardError.find("stick library found all the same"), std::string::npos)
        << toStandardError;
    EXPECT_NE(toStandardError.find("Lib Error: Cannot connect to STK Library"), std::string::npos)
        << toStandardError;
    const std::string toHook = runChild("hook");
    EXPECT_NE(toHook.find("hook[Lib Error|Cannot connect to STK Library]"), std::string::npos)
        << toHook;
    // The colon form is the standard error one, so a message given to the hook must not be printed
    // there as well.
    EXPECT_EQ(toHook.find("Lib Error: "), std::string::npos) << toHook;
}

}  // namespace
}  // namespace transport_test
