// The invitation controller: the friend split, short or malformed answers, the time and name
// helpers, and the claims against the local game server.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/core/context.h"
#include "client/core/local_data.h"
#include "client/core/utils/utils.h"
#include "client/invite/invite_controller.h"
#include "client/invite/invite_service.h"
#include "client/net/api.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "tests/client/net/net_fixture.h"

using farm::InviteController;
using farm::InviteInfoBean;

namespace {

// Text that doesn't parse fails the test but continues with an empty object, so the optional is
// never dereferenced when empty.
InviteInfoBean info(const std::string& json) {
  auto j = eng::parseJson(json);
  EXPECT_TRUE(j) << json;
  return farm::FromJson<InviteInfoBean>(j ? *j : eng::Json::object());
}

// A controller on a bare root node, without the main scene or a configuration. Answers are fed to
// it directly through OnFetchInfo. game must be declared first, because the servers and the
// controller are both taken from it during initialisation.
struct Offline : ::testing::Test {
  nettest::Game game{farm::testing::ServerScope::PerTest};
  farmtest::Servers& servers = game.servers();
  InviteController* controller = game.app().world().createRoot("UI")->addComponent<InviteController>();
};

// Flattens a friend list for comparison, with "?" after each id marked as not registered.
std::vector<std::string> ids(const std::vector<farm::InviteFriendsBean>& list) {
  std::vector<std::string> out;
  for (auto& f : list) out.push_back(f.user_id + (f.not_register ? "?" : ""));
  return out;
}

}  // namespace

TEST_F(Offline, AnInfoAnswerSplitsFriendsIntoActivatedAndPendingAndReachesTheLatestCallback) {
  int calls = 0;
  controller->main_ui_callback = [&](const InviteInfoBean&) { ++calls; };
  EXPECT_FALSE(controller->IsReady());
  // The list a friend comes from decides the mark, not the field in the answer: b says
  // not_register but sits in "invites" and stays unmarked, while d has no such field and gets it
  // from "invites_not_register". Active 1 puts a and c in the first list; b joins d among the
  // pending.
  controller->OnFetchInfo(info(R"({"custom_invite": {
      "invites": [{"user_id": "a", "active": 1}, {"user_id": "b", "active": 0, "not_register": true},
                  {"user_id": "c", "active": 1}],
      "invites_not_register": [{"user_id": "d"}],
      "invite_cash": 1.25, "invite_url": "http://x/invite/1"}})"));
  EXPECT_TRUE(controller->IsReady());
  EXPECT_EQ(ids(controller->invite_success), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(ids(controller->invite_ing), (std::vector<std::string>{"b", "d?"}));
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(controller->GetInviteMoney(), 1.25f);
  EXPECT_EQ(controller->GetInviteUrl(), "http://x/invite/1");
  ASSERT_NE(controller->GetFriendsNameByID("b"), nullptr);
  EXPECT_EQ(controller->GetFriendsNameByID("d"), nullptr) << "only registered friends have a name";
  // The next answer replaces both lists.
  controller->OnFetchInfo(info(R"({"custom_invite": {"invites": []}})"));
  EXPECT_TRUE(controller->invite_success.empty());
  EXPECT_TRUE(controller->invite_ing.empty());
  EXPECT_EQ(calls, 2);
}

// Malformed or short invite data leaves zeros, an empty link and no friends, never a crash.
TEST_F(Offline, MalformedInviteDataGivesZerosAndNoFriends) {
  // Every row is valid JSON with the wrong shape: missing, null, a wrong type, or bad elements
  // inside a list.
  for (const char* json : {R"({})", R"({"custom_invite": null})", R"({"custom_invite": 5})",
                           R"({"custom_invite": {"invites": "x", "invite_cash": "abc"}})",
                           R"({"custom_invite": {"invites": [null, 3], "redeem_chance": [1, 2]}})",
                           R"({"custom_invite": {"invite_url": null, "task_claim_small": {"1": "x"}}})"}) {
    SCOPED_TRACE(json);
    controller->OnFetchInfo(info(json));
    // Ready means that an answer has arrived, even one without usable data.
    EXPECT_TRUE(controller->IsReady());
    EXPECT_EQ(controller->GetInviteUrl(), "");
    EXPECT_FLOAT_EQ(controller->GetInviteMoney(), 0.f);
    EXPECT_FLOAT_EQ(controller->GetTodayReward(), 0.f);
    EXPECT_EQ(controller->GetLargeTaskStatus(), 0);
    EXPECT_EQ(std::get<1>(controller->GetLargeTaskProcess()), 0) << "no configuration yet";
    EXPECT_EQ(controller->GetSmallTaskConfigByKey("1"), nullptr);
    EXPECT_EQ(controller->GetFriendsNameByID("a"), nullptr);
  }
}

TEST_F(Offline, UtcTextsBecomeLocalTimeAndUnreadableOnesEmpty) {
  // A fixed offset of eight hours makes the results independent of the machine's time zone.
  farm::Utils::SetLocalOffsetForTests(8 * 3600);
  struct Case {
    const char* in;
    const char* out;
  };
  // The rows cover a shift across the year's end, a date alone read as midnight, and a dropped
  // fraction. A day is checked against its month: 31 February gives an empty text, 29 February
  // 2024 is accepted. Trailing text after a full time makes it unreadable.
  for (Case c : {Case{"2021-03-01 10:00:00", "2021-03-01 18:00:00"}, Case{"2021-12-31 20:30:05", "2022-01-01 04:30:05"},
                 Case{"2021-03-01T10:00:00Z", "2021-03-01 18:00:00"}, Case{"2021-03-01 10:00:00.123", "2021-03-01 18:00:00"},
                 Case{"2021-03-01", "2021-03-01 08:00:00"}, Case{"", ""}, Case{"yesterday", ""},
                 Case{"2021-13-01 10:00:00", ""}, Case{"2026-02-31 10:00:00", ""},
                 Case{"2024-02-29 10:00:00", "2024-02-29 18:00:00"}, Case{"2021-03-01 10:00:00 junk", ""}})
    EXPECT_EQ(InviteController::ConvertUtcTime2LocalTime(c.in), c.out) << c.in;
  // The offset is static and would carry over into later tests. The loop uses EXPECT, so a failing
  // row still reaches this line.
  farm::Utils::SetLocalOffsetForTests(std::nullopt);
}

TEST_F(Offline, AMaskedNameIsOneCharacterOfTheTableAndXxx) {
  std::set<std::string> firsts;
  for (std::string_view n : InviteController::names) firsts.insert(std::string(n));
  // The pick varies, so many draws are checked against the table instead of one expected name.
  for (int i = 0; i < 300; ++i) {
    std::string name = controller->GetOneUserName();
    // At least one byte before "xxx". Stopping here also keeps size() - 3 from wrapping round on a
    // shorter name. The first character is cut by length from the end because it may take several
    // bytes.
    ASSERT_GE(name.size(), 4u);
    ASSERT_EQ(name.substr(name.size() - 3), "xxx");
    EXPECT_TRUE(firsts.count(name.substr(0, name.size() - 3))) << name;
  }
}

// Against the local game server: the state, a friend added through the control endpoint, a
// withdrawal whose callback gets the configured amount after the info callback, a refused one
// that runs only the failure continuation.
struct Online : Offline {
  // Logs in as a guest and lends its token to the controller, so that control calls for
  // client.user_id act on the account the controller uses.
  farmtest::GameClient client{servers.api(), farmtest::devSettings(), "invite-test-udid"};
  void SetUp() override {
    ASSERT_EQ(client.guestLogin().code(), 0);
    farm::LocalData::SetString(farm::PrefKey::UserAuth, client.token);
    // Withdrawal amounts by key: 1 pays 0.3 and 4 pays 10. The test relies on the first being
    // below the commission of 1.0 and the second above it.
    farm::InviteConfigBean config;
    config.redeem.set("1", 0.3f);
    config.redeem.set("4", 10.f);
    controller->config = config;
  }
};

TEST_F(Online, ClaimsReachTheLatestInfoCallbackFirstThenTheirOwnWithTheConfiguredAmount) {
  std::vector<std::string> order;
  controller->FetchInviteInfo([&](const InviteInfoBean& i) {
    // 99 marks an answer without invite data, so it can't be mistaken for an empty friend list.
    order.push_back("info " + std::to_string(i.custom_invite ? i.custom_invite->invites.size() : 99));
  });
  // The first fetch must be complete, histories included, before the friend is added; otherwise
  // "info 0" could already count that friend.
  ASSERT_TRUE(game.pumpUntil([&] { return controller->IsReady() && controller->redeemHistory && controller->cashHistory; }));
  std::string id = servers.controlPost("invite_friend", {{"user", client.user_id}})["friend"];
  servers.controlPost("invite_activate", {{"user", client.user_id}, {"friend", id}, {"amount", 1.0}});
  bool failed = false;
  // to_string gives "0.300000", cut to "0.3" for the comparison.
  controller->InviteRedeem(1, [&](float yuan) { order.push_back("redeem " + std::to_string(yuan).substr(0, 3)); },
                           [&] { failed = true; });
  // The withdrawal adds two entries: the info callback registered by the fetch above, now with one
  // friend, and then its own continuation.
  ASSERT_TRUE(game.pumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"info 0", "info 1", "redeem 0.3"}));
  EXPECT_FALSE(failed);
  EXPECT_EQ(controller->invite_success.size(), 1u);
  // The commission of 1.0 less the 0.3 withdrawn.
  EXPECT_NEAR(controller->GetInviteMoney(), 0.7f, 1e-6);
  // 10 yuan is more than the commission: refused, so only the failure continuation runs.
  controller->InviteRedeem(4, [&](float) { order.push_back("wrong"); }, [&] { failed = true; });
  ASSERT_TRUE(game.pumpUntil([&] { return failed; }));
  // Still three entries: a refusal runs neither the success continuation nor the info callback.
  EXPECT_EQ(order.size(), 3u);
  EXPECT_NEAR(controller->GetInviteMoney(), 0.7f, 1e-6) << "the state is kept";
  controller->FetchHistory();
  // The history loaded at the start predates the withdrawal, so the wait is for the one row and
  // not just for a list to exist.
  ASSERT_TRUE(game.pumpUntil([&] {
    auto* h = controller->GetInviteRHistories();
    return h && h->size() == 1;
  }));
  EXPECT_FLOAT_EQ(controller->GetInviteRHistories()->front().money, 0.3f);
  ASSERT_NE(controller->GetInviteCHistories(), nullptr);
}
