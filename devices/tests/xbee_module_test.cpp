/*
 * Drives the simulated XBee module through its serial port, as a host program would. The fixture
 * starts a simulator with one radio detector and opens its port; HostPort writes text or frames
 * and collects replies in a buffer, with a time limit. Replies are read strictly in order, so a
 * test that skips an expected one would read it in place of the next. Frames are understood only
 * after enterApiMode.
 */
#include <poll.h>

#include "platform/registry.h"
#include "platform/serial_port.h"
#include "sim_fixture.h"

namespace devices_test {
namespace {

// The host's end of the XBee module's serial port.
class HostPort {
  public:
    // A failed open leaves port_ null. The reading and writing methods dereference it, so open()
    // has to be checked first.
    explicit HostPort(const std::string& path) : port_(platform::SerialPort::open(path)) {}
    bool open() const { return port_ != nullptr; }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    void write(const Bytes& bytes) { ASSERT_TRUE(port_->write(bytes)); }
    void write(const std::string& text) { write(Bytes(text.begin(), text.end())); }

    // Reads until want bytes have come or the patience is used up.
    std::string readText(std::size_t want) {
        fill([&] { return buffer_.size() >= want; });
        // When time runs out the text is shorter than asked, so the caller's comparison shows what
        // did arrive.
        std::string text(buffer_.begin(), buffer_.begin() + std::min(want, buffer_.size()));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(text.size()));
        return text;
    }
    // The next API frame's data (API identifier first), with its checksum verified.
    Bytes nextFrame() {
        // This check also changes the buffer: it drops bytes ahead of the 0x7E delimiter, so
        // leftover text cannot be taken for a header. The length is used only once three bytes are
        // there. For 7E 00 02 8A 02 73 it is 2, so six bytes make the frame complete.
        auto complete = [&] {
            while (!buffer_.empty() && buffer_[0] != 0x7E) {
                buffer_.erase(buffer_.begin());
            }
            return buffer_.size() >= 3 &&
                   buffer_.size() >= std::size_t(buffer_[1] << 8 | buffer_[2]) + 4;
        };
        if (!fill(complete)) {
            // An empty result means that no whole frame came in time. Tests compare the size or
            // use at(), which throws, before relying on an index.
            return {};
        }
        std::size_t length = buffer_[1] << 8 | buffer_[2];
        Bytes data(buffer_.begin() + 3, buffer_.begin() + 3 + static_cast<std::ptrdiff_t>(length));
        // The sum starts from the received checksum, so adding the data must give exactly 0xFF.
        std::uint8_t sum = buffer_[3 + length];
        for (auto byte : data) {
            sum = static_cast<std::uint8_t>(sum + byte);
        }
        // Removed before the checksum is judged, so a bad frame does not stay in front of the next
        // one.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length + 4));
        EXPECT_EQ(sum, 0xFF) << "frame checksum";
        return data;
    }

  private:
    // Tests done before polling, so bytes left over from an earlier read are used without waiting.
    // The deadline is set once; data that trickles in does not extend it.
    template <typename Done>
    bool fill(Done done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (!done()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd entry{port_->fd(), POLLIN, 0};
            // The time left must be positive here, because poll takes a negative timeout as
            // waiting forever.
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            std::uint8_t chunk[256];
            long n = port_->read(chunk);
            if (n > 0) {
                buffer_.insert(buffer_.end(), chunk, chunk + n);
            }
        }
        return true;
    }
    std::unique_ptr<platform::SerialPort> port_;
    // Bytes received but not yet handed out, shared by readText and nextFrame, so what one call
    // leaves is there for the next.
    Bytes buffer_;
};

// Fills only the low length byte, so data must stay below 256 bytes.
Bytes frame(const Bytes& data) {
    Bytes out{0x7E, 0, static_cast<std::uint8_t>(data.size())};
    std::uint8_t sum = 0;
    for (auto byte : data) {
        out.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    out.push_back(static_cast<std::uint8_t>(0xFF - sum));
    return out;
}

// Highest byte first: 0x0102030405060708 starts with 0x01 at shift 56 and ends with 0x08 at shift
// 0. The shift has to be signed for the loop to end.
Bytes addressBytes(std::uint64_t address) {
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(address >> shift));
    }
    return out;
}

class XBeeLink : public SimFixture {
  protected:
    void SetUp() override {
        startSimulator({halvex_sim::DetectorConfig{1, 55, halvex_sim::Link::XBee}});
        // The path comes from the simulator, so it has to be started before the port is opened.
        port_ = std::make_unique<HostPort>(simulator_->xbeeDevicePath());
        ASSERT_TRUE(port_->open());
    }
    void enterApiMode() {
        port_->write("+++");
        ASSERT_EQ(port_->readText(3), "OK\r");
        // Three commands in one write give three answers of three characters. Reading exactly
        // those nine leaves nothing ahead of the first frame.
        port_->write("ATBD6\rATAP1\rATCN\r");
        ASSERT_EQ(port_->readText(9), "OK\rOK\rOK\r");
    }
    std::unique_ptr<HostPort> port_;
};

TEST_F(XBeeLink, IsListedAmongTheSerialPorts) {
    const std::string key = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
    auto names = platform::Registry::valueNames(platform::Hive::LocalMachine, key);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("\\VCP"), std::string::npos);
    EXPECT_EQ(platform::Registry::text(platform::Hive::LocalMachine, key, names[0]),
              simulator_->xbeeDevicePath());
    simulator_.reset();
    EXPECT_TRUE(platform::Registry::valueNames(platform::Hive::LocalMachine, key).empty())
        << "removed when the simulator ends";
}

TEST_F(XBeeLink, AnswersPlusesAndAtFrames) {
    enterApiMode();
    port_->write(frame({0x08, 0x01, 'S', 'L'}));
    auto response = port_->nextFrame();
    // Identifier, frame id, two letters and status make five bytes; the other four are the lower
    // address half, which depends on the simulator and is not compared.
    ASSERT_EQ(response.size(), 9u);
    EXPECT_EQ(Bytes(response.begin(), response.begin() + 5), (Bytes{0x88, 0x01, 'S', 'L', 0x00}));
}

TEST_F(XBeeLink, CarriesDetectorPacketsBothWays) {
    enterApiMode();
    // Frame id 0 suppresses the answer, so the next frame read below is the detector's
    // announcement.
    port_->write(frame({0x08, 0x00, 'C', 'E', 0x01}));
    port_->write(frame({0x08, 0x00, 'A', '2', 0x04}));  // the detector joins
    // Discovery: the detector announces itself with its address.
    Bytes discovery{0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x04, 'N', 'R'};
    // The first 13 bytes end with 'N' 'R'. Growing to 21 adds eight bytes of 0x01 in the place
    // where the announcement carries its address.
    discovery.resize(21, 0x01);
    port_->write(frame(discovery));
    auto address = addressBytes(simulator_->radioAddress(1));
    auto announcement = port_->nextFrame();
    Bytes expected{0x80};
    expected.insert(expected.end(), address.begin(), address.end());
    expected.insert(expected.end(), {0x28, 0x00, 'N', 'R'});
    expected.insert(expected.end(), address.begin(), address.end());
    EXPECT_EQ(hex(announcement), hex(expected));

    // A status request in a transmit request; the reply in a receive frame.
    Bytes transmit{0x00, 0x00};
    transmit.insert(transmit.end(), address.begin(), address.end());
    transmit.push_back(0x00);
    auto packet = request(0x0C);
    transmit.insert(transmit.end(), packet.begin(), packet.end());
    port_->write(frame(transmit));
    auto received = port_->nextFrame();
    // Eleven bytes of receive header, then the seven-byte packet.
    ASSERT_EQ(received.size(), 11u + 7u);
    EXPECT_EQ(received[0], 0x80);
    EXPECT_EQ(Bytes(received.begin() + 1, received.begin() + 9), address);
    EXPECT_EQ(Bytes(received.begin() + 11, received.end()),
              (Bytes{0x55, 0x04, 0x0C, 0x00, 0x02, 0x00, 0x0A}));

    // A scripted exposure reaches the host too.
    ASSERT_EQ(run("expose"), "ok");
    // Index 13 is the packet's third byte, behind the eleven header bytes. In the status reply
    // above, the same place holds 0x0C.
    EXPECT_EQ(port_->nextFrame().at(13), 0x0C);
    EXPECT_EQ(port_->nextFrame().at(13), 0x0D);

    // Unplugged, the node is gone: the transmit status says nobody acknowledged.
    ASSERT_EQ(run("unplug 1"), "ok");
    transmit[1] = 0x07;  // a frame id asks for the status
    port_->write(frame(transmit));
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x89, 0x07, 0x01}));
}

TEST_F(XBeeLink, JoinsTheDetectorsNetworkAsEndDeviceAndTearsDown) {
    enterApiMode();
    // Three frames follow from this one request, and their order is part of the check: modem
    // status, AT response, then the detector's unasked announcement.
    port_->write(frame({0x08, 0x01, 'A', '1', 0x07}));   // associate as an end device
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x8A, 0x02}));  // associated
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x88, 0x01, 'A', '1', 0x00}));
    auto address = addressBytes(simulator_->radioAddress(1));
    Bytes announcement{0x81, 0x00, 0x00, 0x28, 0x00, 'N', 'R'};
    announcement.insert(announcement.end(), address.begin(), address.end());
    EXPECT_EQ(port_->nextFrame(), announcement) << "from the network's coordinator, 0x0000";

    // Nothing is read after this frame. The next frame read must be the reply to the 0x12 packet,
    // which shows that this answer drew none.
    Bytes answer{0x01, 0x00, 0x00, 0x00, 0x00, 'P', 'T', 1, 2, 3, 4, 5, 6, 7, 8};
    port_->write(frame(answer));  // the host's answer is not a detector packet
    Bytes transmit{0x01, 0x00, 0x00, 0x00, 0x00};
    auto packet = request(0x12);
    transmit.insert(transmit.end(), packet.begin(), packet.end());
    port_->write(frame(transmit));
    // With a short address the receive header is 5 bytes instead of 11.
    Bytes reply{0x81, 0x00, 0x00, 0x28, 0x00};
    auto expected = request(0x12, {0x02});
    reply.insert(reply.end(), expected.begin(), expected.end());
    EXPECT_EQ(port_->nextFrame(), reply);

    port_->write(frame({0x08, 0x01, 'A', '1', 0x03}));
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x88, 0x01, 'A', '1', 0x00}));
    // Leaving the network puts the modem status before the AT response. The reset further down
    // does the opposite: response first, then the status.
    port_->write(frame({0x08, 0x01, 'D', 'A'}));
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x8A, 0x03}));
    EXPECT_EQ(port_->nextFrame().at(0), 0x88);
    port_->write(frame({0x08, 0x46, 'F', 'R'}));
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x88, 0x46, 'F', 'R', 0x00}));
    EXPECT_EQ(port_->nextFrame(), (Bytes{0x8A, 0x00}));
    port_->write("+++");
    EXPECT_EQ(port_->readText(3), "OK\r") << "back in command mode after the reset";
}

TEST_F(XBeeLink, MalformedFramesAreDroppedWithAMessage) {
    enterApiMode();
    auto bad = frame({0x08, 0x01, 'S', 'H'});
    bad.back() ^= 0xFF;
    port_->write(bad);
    port_->write(Bytes{0x7E, 0x00, 0x00});
    // The checksum is right and the length is 1, so this one passes the reader and is refused for
    // its content.
    port_->write(frame({0x01}));
    // Sent last with its own frame id: if a bad frame had been answered, that reply would be read
    // first and the id would differ.
    port_->write(frame({0x08, 0x02, 'S', 'H'}));
    auto response = port_->nextFrame();
    ASSERT_GE(response.size(), 2u);
    EXPECT_EQ(response[1], 0x02) << "only the good frame is answered";
    EXPECT_TRUE(waitForMessage("bad checksum"));
    EXPECT_TRUE(waitForMessage("length 0"));
    EXPECT_TRUE(waitForMessage("shorter than its header"));
}

}  // namespace
}  // namespace devices_test
