/*
 * Connects handlers to events, raises them and checks who was called, in what order and with which
 * values. Several cases change the event while it is being raised, and together they fix the rule
 * for a running raise: it calls the handlers connected when it started, except those disconnected
 * before their turn. The others cover lifetimes, where a connection may outlast its event and
 * handlers follow a move but not a copy.
 */
#include <automation/event.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace automation {
namespace {

TEST(Events, HandlersRunInOrderAndMayChangeByReferenceArguments) {
    Event<const std::string&, int&> dataReady;
    std::vector<std::string> seen;
    dataReady.connect([&](const std::string& text, int& count) {
        seen.push_back("first " + text);
        ++count;
    });
    dataReady.connect([&](const std::string& text, int& count) {
        seen.push_back("second " + text);
        count *= 10;
    });
    int count = 1;
    dataReady.raise("12.5", count);
    // (1 + 1) * 10 gives 20; the reverse order would give 1 * 10 + 1 = 11, so the value alone
    // proves the order.
    EXPECT_EQ(count, 20);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 12.5", "second 12.5"}));
}

TEST(Events, AHandlerMayRaiseTheSameEventAgain) {
    Event<int> tick;
    std::vector<int> depths;
    tick.connect([&](int depth) {
        depths.push_back(depth);
        if (depth < 3) {
            tick.raise(depth + 1);
        }
    });
    tick.raise(1);
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3}));
}

TEST(Events, DisconnectingDuringARaise) {
    Event<> changed;
    std::vector<std::string> calls;
    // Declared ahead of the handler that captures them by reference; later is assigned only after
    // that handler is connected.
    Connection self;
    Connection later;
    self = changed.connect([&] {
        calls.push_back("self");
        self.disconnect();
        later.disconnect();
        changed.connect([&] { calls.push_back("added"); });
    });
    later = changed.connect([&] { calls.push_back("later"); });
    changed.raise();
    EXPECT_EQ(calls, std::vector<std::string>{"self"});
    // The first handler is gone by now, so no second "added" gets connected.
    changed.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
    EXPECT_FALSE(self.connected());
}

TEST(Events, AHandlerMayDestroyTheEventsOwner) {
    struct Owner {
        Event<> closed;
    };
    auto owner = std::make_unique<Owner>();
    int after = 0;
    owner->closed.connect([&] { owner.reset(); });
    owner->closed.connect([&] { ++after; });
    // The first handler destroys the event inside its own raise, so the raise must not depend on
    // the event object afterwards.
    owner->closed.raise();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(after, 1);  // connected when the raise started
}

TEST(Events, ScopedConnectionsEndWithTheirHolder) {
    auto event = std::make_unique<Event<>>();
    int calls = 0;
    {
        ScopedConnection connection = event->connect([&] { ++calls; });
        event->raise();
        EXPECT_TRUE(connection.connected());
    }
    event->raise();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(event->handlerCount(), 0u);

    ScopedConnection outlives = event->connect([&] { ++calls; });
    event.reset();  // disconnecting after the event is gone is harmless
    EXPECT_FALSE(outlives.connected());
}

TEST(Events, AMovedEventKeepsItsListenersACopyStartsWithout) {
    std::vector<Event<int&>> events(1);
    events[0].connect([](int& n) { ++n; });
    // A vector copies on growth if the move constructor may throw, and a copy has no handlers, so
    // n would stay 0.
    events.resize(8);  // moves the first event
    int n = 0;
    events[0].raise(n);
    EXPECT_EQ(n, 1);
    Event<int&> copy = events[0];
    copy.raise(n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(copy.handlerCount(), 0u);
}

TEST(Events, AnExceptionFromAHandlerReachesTheRaiser) {
    Event<> failing;
    int second = 0;
    failing.connect([] { throw std::runtime_error("handler failed"); });
    failing.connect([&] { ++second; });
    EXPECT_THROW(failing.raise(), std::runtime_error);
    EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace automation
