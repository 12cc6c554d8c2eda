#pragma once
#include <functional>
#include <string>

#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/ui/native_base.h"
#include "engine/scene/ref.h"
#include "engine/scene/registry.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace eng {
class Node;
class Text;
class Image;
class SkeletonAnimation;
}  // namespace eng

namespace farm {

enum class RedBagType : int { Bubble = 0, Online = 1, Login = 2, Harvest = 3, Link = 4 };

// What the main controller lends the red-envelope flow: every offer that ends puts the timed
// online envelope back to a full minute. Set while the main controller lives.
struct RedBagHooks {
  std::function<void()> ResetOnlineRBTimes;
};

// Counters that outlive the panels (one set per running game).
struct RedBagCounters {
  int onlyClose = 0;  // offers closed in a row without a completed video
  int openTimes = 0;  // results opened since the game started
};

// The red-envelope offer: a closed envelope opened by a rewarded video, for some types also for
// free, or dismissed. The opener shows the panel and then calls Init with its three
// continuations; the panel itself sends nothing.
//
// Nodes: "Bg/spine" (tracks "1" normal, "2" gold), "Bg/normal" and "Bg/gold" (each with
// "text_title" and the video button "btn_ad"), "Bg/btn_get" (free claim), "Bg/btn_close"
// (usable 2.5 s after Init), and the native-ad anchor "native".
class RedBagPanel : public NativeBase {
 public:
  using Action = std::function<void()>;

  void onCreate() override;
  void onUpdate(float dt) override;
  void BeforeHide() override;

  // Empty continuations are skipped. A second Init while open starts the offer afresh.
  void Init(RedBagType type, bool isGold, Action adCallBack, Action closeCallBack = nullptr,
            Action normalCallBack = nullptr);

  void OnClickAd();
  // The rewarded video was watched to its end.
  void OnVideoClose();
  void OnClickNormal();
  void OnClickClose();
  // Runs every second while the offer is open; the 8th call asks for an interstitial.
  void ShowInter();

  static std::string Title(RedBagType type);
  // The rewarded-video placement of an offer type.
  static AdType Placement(RedBagType type);
  // Whether the type offers the free claim.
  static bool HasFreeClaim(RedBagType type);
  static RedBagCounters& Counters();
  // The timed online envelope opens by itself, under a finger that may be on its way to a plot
  // or a chain: its buttons take only a tap that began once it had been on screen a moment.
  static bool OpensByItself(RedBagType type) { return type == RedBagType::Online; }
  static constexpr double kTapGuardSeconds = 0.4;

  RedBagType type = RedBagType::Bubble;
  bool isGold = false;
  Action adCallBack, closeCallBack, normalCallBack;
  int idleTime = 0;

  eng::SkeletonAnimation* spine = nullptr;
  eng::Node* trans_normal = nullptr;
  eng::Node* trans_gold = nullptr;
  eng::Text* title_normal = nullptr;
  eng::Text* title_gold = nullptr;
  eng::Node* trans_get = nullptr;
  eng::Node* btn_close = nullptr;

 private:
  void ResetOnlineTimer();
  // Whether the tap now ending may use a button (see OpensByItself).
  bool TakesThisTap() const;
  bool open_ = false;
  bool guarded_ = false;
  double shownAt_ = 0;
  double pressAt_ = -1;  // real time of the latest press seen while open  // from Init until one of the three buttons is used
  eng::Timer idle_;
  eng::Timer closeShow_;
};

// The red-envelope result: the amount won over the balance the player has before it is
// applied. Collecting flies the chips to the top bar, which applies the balance held aside when
// the first one lands, then runs the opener's action.
//
// Scene fields (besides BasePanel's): "spr_all" (the all-vegetables picture, for a harvest of
// every plot). Nodes: "Bg/gold", "Bg/normal", "Bg/gold_up", "Bg/normal_up" (each "_up" with a
// "btn_get"), "Bg/reward_bg" with "reward/veg" ("img_icon", "Text"), "reward/chips" ("Text")
// and "text_ye", "Bg/btn_close", and the native-ad anchor "native".
class RedBagRewardPanel : public NativeBase {
 public:
  using Action = std::function<void()>;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  // vegCount 0 hides the vegetable; 10 shows the all-vegetables picture and leaves its count to
  // InitClaimAll. Returns this panel.
  RedBagRewardPanel* Init(bool isGold, int chips, Action action, int vegCount, VegType vegType);
  // Opens the result of a reward with no vegetable (sign-in, redemption progress, link
  // envelope): `chips` over the balance, `collected` run on collect. Nothing without the panel.
  static void ShowChips(int chips, Action collected);
  void InitClaimAll(int num);
  void OnClickClose();

  // The vegetable icon shown for a harvest of one plot.
  static std::string VegIconSprite(VegType vegType);

  std::string spr_all = "veg_all";
  Action callback;

  eng::Node* gold_rb = nullptr;
  eng::Node* normal_rb = nullptr;
  eng::Node* gold_up = nullptr;
  eng::Node* normal_up = nullptr;
  eng::Node* reward_bg = nullptr;
  eng::Node* trans_veg = nullptr;
  eng::Node* trans_chips = nullptr;
  eng::Text* text_chips = nullptr;
  eng::Text* text_vegcount = nullptr;
  eng::Text* text_current = nullptr;
  eng::Image* img_veg = nullptr;
  eng::Vec2 iconSlot_{130, 130};
  float chipsFontSize_ = 60;

 private:
  bool open_ = false;
  eng::Tween rise_;
};

}  // namespace farm
