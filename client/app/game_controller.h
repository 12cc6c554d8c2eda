#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"

namespace farm {

class EliminateController;
class FarmController;
class OrderController;
class BubbleController;
class OnlineController;
class GuideController;
class InviteController;
class TopMenuBar;
class GameFactory;

// The main scene's controller: starts every feature once login and the configuration are in,
// runs the one-second timer while playing, and logs out.
class GameController : public eng::Component {
 public:
  // The controller of the loaded main scene, or nullptr.
  static GameController* Instance();

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;

  void InitByServerData();
  void InitGameLogic();
  void InitCommonServer();
  void InitGameEnv();
  void TryShowPig();
  int64_t UserLoginTime() const;
  // Seconds played since the game started: UserLoginTime, but never more than the real time
  // that has passed, so a jump of the server's clock (or of the device's) is not play.
  int64_t PlayedSeconds() const;
  void TryShowRealVerify();
  void CheckVerify();
  void LogOut();
  void ResetAdLock() { adLockTimes = 5; }
  int AdLockLeftTime() const { return adLockTimes; }
  void ResetOnlineRBTimes() { onlineRBTimes = 60; }
  void AddOnlineRBTimes() {
    if (onlineRBTimes <= 57) onlineRBTimes += 3;
  }
  bool TimerRunning() const { return timer_.active(); }

  eng::Ref<EliminateController> eliminate;
  eng::Ref<FarmController> farm;
  eng::Ref<OrderController> order;
  eng::Ref<BubbleController> bubble;
  eng::Ref<OnlineController> online;
  eng::Ref<GuideController> guide;
  eng::Ref<InviteController> invite;
  eng::Ref<TopMenuBar> topbar;
  eng::Ref<GameFactory> factory;

  int adLockTimes = 0;
  int onlineRBTimes = 0;
  int onlineRBLeft = 0;
  int64_t loginTimeStamp = 0;
  double loginRealTime = 0;  // the engine's real clock when the game was started
  int loginADCount = 0;
  int showFailCount = 0;
  bool showVerify = false;

 private:
  void Timer();
  // The timed online red envelope: an offer with the video and the free claim.
  void ShowOnlineRedBag();
  eng::Timer timer_;
  // What this controller lends while it lives, ended with it: its address, the scene's pool,
  // and the hook sets that call into it.
  eng::HookHandle published_;
  std::vector<eng::HookHandle> lent_;
};

}  // namespace farm
