/*
 * Turns farm actions into game-server posts and writes the answers into Player. An operation gets
 * its request from create, adds a success handler that stores the parts the answer holds, and runs
 * the caller's callback last, so the callback reads the new state. Balances take one of two
 * routes: cacheBalance puts the amount aside, replaceBalance sets it directly. Claims that the
 * server may ask for again call themselves with a higher resend count. When create gives no
 * request the operation ends there, and neither the success nor the failure callback runs.
 */
#include "client/farm/farm_service.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/core/debuger.h"
#include "client/core/json_tool.h"
#include "client/farm/farm_controller.h"
#include "client/net/api.h"
#include "client/net/ad_report.h"
#include "client/net/log_mask.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"

namespace farm {

namespace {

enum class WithAd { No, Yes };

// An authorised POST of `path`: "index" first when the call names a plot, then the ad report
// when it follows a video. None once the API has gone (shutdown).
std::shared_ptr<APIRequest> create(const std::string& path, WithAd ad, std::optional<int> index = std::nullopt) {
  API* api = API::Get();
  if (!api) return nullptr;
  auto request = api->CreateRequest(path, "post");
  request->SetUseAuth(true);
  // The test is for presence, not value, so an index of 0 would still be sent.
  if (index) request->AddParam("index", *index);
  if (ad == WithAd::Yes) AdReport::AddParams(*request);
  return request;
}

const JsonValue* member(const JsonValue& data, const char* key) { return JsonTool::Member(data, key); }

// Returns false and leaves `out` untouched when the key is missing or does not hold an object. The
// store helpers then skip their setter, so an answer without that part leaves the player's old
// state in place.
template <typename T>
bool read(const JsonValue& data, const char* key, T& out) {
  const JsonValue* j = member(data, key);
  if (!j || !j->is_object()) return false;
  out = FromJson<T>(*j);
  return true;
}

void storeLand(const JsonValue& data) {
  LandGameBean land;
  if (read(data, "land", land)) Player::Get().SetLandInfo(land);
}

// Leaves the player's current balance alone, so cache and balance can differ until something
// brings them together; LandUnLock reads that difference as a reward still pending.
void cacheBalance(const JsonValue& data) {
  BalanceBean balance;
  if (read(data, "balance", balance)) Player::Get().SetBalanceCache(balance);
}

void replaceBalance(const JsonValue& data) {
  BalanceBean balance;
  if (read(data, "balance", balance)) Player::Get().SetBalance(balance);
}

// An answer without the amount gives 0, and the callback still runs with it.
int chips(const JsonValue& data) { return JsonTool::GetInt(data, "chips", 0); }

// The answer is masked before it reaches the log, and the text is built only when logging is on.
void logAnswer(const char* prefix, const JsonValue& data) {
  if (Debuger::EnableLog()) Debuger::Log(prefix + MaskedText(data));
}

}  // namespace

void FarmService::LandUnLock(int index, Action action) {
  auto r = create("land/unlock", WithAd::Yes, index);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    storeLand(data);
    // The server credits a new crop's whole growth at planting, and the shown balance is the
    // balance less the growth not yet paid: without the new balance the display would drop by
    // the new crop's reward until the next red envelope lands.
    BalanceBean balance;
    if (read(data, "balance", balance)) {
      Player& player = Player::Get();
      // Must be read before SetBalanceCache below changes one side of the comparison. With balance
      // 100, cache 150 and an answer of 170, only the cache becomes 170 and the pending reward
      // stays hidden; with both at 100, both become 170.
      bool pending = player.balacnceCache.chips != player.balance.chips;
      if (!pending) player.SetBalance(balance);
      player.SetBalanceCache(balance);
    }
    if (action) action();
  });
  r->Send(10);
}

void FarmService::LandClaim(int index, ChipsAction action) { ClaimLand("land/claim", index, std::move(action), 0); }

void FarmService::LandWater(int index, ChipsAction action) { ClaimLand("land/water", index, std::move(action), 0); }

// Sends one claim and, when told to, calls itself for the next try. The failure handler keeps
// `path` as a bare pointer, so it must outlive the request; both callers pass string literals.
void FarmService::ClaimLand(const char* path, int index, ChipsAction action, int resends) {
  // Built afresh on every resend: a new time stamp, signature and the current ad report.
  auto r = create(path, WithAd::Yes, index);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    storeLand(data);
    cacheBalance(data);
    if (action) action(chips(data));
  });
  r->AddFailedHandler([path, index, action, resends](int64_t code, const std::string&) {
    // The server asks for the same claim again; one that keeps asking is not followed.
    if (code == CodeResend && resends < MaxResends) ClaimLand(path, index, action, resends + 1);
  });
  r->Send(10);
}

// Names no plot, so create gets no index and the answer's land covers whatever was harvested. The
// callback gets one sum for all of it.
void FarmService::LandClaimAll(ChipsAction action) {
  auto r = create("land/claim_all", WithAd::Yes);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    storeLand(data);
    cacheBalance(data);
    if (action) action(chips(data));
  });
  r->Send(10);
}

void FarmService::LandSF(Action action) {
  auto r = create("land/manure", WithAd::Yes);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    storeLand(data);
    replaceBalance(data);
    // A missing count is stored as 0, unlike land and balance, which keep their old values when
    // the answer leaves them out.
    Player::Get().SetDailyManureLife(JsonTool::GetInt(data, "manure_daily_life", 0));
    if (action) action();
  });
  r->Send(10);
}

void FarmService::GameManure(Action action, Action failed) {
  auto r = create("game/manure", WithAd::Yes);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    Player& player = Player::Get();
    replaceBalance(data);
    storeLand(data);
    // Must follow storeLand, because Init reads the plots from the player state. The farm may not
    // be loaded while this runs, hence the null test.
    if (FarmController* farm = FarmController::Instance()) farm->Init();
    player.SetManureCount(JsonTool::GetInt(data, "game_manure_count", 0));
    player.SetDailyManureLife(JsonTool::GetInt(data, "manure_daily_life", 0));
    if (action) action();
  });
  if (failed) r->AddFailedHandler([failed](int64_t, const std::string&) { failed(); });
  r->Send(10);
}

void FarmService::BubbleClaim(ChipsAction action) { BubbleClaim(std::move(action), 0); }

// Follows the resend code as ClaimLand does, with the same limit. The public overload starts the
// count at 0.
void FarmService::BubbleClaim(ChipsAction action, int resends) {
  auto r = create("bubble/claim", WithAd::Yes);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    BubbleBean bubble;
    if (read(data, "bubble", bubble)) Player::Get().SetBubbleInfo(bubble);
    cacheBalance(data);
    if (action) action(chips(data));
  });
  r->AddFailedHandler([action, resends](int64_t code, const std::string&) {
    if (code == CodeResend && resends < MaxResends) BubbleClaim(action, resends + 1);
  });
  r->Send(10);
}

void FarmService::BubbleClaimNoAD(ChipsAction action) {
  auto r = create("bubble/no_ad", WithAd::No);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    Player& player = Player::Get();
    // Read before SetBubbleInfo, which replaces the bubble state with the one for the next bubble.
    // The callback gets this promised amount, not a "chips" value from the answer.
    int promised = player.BubbleInfo().no_ad_chips;
    BubbleBean bubble;
    if (read(data, "bubble", bubble)) player.SetBubbleInfo(bubble);
    cacheBalance(data);
    if (action) action(promised);
  });
  r->Send(10);
}

void FarmService::OnlineClaim(Action action, Action failed) {
  auto r = create("online_rp/claim", WithAd::No);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    logAnswer("在线领红包返回:", data);
    OnlineBean online;
    if (read(data, "online", online)) Player::Get().SetOnlineInfo(online);
    cacheBalance(data);
    if (action) action();
  });
  // The toast is shown even when no `failed` callback was given.
  r->AddFailedHandler([failed](int64_t, const std::string&) {
    Toast::Message("Error!", 1.2f);
    if (failed) failed();
  });
  r->Send(10);
}

void FarmService::OrderComplete(Action action) {
  auto r = create("order/complete", WithAd::No);
  if (!r) return;
  r->AddSuccessedHandler([action](const JsonValue& data) {
    // The cover goes first, so that whatever the action shows is not opened beneath it.
    Loading::Hide();
    Player& player = Player::Get();
    OrderBean order;
    if (read(data, "order", order)) player.SetOrderInfo(order);
    // Only the stock of "land" is taken: the plots are not redrawn by a delivery.
    if (const JsonValue* land = member(data, "land")) {
      LandGameBean bean;
      if (land->is_object()) bean = FromJson<LandGameBean>(*land);
      // Without this test an answer lacking "storage" would overwrite the player's stock with the
      // default of an empty bean.
      if (JsonTool::Member(*land, "storage")) player.SetStorage(bean.storage);
    }
    if (action) action();
  });
  r->AddFailedHandler([](int64_t, const std::string&) {
    Loading::Hide();
    Toast::Message("Error!", 1.2f);
  });
  // Raised only once a request exists. Raised before the null test, the cover would stay up with
  // no handler to hide it.
  Loading::Show();
  r->Send(10);
}

namespace {

// Shared body of the four link-game and timed claims, which differ only in path, ad report and log
// text. `logPrefix` is kept as a pointer until the answer comes, so it must be a literal or live
// as long.
void claimWithLog(const char* path, WithAd ad, const char* logPrefix, FarmService::ChipsAction action) {
  auto r = create(path, ad);
  if (!r) return;
  r->AddSuccessedHandler([action, logPrefix](const JsonValue& data) {
    logAnswer(logPrefix, data);
    cacheBalance(data);
    if (action) action(chips(data));
  });
  r->Send(10);
}

}  // namespace

void FarmService::LineRedBag(ChipsAction action) { claimWithLog("line/claim", WithAd::Yes, "连线红包返回", std::move(action)); }

void FarmService::LineRedBagNoAd(ChipsAction action) {
  claimWithLog("line/no_ad", WithAd::No, "连线红包无广告返回", std::move(action));
}

void FarmService::TimeRedBag(ChipsAction action) { claimWithLog("time/claim", WithAd::Yes, "限时红包返回", std::move(action)); }

void FarmService::TimeRedBagNoAd(ChipsAction action) {
  claimWithLog("time/no_ad", WithAd::No, "限时红包无广告返回", std::move(action));
}

}  // namespace farm
