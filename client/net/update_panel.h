#pragma once
// The forced-update screen of the launch scene. Once shown it stays: the game does not go on.
#include <functional>
#include <string>

#include "engine/scene/component.h"

namespace farm {

// Scene fields: "updateUrl" (text). Binds the button "Bg/btn_ok".
class UpdatePanel : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  void SetUrl(const std::string& url) { updateUrl = url; }
  // Logs the address and opens it in the browser when it is an absolute http(s) address;
  // anything else is logged and left unopened, and onNotOpened says so to the player.
  void OnClickOk();
  std::function<void()> onNotOpened;  // set by the launch screen (the transport shows nothing)

  std::string updateUrl;
};

}  // namespace farm
