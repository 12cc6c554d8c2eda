/*
 * Exercises the event bus that links game parts by event id: callbacks are added under an id, and
 * a dispatch runs them in the order added. The first callback fixes the type for its id, and later
 * adds, removes and dispatches must match it or they warn and change nothing. Callbacks are
 * matched by owner and handler, so a listener can be removed with a newly built callback. Each
 * partition has its own bus, and an id can be known while having no listeners.
 */
#include "client/core/event_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "fixture.h"

namespace farm {
namespace {

using testing::CoreTest;

// A subscriber like the top bar: member handlers, identified by owner and method.
struct Listener {
  // Points at the fixture's calls, so several listeners write into one list and their relative
  // order can be checked.
  std::vector<std::string>* log;
  std::string name;
  void Refresh() { log->push_back(name); }
  // Differs from Refresh in its parameter, which makes it the mismatching callback in the type
  // tests.
  void Take(int n) { log->push_back(name + ":" + std::to_string(n)); }
  // Writes nothing to the log; its result is the only thing it contributes.
  int Answer() { return 42; }
};

class EventCenterTest : public CoreTest {
 protected:
  // Looks the bus up on each use instead of keeping a reference, so tests that call ClearData or
  // restart see the current one.
  EventCenter& bus() { return EventCenter::Get(GameElement::Default); }
  std::vector<std::string> calls;
};

TEST_F(EventCenterTest, DispatchOfAnIdNeverSubscribedWarnsWithTheIdAndCallsNothing) {
  eng::LogCapture log;
  bus().Dispatch(EventID::UpdateBalance);
  // The id is printed as a number; UpdateBalance appears as 3.
  EXPECT_TRUE(log.contains("Dispatch Error! Cannot found event Id= 3"));
  EXPECT_FALSE(bus().Has(EventID::UpdateBalance));
}

TEST_F(EventCenterTest, TheGenericDispatchWarnsWithoutTheEqualsSignAndGivesTheEmptyValue) {
  eng::LogCapture log;
  std::optional<int> r = bus().DispatchResult<int>(9);
  EXPECT_FALSE(r.has_value());
  EXPECT_TRUE(log.contains("Dispatch Error! Cannot found event Id 9"));
  EXPECT_FALSE(log.contains("Id= 9"));
}

TEST_F(EventCenterTest, AnIdWhoseListenersWereAllRemovedStaysKnownAndDispatchesSilently) {
  Listener launch{&calls, "launch"};
  bus().Add(EventID::CheckUpdateComplete, ActionDo::Bind(&launch, &Listener::Refresh));
  bus().Remove(EventID::CheckUpdateComplete, ActionDo::Bind(&launch, &Listener::Refresh));
  // Removing the last listener empties the list but keeps the id, which is why the dispatch below
  // gives no warning, unlike one for an id never added.
  EXPECT_TRUE(bus().Has(EventID::CheckUpdateComplete));
  eng::LogCapture log;
  bus().Dispatch(EventID::CheckUpdateComplete);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(log.text(), "");
}

TEST_F(EventCenterTest, AddingACallbackOfAnotherTypeWarnsAndLeavesTheListUnchanged) {
  Listener bar{&calls, "bar"};
  bus().Add(EventID::UpdateKeys, ActionDo::Bind(&bar, &Listener::Refresh));
  eng::LogCapture log;
  // Refresh has fixed this id to callbacks without arguments, so Take with its int is refused.
  bus().Add(EventID::UpdateKeys, ActionDo::Bind(&bar, &Listener::Take));
  EXPECT_TRUE(log.contains("Add event error! The type is not same"));
  EXPECT_EQ(bus().ListenerCount(EventID::UpdateKeys), 1u);
  bus().Dispatch(EventID::UpdateKeys);
  EXPECT_EQ(calls, std::vector<std::string>{"bar"});
}

TEST_F(EventCenterTest, RemovingACallbackOfAnotherTypeWarnsAndKeepsTheListener) {
  Listener bar{&calls, "bar"};
  bus().Add(EventID::UpdateKeys, ActionDo::Bind(&bar, &Listener::Refresh));
  eng::LogCapture log;
  bus().Remove(EventID::UpdateKeys, ActionDo::Bind(&bar, &Listener::Take));
  EXPECT_TRUE(log.contains("Remove event error! The type is not same"));
  EXPECT_EQ(bus().ListenerCount(EventID::UpdateKeys), 1u);
}

TEST_F(EventCenterTest, ACallbackMadeFreshForTheSameOwnerAndHandlerRemovesTheRegisteredOne) {
  Listener a{&calls, "a"}, b{&calls, "b"};
  bus().Add(EventID::UpdatePig, ActionDo::Bind(&a, &Listener::Refresh));
  bus().Add(EventID::UpdatePig, ActionDo::Bind(&b, &Listener::Refresh));
  // This is a different object from the one added, but it has the same owner and method. Listener
  // b shares the method and stays because its owner differs.
  bus().Remove(EventID::UpdatePig, ActionDo::Bind(&a, &Listener::Refresh));
  bus().Dispatch(EventID::UpdatePig);
  EXPECT_EQ(calls, std::vector<std::string>{"b"});
}

TEST_F(EventCenterTest, AListenerAddedTwiceRunsTwiceAndOneRemoveLeavesOneRegistration) {
  Listener a{&calls, "a"};
  bus().Add(EventID::UpdateSpin, ActionDo::Bind(&a, &Listener::Refresh));
  bus().Add(EventID::UpdateSpin, ActionDo::Bind(&a, &Listener::Refresh));
  bus().Dispatch(EventID::UpdateSpin);
  EXPECT_EQ(calls.size(), 2u);
  // One remove takes off a single registration, so the count goes from two to one, not to zero.
  bus().Remove(EventID::UpdateSpin, ActionDo::Bind(&a, &Listener::Refresh));
  calls.clear();
  bus().Dispatch(EventID::UpdateSpin);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EventCenterTest, ListenersRunInTheOrderAddedWithTheDispatchedArguments) {
  Listener a{&calls, "a"}, b{&calls, "b"};
  bus().Add(20, ActionDo::Bind(&a, &Listener::Take));
  bus().Add(20, ActionDo::Bind(&b, &Listener::Take));
  bus().Dispatch(20, 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:7", "b:7"}));
}

TEST_F(EventCenterTest, DispatchWithArgumentsThatDoNotMatchCallsNothing) {
  Listener a{&calls, "a"};
  bus().Add(20, ActionDo::Bind(&a, &Listener::Take));
  eng::LogCapture log;
  // The listener takes an int, so a string must be rejected with a warning, not converted or
  // passed on.
  bus().Dispatch(20, std::string("x"));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(log.contains("do not match"));
}

TEST_F(EventCenterTest, TheGenericDispatchReturnsTheLastListenersResult) {
  Listener a{&calls, "a"};
  bus().Add(30, ActionDo::Bind(&a, &Listener::Answer));
  // A lambda cannot be compared with another, so the callback is given an owner and a name in
  // place of a method.
  bus().Add(30, ActionDo::FuncCallback<int>(&a, "seven", [] { return 7; }));
  // Answer gives 42 and the later lambda 7; the last one added decides the result.
  EXPECT_EQ(bus().DispatchResult<int>(30), 7);
  // No-result listeners give the empty value.
  bus().Add(31, ActionDo::Bind(&a, &Listener::Refresh));
  // The listener still runs, as the "a" in calls shows; it just has no value to give.
  EXPECT_FALSE(bus().DispatchResult<int>(31).has_value());
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
}

TEST_F(EventCenterTest, AListenerRemovedByAnEarlierOneInTheSameDispatchIsSkipped) {
  Listener b{&calls, "b"};
  auto removeB = ActionDo::EventCallback<>(this, "remove-b", [this, &b] {
    calls.push_back("a");
    bus().Remove(40, ActionDo::Bind(&b, &Listener::Refresh));
    bus().Add(40, ActionDo::EventCallback<>(this, "late", [this] { calls.push_back("late"); }));
  });
  // Must be added before b, so that it runs first and can take b out before its turn.
  bus().Add(40, removeB);
  bus().Add(40, ActionDo::Bind(&b, &Listener::Refresh));
  bus().Dispatch(40);
  // The "late" callback was added during this dispatch and has to wait for the next one.
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
  calls.clear();
  bus().Dispatch(40);
  // The second run adds another "late", which again waits, so just the one from the first dispatch
  // is heard.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "late"}));
}

TEST_F(EventCenterTest, DeleteForgetsTheIdAndClearDataForgetsEveryBus) {
  Listener a{&calls, "a"};
  bus().Add(EventID::UpdateOrder, ActionDo::Bind(&a, &Listener::Refresh));
  // Delete drops the id itself, so Has turns false, whereas removing every listener would leave it
  // true.
  bus().Delete(EventID::UpdateOrder);
  EXPECT_FALSE(bus().Has(EventID::UpdateOrder));
  // Added again so that ClearData has an entry to forget; otherwise the check after it would pass
  // without proving anything.
  bus().Add(EventID::UpdateOrder, ActionDo::Bind(&a, &Listener::Refresh));
  EventCenter* before = &bus();
  EventCenter::ClearData();
  EXPECT_FALSE(bus().Has(EventID::UpdateOrder));
  (void)before;
}

TEST_F(EventCenterTest, EachPartitionHasItsOwnBusAndAFreshContextStartsEmpty) {
  Listener a{&calls, "a"};
  EventCenter::Get(GameElement::None).Add(1, ActionDo::Bind(&a, &Listener::Refresh));
  EXPECT_FALSE(bus().Has(1));
  // Replaces the game context; the listener added to the None bus above must not carry over.
  restart();
  EXPECT_FALSE(EventCenter::Get(GameElement::None).Has(1));
}

TEST_F(EventCenterTest, WarningsGoThroughTheSwitchableLogger) {
  // With the logger off, the same dispatch that warned about id 3 in the first test must leave the
  // capture empty.
  Debuger::SetEnableLog(false);
  eng::LogCapture log;
  bus().Dispatch(EventID::UpdateBalance);
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace farm
