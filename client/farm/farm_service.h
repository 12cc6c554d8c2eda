#pragma once
// The game-server calls of the farm and its timed red envelopes. Each
// builds one authorised request, stores what the answer carries in the player state and then
// runs the caller's continuation (only on success, only when one is given). Presentation is
// the caller's: no operation opens a panel, and most failures give no message.
#include <functional>

namespace farm {

class FarmService {
 public:
  // The server's "send the same claim again" code, and how often one claim follows it.
  static constexpr int CodeResend = 1202;
  static constexpr int MaxResends = 5;

  using Action = std::function<void()>;
  using ChipsAction = std::function<void(int chips)>;

  // "index" is the plot's vegetable kind, 1..9. Every call that follows a rewarded video
  // carries the ad report of the last video.
  static void LandUnLock(int index, Action action);
  // Resent on CodeResend, at most MaxResends times; the continuation runs at most once.
  static void LandClaim(int index, ChipsAction action);
  static void LandWater(int index, ChipsAction action);
  static void LandClaimAll(ChipsAction action);
  static void BubbleClaim(ChipsAction action);
  // The continuation gets the free amount the bubble state promised before the answer.
  static void BubbleClaimNoAD(ChipsAction action);
  // Toast "Error!" on failure; `failed` (optional) runs after it.
  static void OnlineClaim(Action action, Action failed = nullptr);
  // Shows the loading cover while in flight; toast "Error!" on failure.
  static void OrderComplete(Action action);
  static void TimeRedBag(ChipsAction action);
  static void TimeRedBagNoAd(ChipsAction action);

 private:
  // "land/claim" and "land/water": the same plot claim, resent alike on CodeResend.
  static void ClaimLand(const char* path, int index, ChipsAction action, int resends);
  static void BubbleClaim(ChipsAction action, int resends);
};

}  // namespace farm
