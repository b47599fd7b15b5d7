/*
 * Loads the stick library at run time and talks through it to simulated detectors, checking
 * connection, message layouts and refusals. StickLink frames outgoing bodies with sendMessage,
 * while replies arrive in onMessage, which copies them into the shared received, where waitForCode
 * picks them out by their first byte. The order of calls matters: SetUp stores the library's free
 * function before a test connects, because onMessage hands its messages back through it, and
 * TearDown disconnects before the fixture's members are destroyed and the library is unloaded.
 */
#include <dlfcn.h>

#include <cstring>

#include "STKUSB.h"
#include "sim_fixture.h"

namespace devices_test {
namespace {

// The stick library as the protocol library loads it: by name, through function pointers.
class StickLibrary {
  public:
    // RTLD_NOW resolves the library's own symbols here, so a missing dependency fails the load
    // instead of a later call.
    StickLibrary() : handle_(::dlopen(OVANT_DEVICES_LIB_DIR "/libSTKUSB.so", RTLD_NOW)) {
        if (handle_ != nullptr) {
            connect = reinterpret_cast<STKNConnectFn>(::dlsym(handle_, "STKNConnect"));
            send = reinterpret_cast<STKNSendFn>(::dlsym(handle_, "STKNSend"));
            disconnect = reinterpret_cast<STKNDisconnectFn>(::dlsym(handle_, "STKNDisconnect"));
            free = reinterpret_cast<STKNFreeFn>(::dlsym(handle_, "STKNFree"));
            // These entry points are not called by the tests; their presence is checked by name
            // alone.
            for (const char* name : {"STKNReset", "STKNConfig", "STKPnpEvent", "STKPowerEvent"}) {
                EXPECT_NE(::dlsym(handle_, name), nullptr) << name;
            }
        }
    }
    ~StickLibrary() {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }
    // A symbol that was not found leaves its pointer null, so a partly usable library counts as
    // not loaded.
    bool loaded() const { return handle_ != nullptr && connect && send && disconnect && free; }

    STKNConnectFn connect = nullptr;
    STKNSendFn send = nullptr;
    STKNDisconnectFn disconnect = nullptr;
    STKNFreeFn free = nullptr;

  private:
    void* handle_;
};

// Messages the callback received: code and fields (from byte 5 on).
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Bytes> messages;
    STKNFreeFn free = nullptr;
};
// Global because the callback is given no context pointer through which it could reach the
// fixture.
Received received;

// Byte 0 counts the bytes from byte 5 on: with message[0] = 4, bytes 5 to 8 are copied. The copy
// must come before the free, which ends the use of the library's buffer.
void onMessage(int32_t, uint8_t* message) {
    {
        std::lock_guard lock(received.mutex);
        received.messages.emplace_back(message + 5, message + 5 + message[0]);
        received.changed.notify_all();
    }
    received.free(2, message);
}

// Takes the oldest message with this code out of the list and leaves the others, so messages may
// arrive in another order than the test asks for them. One that came before the call is found at
// once; the result is empty when none comes within kPatienceMs.
Bytes waitForCode(std::uint8_t code) {
    std::unique_lock lock(received.mutex);
    Bytes found;
    received.changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] {
        for (auto it = received.messages.begin(); it != received.messages.end(); ++it) {
            if (!it->empty() && (*it)[0] == code) {
                found = *it;
                received.messages.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

// Appends the lowest bytes of value, least significant first: 0x0102 in 2 bytes becomes 02 01. At
// most 8 bytes may be asked for, since a shift by 64 is undefined.
void putLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

class StickLink : public SimFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library_.loaded()) << ::dlerror();
        received.free = library_.free;
        // received outlives a single test, so a message left from the one before would otherwise
        // satisfy waitForCode.
        received.messages.clear();
    }
    void TearDown() override { library_.disconnect(2); }
    void sendMessage(const Bytes& body) {
        // The count leaves itself out, but the length given to send includes it: the body 5B 41 01
        // goes out as 03 5B 41 01 with length 4, which send must return. A body may have at most
        // 254 bytes for that length to fit.
        Bytes message{static_cast<std::uint8_t>(body.size())};
        message.insert(message.end(), body.begin(), body.end());
        EXPECT_EQ(library_.send(2, static_cast<std::uint8_t>(message.size()), message.data()),
                  static_cast<int32_t>(message.size()));
    }
    StickLibrary library_;
};

TEST_F(StickLink, ConnectsAndDeliversADetectorReplyThroughTheCallback) {
    startSimulator({halvex_sim::DetectorConfig{2, 66, halvex_sim::Link::Stick}});
    char text[STKUSB_TEXT_CHARS];
    ASSERT_EQ(library_.connect(2, 0, onMessage, nullptr, text, 0), STKUSB_CONNECTED);
    std::uint64_t stick = simulator_->stickAddress();
    char expected[STKUSB_TEXT_CHARS];
    std::snprintf(expected, sizeof(expected), "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x",
                  unsigned(stick & 0xFF), unsigned(stick >> 8 & 0xFF), unsigned(stick >> 16 & 0xFF),
                  unsigned(stick >> 24 & 0xFF), unsigned(stick >> 32 & 0xFF),
                  unsigned(stick >> 40 & 0xFF), unsigned(stick >> 48 & 0xFF),
                  unsigned(stick >> 56));
    EXPECT_STREQ(text, expected) << "least significant byte first";

    sendMessage({0x5B, 0x41, 0x01});                    // association permit
    sendMessage({0x5D, 0x15, 0x00, 0x15, 0xFF, 0x01});  // start the network
    // Known from the simulator, so the address in the indication can be checked against an
    // independent source.
    std::uint64_t detector = simulator_->radioAddress(1);
    auto indication = waitForCode(0x47);
    Bytes address;
    putLe(address, detector, 8);
    // One code byte and eight address bytes must be there before they are sliced; a timeout gives
    // an empty message and stops here.
    ASSERT_GE(indication.size(), 9u);
    EXPECT_EQ(Bytes(indication.begin() + 1, indication.begin() + 9), address);

    Bytes response{0x48};
    putLe(response, detector, 8);
    response.insert(response.end(), {0xFE, 0xFF, 0x00, 0x00});
    sendMessage(response);

    auto packet = request(0x12);
    // The source comes first, then the destination, each as mode, two bytes and an 8-byte address.
    // That makes 1 + 11 + 11 = 23 bytes, so the packet's length stands at index 23 and the packet
    // begins at 24.
    Bytes data{0x40, 3, 0x15, 0x00};
    putLe(data, stick, 8);
    data.insert(data.end(), {3, 0x15, 0x00});
    putLe(data, detector, 8);
    data.push_back(static_cast<std::uint8_t>(packet.size()));
    data.insert(data.end(), packet.begin(), packet.end());
    data.insert(data.end(), {0x01, 0x01});
    sendMessage(data);

    auto reply = waitForCode(0x42);
    auto expectedPacket = request(0x12, {0x02});
    // The reply has the same 24 bytes before its packet. The packet is 55 02 12 02 12, so at least
    // 29 bytes are needed.
    ASSERT_GE(reply.size(), 24u + expectedPacket.size());
    EXPECT_EQ(reply[1], 3) << "from a 64-bit source";
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 12), address);
    EXPECT_EQ(reply[23], expectedPacket.size());
    EXPECT_EQ(Bytes(reply.begin() + 24, reply.end()), expectedPacket);
}

TEST_F(StickLink, JoinsTheDetectorsNetworkAsEndDevice) {
    startSimulator({halvex_sim::DetectorConfig{1, 68, halvex_sim::Link::Stick}});
    char text[STKUSB_TEXT_CHARS];
    ASSERT_EQ(library_.connect(2, 0, onMessage, nullptr, text, 0), STKUSB_CONNECTED);
    sendMessage({0x45, 0x0E, 0x02, 0x0E, 0x00, 0x00, 0x00, 0x08, 0x00});  // associate request
    EXPECT_EQ(waitForCode(0x46), (Bytes{0x46, 0x01, 0x00, 0x00}));        // short address 1
    auto announcement = waitForCode(0x42);
    // With 16-bit addresses the header shrinks to 1 + 5 + 5 = 11 bytes; then come the length byte
    // at 11 and ten bytes of payload from 12.
    ASSERT_EQ(announcement.size(), 11u + 1 + 10);
    EXPECT_EQ(announcement[1], 2) << "from the coordinator's 16-bit address";
    EXPECT_EQ(Bytes(announcement.begin() + 4, announcement.begin() + 6), (Bytes{0x00, 0x00}));
    EXPECT_EQ(announcement[11], 10);
    EXPECT_EQ(announcement[12], 'N');
    EXPECT_EQ(announcement[13], 'R');
}

TEST_F(StickLink, MalformedSendsAndUnknownMessagesAreRefused) {
    startSimulator({halvex_sim::DetectorConfig{2, 67, halvex_sim::Link::Stick}});
    char text[STKUSB_TEXT_CHARS];
    ASSERT_EQ(library_.connect(2, 0, onMessage, nullptr, text, 0), STKUSB_CONNECTED);
    // The count promises 5 bytes but 2 follow.
    const std::uint8_t wrongCount[] = {5, 0x5B, 0x41};
    EXPECT_EQ(library_.send(2, sizeof(wrongCount), wrongCount), -1);
    EXPECT_EQ(library_.send(3, sizeof(wrongCount), wrongCount), -1);
    // An array the library never handed out must not be accepted for freeing.
    std::uint8_t notOurs[8] = {};
    EXPECT_EQ(library_.free(2, notOurs), -1);
    // The count is right, so send accepts it; the refusal shows in the simulator's log instead.
    sendMessage({0x40, 3});  // a data request cut short
    EXPECT_TRUE(waitForMessage("data request shorter than its header dropped"));
}

TEST_F(StickLink, WithoutAStickConnectSaysNotFound) {
    // Filled beforehand so that the check below proves connect emptied it.
    char text[STKUSB_TEXT_CHARS] = "x";
    EXPECT_EQ(library_.connect(2, 0, onMessage, nullptr, text, 0), STKUSB_NOT_FOUND);
    EXPECT_STREQ(text, "");
    // Well formed, one byte counted and one present, so the refusal comes from the missing
    // connection.
    const std::uint8_t message[] = {1, 0x01};
    EXPECT_EQ(library_.send(2, sizeof(message), message), -1);
}

TEST(StickAbsent, TheAbsentSwitchMakesLoadingFail) {
    void* handle = ::dlopen(OVANT_DEVICES_LIB_DIR "/stkusb-absent/libSTKUSB.so", RTLD_NOW);
    EXPECT_EQ(handle, nullptr);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
}

}  // namespace
}  // namespace devices_test
