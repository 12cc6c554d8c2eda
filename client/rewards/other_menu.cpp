#include "client/rewards/other_menu.h"

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/text/qstring.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"

namespace farm {
namespace {
EventCenter& bus() { return EventCenter::Get(GameElement::Default); }
}  // namespace

void OtherMenu::onCreate() {
  text_pig = TransformExt::FindT<IntNumAttr>(node(), "btn_pig/Image/Text");
  text_spin = TransformExt::FindText(node(), "btn_spin/Image/Text");
  TransformExt::BindClick(node(), "btn_invite", [this] { OnClickInvite(); }, watch());
  TransformExt::BindClick(node(), "btn_rank", [this] { OnClickRank(); }, watch());
  TransformExt::BindClick(node(), "btn_sign", [this] { OnClickSign(); }, watch());
  TransformExt::BindClick(node(), "btn_spin", [this] { OnClickSpin(); }, watch());
  TransformExt::BindClick(node(), "btn_pig", [this] { OnClickPig(); }, watch());
}

void OtherMenu::onStart() {
  bus().Add(EventID::UpdatePig, ActionDo::Bind(this, &OtherMenu::UpdatePig));
  bus().Add(EventID::UpdateSpin, ActionDo::Bind(this, &OtherMenu::UpdateSpin));
  subscribed_ = true;
  // An automatic login with the stored token can be answered before this first frame, and its
  // events then went by unheard: show what that answer brought. Only a login answer has a date.
  if (!Player::Get().Date().empty()) {
    UpdatePig();
    UpdateSpin();
  }
}

void OtherMenu::onDestroy() {
  if (!subscribed_ || !Context::installed()) return;
  bus().Remove(EventID::UpdatePig, ActionDo::Bind(this, &OtherMenu::UpdatePig));
  bus().Remove(EventID::UpdateSpin, ActionDo::Bind(this, &OtherMenu::UpdateSpin));
}

void OtherMenu::UpdatePig() {
  if (text_pig) text_pig->SetTarget(Player::Get().PiggyInfo().chips, 0);
}

void OtherMenu::UpdateSpin() {
  if (!text_spin) return;
  int remain = Player::Get().WheelInfo().remain;
  text_spin->setText(remain == 0 ? std::string("明日重置") : QString::Format("{0}次", remain));
}

// The panels behind these buttons are found by name, so each button opens its panel as soon as
// the panel is part of the main scene. The invitation and ranking buttons first check that
// their data is ready, which comes with their panels.
void OtherMenu::OnClickInvite() {
  if (!Context::current().hooks<MenuHooks>().call(&MenuHooks::InviteReady)) {
    Toast::Message("尚未准备完成,请稍后再试", 1.2f);
    return;
  }
  UICenter::ShowPanel("InviteNewPanel", {});
}
void OtherMenu::OnClickRank() {
  eng::HookSlot<MenuHooks>& hooks = Context::current().hooks<MenuHooks>();
  if (hooks.call(&MenuHooks::RankReady)) {
    UICenter::ShowPanel("InviteRankPanel", {});
    return;
  }
  Toast::Message("尚未准备完成,请稍后再试");
  hooks.call(&MenuHooks::UpdateRankConfig);
}
void OtherMenu::OnClickSign() { UICenter::ShowPanel("SignPanel", {}); }
void OtherMenu::OnClickSpin() { UICenter::ShowPanel("LuckySpin", {}); }
void OtherMenu::OnClickPig() { UICenter::ShowPanel("PiggyPanel", MakePanelArgs(false)); }

}  // namespace farm
