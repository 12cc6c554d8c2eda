/*
 * Runs a slider puzzle in which the player drags a knob to bring a piece over a target derived
 * from the player's verification seed. The knob's movement goes through SliderExt, which shifts
 * the piece by the same distance. On release SliderExt passes the piece's position to the panel,
 * which judges it and answers through the stored result callback, so the knob turns green or red
 * and may return to its start. The panel also runs the clock; success sends the verification and
 * closes the panel, while a time-out or the last failed attempt logs the player out.
 */
#include "client/account/verify_panel.h"

#include <algorithm>
#include <cmath>

#include "client/account/common_service.h"
#include "client/account/login_panel.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/text/qstring.h"
#include "client/core/utils/shared_random.h"
#include "client/ui/native_base.h"
#include "client/ui/toast.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }

void SetImageSprite(eng::Node* node, const std::string& sprite) {
  if (!node) return;
  if (auto* img = node->getComponent<eng::Image>()) img->setSprite(sprite);
}

void SetXY(eng::Node* node, eng::Vec2 p) {
  if (node) node->setLocalPosition({p.x, p.y, node->localPosition().z});
}

eng::Vec2 XY(const eng::Node* node) {
  // A missing node reads as the origin, so callers need no check of their own.
  if (!node) return {};
  eng::Vec3 p = node->localPosition();
  return {p.x, p.y};
}

eng::Json Pair(eng::Vec2 v) { return eng::Json::array({v.x, v.y}); }

}  // namespace

// ---- SliderBtn ----

SliderBtn::SliderBtn() : eng::PointerHandler(eng::kPointerDown | eng::kPointerUp | eng::kPointerEnter | eng::kPointerExit) {}

eng::Status SliderBtn::load(eng::Fields& f) {
  f.ref("slider", slider);
  f.ref("img_btn", img_btn);
  f.ref("img_bar", img_bar);
  f.ref("text_tips", text_tips);
  f.get("spr_normal", spr_normal);
  f.get("spr_blue", spr_blue);
  f.get("spr_green", spr_green);
  f.get("spr_red", spr_red);
  f.get("spr_bar_blue", spr_bar_blue);
  f.get("spr_bar_green", spr_bar_green);
  f.get("spr_bar_red", spr_bar_red);
  return {};
}

void SliderBtn::SetKnob(const std::string& sprite) { SetImageSprite(img_btn.get(), sprite); }
void SliderBtn::SetBar(const std::string& sprite) { SetImageSprite(img_bar.get(), sprite); }

void SliderBtn::MoveTo(float x) {
  SetXY(node(), {x, kY});
  // The bar fills from the left end to the knob, so its width is 0 at kMinX.
  if (eng::Node* bar = img_bar.get()) bar->setSizeDelta({x - kMinX, kBarHeight});
}

void SliderBtn::Init() {
  // A return still pending from an earlier release would otherwise reset the knob in the middle of
  // a new drag.
  normal_.cancel();
  isDown = false;
  dragging_ = false;
  if (eng::Node* bar = img_bar.get()) bar->setActive(false);
  if (eng::Node* tips = text_tips.get()) tips->setActive(true);
  SetKnob(spr_normal);
  SetBar(spr_bar_blue);
  SetXY(node(), startPos);
  if (eng::Node* bar = img_bar.get()) bar->setSizeDelta({0, kBarHeight});
  // Puts the piece back at its own start, so the knob and the piece reset together.
  if (SliderExt* s = slider.get()) s->OnSliderMove(0);
}

eng::Vec2 SliderBtn::PointerInParent(eng::Vec2 canvas) const {
  eng::Node* parent = node()->parent();
  eng::Vec2 local = parent ? parent->worldToLocal(canvas) : canvas;
  // worldToLocal is relative to the parent's pivot, as localPosition is.
  return local;
}

void SliderBtn::onPointerDown(const eng::PointerEvent& e) {
  // isDown stays set after the release until Init runs, so a new press is ignored while a result
  // is showing and after a final outcome.
  if (isDown) return;
  isDown = true;
  SetKnob(spr_blue);
  if (eng::Node* bar = img_bar.get()) bar->setActive(true);
  if (eng::Node* tips = text_tips.get()) tips->setActive(false);
  dragging_ = true;
  // Keeps the grabbed point under the pointer, so the knob does not jump on a press. A knob at 10
  // pressed at 16 gives an offset of -6; with the pointer at 50 it then goes to 44, within the
  // limits.
  clickOffset = XY(node()) - PointerInParent(e.position);
  startX = XY(node()).x;
}

void SliderBtn::onUpdate(float) {
  auto& pointer = app().pointer();
  // The drag follows the held pointer frame by frame, so it goes on when the pointer leaves the
  // knob.
  if (!isDown || !dragging_ || !pointer.held()) return;
  float x = std::clamp(PointerInParent(pointer.position()).x + clickOffset.x, kMinX, kMaxX);
  MoveTo(x);
  // The piece is told the distance from where this drag began, not the knob's own coordinate,
  // because the two start at different places.
  if (SliderExt* s = slider.get()) s->OnSliderMove(x - startX);
}

void SliderBtn::onPointerUp(const eng::PointerEvent&) {
  dragging_ = false;
  if (!isDown) return;
  // The clamp in onUpdate returns kMinX itself at the left end, which lets an exact comparison
  // work. Such a release never reaches the panel, so it costs no attempt.
  if (XY(node()).x == kMinX) {
    Delay2Normal(0.1f);
    return;
  }
  // The panel may call this callback before OnSliderEnd returns, so nothing here may rely on the
  // result coming later.
  if (SliderExt* s = slider.get()) s->OnSliderEnd([this](bool success, bool reset) { OnResult(success, reset); });
}

void SliderBtn::OnResult(bool success, bool reset) {
  if (success) {
    SetKnob(spr_green);
    SetBar(spr_bar_green);
    return;
  }
  SetKnob(spr_red);
  SetBar(spr_bar_red);
  // Without a reset the knob stays red and isDown stays set, which locks the slider until the next
  // Init.
  if (reset) Delay2Normal(0.5f);
}

void SliderBtn::onPointerEnter(const eng::PointerEvent&) {
  eng::log::info("enter");
  // While isDown is set, the sprite shows the drag or its result, and hovering must not change it.
  if (!isDown) SetKnob(spr_blue);
}

void SliderBtn::onPointerExit(const eng::PointerEvent&) {
  if (!isDown) SetKnob(spr_normal);
}

void SliderBtn::Delay2Normal(float time) {
  // Leaves at most one return pending, timed from the latest request.
  normal_.cancel();
  normal_ = app().scheduler().after(eng::realSeconds(time), [this] { Init(); }, this);
}

// ---- SliderExt ----

eng::Status SliderExt::load(eng::Fields& f) {
  f.ref("slider_bar", slider_bar);
  f.ref("slider_btn", slider_btn);
  f.ref("slider_text", slider_text);
  f.ref("verifyBg", verifyBg);
  f.ref("piece_target", piece_target);
  f.ref("piece", piece);
  f.ref("piece_img_bg", piece_img_bg);
  return {};
}

float SliderExt::BackgroundY() const { return XY(verifyBg.get()).y; }

void SliderExt::Init() {
  // Must come before the button's Init, which calls OnSliderMove(0) and so places the piece by the
  // startPos chosen here.
  InitPanel();
  if (SliderBtn* btn = slider_btn.get()) btn->Init();
}

void SliderExt::InitPanel() {
  auto [tx, ty] = Player::Get().VerifyNum();
  targetPos = {tx, ty};
  // The piece starts at the target's height, so only the horizontal distance has to be closed. The
  // target is measured within the background and the piece is not: with ty 30 and the background
  // at 50 the piece sits at 80, and OnSliderEnd takes the 50 off again.
  startPos = {SharedRandom::Get().nextFloat(-320, -200), ty + BackgroundY()};
  SetXY(piece_target.get(), targetPos);
  // The opposite of the target, so the two offsets cancel: a target of (120, 30) gives (-120,
  // -30).
  SetXY(piece_img_bg.get(), {-tx, -ty});
  SetXY(piece.get(), startPos);
}

// From a start of -300, a move of 250 puts the piece at -50. The cap stops it at kPieceMaxX even
// if the knob can travel further.
void SliderExt::OnSliderMove(float x) { SetXY(piece.get(), {std::min(startPos.x + x, kPieceMaxX), startPos.y}); }

void SliderExt::OnSliderEnd(ResultAction action) {
  // Stored before end_action runs, because the panel's handler calls result_action from within
  // that call.
  result_action = std::move(action);
  eng::Vec2 p = XY(piece.get());
  if (end_action) end_action({p.x, p.y - BackgroundY()}, targetPos);
}

void SliderExt::describe(eng::Json& out) const {
  out["targetPos"] = Pair(targetPos);
  out["startPos"] = Pair(startPos);
  out["piecePos"] = Pair(XY(piece.get()));
}

// ---- VerifyPanel ----

eng::Status VerifyPanel::load(eng::Fields& f) {
  if (auto s = BasePanel::load(f); !s) return s;
  f.ref("sliderExt", sliderExt);
  f.ref("text_time", text_time);
  return {};
}

void VerifyPanel::OnShow(const PanelArgs& args) {
  BasePanel::OnShow(args);
  if (auto& hide = Context::current().singleton<PanelAds>().HideNative) hide();
  // Opens a new round: while this is set, releases and time-outs are ignored.
  decided_ = false;
  SliderExt* slider = sliderExt.get();
  if (!slider) {
    Debuger::LogError("VerifyPanel: no sliderExt");
    return;
  }
  slider->Init();
  verifyLeftTimes = 3;
  slider->end_action = [this](eng::Vec2 end, eng::Vec2 target) { OnSliderEnd(end, target); };
  // Showing the panel again without hiding it first would otherwise leave the old timers running
  // beside the new ones.
  StopClock();
  // This timer alone decides the time-out; the one-second countdown below only feeds the text and
  // stops at 0.
  timeout_ = app().scheduler().after(eng::realSeconds(kTimeOut), [this] { VerifyFaild(); }, this);
  secondsLeft_ = int(kTimeOut);
  ShowSecondsLeft();
  countdown_ = app().scheduler().every(
      eng::realSeconds(1),
      [this] {
        if (secondsLeft_ > 0) --secondsLeft_;
        ShowSecondsLeft();
      },
      this);
}

void VerifyPanel::BeforeHide() {
  BasePanel::BeforeHide();
  // A closed panel must not run into its time-out, which would log the player out.
  StopClock();
}

void VerifyPanel::StopClock() {
  timeout_.cancel();
  countdown_.cancel();
}

void VerifyPanel::onDisable() {
  // A pass's pending close belongs to that showing: a logout in between, then F2, must not
  // close the next one.
  hide_.cancel();
  BasePanel::onDisable();
}

void VerifyPanel::ShowSecondsLeft() {
  if (eng::Node* n = text_time.get())
    if (auto* t = n->getComponent<eng::Text>()) t->setText(QString::Format("剩余{0}秒", secondsLeft_));
}

void VerifyPanel::OnSliderEnd(eng::Vec2 end, eng::Vec2 target) {
  SliderExt* slider = sliderExt.get();
  auto result = [slider](bool success, bool reset) {
    if (slider && slider->result_action) slider->result_action(success, reset);
  };
  // After the time-out or the last attempt the outcome stands; a late release changes nothing.
  if (decided_) {
    // Turns the knob red and leaves it locked, since no reset is asked for.
    result(false, false);
    return;
  }
  // Only x is compared, as the piece keeps the target's height throughout. A target of 120 and a
  // release at 117 differ by 3, which must not exceed kTolerance.
  if (std::fabs(target.x - end.x) <= kTolerance) {
    decided_ = true;
    StopClock();
    result(true, false);
    // Sends the target itself rather than the point of release, so the tolerance does not show in
    // what is sent.
    CommonService::SendVerify(int(target.x), int(target.y));
    Toast::Message("验证成功!", 1.2f);
    hide_ = app().scheduler().after(
        eng::realSeconds(0.5),
        [this] {
          // The panel may have been hidden in the meantime; Hide is called only while its node is
          // still active.
          if (node()->activeSelf()) Hide();
        },
        this);
    return;
  }
  // From three attempts, the first two misses leave 2 and 1 and let the knob return; the third
  // reaches 0 and ends the round.
  --verifyLeftTimes;
  if (verifyLeftTimes <= 0) {
    VerifyFaild();
    result(false, false);
  } else {
    Toast::Message(QString::Format("验证失败,您还有{0}次机会", verifyLeftTimes), 1.2f);
    result(false, true);
  }
}

void VerifyPanel::VerifyFaild() {
  // Both the time-out and the last miss lead here; the first outcome stands, so there is one
  // message and one logout.
  if (decided_) return;
  decided_ = true;
  StopClock();
  Toast::Message("验证失败，请重新登录", 1.2f);
  // The delay leaves the message on screen before the logout. No handle is kept, so StopClock and
  // onDisable do not cancel it.
  app().scheduler().after(
      eng::realSeconds(0.7),
      [] { Context::current().hooks<LoginHooks>().call(&LoginHooks::logOut); }, this);
}

void VerifyPanel::describe(eng::Json& out) const {
  out["verifyLeftTimes"] = verifyLeftTimes;
  out["secondsLeft"] = secondsLeft_;
  out["decided"] = decided_;
}

void registerVerifyComponents(eng::ComponentRegistry& registry) {
  registry.add<VerifyPanel>("VerifyPanel");
  registry.add<SliderExt>("SliderExt");
  registry.add<SliderBtn>("SliderBtn");
}

}  // namespace farm
