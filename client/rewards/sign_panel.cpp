/*
 * Drives two daily reward popups, the sign-in calendar and the piggy bank. Both draw themselves
 * from Player on showing, send their claim through CommonService and close once it succeeds, but
 * only the sign-in claim follows a reward video. They are linked one way: a piggy bank opened with
 * a "True" argument leads on to the sign-in panel after it closes, if a sign-in is still open.
 * Callbacks that may outlive a panel test its watch first.
 */
#include "client/rewards/sign_panel.h"

#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/text/qstring.h"
#include "client/account/common_service.h"
#include "client/play/red_bag_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
namespace {
eng::App& app() { return Context::current().app(); }

// Text of a panel argument read as a boolean, as the start-up flow passes it.
bool ArgBool(const PanelArgs& args) { return !args.empty() && PanelArgText(args[0]) == "True"; }
}  // namespace

// --- calendar day ---

eng::Status SignItemAttr::load(eng::Fields& fields) {
  fields.get("spr_today", spr_today);
  fields.get("spr_normal", spr_normal);
  return {};
}

void SignItemAttr::onCreate() {
  img_bg = node()->getComponent<eng::Image>();
  trans_complete = node()->find("complete");
}

// Past days are ticked, and today too once claimed. With today = 3 and nothing claimed, days 1 and
// 2 are ticked, day 3 gets the today sprite and later days the normal one; after the claim day 3
// is ticked and goes back to the normal sprite.
void SignItemAttr::Init(int day, int today, bool complete) {
  bool ticked = day < today || (day == today && complete);
  if (day == today && !complete) {
    // The seventh day keeps its own artwork.
    if (today != 7 && img_bg) img_bg->setSprite(spr_today);
  } else if (img_bg) {
    img_bg->setSprite(spr_normal);
  }
  UITool::SetActive(trans_complete, ticked);
}

// --- sign-in ---

eng::Status SignPanel::load(eng::Fields& fields) {
  if (auto s = BannerBase::load(fields); !s) return s;
  fields.refs("item_list", item_list);
  return {};
}

void SignPanel::onCreate() {
  btn_get = node()->find("Bg/btn_get");
  complete = node()->find("Bg/complete");
  TransformExt::BindClick(node(), "Bg/btn_get", [this] { OnClickGet(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
}

void SignPanel::OnShow(const PanelArgs& args) {
  // Reset on each showing, so a video watched last time does not count for this one.
  adShow = false;
  Init();
  BannerBase::OnShow(args);
  TopMenuBar::SetLast();
}

void SignPanel::BeforeHide() {
  TopMenuBar::SetFirst();
  BannerBase::BeforeHide();
}

// Status 1 shows the claim button and 2 the completed mark; any other value hides both. Called
// again after a claim to redraw the calendar.
void SignPanel::Init() {
  const SignInfoBean& sign = Player::Get().SignInfo();
  UITool::SetActive(btn_get, sign.status == 1);
  UITool::SetActive(complete, sign.status == 2);
  // The list is in calendar order: index 0 is day 1.
  for (size_t i = 0; i < item_list.size(); ++i)
    if (auto* day = item_list[i].get()) day->Init(int(i) + 1, sign.now_days, sign.status == 2);
}

void SignPanel::OnClickGet() {
  AdCenter::PlayRewardVideo(AdType::SignRp, [this, w = watch()] {
    if (w.alive()) OnVideoClose();
  });
}

// The loading cover is over the panel while the claim is in flight, so it cannot be sent twice.
void SignPanel::OnVideoClose() {
  // Set as soon as the video closes, before the claim is answered, so that even after a failed
  // claim OnClickClose does not add an interstitial.
  adShow = true;
  eng::LifeWatch w = watch();
  CommonService::SignComplete([this, w](int chips) {
    if (!w.alive()) return;
    Init();
    // The panel stays open beneath the red bag and hides only when that popup calls back.
    RedBagRewardPanel::ShowChips(chips, [this, w] {
      if (w.alive()) Hide();
    });
  });
}

void SignPanel::OnClickClose() {
  Hide();
  // An interstitial is tried only when the player leaves a claimable sign-in without having
  // watched the video in this showing.
  if (!adShow && Player::Get().SignInfo().status == 1) AdCenter::TryShowInter(false);
}

// --- piggy bank ---

void PiggyPanel::onCreate() {
  btn_get = node()->find("Bg/btn_get");
  tom = node()->find("Bg/tom");
  text_rmb = TransformExt::FindText(node(), "Bg/text_rmb");
  text_rbj = TransformExt::FindText(node(), "Bg/text_rbj");
  TransformExt::BindClick(node(), "Bg/btn_get", [this] { OnClickGet(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { OnClickClose(); }, watch());
}

void PiggyPanel::OnShow(const PanelArgs& args) {
  Init();
  // Decides whether closing leads on to the sign-in panel; no argument, or any text other than
  // "True", means no.
  signCheck = ArgBool(args);
  BannerBase::OnShow(args);
  TopMenuBar::SetLast();
}

void PiggyPanel::BeforeHide() {
  TopMenuBar::SetFirst();
  BannerBase::BeforeHide();
}

// A chance of 1 offers the claim, 0 shows the waiting picture and the tip, and any other value
// shows none of them.
void PiggyPanel::Init() {
  const PigBean& pig = Player::Get().PiggyInfo();
  UITool::SetActive(btn_get, pig.chance == 1);
  UITool::SetActive(tom, pig.chance == 0);
  UITool::SetActive(node()->find("Bg/text_tips"), pig.chance == 0);
  if (text_rbj) text_rbj->setText(QString::Format("红包劵x{0}", pig.chips));
  // 10000 chips are shown as one yuan, so 12345 chips read as about 1.23.
  if (text_rmb) text_rmb->setText(QString::Format("约{0:F2}元", double(pig.chips) / 10000.0));
}

// The loading cover is over the panel while the claim is in flight.
void PiggyPanel::OnClickGet() {
  eng::LifeWatch w = watch();
  CommonService::PiggyClaim([this, w] {
    if (!w.alive()) return;
    FlyIn::Chips(nullptr, text_rbj ? text_rbj->node() : node(), 7, 12);
    // Closes the same way as the button does, so the sign-in check also follows a successful
    // claim.
    OnClickClose();
  });
}

void PiggyPanel::OnClickClose() {
  Hide();
  if (!signCheck) return;
  // Cleared before the delay starts, so a second close cannot schedule the sign-in panel twice.
  signCheck = false;
  app().scheduler().after(
      eng::realSeconds(0.6),
      [] {
        // The status is read when the delay ends, not when the panel closes, so a sign-in
        // completed in between opens nothing.
        if (Player::Get().SignInfo().status == 1) UICenter::ShowPanel("SignPanel", {});
      },
      this);
}

}  // namespace farm
