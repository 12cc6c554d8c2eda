/*
 * Fills one APIHooks set with functions for the transport to call and installs it in a single
 * step. The lambdas capture nothing and look up the player, device and locale when they are
 * called, so they hold no copy that could go stale.
 */
#include "client/app/api_hooks.h"

#include "client/account/game_const.h"
#include "client/account/login_expire_panel.h"
#include "client/account/player.h"
#include "client/bridge/zb_utils.h"
#include "client/net/api.h"
#include "client/ui/ui_center.h"

namespace farm {

eng::HookHandle InstallApiHooks(eng::LifeWatch owner) {
  APIHooks hooks;
  hooks.commonParams = [](APIRequest& request) {
    request.AddParam("udid", Platform::UDID());
    request.AddParam("bundle_id", Platform::BoundleID());
    request.AddParam("version", GameConst::serverVersion);
  };
  hooks.loginParams = [](APIRequest& request) {
    request.AddParam("timezone", ZBUtils::GetTimeZone());
    request.AddParam("language", ZBUtils::GetLanguage());
  };
  hooks.notification = [](const JsonValue& entry) { Player::Get().ApplyNotification(entry); };
  hooks.loginExpired = [] { UICenter::Show<LoginExpirePanel>(); };
  hooks.maintenance = nullptr;  // logged by the API; the failure handlers decide the rest
  return API::Hooks().install(std::move(hooks), std::move(owner));
}

}  // namespace farm
