/*
 * Checks that message names get the same numbers in each process and that broadcasts reach
 * listeners here and in a forked child. Each test has its own TempWorld, whose bus directory holds
 * the listeners' sockets, so tests do not see each other's names or listeners. A listener hands
 * messages to an Inbox, which stores them and then sets an event; the test waits for that event
 * before it looks. Tests with a second process use a pipe to pass a number back or to tell that
 * the child is listening.
 */
#include "platform/message_bus.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sync.h"
#include "platform/testing/Programs.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Collects what a listener receives and lets the test wait for it.
struct Inbox {
    std::mutex mutex;
    std::vector<BusMessage> messages;
    Event arrived{ResetMode::Auto};

    std::function<void(const BusMessage&)> callback() {
        // The lambda keeps a pointer to this Inbox, so the Inbox is declared before its Listener
        // and outlives it.
        return [this](const BusMessage& message) {
            {
                std::lock_guard guard(mutex);
                messages.push_back(message);
            }
            // Set after the message is stored, so a wait that succeeds finds it in the list.
            arrived.set();
        };
    }
    // Returns a copy made under the lock, which stays valid while further messages arrive.
    std::vector<BusMessage> taken() {
        std::lock_guard guard(mutex);
        return messages;
    }
};

// Two names whose hashes point at the same number.
std::pair<std::string, std::string> collidingNames() {
    std::map<std::uint32_t, std::string> seen;
    // Needs no end condition: with 0x4000 possible remainders, a repeat comes after at most 16385
    // names.
    for (int i = 0;; ++i) {
        const std::string name = "collide" + std::to_string(i);
        std::uint32_t hash = 2166136261u;
        for (unsigned char c : name) {
            hash = (hash ^ c) * 16777619u;
        }
        // 0x4000 is the count of numbers from 0xC000 to 0xFFFF. emplace keeps the earlier entry on
        // a repeat, so it->second is the first name of the pair.
        auto [it, fresh] = seen.emplace(hash % 0x4000, name);
        if (!fresh) {
            return {it->second, name};
        }
    }
}

class MessageBusTest : public ::testing::Test {
  protected:
    test::TempWorld world_;
};

TEST_F(MessageBusTest, NamesGetStableNumbersIgnoringCase) {
    const auto arrival = MessageBus::registerMessage("Nimbrel Device Arrival");
    const auto removal = MessageBus::registerMessage("Nimbrel Device Removal");
    EXPECT_GE(arrival, 0xC000u);
    EXPECT_LE(arrival, 0xFFFFu);
    EXPECT_NE(arrival, removal);
    EXPECT_EQ(MessageBus::registerMessage("NIMBREL DEVICE ARRIVAL"), arrival);
    EXPECT_EQ(MessageBus::registerMessage(""), 0u);
    // Zero means that no number was given, here for a name of 256 characters as for the empty one
    // above.
    EXPECT_EQ(MessageBus::registerMessage(std::string(256, 'x')), 0u);
}

TEST_F(MessageBusTest, ProcessesAgreeOnNumbersEvenWhenHashesCollide) {
    const auto [a, b] = collidingNames();
    // The child registers b first, so b takes the number both names hash to.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int code = test::inChild([&, b = b] {
        const std::uint32_t id = MessageBus::registerMessage(b);
        return ::write(fds[1], &id, sizeof id) == sizeof id ? 0 : 1;
    });
    ASSERT_EQ(code, 0);
    std::uint32_t childB = 0;
    // The child has already ended, but its four bytes wait in the pipe, so this does not block.
    ASSERT_EQ(::read(fds[0], &childB, sizeof childB), static_cast<ssize_t>(sizeof childB));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(MessageBus::registerMessage(b), childB);
    // Both names hash to one number, which b already holds, so a must be given another.
    EXPECT_NE(MessageBus::registerMessage(a), childB);
}

TEST_F(MessageBusTest, BroadcastReachesListenersInThisProcess) {
    Inbox first;
    Inbox second;
    MessageBus::Listener one(first.callback());
    MessageBus::Listener two(second.callback());
    const BusMessage message{MessageBus::registerMessage("Nimbrel Device Arrival"), 1, 2};
    // The result counts the listeners reached, here both.
    EXPECT_EQ(MessageBus::broadcast(message), 2);
    for (Inbox* inbox : {&first, &second}) {
        // Delivery may finish after broadcast returns, so the test waits up to 5 s before reading
        // the inbox.
        ASSERT_TRUE(inbox->arrived.wait(5000));
        ASSERT_EQ(inbox->taken().size(), 1u);
        EXPECT_EQ(inbox->taken()[0].id, message.id);
        EXPECT_EQ(inbox->taken()[0].wParam, 1u);
        EXPECT_EQ(inbox->taken()[0].lParam, 2u);
    }
}

TEST_F(MessageBusTest, BroadcastReachesAListenerInAnotherProcess) {
    const std::uint32_t id = MessageBus::registerMessage("Nimbrel Device Removal");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        Inbox inbox;
        int code = 1;
        {
            MessageBus::Listener listener(inbox.callback());
            const char byte = 1;
            // The byte goes out only once the listener exists; a broadcast sent earlier would miss
            // it. The exit code tells the outcomes apart: 0 for the expected message, 1 when none
            // came, 2 for a wrong one.
            if (::write(ready[1], &byte, 1) == 1 && inbox.arrived.wait(10000)) {
                const auto got = inbox.taken();
                code = got.size() == 1 && got[0].id == id && got[0].lParam == 77 ? 0 : 2;
            }
        }
        ::_exit(code);
    }
    char byte = 0;
    pollfd listening{ready[0], POLLIN, 0};
    // The parent holds the write end open too, so a child that died would not end the read below;
    // the time limit on poll does.
    ASSERT_EQ(::poll(&listening, 1, 60'000), 1) << "the child did not listen within 60 s";
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child listens
    EXPECT_EQ(MessageBus::broadcast({id, 0, 77}), 1);
    const std::optional<int> status = testing::endOf(child, 60);
    ASSERT_TRUE(status) << "the listening child did not end within 60 s";
    // A child killed by a signal has no exit code, so this is checked first.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(MessageBusTest, StaleSocketsAreRemovedAndDestroyedListenersHearNothing) {
    // A socket left by a process that died without cleaning up.
    const fs::path stale = world_.root() / "bus" / "999999-0.sock";
    fs::create_directories(stale.parent_path());
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        // Binding creates the socket file and closing the descriptor leaves it behind, as a
        // process that died would.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    int calls = 0;
    {
        // Destroyed at the closing brace, before the broadcast, so neither it nor the stale socket
        // counts and the result is 0.
        MessageBus::Listener gone([&](const BusMessage&) { ++calls; });
    }
    EXPECT_EQ(MessageBus::broadcast({0xC001, 0, 0}), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(calls, 0);
}

TEST_F(MessageBusTest, MalformedDatagramsAreIgnored) {
    Inbox inbox;
    MessageBus::Listener listener(inbox.callback());
    fs::path socketPath;
    // Only one listener exists in this world, so the one socket found is its own.
    for (const auto& entry : fs::directory_iterator(world_.root() / "bus")) {
        if (entry.path().extension() == ".sock") {
            socketPath = entry.path();
        }
    }
    ASSERT_FALSE(socketPath.empty());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    // One text far too short, and two of 24 and 25 bytes that hold nothing but x.
    for (const std::string& junk :
         {std::string("OVB1"), std::string(24, 'x'), std::string(25, 'x')}) {
        ::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&address),
                 sizeof address);
    }
    ::close(fd);
    EXPECT_EQ(MessageBus::broadcast({0xC123, 5, 6}), 1);
    ASSERT_TRUE(inbox.arrived.wait(5000));
    // The valid message was sent last and Unix datagrams keep their order, so the junk has been
    // read by now; a single entry shows that none of it reached the callback.
    ASSERT_EQ(inbox.taken().size(), 1u);
    EXPECT_EQ(inbox.taken()[0].id, 0xC123u);
}

}  // namespace
}  // namespace platform
