/*
 * Fills the component registry with the client's component types, so that scenes can name them.
 * The controllers of the launch and main scenes are added here directly; the other areas add their
 * own through a function or a static Register. A new component therefore belongs in its area's
 * function, and a new area needs a line here.
 */
#include "client/app/register_client.h"

#include "client/account/login_panel.h"
#include "client/app/game_controller.h"
#include "client/app/launch_controller.h"
#include "client/ads/debug_controller.h"
#include "client/bridge/zb_application.h"
#include "client/core/scene/frame_rate.h"
#include "client/core/scene/game_factory.h"
#include "client/farm/farm_controllers.h"
#include "client/invite/invite_controller.h"
#include "client/invite/invite_rank_panels.h"
#include "client/invite/withdrawal_panels.h"
#include "client/link/eliminate_controller.h"
#include "client/net/api.h"
#include "client/play/register_play.h"
#include "client/redeem/redeem_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/ui.h"
#include "client/widgets/setting_panel.h"

namespace farm {

void registerClientComponents(eng::ComponentRegistry& registry) {
  // The quoted name is what the registry knows the class by, so scene data has to use the same
  // spelling.
  registry.add<LaunchController>("LaunchController");
  registry.add<GameController>("GameController");
  GameFactory::Register(registry);
  FrameRate::Register(registry);
  registerNetComponents(registry);
  registerAccountComponents(registry);
  registerBridgeComponents(registry);
  registerAdComponents(registry);
  registerUiComponents(registry);
  registerFarmComponents(registry);
  registerPlayComponents(registry);
  registerLinkComponents(registry);
  registerInviteComponents(registry);
  registerInviteRankComponents(registry);
  registerWithdrawalPanels(registry);
  registerRewardsComponents(registry);
  registerRedeemComponents(registry);
  registerWidgetComponents(registry);
}

}  // namespace farm
