#include "client/farm/farm_service.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/core/debuger.h"
#include "client/net/api.h"
#include "client/net/game_call.h"
#include "client/net/ad_report.h"
#include "client/net/log_mask.h"
#include "client/play/red_bag_claim.h"
#include "client/ui/loading.h"
#include "client/ui/toast.h"

namespace farm {

namespace {

// The records of the farm's answers; a member the answer leaves out changes nothing.
struct LandAnswer {
  std::optional<LandGameBean> land;
  std::optional<AnswerBalance> balance;
  int chips = 0;
  FARM_FIELDS(land, balance, chips)
};

struct BubbleAnswer {
  std::optional<BubbleBean> bubble;
  std::optional<AnswerBalance> balance;
  int chips = 0;
  FARM_FIELDS(bubble, balance, chips)
};

struct OnlineAnswer {
  std::optional<OnlineBean> online;
  std::optional<AnswerBalance> balance;
  FARM_FIELDS(online, balance)
};

// Only the stock of "land" is taken from a delivery.
struct StockBean {
  std::optional<std::vector<int>> storage;
  FARM_FIELDS(storage)
};

struct OrderAnswer {
  std::optional<OrderBean> order;
  std::optional<StockBean> land;
  FARM_FIELDS(order, land)
};

// A plot call: "index" first, then the ad report of the video it follows.
std::shared_ptr<APIRequest> plotCall(const char* path, int index) {
  auto r = GameCall::Post(path);
  if (!r) return r;
  r->AddParam("index", index);
  AdReport::AddParams(*r);
  return r;
}

void storeLand(const LandAnswer& a) {
  if (a.land) Player::Get().SetLandInfo(*a.land);
}

void cacheBalance(const std::optional<AnswerBalance>& balance) {
  if (balance) Player::Get().SetBalanceCache(*balance);
}

// The answer is masked before it reaches the log, and the text is built only when logging is on.
void logAnswer(const char* prefix, const JsonValue& data) {
  if (Debuger::EnableLog()) Debuger::Log(prefix + MaskedText(data));
}

}  // namespace

void FarmService::LandUnLock(int index, Action action) {
  GameCall::Send<LandAnswer>(plotCall("land/unlock", index), [action](LandAnswer& a) {
    storeLand(a);
    // The server credits a new crop's whole growth at planting, and the shown balance is the
    // balance less the growth not yet paid: without the new balance the display would drop by
    // the new crop's reward until the next red envelope lands.
    if (a.balance) Player::Get().SetBalance(*a.balance);
    if (action) action();
  });
}

void FarmService::LandClaim(int index, ChipsAction action) { ClaimLand("land/claim", index, std::move(action), 0); }

void FarmService::LandWater(int index, ChipsAction action) { ClaimLand("land/water", index, std::move(action), 0); }

void FarmService::ClaimLand(const char* path, int index, ChipsAction action, int resends) {
  // Built afresh on every resend the server asks for: a new time stamp, signature and the
  // current ad report.
  GameCall::Send<LandAnswer>(
      plotCall(path, index),
      [action](LandAnswer& a) {
        storeLand(a);
        cacheBalance(a.balance);
        if (action) action(a.chips);
      },
      [path, index, action, resends](int64_t code, const std::string&) {
        // The server asks for the same claim again; one that keeps asking is not followed.
        if (code == CodeResend && resends < MaxResends) ClaimLand(path, index, action, resends + 1);
      });
}

void FarmService::LandClaimAll(ChipsAction action) {
  GameCall::Send<LandAnswer>(GameCall::Post("land/claim_all", WithAd::Yes), [action](LandAnswer& a) {
    storeLand(a);
    cacheBalance(a.balance);
    if (action) action(a.chips);
  });
}

void FarmService::BubbleClaim(ChipsAction action) { BubbleClaim(std::move(action), 0); }

void FarmService::BubbleClaim(ChipsAction action, int resends) {
  GameCall::Send<BubbleAnswer>(
      GameCall::Post("bubble/claim", WithAd::Yes),
      [action](BubbleAnswer& a) {
        if (a.bubble) Player::Get().SetBubbleInfo(*a.bubble);
        cacheBalance(a.balance);
        if (action) action(a.chips);
      },
      [action, resends](int64_t code, const std::string&) {
        if (code == CodeResend && resends < MaxResends) BubbleClaim(action, resends + 1);
      });
}

void FarmService::BubbleClaimNoAD(ChipsAction action) {
  GameCall::Send<BubbleAnswer>(GameCall::Post("bubble/no_ad"), [action](BubbleAnswer& a) {
    Player& player = Player::Get();
    int promised = player.BubbleInfo().no_ad_chips;
    if (a.bubble) player.SetBubbleInfo(*a.bubble);
    cacheBalance(a.balance);
    if (action) action(promised);
  });
}

void FarmService::OnlineClaim(Action action, Action failed) {
  auto r = GameCall::Post("online_rp/claim");
  if (r) r->AddSuccessedHandler([](const JsonValue& data) { logAnswer("在线领红包返回:", data); });
  GameCall::Send<OnlineAnswer>(
      r,
      [action](OnlineAnswer& a) {
        if (a.online) Player::Get().SetOnlineInfo(*a.online);
        cacheBalance(a.balance);
        if (action) action();
      },
      [failed](int64_t, const std::string&) {
        Toast::Message("Error!", 1.2f);
        if (failed) failed();
      });
}

void FarmService::OrderComplete(Action action) {
  auto r = GameCall::Post("order/complete");
  if (!r) return;
  Loading::Show();
  GameCall::Send<OrderAnswer>(
      r,
      [action](OrderAnswer& a) {
        Loading::Hide();
        Player& player = Player::Get();
        if (a.order) player.SetOrderInfo(*a.order);
        // The plots are not redrawn by a delivery.
        if (a.land && a.land->storage) player.SetStorage(*a.land->storage);
        if (action) action();
      },
      [](int64_t, const std::string&) {
        Loading::Hide();
        Toast::Message("Error!", 1.2f);
      });
}

void FarmService::TimeRedBag(ChipsAction action) {
  ClaimRedBag("time/claim", WithAd::Yes, "限时红包返回", std::move(action), nullptr);
}

void FarmService::TimeRedBagNoAd(ChipsAction action) {
  ClaimRedBag("time/no_ad", WithAd::No, "限时红包无广告返回", std::move(action), nullptr);
}

}  // namespace farm
