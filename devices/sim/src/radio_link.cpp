/*
 * Tracks which radio detectors are present and which have joined the network, and carries bytes
 * between them and the host. Joining gives a node a Session, whose writes go to toHost; leaving
 * detaches the detector and destroys that session. A node can be present without having joined.
 */
#include "halvex_sim/links.h"

namespace halvex_sim {

class RadioLink::Session final : public halvex_sim::Session {
  public:
    Session(RadioLink& link, const Node& node) : link_(link), node_(node) {}
    void write(std::span<const std::uint8_t> bytes) override { link_.toHost(node_, bytes); }

  private:
    RadioLink& link_;
    const Node& node_;
};

RadioLink::RadioLink(EventLoop& loop, Logger log) : loop_(loop), log_(std::move(log)) {
    // The capacity is also the limit addDetector keeps: sessions hold references to nodes in this
    // vector, so it must never reallocate.
    nodes_.reserve(16);
}

RadioLink::~RadioLink() = default;

void RadioLink::addDetector(Detector& detector) {
    if (nodes_.size() == nodes_.capacity()) {
        log_("radio: too many radio detectors");
        return;
    }
    nodes_.push_back(Node{&detector, true, false, nullptr});
}

void RadioLink::setPresent(const Detector& detector, bool present) {
    for (auto& node : nodes_) {
        if (node.detector != &detector) {
            continue;
        }
        node.present = present;
        if (!present) {
            leave(node);
        } else if (permitJoin_) {
            join(node);
        }
    }
}

void RadioLink::join(Node& node) {
    if (node.joined || !node.present) {
        return;
    }
    node.joined = true;
    node.session = std::make_unique<Session>(*this, node);
    node.detector->attach(*node.session);
}

void RadioLink::leave(Node& node) {
    if (node.session) {
        // The detector was given a reference to this session, so it is detached before the session
        // is destroyed.
        node.detector->detach(*node.session);
        node.session.reset();
    }
    node.joined = false;
    if (coordinatorNode_ && &nodes_[*coordinatorNode_] == &node) {
        coordinatorNode_.reset();
    }
}

void RadioLink::joinAllPresent() {
    for (auto& node : nodes_) {
        join(node);
    }
}

void RadioLink::leaveAll() {
    for (auto& node : nodes_) {
        leave(node);
    }
}

RadioLink::Node* RadioLink::findByAddress(std::uint64_t address) {
    for (auto& node : nodes_) {
        if (node.joined && node.detector->radioAddress() == address) {
            return &node;
        }
    }
    return nullptr;
}

RadioLink::Node* RadioLink::endDeviceCoordinator() {
    return coordinatorNode_ ? &nodes_[*coordinatorNode_] : nullptr;
}

// The first present node in the order of adding becomes the coordinator, joining now if it had
// not; false when none is present.
bool RadioLink::startEndDeviceNetwork() {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].present) {
            join(nodes_[i]);
            coordinatorNode_ = i;
            return true;
        }
    }
    return false;
}

void RadioLink::fromHost(Node& node, std::span<const std::uint8_t> data) {
    // Two letters and eight more bytes, the same size as announcement builds. Everything else goes
    // to the session, so the node must have joined.
    if (data.size() == 10 && data[0] == 'P' && data[1] == 'T') {
        return;  // the host's answer to an announcement
    }
    node.detector->receive(*node.session, data);
}

xbee::Bytes RadioLink::announcement(std::uint64_t address) {
    xbee::Bytes data{'N', 'R'};
    // Highest byte first: shifts 56, 48 down to 0 give eight bytes, ten with the letters.
    for (int shift = 56; shift >= 0; shift -= 8) {
        data.push_back(static_cast<std::uint8_t>(address >> shift));
    }
    return data;
}

}  // namespace halvex_sim
