// The invite ranking: the rules its screens share (ranks, tiers, pages, yesterday's prize), what
// a row shows for an entry, records that arrive short or malformed, and its three calls against
// the local game server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/invite/invite_rank_api.h"
#include "client/invite/invite_rank_item.h"
#include "client/net/api.h"
#include "engine/crypto/crypto.h"
#include "tests/client/net/net_fixture.h"
#include "tests/server/support/support.h"

namespace {

using farm::InviteRankApi;
using farm::InviteRankConfig;
using farm::InviteRankConfigItemModel;
using farm::InviteRankInfo;
using farm::InviteRankItem;
using farm::InviteRankItemModel;
using farm::InviteRankList;
using farm::InviteRankPages;
using farm::InviteRankRules;

// Tests the ranking rules as plain functions first, then the text a row is given, then the
// requests and their answers. The small builders here and below make entries, tiers and mapped
// records, keeping an absent text (null) apart from an empty one, since the rules must cope with
// both. The tests at the end share a logged-in game fixture and wait for it to settle before they
// look at results, because answers come through callbacks. The rules tested first are then used to
// check what the server sent.
std::optional<std::string> S(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

InviteRankItemModel Entry(const char* rank, double score = 0, const char* nickname = nullptr) {
  InviteRankItemModel e;
  e.rank = S(rank);
  e.score = score;
  e.nickname = S(nickname);
  return e;
}

// Takes the rank bounds as a list of any length, so that a tier with a single bound can be built
// too.
std::vector<InviteRankConfigItemModel> Tiers(std::vector<std::pair<std::vector<int>, double>> list) {
  std::vector<InviteRankConfigItemModel> out;
  for (auto& [rank, amount] : list) out.push_back({rank, amount});
  return out;
}

// Text that is not JSON fails the test, as that is a mistake in the test itself. JSON that does
// not fit the record gives none, which the callers can check for.
template <typename T>
std::optional<T> Map(const char* json) {
  auto parsed = eng::parseJson(json, "test");
  EXPECT_TRUE(parsed) << json;
  if (!parsed) return std::nullopt;
  auto r = farm::JsonInterface::FromJson<T>(*parsed);
  return r ? std::optional<T>(*r) : std::nullopt;
}

TEST(InviteRankRules, RanksAreDecimalIntegersAndAnythingElseIsUnranked) {
  struct Case {
    const char* text;
    // None stands for unranked. The whole text must be a number that fits an int, so a leading
    // space, a trailing letter, a fraction and 99999999999 (an int ends at 2147483647) are
    // refused.
    std::optional<int> rank;
  } cases[] = {{"1", 1},          {"301", 301},       {"abc", std::nullopt}, {"", std::nullopt},
               {"3.5", std::nullopt}, {" 5", std::nullopt}, {"7x", std::nullopt}, {"99999999999", std::nullopt},
               {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(absent)");
    EXPECT_EQ(InviteRankRules::ParseRank(S(c.text)), c.rank);
  }
}

TEST(InviteRankRules, PagesAreHundredsRoundedUpAndPagingStaysInsideThem) {
  // A part-filled page counts as a page: 250 entries fill two hundreds and start a third. Zero and
  // negative totals give no pages.
  EXPECT_EQ(InviteRankRules::PagesFor(250), 3);
  EXPECT_EQ(InviteRankRules::PagesFor(200), 2);
  EXPECT_EQ(InviteRankRules::PagesFor(1), 1);
  EXPECT_EQ(InviteRankRules::PagesFor(0), 0);
  EXPECT_EQ(InviteRankRules::PagesFor(-5), 0);
  struct Case {
    int page, step, pages, next;
  } cases[] = {
      {3, +1, 3, 3},  // the last page: next does nothing
      {1, -1, 3, 1},  // the first page: previous does nothing
      {1, +1, 3, 2}, {2, -1, 3, 1},
      {1, +1, 0, 1},  // no total known yet: next does nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.step) + " of " + std::to_string(c.pages));
    // A step that would leave the range 1 to pages returns the page it started from. With 0 pages
    // there is no room to move, so page 1 stays.
    EXPECT_EQ(InviteRankRules::StepPage(c.page, c.step, c.pages), c.next);
  }
}

TEST(InviteRankRules, TheTotalComesFromTheFirstAnswerStoredAndAFailureCountsAsNotLoaded) {
  InviteRankPages pages;
  EXPECT_EQ(pages.TotalPages(), 0);
  InviteRankList first;
  first.total = 250;
  first.list.emplace();
  InviteRankList later;
  later.total = 900;
  later.list.emplace();
  // What counts is the order of storing, not the page number: page 2 is stored first, so its 250
  // gives 3 pages and the 900 that follows is ignored.
  pages.Set(2, first);
  pages.Set(1, later);
  EXPECT_EQ(pages.TotalPages(), 3);
  pages.Set(3, std::nullopt);
  // Storing none marks the page as not held. An empty list that did arrive, as for page 1, counts
  // as held.
  EXPECT_FALSE(pages.Holds(3));
  EXPECT_TRUE(pages.Holds(1));

  InviteRankPages failedFirst;
  failedFirst.Set(1, std::nullopt);
  failedFirst.Set(2, later);
  // The first thing stored was a failure, and the 900 stored afterwards does not make up for it,
  // so the total stays unknown at 0.
  EXPECT_EQ(failedFirst.TotalPages(), 0);
}

TEST(InviteRankRules, TheFirstCoveringTierPaysAndTiersListAsRanks) {
  auto tiers = Tiers({{{1, 1}, 2}, {{2, 3}, 0.5}, {{4, 10}, 0.2}, {{3, 20}, 9}, {{50}, 7}});
  // Rank 3 lies in both 2-3 and 3-20; the earlier tier in the list wins, so the amount is 0.5 and
  // not 9. Rank 11 is covered by 3-20 alone.
  EXPECT_DOUBLE_EQ(InviteRankRules::FindTier(tiers, 3)->amount, 0.5);
  EXPECT_DOUBLE_EQ(InviteRankRules::FindTier(tiers, 11)->amount, 9);
  EXPECT_EQ(InviteRankRules::FindTier(tiers, 50), nullptr);  // a tier with one bound matches nothing
  EXPECT_EQ(InviteRankRules::FindTier(tiers, 301), nullptr);
  EXPECT_EQ(farm::InviteRankRewardItem::RankText(tiers[2]), "第4-10名");
  // Equal bounds are written as one number, not as 1-1.
  EXPECT_EQ(farm::InviteRankRewardItem::RankText(tiers[0]), "第1名");
}

// Each board is looked up in its own tiers and the two amounts are added. In the first case lucky
// rank 1 pays 2 and points rank 5 falls in 4-10 and pays 0.5, which makes 2.5. A missing rank,
// day, answer or tier list adds 0 for its part and does not cancel the other board.
TEST(InviteRankRules, YesterdaysPrizeAddsBothBoardsAndMissingPartsWinNothing) {
  InviteRankConfig config;
  config.invite = Tiers({{{1, 1}, 2}, {{2, 3}, 1}});
  config.point = Tiers({{{1, 3}, 1}, {{4, 10}, 0.5}});
  auto info = [](const char* json) { return Map<InviteRankInfo>(json); };
  struct Case {
    const char* name;
    std::optional<InviteRankInfo> mine;
    std::optional<InviteRankConfig> config;
    double prize;
  } cases[] = {
      {"lucky 1 and points 5", info(R"({"custom_rank":{"yesterday":{"invite":{"rank":"1"},"point":{"rank":"5"}}}})"), config,
       2.5},
      {"unranked on the lucky board", info(R"({"custom_rank":{"yesterday":{"invite":{"score":3},"point":{"rank":"5"}}}})"),
       config, 0.5},
      {"rank abc", info(R"({"custom_rank":{"yesterday":{"invite":{"rank":"abc"},"point":{"rank":"x"}}}})"), config, 0},
      {"no yesterday", info(R"({"custom_rank":{"today":{"invite":{"rank":"1"}}}})"), config, 0},
      {"no custom_rank", info(R"({})"), config, 0},
      {"no answer", std::nullopt, config, 0},
      {"no configuration", info(R"({"custom_rank":{"yesterday":{"invite":{"rank":"1"}}}})"), std::nullopt, 0},
      {"one board's tiers missing", info(R"({"custom_rank":{"yesterday":{"invite":{"rank":"1"},"point":{"rank":"5"}}}})"),
       Map<InviteRankConfig>(R"({"invite":[{"rank":[1,1],"amount":2}]})"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(InviteRankRules::YesterdayPrize(c.mine, c.config), c.prize);
  }
  // A yuan is shown as 10,000 coins, with a plus sign and thousands separators: 2.5 × 10,000 =
  // 25,000.
  EXPECT_EQ(InviteRankRules::PrizeText(2.5), "+25,000");
  EXPECT_EQ(InviteRankRules::PrizeText(0.5), "+5,000");
}

TEST(InviteRankRecords, MalformedAnswersMapOrFailWithoutACrash) {
  // Wrong kinds inside a list entry are read through the text rules; a list that is not a list
  // fails the whole record, which the calls hand on as none.
  auto list = Map<InviteRankList>(R"({"list":[{"rank":5,"score":"abc"},{},null],"total":"250","expire_timestamp":12})");
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->list);
  // The empty object and the null still take up a place in the list, so three entries arrive.
  ASSERT_EQ(list->list->size(), 3u);
  EXPECT_EQ(InviteRankRules::ParseRank((*list->list)[0].rank), 5);
  EXPECT_FALSE((*list->list)[1].rank);
  EXPECT_EQ(list->total, 250);
  EXPECT_EQ(list->expire_timestamp, "12");
  // A number in place of the list fails the record, while a list that is simply absent, as below,
  // maps and stays empty-handed.
  EXPECT_FALSE(Map<InviteRankList>(R"({"list":5})"));
  auto empty = Map<InviteRankList>(R"({})");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->list);
  // Tier bounds must be an array; the text 1-3 is not split into two bounds.
  EXPECT_FALSE(Map<InviteRankConfig>(R"({"invite":[{"rank":"1-3"}]})"));
  auto mine = Map<InviteRankInfo>(R"({"custom_rank":{"today":null,"yesterday":{"point":null}}})");
  ASSERT_TRUE(mine);
  // A null day is absent. A day that is an object stays present even when the board inside it is
  // null, so callers must test both levels.
  EXPECT_FALSE(mine->custom_rank->today);
  EXPECT_FALSE(mine->custom_rank->yesterday->point);
  EXPECT_EQ(InviteRankRules::DecodeHeadUrl(eng::crypto::base64Encode("http://a/b.png")), "http://a/b.png");
  // Text that does not decode gives none, so the caller can tell a bad picture address from a real
  // one.
  EXPECT_FALSE(InviteRankRules::DecodeHeadUrl("not base64!"));
}

TEST(InviteRankRow, EachEntryShowsItsRankPrizeAndTexts) {
  auto tiers = Tiers({{{1, 1}, 2}, {{2, 3}, 0.5}, {{4, 300}, 0.1}});
  struct Case {
    const char* name;
    std::optional<InviteRankItemModel> entry;
    bool today;
    int type;
    bool mine;
    const char* nickname;
    // None when a medal takes the place of the number: ranks 1 and 2 here have a medal and no
    // text, while rank 7 has text and medal 0.
    std::optional<std::string> rankText;
    int medal;
    const char* rewardDesc;
    // Type 1 is the lucky board and type 0 the points board, which picks the word in the
    // description.
    std::optional<bool> rewardShown;
    std::optional<std::string> reward;
    const char* name_txt;
    const char* desc;
  } cases[] = {
      {"own rank 2, lucky, today", Entry("2", 12), true, 1, true, "阿明", std::nullopt, 2, "预计获得", true, "0.5元",
       "阿明", "今日幸运 <color=#FE256E>12</color>"},
      {"rank 7 on yesterday's points board", Entry("7", 3.5, "小红"), false, 0, false, "阿明", "7", 0, "获得奖励", true,
       "0.1元", "小红", "昨日积分 <color=#FE256E>3.5</color>"},
      {"rank 301: no prize as no tier covers it", Entry("301", 1, "小红"), true, 0, false, "", "300+", 0, "暂无奖励", false,
       std::nullopt, "小红", "今日积分 <color=#FE256E>1</color>"},
      {"rank abc shows unranked", Entry("abc", 9, "小红"), true, 1, false, "阿明", "300+", 0, "暂无奖励", false,
       std::nullopt, "阿明", "今日幸运  <color=#F55144>0</color>"},
      {"no entry, guest", std::nullopt, true, 0, true, "", "300+", 0, "暂无奖励", false, std::nullopt, "游客",
       "今日积分  <color=#F55144>0</color>"},
      {"an entry without nickname", Entry("1", 40), true, 1, false, "阿明", std::nullopt, 1, "预计获得", true, "2元", "游客",
       "今日幸运 <color=#FE256E>40</color>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The nickname passed in is used for the player's own row and for an unranked one, which is
    // why rank abc shows 阿明 although its entry says 小红. A ranked row of someone else with no
    // nickname shows the guest name 游客, as does an empty nickname. An unranked row also drops its
    // score and shows 0 in another colour.
    auto v = InviteRankItem::Describe(c.entry, c.today, c.type, tiers, c.mine, c.nickname);
    EXPECT_EQ(v.rankText, c.rankText);
    EXPECT_EQ(v.medal, c.medal);
    EXPECT_EQ(v.rewardDesc, c.rewardDesc);
    EXPECT_EQ(v.rewardShown, c.rewardShown);
    EXPECT_EQ(v.reward, c.reward);
    EXPECT_EQ(v.name, c.name_txt);
    EXPECT_EQ(v.desc, c.desc);
  }
  // A rank no tier covers shows no prize, so a reused row drops the prize of its last entry.
  auto v = InviteRankItem::Describe(Entry("5"), true, 0, Tiers({{{1, 3}, 1}}), false, "");
  EXPECT_EQ(v.rewardShown, false);
  // Having no prize is not the same as being unranked: rank 5 keeps its number and does not turn
  // into 300+.
  EXPECT_EQ(v.rankText, "5");
  EXPECT_EQ(v.rewardDesc, "暂无奖励") << "no label over an empty prize";
}

struct RankCalls : ::testing::Test {
  nettest::Game game{farm::testing::ServerScope::PerTest};
  farmtest::Servers& servers = game.servers();
  farm::API* api = nullptr;

  void SetUp() override {
    api = farm::API::Get();
    // A fatal failure here skips the test body, so the tests can use the pointer without checking
    // it.
    ASSERT_NE(api, nullptr);
    game.guestLogin(farm::testing::TestGame::LoginBy::Game);
  }
  // The request's own parameters, without the common ones every request carries.
  static eng::Json Own(const farm::APIRequest& r) {
    eng::Json own = r.forms;
    // Works on a copy, so the request itself keeps its common parameters. Without this step the
    // exact comparisons below would also have to match the changing timestamp.
    for (const char* common : {"udid", "bundle_id", "version", "timestamp"}) own.erase(common);
    return own;
  }
};

TEST_F(RankCalls, TheListCarriesPageTypeAndDayAsText) {
  struct Case {
    int page, type;
    bool today;
    const char *p, *t, *d;
  } cases[] = {{2, 0, false, "2", "point", "0"}, {1, 1, true, "1", "invite", "1"}, {3, 7, true, "3", "invite", "1"}};
  // Values are compared as JSON, so the text 2 and the number 2 differ. Type 0 is sent as point,
  // and both 1 and 7 are sent as invite.
  for (const auto& c : cases) {
    auto r = InviteRankApi::RequestList(api, c.page, c.type, c.today);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->url.substr(r->url.size() - 16), "custom_rank/list");
    EXPECT_EQ(Own(*r), (eng::Json{{"page", c.p}, {"type", c.t}, {"is_today", c.d}}));
  }
  EXPECT_EQ(Own(*InviteRankApi::RequestMineInfo(api)), eng::Json::object());
  EXPECT_EQ(Own(*InviteRankApi::RequestConfig(api)), eng::Json::object());
  // Without an API object no request is made and the result is empty.
  EXPECT_FALSE(InviteRankApi::RequestList(nullptr, 1, 1, true));
}

TEST_F(RankCalls, BoardsComeInPagesOfAHundredWithEveryEntryRanked) {
  // One slot per page, filled by page number, so the checks do not depend on the order in which
  // the answers arrive.
  std::vector<std::optional<InviteRankList>> got(3);
  int answers = 0;
  for (int page : {1, 2, 3})
    InviteRankApi::GetInviteRankList(page, 0, true, [&, page](auto list) {
      got[size_t(page - 1)] = list;
      ++answers;
    });
  // The callbacks write to local variables by reference, so the test must wait for the answers
  // before reading them.
  ASSERT_TRUE(game.settle());
  ASSERT_EQ(answers, 3);
  ASSERT_TRUE(got[0] && got[0]->list);
  int total = got[0]->total;
  int pages = InviteRankRules::PagesFor(total);
  // More than one page is needed for the check that page 1 is full with 100 entries.
  ASSERT_GT(pages, 1);
  EXPECT_EQ(got[0]->list->size(), 100u);
  int64_t expire = std::stoll(got[0]->expire_timestamp);
  EXPECT_GT(expire, api->GetServerTime());
  size_t shown = 0;
  // Runs on across the pages, so page 2 has to begin at rank 101; a gap, a repeat or a restart at
  // 1 would fail.
  int expected = 1;
  for (auto& page : got)
    if (page && page->list)
      for (auto& e : *page->list) {
        EXPECT_EQ(InviteRankRules::ParseRank(e.rank), expected++);
        ASSERT_TRUE(e.headimgurl);
        EXPECT_TRUE(InviteRankRules::DecodeHeadUrl(*e.headimgurl));
        ++shown;
      }
  // Three pages hold at most 300 entries. A board of 250 should show 250, and one of 900 should
  // show 300.
  EXPECT_EQ(shown, size_t(std::min(total, 300)));
}

TEST_F(RankCalls, TheConfigurationLoadsOnceAndAFailedCallHandsOnNone) {
  // The fault is set for one call, so the first load fails and the next one gets through.
  servers.controlPost("fault", {{"path", "custom_rank/configs"}, {"code", 1500}, {"count", 1}});
  int actions = 0;
  InviteRankApi::UpdateInviteRankConfig([&] { ++actions; });
  ASSERT_TRUE(game.settle());
  // The action runs after a failure as well, so a screen waiting for it is not left hanging; what
  // tells the outcomes apart is whether a configuration is held.
  EXPECT_EQ(actions, 1);
  EXPECT_FALSE(InviteRankApi::config_data());
  InviteRankApi::UpdateInviteRankConfig([&] { ++actions; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(actions, 2);
  ASSERT_TRUE(InviteRankApi::config_data());
  EXPECT_FALSE(InviteRankApi::config_data()->invite.empty());
  EXPECT_FALSE(InviteRankApi::config_data()->point.empty());
  InviteRankApi::UpdateInviteRankConfig([&] { ++actions; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(actions, 2);  // held: nothing is asked and the action is not called

  std::optional<InviteRankInfo> mine;
  // Separates a callback that received none from a callback that never ran; the value alone looks
  // the same in both cases.
  bool answered = false;
  servers.controlPost("fault", {{"path", "custom_rank/info"}, {"code", 1500}, {"count", 1}});
  InviteRankApi::GetInviteRankMineInfo([&](auto info) {
    answered = true;
    mine = info;
  });
  ASSERT_TRUE(game.settle());
  EXPECT_TRUE(answered);
  EXPECT_FALSE(mine);
  // A new player has no prize for yesterday; the next day there is one.
  servers.controlPost("clock", {{"advance_s", 86400}});
  InviteRankApi::GetInviteRankMineInfo([&](auto info) { mine = info; });
  ASSERT_TRUE(game.settle());
  ASSERT_TRUE(mine && mine->custom_rank && mine->custom_rank->yesterday);
  EXPECT_GT(InviteRankRules::YesterdayPrize(mine, InviteRankApi::config_data()), 0);
}

}  // namespace
