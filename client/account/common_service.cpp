/*
 * Sends the calls that belong to no single feature and passes their answers on. A call asks the
 * API for a request, adds parameters and handlers, then sends it; without an API it quietly does
 * nothing. The two claims also cover the screen while waiting and write the returned records to
 * the player before running the caller's action.
 */
#include "client/account/common_service.h"

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/json_tool.h"
#include "client/net/api.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"

namespace farm {

namespace {

// Kept as a singleton of the current Context, so the address belongs to that context and not to
// the process.
struct UpgradeState {
  std::string updateUrl;
};

// The request of one call, or none once the API has gone (shutdown).
std::shared_ptr<APIRequest> create(const std::string& path, const std::string& method) {
  API* api = API::Get();
  return api ? api->CreateRequest(path, method) : nullptr;
}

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
  auto r = create("upgrade/check", "get");
  if (!r) return;
  r->SetUseAuth(false);
  r->AddSuccessedHandler([](const JsonValue& data) { UpgradeExt::ParseUpgradeData(data); });
  r->Send(10);
}

void CommonService::ApplyGuide(int index) {
  auto r = create("guide/complete", "post");
  if (!r) return;
  r->AddParam("index", index);
  r->AddSuccessedHandler([](const JsonValue& data) {
    // Starts empty and is passed on even when the answer has no "guide" object. Entries are
    // appended in the order the answer's object is iterated.
    TextMap<int> guide;
    if (auto it = data.find("guide"); data.is_object() && it != data.end() && it->is_object())
      for (auto g = it->begin(); g != it->end(); ++g) guide.entries.emplace_back(g.key(), JsonTool::GetInt(*it, g.key(), 0));
    Player::Get().SetGuideInfo(guide);
  });
  r->Send(10);
}

void CommonService::SendAliSecurity(const std::string& token) {
  auto r = create("cut", "post");
  if (!r) return;
  r->AddParam("type", "ali");
  r->AddParam("token", token);
  r->Send(10);
}

void CommonService::SendVerify(int x, int y) {
  auto r = create("real/verify", "post");
  if (!r) return;
  r->AddParam("verify_x", x);
  r->AddParam("verify_y", y);
  r->Send(10);
}

void CommonService::SignComplete(std::function<void(int chips)> action) { SignComplete(std::move(action), 0); }

// resends counts the repeats already made. Starting at 0 with MaxResends at 5, one claim is sent
// at most six times. Each repeat builds a new request and adds the ad parameters again.
void CommonService::SignComplete(std::function<void(int chips)> action, int resends) {
  auto r = create("sign/claim", "post");
  if (!r) return;
  AdReport::AddParams(*r);
  r->AddSuccessedHandler([action](const JsonValue& data) {
    Loading::Hide();
    Player& player = Player::Get();
    if (data.is_object()) {
      if (auto it = data.find("sign"); it != data.end()) player.SetSignInfo(FromJson<SignInfoBean>(*it));
      if (auto it = data.find("balance"); it != data.end()) player.SetBalanceCache(FromJson<BalanceBean>(*it));
    }
    // Runs after the player's records are updated, so the action sees the new balance. An answer
    // that is no object gives it 0 chips; a failed claim does not run it at all.
    if (action) action(data.is_object() ? JsonTool::GetInt(data, "chips", 0) : 0);
  });
  r->AddFailedHandler([action, resends](int64_t code, const std::string&) {
    // The server asks for the same claim again; a server that keeps asking is not followed.
    if (code == CodeResend && resends < MaxResends) SignComplete(action, resends + 1);
    Loading::Hide();
  });
  // Shown before sending, so that the Hide in either handler comes after it.
  Loading::Show();
  r->Send(10);
}

// Unlike the sign-in claim, a failure here is not repeated: the player gets a message and the
// action does not run.
void CommonService::PiggyClaim(std::function<void()> action) {
  auto r = create("chips_box/claim", "post");
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    Loading::Hide();
    Player& player = Player::Get();
    if (data.is_object()) {
      // Each record is replaced only if the answer contains it; otherwise the player keeps the
      // present one.
      if (auto it = data.find("chips_box"); it != data.end()) player.SetPiggyInfo(FromJson<PigBean>(*it));
      if (auto it = data.find("balance"); it != data.end()) player.SetBalanceCache(FromJson<BalanceBean>(*it));
    }
    if (action) action();
  });
  r->AddFailedHandler([](int64_t, const std::string&) {
    Loading::Hide();
    Toast::Message("Error!", 1.2f);
  });
  Loading::Show();
  r->Send(10);
}

}  // namespace farm
