#pragma once
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "client/account/player.h"
#include "client/link/eliminate_config.h"
#include "client/link/link_board.h"
#include "engine/base/math.h"
#include "engine/random/random.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/registry.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace eng {
class Button;
class Image;
class Text;
class SkeletonAnimation;
}  // namespace eng

namespace farm {

class EliminateAttr;
class GameFactory;

// What the link game asks of the main controller, which installs it when it is created.
struct LinkHost {
  std::function<void()> addOnlineRBTimes;  // playing holds the timed online envelope back
};

// The link game under the farm: a 5 × 4 board of vegetable cells, the chain the player drags,
// clearing, falling, refilling, the dead-board re-deal, and the fertiliser bar the clears fill.
// Scene fields: "positions" (20 anchors, entry x + 5 × y, bottom row first), "itemParent",
// "guide", "spine_bar", "spine_tips"; the children "bar/btn_sf", "bar/text_process" and
// "bar/bar_main" are bound when it is created. The cells come from the GameFactory's VegItem
// pool.
//
// Timing (real time): a clear empties its grid entries at once, lets the cells above fall
// after 0.35 s, accepts a new drag after 0.4 s and checks for a dead board after 0.9 s. The
// check does nothing while an entry is empty, a clear is animating or a deal is under way, so
// it never judges a board with cells still to come; each clear and each deal schedules its own.
class EliminateController : public eng::Component {
 public:
  static constexpr double kRecoverDelay = 0.35;
  static constexpr double kEliminateLock = 0.4;
  static constexpr double kCheckDelay = 0.9;
  static constexpr double kDealWait = 0.5;
  static constexpr double kDealCheckDelay = 1.0;
  static constexpr double kMoveTime = 0.55;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;
  void onDestroy() override;

  // Deals the board; `reset` clears the current one first.
  void Init(bool reset);

  // --- the drag, called by the cells ---
  void HandDown(VegType type);
  void HandUp();
  void AddInSelect(EliminateAttr* cell);
  void RemoveLastOne();
  bool IsEnableDic(const EliminateAttr* cell) const;
  bool IsLastSecondSelect(const EliminateAttr* cell) const;
  bool IsHandDown() const { return isHandDown; }
  bool IsEliminateing() const { return isEliminateing; }
  // A press may start a drag: no drag, clear or deal under way.
  bool CanPress() const { return !isHandDown && !isEliminateing && !isDealing_; }
  // The cell sits in the grid (it is not being cleared).
  bool InGrid(const EliminateAttr* cell) const;

  // --- the dead board ---
  void CheckDie();
  bool CheckOneItem(int x, int y) const { return Snapshot().CheckOneItem(x, y); }
  bool CheckNextItem(int x, int y, int targetX, int targetY) const {
    return Snapshot().CheckNextItem(x, y, targetX, targetY);
  }
  bool CheckSame(int x, int y, VegType type) const { return Snapshot().CheckSame(x, y, int(type)); }

  // --- gravity and refill ---
  void RecoverItems();
  void ReplenishItems(int x, int n);
  eng::Vec3 GetPosByXY(int x, int y) const;

  // --- scoring and the fertiliser bar ---
  void EliminateScore(int n);
  void SetProgressUI();
  void PlayEliminateAudio(int n);
  void OnClickSf();
  // True (after a toast) when no crop is growing: nothing for fertiliser to act on.
  bool RefuseWithNothingGrowing();
  // Free fertiliser from a full bar ("game/manure"); a failed request gives the points back.
  void GameManure();
  // Fertiliser after a completed video ("land/manure").
  void LandSF();
  void ResetOnlineRB() { envelope.Reset(random_); }

  // Returns a cleared cell's node to the pool.
  void Reclaim(EliminateAttr* cell);
  // The cell at (x, y), nullptr for an empty entry.
  EliminateAttr* Item(int x, int y) const;
  // The grid's types, 0 for an empty entry.
  LinkBoard Snapshot() const;
  const std::vector<EliminateAttr*>& SelectList() const { return selectList; }
  eng::Random& Random() { return random_; }

  std::vector<eng::Ref<eng::Node>> positions;
  eng::Ref<eng::Node> itemParent;
  eng::Ref<eng::Node> guide;
  eng::Ref<eng::Node> spine_bar;
  eng::Ref<eng::Node> spine_tips;
  eng::Ref<eng::Button> btn_sf;
  eng::Ref<eng::Text> text_progress;
  eng::Ref<eng::Image> progress_bar;

  bool isInit = false;
  bool isHandDown = false;
  bool isEliminateing = false;
  int currentScore = 0;
  LinkEnvelopeCount envelope;

 private:
  void Deal(bool reset);
  void ShowGuide();
  void CompleteGuide();
  void EndDragQuietly();
  void RefreshLines();
  void ShowPraise(std::string_view animation);
  void OpenLinkEnvelope();
  void FlySF();
  GameFactory* Factory();
  EliminateAttr* TakeCell();
  void Place(EliminateAttr* cell, int x, int y);

  std::array<std::array<eng::Ref<EliminateAttr>, EliminateConfig::Height>, EliminateConfig::Width> items;
  std::vector<EliminateAttr*> selectList;  // the chain, in drag order
  std::vector<EliminateAttr*> disableList;  // the cells greyed out during the drag
  eng::Random random_;
  eng::Ref<GameFactory> factory_;
  eng::Ref<eng::Node> lines_;
  bool isDealing_ = false;
  eng::Timer dealTimer_;
  eng::Timer unlockTimer_;
  eng::Tween praise_;
};

void registerLinkComponents(eng::ComponentRegistry& registry);

}  // namespace farm
