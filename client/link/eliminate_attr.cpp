/*
 * Runs one cell of the link board: its look, its animations and the way it turns pointer events
 * into calls on the board. Init dresses the cell for a deal; the pointer handlers then ask the
 * controller whether a press or step is allowed, and OnSelect shakes, highlights and adds the cell
 * to the chain. Clearing runs from OnEliminate through a shrink and a burst to EffectDone, which
 * hides the node and gives the cell back to the controller.
 */
#include "client/link/eliminate_attr.h"

#include "client/core/context.h"
#include "client/core/scene/game_factory.h"
#include "client/link/eliminate_controller.h"
#include "client/play/veg_script.h"
#include "engine/anim/skeleton.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"

namespace farm {
namespace {

eng::Tweens& tweens() { return Context::current().app().tweens(); }

const char* VegName(VegType t) {
  static const char* names[] = {"YuMi", "QieZi", "JuanXC", "XiaoM", "HuLB", "YangC", "FanQie", "QingJiao", "NanGua"};
  // The names start at enum value 1: type 2 gives index 1, "QieZi". Values outside 1 to 9 read
  // "?".
  int i = int(t) - 1;
  return i >= 0 && i < 9 ? names[i] : "?";
}

constexpr eng::Color kShadow{0.5f, 0.5f, 0.5f, 1};
constexpr eng::Color kWhite{1, 1, 1, 1};

}  // namespace

EliminateAttr::EliminateAttr()
    : eng::PointerHandler(eng::kPointerDown | eng::kPointerUp | eng::kPointerEnter | eng::kPointerExit) {}

eng::Status EliminateAttr::load(eng::Fields& f) {
  f.ref("img_icon", img_icon);
  f.ref("img_active", img_active);
  f.ref("spine_eff", spine_eff);
  f.asset("vegRes", "data", vegRes);
  return {};
}

// The tweens act on this cell's nodes and the shake's completion writes a member, so they must not
// run on after the cell is gone.
void EliminateAttr::onDestroy() {
  shake_sequqnce.kill();
  move_.kill();
  shrink_.kill();
  burst_.kill();
}

const VegScript* EliminateAttr::Veg() const { return VegScript::Find(vegRes); }

void EliminateAttr::Init(VegType t, int cx, int cy, bool ani) {
  type = t;
  SetXy(cx, cy);
  Rename();
  eliminating_ = false;
  if (eng::Image* icon = img_icon.get())
    if (const VegScript* veg = Veg()) icon->setSprite(veg->GetIconSpr(type));
  Set2Normal();
  if (ani) {
    node()->setLocalScale(0);
    tweens().scale(node(), 1, 0.5).unscaled();
  } else {
    node()->setLocalScale(1);
  }
}

void EliminateAttr::SetXy(int cx, int cy) {
  x = cx;
  y = cy;
}

// Gives "3-1" for x = 3, y = 1. SetXy leaves the name alone, so this has to follow it.
void EliminateAttr::Rename() { node()->setName(std::to_string(x) + "-" + std::to_string(y)); }

void EliminateAttr::Set2Normal() {
  if (eng::Image* icon = img_icon.get()) icon->setColor(kWhite);
  if (eng::Image* active = img_active.get()) active->node()->setActive(false);
  canSelect = true;
  isSeleced = false;
  inListIndex = 0;
}

// Leaves `isSeleced` and `inListIndex` as they are; Set2Normal is what resets them.
void EliminateAttr::Set2Shadow() {
  if (eng::Image* icon = img_icon.get()) icon->setColor(kShadow);
  if (eng::Image* active = img_active.get()) active->node()->setActive(false);
  canSelect = false;
}

void EliminateAttr::Set2Seleted() {
  if (eng::Image* icon = img_icon.get()) icon->setColor(kWhite);
  if (eng::Image* active = img_active.get()) {
    if (const VegScript* veg = Veg()) active->setSprite(veg->GetActiveSpr(type));
    active->setNativeSize();
    active->node()->setActive(true);
  }
  isSeleced = true;
}

void EliminateAttr::Shake() {
  // Two sequences would fight over the node's scale, so a running one is stopped first. The seven
  // steps below take 0.9 s together and end at (1, 1), the resting scale.
  if (shake_sequqnce.valid()) shake_sequqnce.kill();
  isShakeing = true;
  eng::Node* n = node();
  struct Step {
    float sx, sy;
    double seconds;
  };
  static constexpr Step steps[] = {{1.05f, 0.9f, 0.1},  {0.9f, 1.05f, 0.15}, {1.07f, 0.85f, 0.15}, {0.85f, 1.07f, 0.15},
                                   {1.05f, 0.9f, 0.1},  {0.95f, 1.035f, 0.15}, {1, 1, 0.1}};
  shake_sequqnce = tweens().sequence(this);
  for (const Step& s : steps) shake_sequqnce.append(tweens().scaleXY(n, {s.sx, s.sy}, s.seconds));
  shake_sequqnce.unscaled().onComplete([this] { isShakeing = false; });
}

void EliminateAttr::OnEliminate() {
  if (eliminating_) return;
  eliminating_ = true;
  node()->setName("cleared");
  move_.kill();
  if (eng::Image* active = img_active.get()) active->node()->setActive(false);
  if (eng::Image* icon = img_icon.get()) shrink_ = tweens().scale(icon->node(), 0, 0.3).unscaled();
  eng::Node* eff = spine_eff.get();
  auto* spine = eff ? eff->getComponent<eng::SkeletonAnimation>() : nullptr;
  // With no effect to wait for, the cell is finished at once; EffectDone then stops the shrink
  // just started.
  if (!spine) {
    EffectDone();
    return;
  }
  spine->clearTracks();
  eff->setActive(true);
  // The burst picture follows the colour animation: it opens up and fades as the icon goes.
  if (auto* burst = eff->getComponent<eng::Image>()) {
    std::string colour = AnimationName();
    // Takes the part after the first '_'. With no '_', find() gives npos, npos + 1 wraps to 0, and
    // the whole name is used.
    burst->setSprite("link_burst_" + colour.substr(colour.find('_') + 1));
    eff->setLocalScale(0.4f);
    eff->setGroupAlpha(1);
    burst_ = tweens().sequence(this);
    burst_.append(tweens().scale(eff, 1.25f, 0.45).ease(eng::Ease::OutCubic));
    burst_.join(tweens().fade(eff, 0, 0.45).ease(eng::Ease::InQuad));
    burst_.unscaled();
  }
  spine->setAnimation(AnimationName(), false, [this] { EffectDone(); });
}

void EliminateAttr::EffectDone() {
  node()->setActive(false);
  if (eng::Node* eff = spine_eff.get()) eff->setActive(false);
  // The shrink must be stopped before the icon's scale is reset, or it would go on towards 0.
  // Reclaim comes last because the cell may be dealt again from then on.
  shrink_.kill();
  burst_.kill();
  if (eng::Image* icon = img_icon.get()) icon->node()->setLocalScale(1);
  eliminating_ = false;
  if (controller) controller->Reclaim(this);
}

void EliminateAttr::Move2TargetPostion(eng::Vec3 position) {
  move_.kill();
  move_ = tweens().moveWorld(node(), {position.x, position.y}, EliminateController::kMoveTime).ease(eng::Ease::OutSine).unscaled();
}

std::string EliminateAttr::AnimationName() const {
  const VegScript* veg = Veg();
  return veg ? veg->GetAniName(type) : std::string(VegScript::AniName[0]);
}

// Also covers a missing controller, which lets the handlers use it once this has passed.
bool EliminateAttr::InGrid() const { return controller && controller->InGrid(this); }

// Needs a controller; both callers have checked InGrid first.
void EliminateAttr::OnSelect() {
  Shake();
  Set2Seleted();
  controller->AddInSelect(this);
}

void EliminateAttr::onPointerDown(const eng::PointerEvent&) {
  if (!InGrid() || !controller->CanPress()) return;
  // The board learns of the press and its kind before the cell joins the chain.
  controller->HandDown(type);
  OnSelect();
}

void EliminateAttr::onPointerEnter(const eng::PointerEvent&) {
  if (!InGrid() || !controller->IsHandDown()) return;
  if (!isSeleced) {
    if (canSelect && controller->IsEnableDic(this)) OnSelect();
    return;
  }
  // Back onto the cell before the last one undoes the last step; older cells are ignored, so a
  // chain never crosses itself.
  if (controller->IsLastSecondSelect(this)) controller->RemoveLastOne();
}

void EliminateAttr::onPointerUp(const eng::PointerEvent&) {
  // InGrid is not asked, so a release still ends the drag over a cell that has left the grid.
  if (controller && controller->IsHandDown()) controller->HandUp();
}

void EliminateAttr::describe(eng::Json& out) const {
  out["veg"] = VegName(type);
  out["type"] = int(type);
  out["x"] = x;
  out["y"] = y;
  out["selected"] = isSeleced;
  out["shadow"] = !canSelect;
}

}  // namespace farm
