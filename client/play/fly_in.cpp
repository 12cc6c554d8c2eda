/*
 * Looks up the registered fly targets through a Context hook and tweens pooled nodes towards them.
 * FlyIn is the entry for callers: it fetches the targets anew on each call and hands over to the
 * component, which borrows nodes from the GameFactory and returns them on landing. The outcome
 * does not depend on the picture: when the pool yields no node, the payout or the key refresh runs
 * at once.
 */
#include "client/play/fly_in.h"

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/scene/game_factory.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/tween/tween.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }
EventCenter& bus() { return EventCenter::Get(GameElement::Default); }
GameFactory* factory() {
  return Context::installed() ? Context::current().singleton<InstanceSlot<GameFactory>>().get() : nullptr;
}

struct FlyTargets {
  eng::Ref<ChipsFlyAttr> chips;
  eng::Ref<KeyFlyAttr> keys;
};
std::shared_ptr<const FlyTargets> targets() {
  return Context::installed() ? Context::current().hooks<FlyTargets>().get() : nullptr;
}

}  // namespace

eng::Status ChipsFlyAttr::load(eng::Fields& fields) {
  if (fields.has("item_pos")) fields.ref("item_pos", item_pos);
  return {};
}

void ChipsFlyAttr::ShowFlyAnimation(std::function<void()> finish, eng::Node* start, int min, int max) {
  eng::Random& random = app().random();
  // The upper bound of nextInt is exclusive, hence max + 1: with 3 and 5 the count is 3, 4 or 5.
  int n = random.nextInt(min, max + 1);
  GameFactory* pool = factory();
  eng::Node* target = item_pos.get();
  if (!target) target = node();
  eng::Vec3 from = start ? start->worldPosition() : node()->worldPosition();
  from.z = 0;
  eng::Vec3 to = target->worldPosition();

  // The first envelope carries the balance; when it cannot fly, the balance still arrives.
  auto land = [finish] {
    if (finish) finish();
    Player::Get().ApplyBalanceCache();
  };
  for (int i = 0; i < n; ++i) {
    eng::Node* rb = pool ? pool->Get(PoolId::ImgRb, true) : nullptr;
    if (!rb) {
      if (i == 0) land();
      continue;
    }
    rb->setParent(node());
    // Starts at scale 0 so that the sequence can grow it to full size in place before it moves.
    rb->setLocalScale(0);
    rb->setWorldPosition(from);
    // The scatter is an offset in local units, so it is added after the parent and the world
    // position are set; setting either later would disturb it.
    eng::Vec3 p = rb->localPosition();
    p.x += float(random.nextInt(-120, 120));
    p.y += float(random.nextInt(-120, 120));
    rb->setLocalPosition(p);
    ++inFlight_;

    eng::Tweens& tw = app().tweens();
    double moveTime = random.nextFloat(0.4f, 0.7f);
    eng::Tween seq = tw.sequence(eng::Owner(this));
    // Landing comes 0.2 + 0.5 + 0.3 seconds plus the random move after the start, so between 1.4
    // and 1.7 seconds in all.
    seq.appendInterval(0.2)
        .append(tw.scale(rb, 1, 0.5))
        .appendInterval(0.3)
        .append(tw.moveWorld(rb, {to.x, to.y}, moveTime).ease(eng::Ease::InOutSine))
        .appendCallback([this, i, land, rbRef = eng::Ref<eng::Node>(rb), target = eng::Ref<eng::Node>(target)] {
          // Index 0 pays, not whichever arrives first: with random move times a later index may
          // touch down earlier, and the payout must still run just once.
          if (i == 0) land();
          if (eng::Node* icon = target.get()) {
            eng::Tweens& t = app().tweens();
            eng::Tween pulse = t.sequence(eng::Owner(icon));
            pulse.append(t.scale(icon, 1.1f, 0.05)).append(t.scale(icon, 1, 0.05));
            pulse.unscaled();
          }
          --inFlight_;
          // The pool is looked up again instead of captured, because it may be gone by the time
          // the envelope lands.
          if (GameFactory* f = factory()) f->Reclaim(PoolId::ImgRb, rbRef.get());
        });
    seq.unscaled();
  }
}

void KeyFlyAttr::FlyOneKey(eng::Node* start) {
  GameFactory* pool = factory();
  eng::Node* key = pool ? pool->Get(PoolId::ImgKey, true) : nullptr;
  if (!key) {
    bus().Dispatch(EventID::UpdateKeys);
    return;
  }
  key->setParent(node());
  key->setWorldPosition(start ? start->worldPosition() : node()->worldPosition());
  key->setLocalScale(1);
  eng::Vec3 to = node()->worldPosition();
  eng::Tweens& tw = app().tweens();
  tw.moveWorld(key, {to.x, to.y}, 1.4)
      .ease(eng::Ease::InOutSine)
      .bindTo(eng::Owner(this))
      .onComplete([keyRef = eng::Ref<eng::Node>(key)] {
        bus().Dispatch(EventID::UpdateKeys);
        // Back to the pool rather than left lying on the counter.
        if (GameFactory* f = factory()) f->Reclaim(PoolId::ImgKey, keyRef.get());
      });
}

eng::HookHandle FlyIn::SetTargets(ChipsFlyAttr* chips, KeyFlyAttr* keys, eng::LifeWatch owner) {
  return Context::current().hooks<FlyTargets>().install({eng::Ref<ChipsFlyAttr>(chips), eng::Ref<KeyFlyAttr>(keys)},
                                                        std::move(owner));
}

void FlyIn::Chips(std::function<void()> finish, eng::Node* start, int min, int max) {
  auto t = targets();
  // With no target registered, finish is dropped without being called, so a caller cannot count on
  // it.
  if (ChipsFlyAttr* fly = t ? t->chips.get() : nullptr) fly->ShowFlyAnimation(std::move(finish), start, min, max);
}

void FlyIn::Key(eng::Node* start) {
  auto t = targets();
  if (KeyFlyAttr* fly = t ? t->keys.get() : nullptr) fly->FlyOneKey(start);
}

}  // namespace farm
