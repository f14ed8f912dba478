#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "support/GlobalNew.h"
#include "support/LogCapture.h"

namespace {
std::atomic<long> allocations{0};
}

void* replacedAllocate(std::size_t size, std::size_t alignment) {
    ++allocations;
    return GlobalNew::systemAllocate(size, alignment);
}
// Not inlined into the replaced operator delete: GCC would then see free() on what the replaced
// operator new returned and warn of a mismatch (-Wmismatched-new-delete), though that new mallocs.
[[gnu::noinline]] void replacedRelease(void* p) noexcept { std::free(p); }

using namespace Engine;

namespace {
struct Owner : Component {};

// Appends `tag` to the journal whenever raised.
std::function<void(int)> note(std::vector<std::string>& journal, std::string tag) {
    return [&journal, tag](int v) { journal.push_back(tag + std::to_string(v)); };
}
}  // namespace

TEST(Event, CallsListenersInOrderAndRemovesById) {
    Event<int> event;
    std::vector<std::string> journal;
    const ListenerId a = event.add(note(journal, "a"));
    const ListenerId b = event.add(note(journal, "b"));
    event += note(journal, "c");
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(event.add(nullptr), 0u);  // an empty function is not a listener
    EXPECT_EQ(event.count(), 3u);

    event.invoke(1);
    EXPECT_TRUE(event.remove(b));
    EXPECT_FALSE(event.remove(b));
    EXPECT_FALSE(event.remove(0));
    event.invoke(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
    EXPECT_EQ(event.count(), 2u);

    event.removeAll();
    EXPECT_TRUE(event.empty());
    event.invoke(3);
    EXPECT_EQ(journal.size(), 5u);
}

TEST(Event, RemovalDuringARaiseIsHonoured) {
    Event<int> event;
    std::vector<std::string> journal;
    ListenerId self = 0, later = 0;
    event.add(note(journal, "first"));
    self = event.add([&](int v) {
        journal.push_back("remover" + std::to_string(v));
        event.remove(self);  // itself, while running
        event.remove(later);
    });
    later = event.add(note(journal, "later"));
    event.add(note(journal, "last"));

    event.invoke(1);
    EXPECT_EQ(event.count(), 2u);
    event.invoke(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"first1", "remover1", "last1", "first2", "last2"}));

    // Clearing from a listener stops the raise at that listener.
    event.add([&](int) { event.removeAll(); });
    event.add(note(journal, "after"));
    event.invoke(3);
    EXPECT_EQ(journal.back(), "last3");
    EXPECT_EQ(event.count(), 0u);
    event.add(note(journal, "fresh"));
    event.invoke(4);
    EXPECT_EQ(journal.back(), "fresh4");
}

TEST(Event, AdditionsDuringARaiseTakeEffectNextTime) {
    Event<int> event;
    std::vector<std::string> journal;
    bool added = false;
    event.add([&](int v) {
        journal.push_back("adder" + std::to_string(v));
        if (added) return;
        added = true;
        for (int i = 0; i < 40; ++i) event.add([](int) {});  // grows storage while raising
        event.add(note(journal, "new"));
    });
    event.add(note(journal, "old"));

    event.invoke(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"adder1", "old1"}));
    EXPECT_EQ(event.count(), 43u);
    event.invoke(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"adder1", "old1", "adder2", "old2", "new2"}));
}

TEST(Event, ListenersOfADestroyedOwnerAreSkippedAndDropped) {
    TestSupport::LogCapture log;
    World world;
    SceneObject* object = createObject("owners");
    Owner* early = object->addComponent<Owner>();
    Owner* late = object->addComponent<Owner>();
    Event<int> event;
    std::vector<std::string> journal;
    event.add(early, note(journal, "early"));
    event.add([&](int v) {
        if (v == 2) destroy(late);  // an owner dies during the raise
    });
    event.add(late, note(journal, "late"));
    event.add(nullptr, note(journal, "nobody"));  // no owner: never called
    event.add(note(journal, "plain"));
    EXPECT_EQ(event.count(), 4u);

    event.invoke(1);
    event.invoke(2);
    EXPECT_EQ(event.count(), 3u);
    destroy(early);
    EXPECT_EQ(event.count(), 2u);
    event.invoke(3);
    world.step(0.02);
    event.invoke(4);
    EXPECT_EQ(journal, (std::vector<std::string>{"early1", "late1", "plain1", "early2", "plain2", "plain3", "plain4"}));
}

TEST(Event, ReentrantRaisesSeeTheListenersPresentWhenEachBegan) {
    Event<int> event;
    std::vector<std::string> journal;
    ListenerId victim = 0;
    event.add([&](int depth) {
        journal.push_back("outer" + std::to_string(depth));
        if (depth > 0) return;
        event.add(note(journal, "added"));  // present for the nested raise, not for this one
        event.invoke(1);
    });
    event.add([&](int depth) {
        journal.push_back("middle" + std::to_string(depth));
        if (depth == 1) event.remove(victim);  // removed in the nested raise: the outer one skips it too
    });
    victim = event.add(note(journal, "victim"));

    event.invoke(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"outer0", "outer1", "middle1", "added1", "middle0"}));
    EXPECT_EQ(event.count(), 3u);
}

TEST(Event, SurvivesBeingDestroyedByItsOwnListener) {
    auto event = std::make_unique<Event<int>>();
    std::vector<std::string> journal;
    std::string kept = "captured state stays valid";
    event->add([&, kept](int v) {
        if (v == 0) event->invoke(1);  // nested raise: both stop when the event goes
        journal.push_back("destroyer" + std::to_string(v) + ":" + kept);
    });
    event->add([&](int v) {
        journal.push_back("second" + std::to_string(v));
        if (v == 1) event.reset();
    });
    event->add(note(journal, "never"));
    event->invoke(0);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"destroyer1:captured state stays valid", "second1",
                                                 "destroyer0:captured state stays valid"}));
}

TEST(Event, CopiesAndMovesCarryTheListeners) {
    Event<int> source;
    std::vector<std::string> journal;
    const ListenerId id = source.add(note(journal, "x"));
    Event<int> copy = source;
    EXPECT_TRUE(copy.remove(id));  // ids keep their meaning in the copy
    copy += note(journal, "y");
    Event<int> moved = std::move(source);
    moved.invoke(1);
    copy.invoke(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"x1", "y2"}));
    const ListenerId fresh = moved.add(note(journal, "z"));
    EXPECT_NE(fresh, id);
}

TEST(Event, RaisingAllocatesNothingInSteadyState) {
    Event<const std::string&> event;
    int calls = 0;
    for (int i = 0; i < 8; ++i) event.add([&calls](const std::string&) { ++calls; });
    ListenerId dropped = 0;
    event.add([&](const std::string&) { event.remove(dropped); });
    const std::string text = "tag";
    event.invoke(text);
    for (int round = 0; round < 5; ++round) {
        dropped = event.add([&calls](const std::string&) { ++calls; });  // allocates; the raises below must not
        const long before = allocations.load();
        for (int i = 0; i < 100; ++i) event.invoke(text);
        EXPECT_EQ(allocations.load() - before, 0) << "round " << round;
    }
    EXPECT_EQ(calls, 8 * 501);
}
