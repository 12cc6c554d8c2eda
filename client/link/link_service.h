#pragma once
// The game-server calls of the link game: the two fertilisers and the link red envelope. Each
// stores what the answer carries in the player state and then runs the caller's continuation
// (only on success, only when one is given); the screen is the caller's.
#include <functional>

namespace farm {

class LinkService {
 public:
  using Action = std::function<void()>;
  using ChipsAction = std::function<void(int chips)>;

  // Both fertilisers carry the ad report of the last video and replace the balance at once
  // instead of holding it aside. "land/manure": after a video, the bar keeps its points.
  static void LandSF(Action action);
  // "game/manure", the full bar's: the plots are redrawn (EventID::UpdateLand). `failed`
  // (optional) runs when the request is refused, or its outcome stays unknown after the
  // resends, so that the bar's points can be given back.
  static void GameManure(Action action, Action failed = nullptr);
  // "line/claim" and "line/no_ad"; `failed` (optional) runs when the claim is refused or its
  // outcome stays unknown.
  static void LineRedBag(ChipsAction action, Action failed = nullptr);
  static void LineRedBagNoAd(ChipsAction action, Action failed = nullptr);
};

}  // namespace farm
