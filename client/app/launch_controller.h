#pragma once
#include <string>

#include "engine/scene/component.h"
#include "engine/scene/ref.h"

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
  std::string mulpackage;  // the variant data asset; nothing reads it at run time

 private:
  void InitJson();
  void InitGame();
  void InitSDK();
};

}  // namespace farm
