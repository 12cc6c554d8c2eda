// The commission withdrawal played through the real client against the real local server: a
// tier withdrawn shows the success panel and the commission the server kept, the history lists
// the withdrawal, and a refused withdrawal shows its toast and leaves the panel free to close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/json/json.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::readJson;
using playthrough::Server;
using playthrough::textAt;

namespace {

fs::path tempPath(const std::string& what) { return playthrough::scratchPath("withdrawal", what); }

const std::string kLogin = playthrough::asNewGuest(R"(
wait_until idle 10
)");

// From a start with the stored token to the withdrawal panel, through the invite home.
std::string openWithdrawal(bool firstVisit) {
  std::string s = R"(
wait_until panel LoginPanel closed 15
wait 2
tap Menu/btn_invite
wait_until panel InviteNewPanel open 5
wait_until idle 10
wait 1
)";
  if (firstVisit) s += R"(
wait_until panel InviteHelpPanel open 3
tap InviteHelpPanel/Bg/top/btn_close
wait_until panel InviteHelpPanel closed 3
)";
  return s + R"(
tap InviteNewPanel/Content/mid/btn_redeem
wait_until panel InviteRedeemPanel open 5
wait 1
)";
}

const char* kFirstRow = "InviteRHistoryPanel/Bg/list_bg/redeem_list/redeem_view/Table View Content/Item";

struct Withdrawal : ::testing::Test {
  fs::path data = tempPath(std::string("data_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path tree = tempPath("tree.json");
  fs::path player = tempPath("player.json");
  void TearDown() override {
    fs::remove_all(data);
    fs::remove(tree);
    fs::remove(player);
  }
  // The server's invite state: a commission of 0 yuan credits nothing and answers with it.
  eng::Json inviteState(const Server& server, const std::string& user, const std::string& friendId) {
    auto j = eng::parseJson(server.control("invite_commission", R"({"user": ")" + user + R"(", "friend": ")" +
                                                                    friendId + R"(", "amount": 0})"));
    return j && j->contains("custom_invite") ? (*j)["custom_invite"] : eng::Json();
  }
};

}  // namespace

TEST_F(Withdrawal, ATierWithdrawnShowsTheSuccessAndTheServersCommissionAndARefusalStillCloses) {
  Server server;
  ASSERT_TRUE(server.ready());
  auto first = client(server, data, std::string(kLogin) + "dump player " + player.string() + "\n");
  ASSERT_EQ(first.code, 0) << first.output;
  std::string user = readJson(player).value("user_id", "");
  ASSERT_FALSE(user.empty());
  // A friend activated on the server brings 1.5 yuan of commission.
  auto added = eng::parseJson(server.control("invite_friend", R"({"user": ")" + user + R"(", "nickname": "小红"})"));
  ASSERT_TRUE(added && added->contains("friend"));
  std::string friendId = (*added)["friend"];
  server.control("invite_activate", R"({"user": ")" + user + R"(", "friend": ")" + friendId + R"(", "amount": 1.5})");

  // Tier 1 (0.3 yuan) is selected on the first opening; the withdrawal goes through.
  auto second = client(server, data, openWithdrawal(true) + R"(
expect text InviteRedeemPanel/Bg/top/text_money equals "15000"
expect text InviteRedeemPanel/Bg/top/text_rmb equals "≈1.500元"
screenshot invite_redeem.png
tap InviteRedeemPanel/Bg/btn_redeem
wait_until panel InviteRSuccessPanel open 10
expect text InviteRSuccessPanel/Bg/text_amount equals "成功提现0.3元"
screenshot invite_success.png
tap InviteRSuccessPanel/Bg/btn_close
wait_until panel InviteRSuccessPanel closed 3
wait_until idle 10
wait 1
tap InviteRedeemPanel/Bg/btn_history
wait_until panel InviteRHistoryPanel open 5
wait_until idle 10
wait 1
expect active InviteRHistoryPanel/Bg/list_bg/redeem_list
expect inactive InviteRHistoryPanel/Bg/list_bg/redeem_list/image_empty
expect text InviteRHistoryPanel/Bg/list_bg/redeem_list/total/text_total equals "累计提现:<color=#FF4E18>0.3元</color>"
expect text ")" + std::string(kFirstRow) + R"(/text_name" equals "0.3元-提现至微信"
expect text ")" + kFirstRow + R"(/amount/text_amount" equals "-3000"
expect text ")" + kFirstRow + R"(/text_desc" equals "提现中"
screenshot invite_history.png
tap InviteRHistoryPanel/Bg/list_bg/tab1
expect active InviteRHistoryPanel/Bg/list_bg/pay_list
wait 1
screenshot invite_commission.png
tap InviteRHistoryPanel/Bg/top/btn_close
wait_until panel InviteRHistoryPanel closed 3
dump tree )" + tree.string() + "\n");
  ASSERT_EQ(second.code, 0) << second.output;
  eng::Json state = inviteState(server, user, friendId);
  ASSERT_TRUE(state.is_object());
  double cash = state.value("invite_cash", -1.0);
  EXPECT_NEAR(cash, 1.2, 1e-9);
  EXPECT_EQ(textAt(readJson(tree), "InviteRedeemPanel/Bg/top/text_money"), std::to_string(std::lround(cash * 10000)));

  // The server refuses the next withdrawal: its toast, no success, and the panel closes.
  server.control("fault", R"({"path": "custom_invite/redeem", "code": 6003})");
  auto third = client(server, data, openWithdrawal(false) + R"(
tap InviteRedeemPanel/Bg/mid/Items/item_2
tap InviteRedeemPanel/Bg/btn_redeem
wait_until text Toast/bg/text equals "Server Error." 10
wait_until idle 10
expect panel InviteRSuccessPanel closed
tap InviteRedeemPanel/Bg/btn_close
wait_until panel InviteRedeemPanel closed 3
dump tree )" + tree.string() + "\n");
  ASSERT_EQ(third.code, 0) << third.output;
  EXPECT_NEAR(inviteState(server, user, friendId).value("invite_cash", -1.0), 1.2, 1e-9) << "nothing paid out";
  EXPECT_TRUE(fs::exists(data / "shots" / "invite_redeem.png"));
}
