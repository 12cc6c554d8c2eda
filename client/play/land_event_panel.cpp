/*
 * Fills one dialog for four plot events and runs the opener's callbacks once the player confirms.
 * Init picks texts, picture, ad placement and the visible button from the event; both buttons then
 * end in OnVideoClose, the video one only after the ad centre reports completion. For a ripening,
 * the unpaid chips are read at the press and travel in waterChips to the callback given to
 * SetWaterEvent.
 */
#include "client/play/land_event_panel.h"

#include "client/account/player.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

// Indexed by event value minus 1, like descs, adTypes and title_sprs; the four must stay in the
// order of LandEvent.
const std::array<std::string, 4>& LandEventPanel::titles() {
  static const std::array<std::string, 4> t = {"催熟", "开垦", "施肥", "一键收获"};
  return t;
}

const std::array<std::string, 4>& LandEventPanel::descs() {
  static const std::array<std::string, 4> d = {
      "作物未成熟，<color=#F24912>催熟</color>可直接收获",
      "开垦后可解锁<color=#F24912>##</color>并持续获得<color=#F24912>红包</color>!",
      "施肥可以增加红包数量",
      "收获场上所有<color=#F24912>等待收获</color>的农作物！",
  };
  return d;
}

eng::Status LandEventPanel::load(eng::Fields& f) {
  if (auto s = NativeBase::load(f); !s) return s;
  f.assets("title_sprs", "sprite", title_sprs);
  f.asset("vegSource", "data", vegSource);
  // An empty list is accepted, and Init then leaves the picture as it is; a partial list would
  // leave some events without their own.
  if (!title_sprs.empty() && title_sprs.size() != 4) f.fail("field 'title_sprs': one picture per event (4) expected");
  return {};
}

void LandEventPanel::onCreate() {
  eng::Node* n = node();
  img_event = TransformExt::FindImage(n, "Bg/img_event");
  btn_event = TransformExt::FindButton(n, "Bg/btn_event");
  btn_event_noad = TransformExt::FindButton(n, "Bg/btn_event_noad");
  text_desc = TransformExt::FindText(n, "Bg/text_desc");
  text_btn = TransformExt::FindText(n, "Bg/btn_event/Text");
  text_btn_noad = TransformExt::FindText(n, "Bg/btn_event_noad/Text");
  text_title = TransformExt::FindText(n, "Bg/text_title");
  UITool::BindClick(btn_event, [this] { OnClickEvent(); }, watch());
  UITool::BindClick(btn_event_noad, [this] { OnClickEventNoAd(); }, watch());
  TransformExt::BindClick(n, "Bg/btn_close", [this] { OnClickClose(); }, watch());
}

LandEventPanel* LandEventPanel::Init(LandEvent e, Action action, const std::string& vegName) {
  // LandEvent starts at 1, so UNLOCK (2) uses entry 1. A value outside the four leaves the dialog
  // unchanged.
  int i = int(e) - 1;
  if (i < 0 || i >= 4) return this;
  event = e;
  callback = std::move(action);
  adType = adTypes[size_t(i)];
  const std::string& title = titles()[size_t(i)];
  if (text_title) text_title->setText(title);
  if (text_btn) text_btn->setText(title);
  if (text_btn_noad) text_btn_noad->setText(title);
  std::string desc = descs()[size_t(i)];
  // Only the unlock text holds the "##" placeholder, which gives way to the crop name.
  if (e == LandEvent::UNLOCK)
    if (size_t at = desc.find("##"); at != std::string::npos) desc.replace(at, 2, vegName);
  if (text_desc) text_desc->setText(desc);
  if (img_event && size_t(i) < title_sprs.size()) {
    img_event->setSprite(title_sprs[size_t(i)]);
    img_event->setNativeSize();
  }
  // The panel is reused, so the buttons are first put back to the video choice; otherwise a free
  // button from an earlier event would still show. Unlocking and harvesting all stay on the video.
  Check2AD();
  switch (e) {
    case LandEvent::WATER:
      // The first three waterings of a day are free.
      if (Player::Get().WaterUse() <= 2) Check2NoAD();
      break;
    case LandEvent::SHIFEI:
      ZBSound2D::PlayEffectOneShot(AudioID::eff_shifei, 1);
      Check2NoAD();
      break;
    default: break;
  }
  return this;
}

// Kept apart from Init: a ripening needs this call before a button is pressed, while for other
// events the values are ignored.
void LandEventPanel::SetWaterEvent(int index, std::function<void(int64_t)> action) {
  waterIndex = index;
  waterBack = std::move(action);
}

void LandEventPanel::Check2AD() {
  UITool::SetActive(btn_event, true);
  UITool::SetActive(btn_event_noad, false);
}

void LandEventPanel::Check2NoAD() {
  UITool::SetActive(btn_event, false);
  UITool::SetActive(btn_event_noad, true);
}

void LandEventPanel::OnClickEvent() {
  // What the growth has not paid yet is taken before the video, while it is still that amount.
  if (IsWater()) waterChips = Player::Get().GetLeftReward(waterIndex);
  // The panel may be destroyed while the video plays, so the callback checks the watch before
  // touching it.
  auto completed = [this, w = watch()] {
    if (w.alive()) OnVideoClose();
  };
  // A refused or unfinished video runs nothing: the dialog stays for another try or a close.
  AdCenter::PlayRewardVideo(adType, completed, "");
}

void LandEventPanel::OnClickEventNoAd() {
  if (IsWater()) waterChips = Player::Get().GetLeftReward(waterIndex);
  OnVideoClose();
}

void LandEventPanel::OnVideoClose() {
  // Hidden before the callbacks run: if one of them opens the dialog again, a later Hide would
  // close the new one.
  Hide();
  // Copies: a callback may open the dialog again and overwrite them.
  Action action = callback;
  auto water = waterBack;
  // Taken now for the same reason: the action may call Init with another event, which changes
  // adType.
  bool isWater = IsWater();
  int64_t chips = waterChips;
  if (action) action();
  if (isWater && water) water(chips);
}

// Closing runs neither callback, so the opener hears nothing.
void LandEventPanel::OnClickClose() { Hide(); }

}  // namespace farm
