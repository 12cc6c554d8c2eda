/*
 * Checks how callback messages are built, queued and handed over. A message is a tag, a value and
 * an action joined by "#$#", and ad listener calls travel in the same queue as these strings.
 * Posting may happen on any thread, but delivery waits for poll, which runs the callbacks on its
 * own thread and returns how many entries it handled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "android/side/callback_queue.h"
#include "tests/android/side/fixture.h"

namespace android::testing {
namespace {

struct FormatCase {
  int tag;
  std::string value;
  int action;
};

TEST(CallbackMessage, SplitsIntoExactlyThreeFields) {
  // Several values hold '#' or '$' next to a separator without forming one too early. Value "$#"
  // gives "1#$#$##$#110", which still splits into 1, "$#" and 110.
  const FormatCase cases[] = {
      {3, "", 104},
      {2, R"({"network_placement_id":"p","publisher_revenue":"1.5E-05"})", 104},
      {0, "dev-code-abc", 133},
      {1, "$#", 110},
      {1, "#", 110},
      {4, "$#", 124},
      {-1, "a#b$c", 140},
  };
  for (const FormatCase& c : cases) {
    std::string message = formatCallback(c.tag, c.value, c.action);
    auto fields = splitFields(message);
    ASSERT_EQ(fields.size(), 3u) << message;
    EXPECT_EQ(fields[0], std::to_string(c.tag));
    EXPECT_EQ(fields[1], c.value);
    EXPECT_EQ(fields[2], std::to_string(c.action));
  }
}

TEST(CallbackMessage, ValueHoldingTheSeparatorIsNeverSent) {
  CallbackQueue queue;
  // A value ending in "#$" is refused although it holds no whole separator. Tag 1 with "#$" would
  // read "1#$##$#$#104", and the first '#' of the real separator would complete a false one,
  // leaving an empty value.
  for (const char* value : {"#$#", "a#$#b", "x#$#", "#$", "abc#$"}) {
    EXPECT_EQ(formatCallback(1, value, 104), "");
    EXPECT_FALSE(queue.post(1, value, 104)) << value;
  }
  EXPECT_EQ(queue.size(), 0u);
}

TEST(CallbackQueue, RawMessagesPassUnchanged) {
  CallbackQueue queue;
  // postRaw skips the separator check and the formatting, so a text with four fields and even an
  // empty one must come through as they are.
  queue.postRaw("a#$#b#$#c#$#d");
  queue.postRaw("");
  std::vector<std::string> got;
  queue.poll([&](const std::string& m) { got.push_back(m); });
  EXPECT_EQ(got, (std::vector<std::string>{"a#$#b#$#c#$#d", ""}));
}

TEST(CallbackQueue, PostedWhilePollingWaitsForTheNextPoll) {
  CallbackQueue queue;
  queue.post(1, "first", 108);
  std::vector<std::string> got;
  auto deliver = [&](const std::string& m) {
    got.push_back(m);
    // Posts from inside the delivery, for the first message alone. That poll must still return 1,
    // so a callback that keeps posting can't hold a single poll forever.
    if (got.size() == 1) queue.post(1, "", 109);
  };
  EXPECT_EQ(queue.poll(deliver), 1u);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(queue.poll(deliver), 1u);
  EXPECT_EQ(got.back(), "1#$##$#109");
}

TEST(CallbackQueue, MessagesAndListenerCallsKeepOnePostingOrder) {
  CallbackQueue queue;
  std::vector<std::string> order;
  queue.post(2, "", 103);
  queue.postAdShow("{}");
  queue.postAdInit();
  queue.post(2, "", 104);
  // Strings and listener calls arrive through different callbacks, yet all append to one list, so
  // the list shows the order across kinds.
  queue.poll([&](const std::string& m) { order.push_back(m); },
             {[&](const std::string& s) { order.push_back("show " + s); },
              [&] { order.push_back("init"); }});
  EXPECT_EQ(order, (std::vector<std::string>{"2#$##$#103", "show {}", "init", "2#$##$#104"}));
}

// Producers post while the main thread polls; every message arrives on the main thread, and
// each producer's messages arrive in the order it posted them.
TEST(CallbackQueue, MessagesFromOtherThreadsArriveOnlyOnThePollingThreadInOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  CallbackQueue queue;
  // Holds the producers back until all are started, so that their posts overlap with each other
  // and with the polling.
  std::atomic<bool> go{false};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      while (!go.load()) std::this_thread::yield();
      for (int n = 0; n < kEach; ++n) {
        // Odd numbers go as messages and even ones as ad shows, so one producer's sequence is
        // unbroken only if order holds across both kinds.
        if (n % 2) {
          queue.post(p, std::to_string(n), 140);
        } else {
          queue.postAdShow(std::to_string(p) + ":" + std::to_string(n));
        }
      }
    });
  }
  const auto mainId = std::this_thread::get_id();
  std::vector<int> next(kProducers, 0);
  int received = 0;
  bool offThread = false, outOfOrder = false;
  auto check = [&](int p, int n) {
    if (std::this_thread::get_id() != mainId) offThread = true;
    // The range of p is tested before next[p] is read. A lost, repeated or reordered number
    // differs from the expected one and sets the flag.
    if (p < 0 || p >= kProducers || n != next[p]) {
      outOfOrder = true;
    } else {
      ++next[p];
    }
    ++received;
  };
  AdShowListener listener{[&](const std::string& s) {
                            auto colon = s.find(':');
                            check(std::stoi(s.substr(0, colon)), std::stoi(s.substr(colon + 1)));
                          },
                          {}};
  auto deliver = [&](const std::string& m) {
    Event e = parseEvent(m);
    check(e.tag, std::stoi(e.value));
  };
  go = true;
  while (received < kProducers * kEach && !outOfOrder) queue.poll(deliver, listener);
  for (auto& t : producers) t.join();
  // All producers have finished, so this last poll collects any leftovers; a surplus message would
  // push the count past 4 * 2000 = 8000.
  queue.poll(deliver, listener);
  EXPECT_FALSE(offThread);
  EXPECT_FALSE(outOfOrder);
  EXPECT_EQ(received, kProducers * kEach);
}

TEST_F(StandInTest, NothingReachesTheGameOutsidePoll) {
  std::thread sdk([&] { side().queue().post(2, "", 104); });
  // Joining first makes the post complete, so the size of 1 below shows a message that is waiting
  // rather than one still on its way.
  sdk.join();
  int delivered = 0;
  EXPECT_EQ(side().queue().size(), 1u);
  side().poll([&](const std::string& m) {
    EXPECT_EQ(m, "2#$##$#104");
    ++delivered;
  });
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(side().poll([&](const std::string&) { ++delivered; }), 0u);
}

}  // namespace
}  // namespace android::testing
