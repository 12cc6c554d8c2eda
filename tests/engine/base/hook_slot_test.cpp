#include "engine/base/hook_slot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using eng::HookHandle;
using eng::HookSlot;

int valueOf(const HookSlot<int>& slot) {
  auto v = slot.get();
  return v ? *v : -1;
}

TEST(HookSlot, AHandleEndsOnlyItsOwnInstallation) {
  HookSlot<int> slot;
  {
    HookHandle first = slot.install(1);
    EXPECT_EQ(valueOf(slot), 1);
  }
  EXPECT_EQ(valueOf(slot), -1) << "the handle's end uninstalls";

  HookHandle first = slot.install(1);
  HookHandle second = slot.install(2);
  EXPECT_FALSE(first.active());
  first.uninstall();
  EXPECT_EQ(valueOf(slot), 2) << "an earlier installer's end leaves the later one in place";
  EXPECT_TRUE(second.active());

  // The same after the slot was emptied and filled again in between.
  HookHandle stale = slot.install(3);
  second = slot.install(4);
  second.uninstall();
  HookHandle fresh = slot.install(5);
  stale.uninstall();
  EXPECT_EQ(valueOf(slot), 5);
}

TEST(HookSlot, MovingTheHandleMovesTheInstallation) {
  HookSlot<int> a, b;
  HookHandle moved;
  {
    HookHandle h = a.install(1);
    moved = std::move(h);
    EXPECT_FALSE(h.active());
  }  // the moved-from handle ends here
  EXPECT_EQ(valueOf(a), 1);
  EXPECT_TRUE(moved.active());

  // Assigning over a live handle ends what it held first.
  moved = b.install(2);
  EXPECT_EQ(valueOf(a), -1);
  EXPECT_EQ(valueOf(b), 2);

  HookHandle constructed(std::move(moved));
  moved = HookHandle();
  EXPECT_EQ(valueOf(b), 2);
  constructed = HookHandle();
  EXPECT_EQ(valueOf(b), -1);
}

TEST(HookSlot, TheOwnersDeathEndsTheInstallationAtOnce) {
  HookSlot<int> slot;
  auto owner = std::make_unique<eng::Lifetime>();
  HookHandle h = slot.install(1, owner->watch());
  EXPECT_TRUE(h.active());
  owner.reset();
  EXPECT_FALSE(h.active());
  EXPECT_EQ(valueOf(slot), -1);
  // A later installer keeps its place when the dead owner's handle finally goes.
  HookHandle later = slot.install(2);
  h = HookHandle();
  EXPECT_EQ(valueOf(slot), 2);
}

TEST(HookSlot, AHandleMayOutliveItsSlot) {
  auto slot = std::make_unique<HookSlot<int>>();
  HookHandle h = slot->install(1);
  slot.reset();
  EXPECT_FALSE(h.active());
  h.uninstall();  // nothing left to touch (the sanitizer build checks)
}

TEST(HookSlot, AHookMayEndItsOwnInstallationWhileItRuns) {
  using Hook = std::function<std::string()>;
  HookSlot<Hook> slot;
  HookHandle h;
  // The closure owns the text it returns after its own uninstall; the caller's copy keeps it.
  h = slot.install([&h, text = std::string(64, 'x')] {
    h.uninstall();
    return text;
  });
  auto hook = slot.get();
  ASSERT_TRUE(hook);
  EXPECT_EQ((*hook)(), std::string(64, 'x'));
  EXPECT_FALSE(slot.get());
}

TEST(HookSlot, CallRunsAMemberOfTheInstalledSet) {
  struct Set {
    std::function<int(int)> twice;
    std::function<bool()> ready;
    std::function<void()> ping;
  };
  HookSlot<Set> slot;
  EXPECT_EQ(slot.call(&Set::twice, 4), 0) << "none installed";
  EXPECT_FALSE(slot.call(&Set::ready));
  slot.call(&Set::ping);

  int pings = 0;
  HookHandle h = slot.install({[](int n) { return 2 * n; }, nullptr, [&pings] { ++pings; }});
  EXPECT_EQ(slot.call(&Set::twice, 4), 8);
  EXPECT_FALSE(slot.call(&Set::ready)) << "an empty member";
  slot.call(&Set::ping);
  EXPECT_EQ(pings, 1);
}

}  // namespace
