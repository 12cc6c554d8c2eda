// The redemption rules as tables: which tiers are listed in what order, what each button shows,
// the day whose limits apply, the balance text and the checks of the redeem button.
#include "client/redeem/redeem_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/redeem/redeem_history_panel.h"

namespace farm::testing {
namespace {

// Builds the map by hand so that a case can state the order in which the server sent its keys. The
// pairs stay as written, with no sorting and no merging of equal keys, which the listing test
// depends on.
TextMap<int> counts(std::vector<std::pair<std::string, int>> entries) {
  TextMap<int> m;
  m.entries = std::move(entries);
  return m;
}

// Listing goes over the map twice. The first pass takes orders from 187 up whatever their count
// (200 with a count of 5 is listed) and ordinary orders with a count of 1; the second takes
// ordinary orders with a count of 0. Traced for 3:1, 1:1, 2:0, 200:5, the first pass gives 3, 1,
// 200 and the second adds 2.
TEST(RedeemRules, TheListKeepsTheServersKeyOrderWithinEachPass) {
  struct Case {
    const char* what;
    TextMap<int> count;
    std::vector<int> orders;
  } cases[] = {
      {"special and open first, used up after", counts({{"2", 1}, {"1", 0}, {"190", 0}}), {2, 190, 1}},
      {"a count of 2 is not listed", counts({{"1", 2}, {"2", 1}, {"3", 0}}), {2, 3}},
      {"the server's order, not the numbers'", counts({{"3", 1}, {"1", 1}, {"2", 0}, {"200", 5}}), {3, 1, 200, 2}},
      {"186 is ordinary, 187 special", counts({{"186", 0}, {"187", 0}}), {187, 186}},
      {"keys that are no order are skipped", counts({{"x", 1}, {"1a", 1}, {"", 0}, {"4", 1}}), {4}},
      {"negative counts are not listed", counts({{"1", -1}}), {}},
      {"an absent map lists nothing", counts({}), {}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    for (const auto& l : RedeemRules::Listing(c.count)) got.push_back(l.order);
    EXPECT_EQ(got, c.orders) << c.what;
  }
}

// The marker depends on the kind of tier as well as on canRedeem: an ordinary order shows Left
// while open and Tomorrow once used up, while 187 and 190 show None in both states tried here.
TEST(RedeemRules, MarkersAndTheDayWhoseLimitsApply) {
  using M = RedeemRules::Marker;
  struct Case {
    int order;
    bool canRedeem;
    M marker;
  } markers[] = {{2, true, M::Left}, {1, false, M::Tomorrow}, {186, false, M::Tomorrow},
                 {190, false, M::None}, {187, true, M::None}};
  for (const Case& c : markers) EXPECT_EQ(RedeemRules::MarkerFor(c.order, c.canRedeem), c.marker) << c.order;

  // The limits are configured for three days, so the day count is held at 3 from then on: day 100
  // reads the limits of day 3.
  struct Day {
    int day_count, day;
  } days[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {100, 3}};
  for (const Day& d : days) EXPECT_EQ(RedeemRules::Day(d.day_count), d.day) << d.day_count;
}

// 10000 chips make one yuan. 50 chips are 0.005, a tie in decimal, and must give 0.01 even though
// a binary float cannot hold 0.005 exactly. 99995 chips are 9.9995, where the rounding carries
// through to 10.00.
TEST(RedeemRules, TheBalanceInYuanRoundsItsDecimalTextHalfAwayFromZero) {
  struct Case {
    int chips;
    const char* text;
  } cases[] = {{12345, "≈1.23元"}, {12355, "≈1.24元"}, {0, "≈0.00元"}, {5, "≈0.00元"},
               {50, "≈0.01元"},    {99995, "≈10.00元"}, {10000, "≈1.00元"}, {123456789, "≈12345.68元"}};
  for (const Case& c : cases) EXPECT_EQ(RedeemRules::YuanText(c.chips), c.text) << c.chips;
}

// Makes a complete tier, with the same order in the tier, its price entry and its limit, so that a
// case differs from a valid one just in what it names. The limit is of type "ad" and asks for the
// given number of videos.
RedeemRules::Tier tier(int order, bool canRedeem, bool isFirst, int price, int videos, float cash = 1) {
  RedeemRules::Tier t;
  t.order = order;
  t.canRedeem = canRedeem;
  t.isFirst = isFirst;
  t.data = RedeemItemBean{order, price, cash};
  t.limit = RedeemLimitBean{order, "ad", videos};
  return t;
}

// A used-up ordinary tier does not end the check: it adds its toast and goes on to find a second
// reason. Chips are compared before the tier's place in the list, so tier 2, used up, not first
// and with 100 of 10000 chips, reports the shortage and not the earlier tiers. Videos come up once
// those pass: 5 needed and 3 watched leaves 2 in the text.
TEST(RedeemRules, TheRedeemButtonExplainsEveryRefusalInItsOrder) {
  struct Case {
    const char* what;
    std::optional<RedeemRules::Tier> selected;
    int chips, videos, day_count;
    std::vector<std::string> toasts;
    bool send;
  };
  // An order can be listed by the server while the configuration has no price or no limit for it.
  // Clearing one half of a full tier gives that state; Check must then refuse without reading the
  // empty half, and the answer is the one for a used-up first tier.
  RedeemRules::Tier noConfig = tier(4, false, true, 0, 0);
  noConfig.data.reset();
  RedeemRules::Tier noLimit = tier(5, false, true, 3000, 0);
  noLimit.limit.reset();
  std::vector<Case> cases = {
      {"nothing selected", std::nullopt, 50000, 9, 1, {"请先选择提现档次"}, false},
      {"first tier, all met", tier(1, true, true, 3000, 0), 3000, 0, 1, {}, true},
      {"not enough chips", tier(1, true, true, 3000, 0), 2999, 0, 1, {"红包券不足"}, false},
      {"used up, not first", tier(1, false, false, 3000, 0), 50000, 9, 1, {"明日再提", "请先提前面的档次"}, false},
      {"used up, first", tier(1, false, true, 3000, 0), 50000, 9, 1, {"明日再提", "明日登录后可提现"}, false},
      {"used up, short of chips", tier(2, false, false, 10000, 0), 100, 9, 1, {"明日再提", "红包券不足"}, false},
      {"open, not first", tier(2, true, false, 10000, 0), 50000, 9, 1, {"请先提前面的档次"}, false},
      {"videos missing", tier(1, true, true, 3000, 5), 50000, 3, 2, {"观看2个广告后可提"}, false},
      {"videos exactly met", tier(1, true, true, 3000, 5), 50000, 5, 2, {}, true},
      {"187 on day 1", tier(187, true, true, 1000, 0), 50000, 9, 1, {"明日登录后可提现"}, false},
      {"187 on day 2", tier(187, true, true, 1000, 0, 0.5f), 50000, 9, 2, {"今日0.5块提现已达上限"}, false},
      {"special tier, used up", tier(190, false, true, 1000, 0), 50000, 9, 1, {"明日登录后可提现"}, false},
      {"special tier, open", tier(190, true, true, 1000, 0), 50000, 9, 1, {}, true},
      {"no configuration", noConfig, 50000, 9, 1, {"明日再提", "明日登录后可提现"}, false},
      {"no limit for the day", noLimit, 50000, 9, 1, {"明日再提", "明日登录后可提现"}, false},
  };
  for (const Case& c : cases) {
    // Everything Check needs is passed in, so the table runs without a player or a server.
    // Comparing whole vectors also fixes the order of the toasts, and an empty vector goes
    // together with send being true.
    RedeemRules::Verdict v = RedeemRules::Check(c.selected, c.chips, c.videos, c.day_count);
    EXPECT_EQ(v.toasts, c.toasts) << c.what;
    EXPECT_EQ(v.send, c.send) << c.what;
  }
}

// Statuses 3 and 4 have a text and colour of their own. Any other number, a negative one included,
// falls back to the text for a withdrawal in progress, so an unknown status from the server still
// has something to show.
TEST(RedeemHistoryCellRules, StatusTextsAndColours) {
  struct Case {
    int status;
    const char* text;
    int r, g, b;
  } cases[] = {{3, "已到账", 58, 192, 11}, {4, "提现失败", 244, 50, 18}, {1, "提现中", 245, 160, 11},
               {2, "提现中", 245, 160, 11}, {0, "提现中", 245, 160, 11}, {-7, "提现中", 245, 160, 11}};
  for (const Case& c : cases) {
    auto s = RedeemHistoryCell::StatusOf(c.status);
    EXPECT_STREQ(s.text, c.text) << c.status;
    // The channels are stored as fractions of 255. Adding 0.5 before the cast rounds to the
    // nearest whole value; a plain cast would turn 57.99 into 57 and fail on float error alone.
    EXPECT_EQ(int(s.color.r * 255 + 0.5f), c.r) << c.status;
    EXPECT_EQ(int(s.color.g * 255 + 0.5f), c.g) << c.status;
    EXPECT_EQ(int(s.color.b * 255 + 0.5f), c.b) << c.status;
    EXPECT_EQ(s.color.a, 1.0f);
  }
}

}  // namespace
}  // namespace farm::testing
