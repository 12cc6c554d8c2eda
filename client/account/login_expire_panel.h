#pragma once
#include "client/ui/base_panel.h"

namespace farm {

// Shown when the server reports an expired login; its retry button "bg/btn_retry" closes every
// panel and returns to the login screen.
class LoginExpirePanel : public BasePanel {
 public:
  void onCreate() override;
  void OnClickRetry();
};

}  // namespace farm
