#pragma once
#include <cstdint>
#include <string>

#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/play/land_growth.h"
#include "engine/anim/skeleton.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace eng {
class Button;
class Image;
class Node;
class SkeletonAnimation;
class Text;
}  // namespace eng

namespace farm {

class VegScript;

// One plot of the farm. It shows the server's crop: locked, growing through two stages with a
// "+N" for every reward tick that passes while it is shown, or mature with its harvest button.
// Unlocking, watering and harvesting go through the plot-event dialog or the red-envelope offer,
// then the farm service; the plot redraws itself from the answer.
//
// Scene fields: "vegSource" (the VegScript asset), "vegType" (1..9, its place in the farm),
// "spine_sf", "spine_water", "spine_levelup" (skeletons playing "animation" once), "trans_lock"
// (the lock cover "land_lock"), "spr_mature" and "spr_mature_gold" (the harvest badge of a normal and
// of a gold crop). Nodes: "process_bar" with the fill image "bar", "btn_water",
// "reward" with "text_amount", "img_status", "btn_mature" (a skeleton looping "1" or "2" on it
// or on a child, and the icon "img_icon"), "land_lock/btn_unlock".
//
// Timing: the plot's own clock runs on real frame time between ticks; at each tick it reads the
// server clock again, so the ticks follow server time.
class LandAttr : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;

  void SetData(const LandInfoBean& info);
  void SetByStatus(LandStatus s);
  void ShowManureAni();

  void Set2Default();
  void Set2Lock();
  void Set2Mini();
  void Set2Mid();
  void Set2Mature();
  void CheckStaus(LandStatus s);

  void OnClickUnlock();
  void OnClick2Water();
  void OnClickMature();
  void UnLockCallBack();
  void WaterCallBack(int64_t all);
  void HarvestCallBack();
  void Ani2Harvest(int chips);
  void Ani2Water(int64_t total);
  void Ani2UnLock();

  LandStatus Status() const { return status; }
  VegType Type() const { return VegType(vegType); }
  int Index() const { return vegType - 1; }

  // Scene-set.
  std::string vegSource;
  int vegType = 1;
  eng::Ref<eng::SkeletonAnimation> spine_sf;
  eng::Ref<eng::SkeletonAnimation> spine_water;
  eng::Ref<eng::SkeletonAnimation> spine_levelup;
  eng::Ref<eng::Node> trans_lock;
  // The harvest badge of a normal and of a gold crop.
  std::string spr_mature = "plot_harvest";
  std::string spr_mature_gold = "plot_harvest_gold";

  // Bound when created.
  eng::Node* process_bar = nullptr;
  eng::Button* btn_water = nullptr;
  eng::Node* trans_reward = nullptr;
  eng::Text* text_amount = nullptr;
  eng::Image* img_status = nullptr;
  eng::Button* btn_mature = nullptr;
  eng::SkeletonAnimation* spine_mature = nullptr;
  eng::Image* img_icon = nullptr;
  eng::Image* img_bar = nullptr;
  eng::Node* btn_unlock = nullptr;

  // Run-time.
  LandStatus status = LandStatus::Default;
  LandInfoBean info;
  bool isGold = false;
  float growCD = 0;
  int64_t nextRewardTime = 0;
  int64_t startTime = 0;
  int64_t onceReward = 0;
  int64_t lastGeted = 10000;

 private:
  void SetGrowStatusByData(bool isInit);
  void ShowOneReward(int64_t chips);
  void PlayOnce(eng::SkeletonAnimation* spine, eng::SkeletonAnimation::Callback done = {});
  void ApplyVisuals();
  // The plot's fresh entry of the player state (an empty one when the answer had none).
  LandInfoBean Fresh() const;
  const VegScript* Veg() const;
  eng::Owner owner() const { return eng::Owner(this); }

  eng::Timer visuals_;
  eng::Tween rewardTween_;
};

}  // namespace farm
