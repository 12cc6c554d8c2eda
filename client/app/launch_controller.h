#pragma once
#include <string>

#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"

namespace farm {

class UpdatePanel;

// The launch scene's controller: prepares the process-wide services, asks the game server
// whether an upgrade is required, then opens the main scene or the forced-update panel.
class LaunchController : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

  void CheckNet();
  void CheckUpdate();
  void CheckComplete();
  void CheckCompleteForce();

  eng::Ref<UpdatePanel> updatePanel;
  eng::Ref<eng::Node> hint;  // the line under the title ("正在检查更新…"); optional
  std::string mulpackage;  // the variant data asset; nothing reads it at run time

  // Seconds between looks at an unanswered upgrade check.
  static constexpr double kRetrySeconds = 3;

 private:
  // An upgrade check that failed (server unreachable, every resend spent) leaves the launch
  // screen waiting for ever: it is sent again, and the line says so.
  void RetryUnanswered();
  bool answered_ = false;
  int retries_ = 0;
  eng::Timer retry_;
  eng::HookHandle apiHooks_;
  void InitJson();
  void InitGame();
  void InitSDK();
};

}  // namespace farm
