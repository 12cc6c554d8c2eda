/*
 * Wires the retry button of the expired-login panel, whose click swaps the open panels for the
 * login panel.
 */
#include "client/account/login_expire_panel.h"

#include "client/account/login_panel.h"
#include "client/core/debuger.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/node.h"

namespace farm {

void LoginExpirePanel::onCreate() {
  if (!node()->find("bg/btn_retry")) Debuger::LogError("LoginExpirePanel: missing bg/btn_retry");
  TransformExt::BindClick(node(), "bg/btn_retry", [this] { OnClickRetry(); }, watch());
}

void LoginExpirePanel::OnClickRetry() {
  // Hiding comes first, or it would take the new login panel away too.
  UICenter::HideAll();
  UICenter::Show<LoginPanel>();
}

}  // namespace farm
