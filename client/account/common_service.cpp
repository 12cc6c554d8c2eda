#include "client/account/common_service.h"

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/records/json_tool.h"
#include "client/net/api.h"
#include "client/net/game_call.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"

namespace farm {

namespace {

// Kept as a singleton of the current Context, so the address belongs to that context and not to
// the process.
struct UpgradeState {
  std::string updateUrl;
};

struct GuideAnswer {
  std::optional<TextMap<int>> guide;
  FARM_FIELDS(guide)
};

struct SignAnswer {
  std::optional<SignInfoBean> sign;
  std::optional<AnswerBalance> balance;
  int chips = 0;
  FARM_FIELDS(sign, balance, chips)
};

struct PiggyAnswer {
  std::optional<PigBean> chips_box;
  std::optional<AnswerBalance> balance;
  FARM_FIELDS(chips_box, balance)
};

}  // namespace

std::string& UpgradeExt::UpdateUrl() { return Context::current().singleton<UpgradeState>().updateUrl; }

bool UpgradeExt::IsExistUpgradeData(const JsonValue& data) { return JsonTool::ContainsKey(data, UpgradeStr); }

bool UpgradeExt::ParseUpgradeData(const JsonValue& data) {
  if (!data.is_object() || !IsExistUpgradeData(data)) return false;
  // A number outside the enum, such as 7, matches no case: nothing is dispatched, yet the result
  // is still true.
  switch (static_cast<UpgradeType>(JsonTool::GetInt(data, UpgradeStr, 0))) {
    case UpgradeType::None:
    case UpgradeType::HotUpgrade:
    case UpgradeType::SoftUpgrade:
      EventCenter::Get(GameElement::Default).Dispatch(EventID::CheckUpdateComplete);
      break;
    case UpgradeType::ForceUpgrade:
      // Stored before the dispatch, so a handler of CheckUpdateForce can already read the address.
      UpdateUrl() = JsonTool::GetString(data, URLStr, "");
      EventCenter::Get(GameElement::Default).Dispatch(EventID::CheckUpdateForce);
      break;
  }
  return true;
}

void CommonService::UpgradeCheck() {
  auto r = GameCall::Get("upgrade/check");
  if (!r) return;
  r->AddSuccessedHandler([](const JsonValue& data) { UpgradeExt::ParseUpgradeData(data); });
  GameCall::Send(r);
}

void CommonService::ApplyGuide(int index) {
  auto r = GameCall::Post("guide/complete");
  if (!r) return;
  r->AddParam("index", index);
  GameCall::Send<GuideAnswer>(r, [](GuideAnswer& a) { Player::Get().SetGuideInfo(a.guide.value_or(TextMap<int>{})); });
}

void CommonService::SendAliSecurity(const std::string& token) {
  auto r = GameCall::Post("cut");
  if (!r) return;
  r->AddParam("type", "ali");
  r->AddParam("token", token);
  GameCall::Send(r);
}

void CommonService::SendVerify(int x, int y) {
  auto r = GameCall::Post("real/verify");
  if (!r) return;
  r->AddParam("verify_x", x);
  r->AddParam("verify_y", y);
  GameCall::Send(r);
}

void CommonService::SignComplete(std::function<void(int chips)> action) { SignComplete(std::move(action), 0); }

void CommonService::SignComplete(std::function<void(int chips)> action, int resends) {
  auto r = GameCall::Post("sign/claim", WithAd::Yes);
  if (!r) return;
  Loading::Show();
  GameCall::Send<SignAnswer>(
      r,
      [action](SignAnswer& a) {
        Loading::Hide();
        Player& player = Player::Get();
        if (a.sign) player.SetSignInfo(*a.sign);
        if (a.balance) player.SetBalanceCache(*a.balance);
        if (action) action(a.chips);
      },
      [action, resends](int64_t code, const std::string&) {
        // The server asks for the same claim again; a server that keeps asking is not followed.
        if (code == CodeResend && resends < MaxResends) SignComplete(action, resends + 1);
        Loading::Hide();
      });
}

void CommonService::PiggyClaim(std::function<void()> action) {
  auto r = GameCall::Post("chips_box/claim");
  if (!r) return;
  Loading::Show();
  GameCall::Send<PiggyAnswer>(
      r,
      [action](PiggyAnswer& a) {
        Loading::Hide();
        Player& player = Player::Get();
        if (a.chips_box) player.SetPiggyInfo(*a.chips_box);
        if (a.balance) player.SetBalanceCache(*a.balance);
        if (action) action();
      },
      [](int64_t, const std::string&) {
        Loading::Hide();
        Toast::Message("Error!", 1.2f);
      });
}

}  // namespace farm
