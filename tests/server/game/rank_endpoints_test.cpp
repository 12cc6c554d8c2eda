// The ranking paths of the local game server: pages, the own standing, the prize tiers and the
// parameters it refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine/crypto/crypto.h"
#include "tests/server/support/support.h"

using farmtest::Answer;
using farmtest::GameClient;
using farmtest::Params;
using farmtest::Servers;

namespace {

// Drives the ranking paths against a fresh server with one guest player, who is logged in before
// each test. The tests read board pages through list() and the player's own standing through
// custom_rank/info, then hold the two against each other and against the tiers from
// custom_rank/configs. Page, type and day travel as strings, so malformed values can be sent too.
// The client takes its address from the servers member, which therefore has to be declared first.
struct Rank : ::testing::Test {
  Servers servers;
  GameClient client{servers.api(), farmtest::devSettings()};
  void SetUp() override { ASSERT_EQ(client.guestLogin().code(), 0); }
  Answer list(const std::string& page, const std::string& type, const std::string& today) {
    return client.call("custom_rank/list", {{"page", page}, {"type", type}, {"is_today", today}});
  }
};

TEST_F(Rank, PagesHoldAHundredRankedEntriesAndTheBoardReadsTheSameAllDay) {
  struct Case {
    const char *page, *type, *today;
    size_t entries;
    // Equals (page - 1) * 100 + 1, so page 3 starts at 201; it is not read where entries is 0.
    int firstRank;
  } cases[] = {{"1", "point", "1", 100, 1},  {"3", "point", "1", 60, 201},   {"4", "point", "1", 0, 0},
               {"2", "invite", "1", 80, 101}, {"3", "point", "0", 60, 201},  {"99999999999999999", "point", "1", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " page " + c.page + " today " + c.today);
    Answer a = list(c.page, c.type, c.today);
    ASSERT_EQ(a.code(), 0) << a.http.body;
    eng::Json d = a.data();
    ASSERT_EQ(d["list"].size(), c.entries);
    EXPECT_TRUE(d["expire_timestamp"].is_string());
    // A page past the end still succeeds and carries its expiry, but has no first entry to look
    // at. The huge page number fits 64 bits, yet times 100 it would pass 2^63.
    if (c.entries == 0) continue;
    EXPECT_EQ(d["list"][0]["rank"], std::to_string(c.firstRank));
    EXPECT_TRUE(eng::crypto::base64Decode(d["list"][0]["headimgurl"].get<std::string>()));
    EXPECT_EQ(list(c.page, c.type, c.today).data()["list"], d["list"]);
  }
}

TEST_F(Rank, UnknownBoardsDaysAndPagesAreRefused) {
  struct Case {
    const char *page, *type, *today;
  } cases[] = {{"1", "abc", "1"}, {"1", "point", "2"}, {"0", "point", "1"}, {"-1", "invite", "0"}, {"x", "point", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " page " + c.page + " today " + c.today);
    // Refused outright, unlike a page past the end, which answers 0 with an empty list.
    EXPECT_NE(list(c.page, c.type, c.today).code(), 0);
  }
}

TEST_F(Rank, TheOwnStandingIsUnrankedUntilAVideoTodayAndUntilTheDayAfterTheFirstYesterday) {
  eng::Json mine = client.call("custom_rank/info").data()["custom_rank"];
  for (const char* board : {"invite", "point"}) {
    SCOPED_TRACE(board);
    EXPECT_FALSE(mine["today"][board].contains("rank"));
    // A new player was not there yesterday: no prize to show, and not on yesterday's page.
    EXPECT_FALSE(mine["yesterday"][board].contains("rank"));
    const eng::Json page = list("1", board, "0").data()["list"];
    for (const auto& e : page) EXPECT_NE(e["nickname"], mine["yesterday"][board]["nickname"]);
  }
  // Turns the login day into yesterday, so the standing has to be fetched again.
  servers.controlPost("clock", {{"advance_s", 86400}});
  mine = client.call("custom_rank/info").data()["custom_rank"];
  eng::Json tiers = client.call("custom_rank/configs").data();
  for (const char* board : {"invite", "point"}) {
    SCOPED_TRACE(board);
    ASSERT_TRUE(mine["yesterday"][board].contains("rank")) << mine;
    int rank = std::stoi(mine["yesterday"][board]["rank"].get<std::string>());
    bool covered = false;
    // Both ends of a tier's range are inclusive.
    for (const auto& t : tiers[board]) covered |= t["rank"][0] <= rank && rank <= t["rank"][1];
    EXPECT_TRUE(covered) << rank;
    eng::Json page = list("1", board, "0").data()["list"];
    // Stops here if the rank lies beyond the first page, since rank - 1 indexes that page below.
    ASSERT_GE(page.size(), size_t(rank));
    EXPECT_EQ(page[size_t(rank - 1)]["nickname"], mine["yesterday"][board]["nickname"]);
  }
}

}  // namespace
