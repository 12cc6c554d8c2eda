/*
 * Drives the hand pointers of the first-time guide and holds a few small node behaviours. A
 * trigger shows a hand and marks its step in waiting_; onUpdate then decides each frame which
 * marked hand may be seen; completing a step clears the mark, hides the hand and reports through
 * CommonService. Player::GetGuide is the gate throughout: true means the step is still open. The
 * behaviours below the guide share no state with it.
 */
#include "client/play/guide_controller.h"

#include <cmath>

#include "client/account/common_service.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/ui/ui_center.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/pointer.h"

namespace farm {

namespace {

eng::App& app() { return Context::current().app(); }

// A rotation of `degrees` about the unit axis, in world space.
eng::Quat axisAngle(eng::Vec3 axis, float degrees) {
  // Degrees to half the angle in radians, as a quaternion needs: 90 degrees give pi/4, so s and
  // the last component are both about 0.707.
  float half = degrees * eng::kPi / 360.0f;
  float s = std::sin(half);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

}  // namespace

GuideController* GuideController::Instance() {
  return Context::installed() ? Context::current().singleton<InstanceSlot<GuideController>>().get() : nullptr;
}

eng::Status GuideController::load(eng::Fields& f) {
  f.refs("guide_trans", guide_trans);
  return {};
}

void GuideController::onCreate() {
  published_ = Context::current().singleton<InstanceSlot<GuideController>>().publish(this, watch());
}

// Steps count from 1 and the list from 0, so step 1 reads guide_trans[0]. Null for a step outside
// the list, which callers must check.
eng::Node* GuideController::Pointer(int index) const {
  return index >= 1 && size_t(index) <= guide_trans.size() ? guide_trans[size_t(index - 1)].get() : nullptr;
}

void GuideController::onUpdate(float) {
  bool covered = UICenter::openPanels() > 0;
  bool shown = false;
  for (int step : {1, 3, 4, 5}) {
    eng::Node* hand = step == 5 ? guide5Node_.get() : Pointer(step);
    if (!hand || !waiting_[size_t(step)]) continue;
    // The step was closed elsewhere, so the mark goes too and the hand no longer takes a turn.
    if (!Player::Get().GetGuide(step)) {
      waiting_[size_t(step)] = false;
      hand->setActive(false);
      continue;
    }
    // With steps 1 and 4 waiting and no panel open, hand 1 shows and hand 4 is hidden; once step 1
    // loses its mark, hand 4 shows on the next update.
    bool show = !covered && !shown;
    if (hand->activeSelf() != show) hand->setActive(show);
    shown = shown || show;
  }
}

void GuideController::TryTriggerGuide(int index) {
  if (!Player::Get().GetGuide(index)) return;
  eng::Node* p = Pointer(index);
  if (!p) return;
  // Shown at once; for steps 1, 3 and 4 the next onUpdate may hide it again if a panel is open or
  // an earlier step is waiting.
  p->setActive(true);
  if (index >= 0 && size_t(index) < waiting_.size()) waiting_[size_t(index)] = true;
}

void GuideController::CompleteGuide(int index) {
  if (!Player::Get().GetGuide(index)) return;
  eng::Node* p = Pointer(index);
  // A hand held back by onUpdate is inactive though its step was triggered, so the mark counts as
  // well as visibility. Clearing both below makes a second call return early while GetGuide is
  // still true, so the step is not reported twice.
  bool waiting = index >= 0 && size_t(index) < waiting_.size() && waiting_[size_t(index)];
  if (!p || !(p->activeSelf() || waiting)) return;
  if (waiting) waiting_[size_t(index)] = false;
  p->setActive(false);
  CommonService::ApplyGuide(index);
}

void GuideController::TryTriggerGuide5(eng::Node* node, eng::Vec2 start, eng::Vec2 end) {
  if (!node || !Player::Get().GetGuide(5)) return;
  node->setActive(true);
  guide5Node_ = eng::Ref<eng::Node>(node);
  waiting_[5] = true;
  node->setLocalPosition({start.x, start.y, node->localPosition().z});
  // The old sequence must end before a new one starts, or two endless loops would move the same
  // node.
  guide5_.kill();
  eng::Tweens& tw = app().tweens();
  guide5_ = tw.sequence(eng::Owner(this));
  guide5_.append(tw.moveLocal(node, end, 1.0))
      .append(tw.moveLocal(node, start, 0.4))
      .append(tw.moveLocal(node, end, 1.0))
      .loops(-1);
}

void GuideController::CompleteGuide5(eng::Node* node) {
  guide5_.kill();
  // Without this, onUpdate would switch the node on again for as long as GetGuide(5) stays true.
  waiting_[5] = false;
  if (node) node->setActive(false);
  CommonService::ApplyGuide(5);
}

// --- small behaviours ---

eng::Status AutoScaleAttr::load(eng::Fields& f) {
  f.get("min", min);
  f.get("max", max);
  f.get("dtTime", dtTime);
  f.get("endScale", endScale);
  return {};
}

void AutoScaleAttr::onEnable() {
  pulse_.kill();
  eng::Tweens& tw = app().tweens();
  pulse_ = tw.sequence(eng::Owner(this));
  pulse_.append(tw.scale(node(), max, dtTime)).append(tw.scale(node(), min, dtTime)).loops(-1);
}

void AutoScaleAttr::onDisable() {
  // Killed before the scale is set, so that no running pulse can overwrite endScale.
  pulse_.kill();
  node()->setLocalScale(endScale);
}

eng::Status MouseFollow::load(eng::Fields& f) {
  f.ref("target", target);
  return {};
}

void MouseFollow::onStart() {
  if (eng::Node* t = target.get()) offset_ = node()->worldPosition() - t->worldPosition();
}

void MouseFollow::onUpdate(float) {
  const eng::PointerDispatcher& pointer = app().pointer();
  if (!pointer.pressedThisFrame()) return;
  eng::Vec2 at = pointer.position();
  eng::Vec3 own = node()->worldPosition();
  node()->setWorldPosition({at.x, at.y, own.z});
  // The offset is own position minus target position: if they start at x 10 and 4 it is 6, and a
  // press at x 50 puts the target at 44.
  if (eng::Node* t = target.get()) t->setWorldPosition(node()->worldPosition() - offset_);
}

eng::Status RoateByHandAttr::load(eng::Fields& f) {
  f.get("sensitivity", sensitivity);
  return {};
}

void RoateByHandAttr::onUpdate(float) {
  const eng::PointerDispatcher& pointer = app().pointer();
  if (!pointer.held()) return;
  eng::Vec2 motion = pointer.motionThisFrame();
  // The camera looks into the screen (forward +z): forward × right is up, forward × up is left.
  eng::Quat q = node()->localRotation();
  // Multiplying on the left turns about the parent's fixed axes, not the node's already turned
  // ones, so a drag keeps its direction however far the node has rotated.
  q = axisAngle({0, 1, 0}, -(motion.x * sensitivity)) * q;
  q = axisAngle({-1, 0, 0}, -(motion.y * sensitivity)) * q;
  node()->setLocalRotation(q);
}

}  // namespace farm
