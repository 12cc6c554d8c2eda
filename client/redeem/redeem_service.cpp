/*
 * Sends the redemption calls and writes their answers into the player and into one state record
 * held by the context. Each call builds an authorised request through create, attaches its
 * handlers and then sends; without an API nothing is sent. A withdrawal replaces the player's
 * balance at once, while a reward only fills the cached one.
 */
#include "client/redeem/redeem_service.h"

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/json_interface.h"
#include "client/core/json_tool.h"
#include "client/net/ad_report.h"
#include "client/net/api.h"
#include "client/net/log_mask.h"
#include "client/redeem/redeem_rules.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"
#include "engine/base/log.h"

namespace farm {

namespace {

struct RedeemState {
  std::optional<std::vector<RedeemHistoryBean>> list;
  // Set just before a withdrawal is sent and cleared first thing in both of its handlers; while it
  // is set RedeemAply refuses.
  bool applying = false;
};

RedeemState& state() { return Context::current().singleton<RedeemState>(); }

std::shared_ptr<APIRequest> create(const std::string& path) {
  API* api = API::Get();
  if (!api) return nullptr;
  auto r = api->CreateRequest(path, "post");
  r->SetUseAuth(true);
  return r;
}

// A member mapped into a record; false (the record untouched) when the member is absent or
// does not map.
template <typename T>
bool read(const JsonValue& data, const char* key, T& out) {
  if (!data.is_object()) return false;
  auto it = data.find(key);
  if (it == data.end() || !it->is_object()) return false;
  // Mapping goes into a temporary, so a record that fails halfway cannot leave the caller's one
  // half filled.
  T value{};
  if (auto s = JsonInterface::ReadInto(*it, value); !s) {
    eng::log::warning(std::string(key) + ": " + s.error().message);
    return false;
  }
  out = std::move(value);
  return true;
}

}  // namespace

std::optional<std::vector<RedeemHistoryBean>>& RedeemService::list() { return state().list; }

bool RedeemService::Applying() { return state().applying; }

void RedeemService::RedeemHistory() {
  auto r = create("cash/history");
  if (!r) return;
  r->AddSuccessedHandler([](const JsonValue& data) {
    auto it = data.is_object() ? data.find("cash_history") : data.end();
    if (!data.is_object() || it == data.end() || !it->is_array()) return;
    std::vector<RedeemHistoryBean> entries;
    for (const auto& e : *it) {
      RedeemHistoryBean b;
      if (!e.is_object()) continue;
      // An entry that does not map is logged and still listed; one that is no object is skipped.
      if (auto s = JsonInterface::ReadInto(e, b); !s) eng::log::warning("cash_history: " + s.error().message);
      entries.push_back(b);
    }
    // The list is replaced only after the whole answer has been read, so an answer without the
    // array leaves the old one.
    state().list = std::move(entries);
  });
  r->Send(10);
}

bool RedeemService::RedeemAply(int order, std::function<void()> action) {
  if (state().applying) return false;
  auto r = create("cash/apply");
  if (!r) return false;
  r->AddParam("order", order);
  r->AddSuccessedHandler([action](const JsonValue& data) {
    state().applying = false;
    BalanceBean balance;
    RedeemInfoBean cash;
    // Without both the answer says nothing certain: treat it as a failure, change nothing.
    if (!read(data, "balance", balance) || !read(data, "cash", cash)) {
      Loading::Hide();
      Toast::Message(RedeemRules::kFailed, 1.2f);
      return;
    }
    Player& player = Player::Get();
    player.SetBalance(balance);
    player.SetBalanceCache(balance);
    player.SetRedeemInfo(cash);
    // Runs after the player has been updated and before the cover goes, so the caller can redraw
    // from the new balance.
    if (action) action();
    Loading::Hide();
  });
  r->AddFailedHandler([](int64_t, const std::string&) {
    state().applying = false;
    Toast::Message(RedeemRules::kFailed, 1.2f);
    Loading::Hide();
  });
  // Raised only once a request exists: set earlier, a missing API would leave it standing with no
  // handler to clear it.
  state().applying = true;
  Loading::Show();
  r->Send(10);
  return true;
}

void RedeemService::RedeemReward(std::function<void(int chips)> action) {
  auto r = create("cash/reward");
  if (!r) return;
  AdReport::AddParams(*r);
  r->AddSuccessedHandler([action](const JsonValue& data) {
    if (Debuger::EnableLog()) Debuger::Log("提现红包返回:" + MaskedText(data));
    Loading::Hide();
    BalanceBean balance;
    if (read(data, "balance", balance)) Player::Get().SetBalanceCache(balance);
    // An answer without chips still runs the action, with 0.
    if (action) action(data.is_object() ? JsonTool::GetInt(data, "chips", 0) : 0);
  });
  // On failure only the cover goes; the action does not run.
  r->AddFailedHandler([](int64_t, const std::string&) { Loading::Hide(); });
  Loading::Show();
  r->Send(10);
}

}  // namespace farm
