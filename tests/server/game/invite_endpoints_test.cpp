// Invitations on the game server: friends added and activated through the control endpoint,
// the commission they bring, withdrawals by tier with daily chances, the tasks, both
// histories, and the avatars and invite pages the answers point at.
#include <gtest/gtest.h>

#include <string>

#include "engine/image/image.h"
#include "tests/server/support/support.h"

using farmtest::Answer;
using farmtest::GameClient;
using farmtest::Servers;

namespace {

// Every test gets a new fixture, so balances, friends and clock changes don't carry over between
// tests. The servers member must stay declared before client, because members are built in
// declaration order and client takes its address from servers.api().
struct Invites : ::testing::Test {
  Servers servers;
  GameClient client{servers.api(), farmtest::devSettings()};
  // A fatal failure here makes gtest skip the test body, so no test runs with a client that failed
  // to log in.
  void SetUp() override { ASSERT_EQ(client.guestLogin().code(), 0); }
  // Asks the server anew on each call and returns a snapshot, so a test must call it again to see
  // later changes. It checks with EXPECT because gtest's ASSERT macros can't be used in a function
  // that returns a value.
  eng::Json invite() {
    Answer a = client.call("custom_invite/info");
    EXPECT_EQ(a.code(), 0) << a.http.body;
    return a.data()["custom_invite"];
  }
  // Returns the id the control endpoint gave the friend, or an empty string if the answer has
  // none. The nickname is sent only when one is given.
  std::string addFriend(bool registered, const std::string& nickname = "") {
    eng::Json body = {{"user", client.user_id}, {"registered", registered}};
    if (!nickname.empty()) body["nickname"] = nickname;
    return servers.controlPost("invite_friend", body).value("friend", "");
  }
  eng::Json activate(const std::string& id, double amount) {
    return servers.controlPost("invite_activate", {{"user", client.user_id}, {"friend", id}, {"amount", amount}});
  }
  int redeem(const std::string& tier) { return client.call("custom_invite/redeem", {{"order", tier}}).code(); }
};

}  // namespace

TEST_F(Invites, AFreshPlayerHasALinkEveryTierAndNothingClaimed) {
  eng::Json ci = invite();
  // Cutting the last four characters off the API address leaves the base under which the invite
  // and avatar pages sit.
  EXPECT_EQ(ci["invite_url"], servers.api().substr(0, servers.api().size() - 4) + "invite/FM" + client.user_id);
  EXPECT_EQ(ci["invite_cash"], 0.0);
  EXPECT_EQ(ci["invite_success"], 0);
  EXPECT_TRUE(ci["invites"].empty());
  EXPECT_TRUE(ci["invites_not_register"].empty());
  EXPECT_EQ(ci["redeem_chance"], (eng::Json{{"1", 1}, {"2", 2}, {"3", 2}, {"4", 1}, {"5", 1}, {"6", 1}}));
  EXPECT_EQ(ci["task_claim_small"], (eng::Json{{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}}));
  EXPECT_EQ(ci["task_claim_large"], 0);
}

TEST_F(Invites, ActivatedFriendsBringCommissionThatTheHistoryListsByFriend) {
  std::string a = addFriend(true, "小明");
  std::string b = addFriend(true);
  std::string pending = addFriend(false);
  // Only the first friend is activated; the second stays registered but inactive, and the third
  // isn't registered at all. That is why the two lists below hold two entries and one.
  activate(a, 1.5);
  servers.controlPost("invite_commission", {{"user", client.user_id}, {"friend", a}, {"amount", 0.25}});
  eng::Json ci = invite();
  ASSERT_EQ(ci["invites"].size(), 2u);
  ASSERT_EQ(ci["invites_not_register"].size(), 1u);
  const eng::Json& first = ci["invites"][0];
  EXPECT_EQ(first["user_id"], a);
  EXPECT_EQ(first["nickname"], "小明");
  EXPECT_EQ(first["active"], 1);
  // The activation's 1.5 plus the commission's 0.25. These amounts are exact in binary, so plain
  // equality works.
  EXPECT_EQ(first["reward_money"], 1.75);
  EXPECT_EQ(first["daily_reward_money"], 1.75);
  EXPECT_EQ(first["assist"], 2);
  EXPECT_EQ(ci["invites"][1]["active"], 0);
  EXPECT_EQ(ci["invites_not_register"][0]["user_id"], pending);
  EXPECT_EQ(ci["invites_not_register"][0]["headimgurl"], "") << "no profile before registering";
  EXPECT_EQ(ci["invite_cash"], 1.75);
  EXPECT_EQ(ci["invite_cash_today"], 1.75);
  // Counts activated friends, not registered ones, of which there are two.
  EXPECT_EQ(ci["invite_success"], 1);
  Answer h = client.call("custom_invite/cash_history");
  ASSERT_EQ(h.code(), 0);
  eng::Json credits = h.data()["custom_invite_cash_history"];
  ASSERT_EQ(credits.size(), 2u);
  EXPECT_EQ(credits[0]["amount"], 0.25) << "newest first";
  EXPECT_EQ(credits[1]["type"], "ad");
  EXPECT_EQ(credits[1]["guest"], a);
  // A new server day starts today's commission from nothing; the balance stays.
  servers.controlPost("clock", {{"advance_s", 86400}});
  // The old snapshot is replaced here, so the reference named first, which points into it, must
  // not be used from now on.
  ci = invite();
  EXPECT_EQ(ci["invite_cash_today"], 0.0);
  EXPECT_EQ(ci["invite_cash"], 1.75);
  EXPECT_EQ(ci["invites"][0]["daily_reward_money"], 0.0);
}

TEST_F(Invites, WithdrawalsNeedTheTierAmountAndAChanceAndArePaidAMinuteLater) {
  activate(addFriend(true), 1.5);
  // The rows run in order against one balance of 1.5. Tier "1" leaves 1.2, and its repeat fails
  // for want of a chance (6103). Tier "4" costs more than 1.2 (6102), and "9" doesn't exist
  // (6101). Tier "2" leaves 0.2, too little for a second go (6102) although a chance remains.
  // Reordering the rows changes the expected codes.
  struct Case {
    const char* tier;
    int code;
  };
  // Tier "1" is 0.3 yuan once a day, "2" is 1 yuan twice, "4" is 10 yuan.
  for (Case c : {Case{"1", 0}, Case{"1", 6103}, Case{"4", 6102}, Case{"9", 6101}, Case{"2", 0}, Case{"2", 6102}})
    EXPECT_EQ(redeem(c.tier), c.code) << "tier " << c.tier;
  eng::Json ci = invite();
  // 1.5 - 0.3 - 1 = 0.2, compared with a tolerance because 0.3 and 0.2 have no exact binary form.
  EXPECT_NEAR(ci["invite_cash"].get<double>(), 0.2, 1e-9);
  EXPECT_EQ(ci["redeem_chance"]["1"], 0);
  // One of two chances is left: the attempt refused for lack of money didn't use one up.
  EXPECT_EQ(ci["redeem_chance"]["2"], 1);
  auto history = [&] { return client.call("custom_invite/redeem_history").data()["custom_invite_redeem_history"]; };
  eng::Json h = history();
  // Only the two accepted withdrawals are recorded. The newest comes first, so h[0] is tier "2"
  // with 1 yuan.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["money"], 1.0);
  EXPECT_EQ(h[0]["status"], 1) << "in progress";
  // One second past the minute, so both withdrawals are due when the history is read again.
  servers.controlPost("clock", {{"advance_s", 61}});
  h = history();
  EXPECT_EQ(h[0]["status"], 3);
  EXPECT_EQ(h[1]["status"], 3);
}

TEST_F(Invites, TasksPayOnceWhenEnoughFriendsAreActivated) {
  // An amount of 0 still activates the friend but adds no money, so the payout checked at the end
  // can't come from commission.
  activate(addFriend(true), 0);
  EXPECT_EQ(client.call("custom_invite/small_task_claim", {{"order", "2"}}).code(), 6105) << "needs 3 friends";
  EXPECT_EQ(client.call("custom_invite/large_task_claim").code(), 6105);
  EXPECT_EQ(client.call("custom_invite/small_task_claim", {{"order", "7"}}).code(), 6104);
  Answer ok = client.call("custom_invite/small_task_claim", {{"order", "1"}});
  ASSERT_EQ(ok.code(), 0);
  EXPECT_EQ(ok.data()["custom_invite"]["task_claim_small"]["1"], 1);
  EXPECT_EQ(client.call("custom_invite/small_task_claim", {{"order", "1"}}).code(), 6106);
  eng::Json h = client.call("custom_invite/redeem_history").data()["custom_invite_redeem_history"];
  // The refused claims, including the repeated one, leave no entry in the history.
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["money"], 1.0) << "the task's reward, paid out";
}

TEST_F(Invites, AvatarsAndInvitePagesAreServedAtTheAddressesTheAnswersGive) {
  std::string id = addFriend(true);
  std::string url = invite()["invites"][0]["headimgurl"];
  EXPECT_EQ(url, servers.api().substr(0, servers.api().size() - 4) + "avatar/" + id + ".png");
  auto got = farmtest::http("GET", url, "", {});
  ASSERT_EQ(got.status, 200);
  auto picture = eng::Bitmap::decode(got.body);
  // Must be fatal, since the next line dereferences the decoded picture.
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(picture->width(), 132);
  // The player's own avatar comes with the login answer.
  std::string own = servers.controlGet("player?user=" + client.user_id)["weixin"]["headimgurl"];
  // Compares just the tail of the address: the user id plus the four characters of ".png".
  EXPECT_EQ(own.substr(own.size() - (client.user_id.size() + 4)), client.user_id + ".png");
  EXPECT_EQ(farmtest::http("GET", own, "", {}).status, 200);
  EXPECT_EQ(farmtest::http("GET", invite()["invite_url"], "", {}).status, 200);
  // An escaped slash, an escaped space, a wrong extension and an escaped zero byte must each end
  // in 404.
  for (const char* bad : {"avatar/..%2Fx.png", "avatar/a%20b.png", "avatar/x.jpg", "invite/a%00b"})
    EXPECT_EQ(farmtest::http("GET", servers.api().substr(0, servers.api().size() - 4) + bad, "", {}).status, 404) << bad;
}

TEST_F(Invites, ControlsRefuseUnknownPlayersFriendsAndAmounts) {
  // Posts directly instead of through controlPost because these checks need the HTTP status.
  auto post = [&](const std::string& what, const eng::Json& body) {
    return farmtest::http("POST", servers.control() + what, eng::dumpJson(body), {"Content-Type: application/json"}).status;
  };
  EXPECT_EQ(post("invite_friend", {{"user", "nobody"}}), 404);
  // A missing user is a malformed request (400), while a well-formed but unknown one is 404.
  EXPECT_EQ(post("invite_friend", {{"nickname", "x"}}), 400);
  EXPECT_EQ(post("invite_activate", {{"user", client.user_id}, {"friend", "nobody"}}), 404);
  std::string id = addFriend(true);
  // Player and friend are both valid here, so the amount alone causes the refusal. The next check
  // shows that a number sent as a string is refused too.
  EXPECT_EQ(post("invite_activate", {{"user", client.user_id}, {"friend", id}, {"amount", -1}}), 400);
  EXPECT_EQ(post("invite_activate", {{"user", client.user_id}, {"friend", id}, {"amount", "1"}}), 400);
  EXPECT_EQ(invite()["invite_cash"], 0.0);
}
