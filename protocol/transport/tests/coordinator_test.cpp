// The coordinator's node list, association and link start over a module the test plays.
#include "TransportFixture.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace transport_test {
namespace {

using protocol::CZigBeeHandler;

// Counts overlapping matches too, because the search resumes one byte past the start of a match
// and not past its end: {1, 1} occurs twice in {1, 1, 1}.
int countOf(const Bytes& haystack, const Bytes& needle) {
    int n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++it)
        ++n;
    return n;
}

bool holds(const Bytes& haystack, const Bytes& needle) {
    return countOf(haystack, needle) > 0;
}

class CoordinatorTest : public TransportTest {
  protected:
    // Needs a ScriptedModule that is already alive: with neither a module nor a stick the start
    // returns 0 and the expectation here fails.
    std::shared_ptr<CZigBeeHandler> start() {
        auto handler = CZigBeeHandler::GetZigBeeHandler();
        EXPECT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 1);
        return handler;
    }
    static std::vector<std::uint16_t> numbers(CZigBeeHandler& handler) {
        std::vector<std::uint16_t> out;
        for (const auto& node : handler.Nodes())
            out.push_back(node.NodeNumber);
        return out;
    }
};

TEST_F(CoordinatorTest, NodesKeepTheirNumbersAndDetectors) {
    ScriptedModule module;
    auto handler = start();
    for (std::uint64_t address : {0xA1u, 0xA2u, 0xA3u, 0xA4u})
        handler->AdmitNode(address);
    handler->NodeLost(0xA3);
    protocol::CZigBeeDetector first(0xA1, 0);
    protocol::CZigBeeDetector second(0xA1, 0);  // the node has a detector already: not attached
    handler->AdmitNode(0xA1);                   // known: keeps number 1 and its detector
    // Losing 0xA3 freed number 3. The new node takes that number but goes to the end of the list,
    // so the order becomes 1, 2, 4, 3.
    handler->AdmitNode(0xA5);
    EXPECT_EQ(numbers(*handler), (std::vector<std::uint16_t>{1, 2, 4, 3}));
    EXPECT_EQ(handler->Nodes().front().Detector, &first);
    EXPECT_EQ(handler->AttachDetector(0xA1, &second), 0);

    // A vector that already holds something is refused with 0 and left as it was; an empty one is
    // filled in list order.
    std::vector<std::uint64_t> addresses{7};
    EXPECT_EQ(handler->GetNodeAddresses(addresses), 0);
    EXPECT_EQ(addresses, std::vector<std::uint64_t>{7});
    addresses.clear();
    EXPECT_EQ(handler->GetNodeAddresses(addresses), 4);
    EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0xA1, 0xA2, 0xA4, 0xA5}));

    // Pruning keeps attached nodes and the link with them.
    EXPECT_EQ(handler->PruneNodes(), 1);
    // Only 0xA1 has a detector, so the nodes numbered 2, 4 and 3 are dropped.
    EXPECT_EQ(numbers(*handler), std::vector<std::uint16_t>{1});
    EXPECT_TRUE(handler->IsPortOpen());
}

TEST_F(CoordinatorTest, AnnouncementEndsTheAssociationWindow) {
    ScriptedModule module;
    auto handler = start();
    EXPECT_EQ(handler->AssociationPermitted(), 1);
    const Bytes permitOn = frame({0x08, 0x00, 'A', '2', 0x04});
    const Bytes permitOff = frame({0x08, 0x00, 'A', '2', 0x00});
    // The set-up clears the permit once; the start sets it.
    EXPECT_TRUE(waitUntil([&] { return holds(module.written(), permitOn); }));

    handler->AdmitNode(0xB1);
    EXPECT_EQ(handler->AssociationPermitted(), 0);
    handler->CloseAssociation();
    handler->SetAssociationPermit(1);  // a marker: anything written after it arrives after
    // One permit comes from the start and one from the marker. Once the second has arrived, a
    // clearing frame written before it would have arrived as well.
    EXPECT_TRUE(waitUntil([&] { return countOf(module.written(), permitOn) == 2; }));
    // The one clearing frame is the set-up's, so neither the admission nor closing an already
    // ended window wrote another.
    EXPECT_EQ(countOf(module.written(), permitOff), 1);
}

TEST_F(CoordinatorTest, StartingAgainClosesTheOpenLinkFirst) {
    ScriptedModule module;
    auto handler = start();
    handler->AdmitNode(0xC1);
    ASSERT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 1);
    // The reset command shows that the first link was closed on the way to the second; the node
    // admitted on the first goes with it.
    EXPECT_TRUE(holds(module.written(), frame({0x08, 0x46, 'F', 'R'})));
    EXPECT_TRUE(handler->Nodes().empty());
}

TEST_F(CoordinatorTest, ModuleWhosePortThenFailsToOpenIsNoLink) {
    // Declared before the module because the module's callback holds it by reference.
    const auto link = runtime_.folder() / "ttyVCP0";
    // The port goes away between the probe and the open that follows it.
    ScriptedModule module(link, [&] { std::filesystem::remove(link); });
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    // Admitted before the start, so that the empty list at the end shows the failed start clearing
    // it.
    handler->AdmitNode(0xD1);
    EXPECT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 0);
    EXPECT_FALSE(handler->IsPortOpen());
    EXPECT_TRUE(handler->Nodes().empty());
}

TEST_F(CoordinatorTest, NoModuleAndNoStickIsNoLink) {
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    EXPECT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 0);
    // Without a link a raw write reports -1, which a caller can tell from a count of 0 bytes.
    EXPECT_EQ(handler->RawWrite(reinterpret_cast<const std::uint8_t*>("x"), 1), -1);
}

TEST_F(CoordinatorTest, AbortEndsAStartAtItsNextCheck) {
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    // The callback aborts from within the running start. The module is there, so without the abort
    // the start would give 1 as in the other tests. The handler is declared first because the
    // callback refers to it.
    ScriptedModule module(std::nullopt, [&] { handler->AbortStart(); });
    EXPECT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 0);
}

}  // namespace
}  // namespace transport_test
