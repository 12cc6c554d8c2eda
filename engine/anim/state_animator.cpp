/*
 * Turns a bool parameter into a transition: a change of value kills the running tween sequence,
 * starts the one for the new state and calls the hook when it ends. The two shapes come from scene
 * fields, checked key by key, or from setTweens(). The value flips at once, so getBool() reports
 * the state being moved to, not what is on screen. It starts out false, so a first setBool to
 * false plays nothing.
 */
#include "engine/anim/state_animator.h"

#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace eng {
namespace {

const std::pair<const char*, Ease> kEaseNames[] = {
    {"linear", Ease::Linear},         {"in-quad", Ease::InQuad},       {"out-quad", Ease::OutQuad},
    {"in-out-quad", Ease::InOutQuad}, {"in-cubic", Ease::InCubic},     {"out-cubic", Ease::OutCubic},
    {"in-out-cubic", Ease::InOutCubic}, {"in-sine", Ease::InSine},     {"out-sine", Ease::OutSine},
    {"in-out-sine", Ease::InOutSine}, {"in-circ", Ease::InCirc},       {"out-circ", Ease::OutCirc},
    {"in-out-circ", Ease::InOutCirc}, {"in-expo", Ease::InExpo},       {"out-expo", Ease::OutExpo},
    {"in-back", Ease::InBack},        {"out-back", Ease::OutBack},     {"in-out-back", Ease::InOutBack},
    {"out-bounce", Ease::OutBounce},
};

// Returns an empty string on success and the error message otherwise. Absent keys keep the values
// already in out, and an error can leave it partly filled.
std::string readSpec(const Json& j, const std::string& key, StateTweenSpec& out) {
  if (!j.is_object()) return "field '" + key + "': expected an object";
  auto pair = [&](const char* k, std::optional<std::pair<float, float>>& o) -> std::string {
    auto it = j.find(k);
    if (it == j.end()) return {};
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
      return "field '" + key + "." + k + "': expected [from, to]";
    o = std::make_pair((*it)[0].get<float>(), (*it)[1].get<float>());
    return {};
  };
  for (auto& [k, v] : j.items()) {
    // These two are read after the loop and are skipped here only so that they do not count as
    // unknown keys.
    if (k == "scale" || k == "alpha") continue;
    if (k == "duration") {
      if (!v.is_number() || v.get<double>() < 0) return "field '" + key + ".duration': expected seconds";
      out.duration = v.get<double>();
    } else if (k == "ease") {
      bool found = false;
      // A value that is not a string matches no name and ends in the same error as an unknown one.
      for (auto& [name, e] : kEaseNames)
        if (v.is_string() && v.get<std::string>() == name) out.ease = e, found = true;
      if (!found) return "field '" + key + ".ease': unknown ease " + dumpJson(v);
    } else {
      return "field '" + key + "': unknown key '" + k + "'";
    }
  }
  if (auto e = pair("scale", out.scale); !e.empty()) return e;
  return pair("alpha", out.alpha);
}

void applyEnd(Node* n, const StateTweenSpec& s) {
  if (s.scale) n->setLocalScale(s.scale->second);
  if (s.alpha) n->setGroupAlpha(s.alpha->second);
}

}  // namespace

Status StateAnimator::load(Fields& fields) {
  fields.get("param", param_);
  fields.get("unscaled", unscaled_);
  for (auto [key, shape] : {std::pair{"appear", &appear_}, std::pair{"disappear", &disappear_}})
    if (const Json* j = fields.raw(key))
      if (std::string e = readSpec(*j, key, *shape); !e.empty()) fields.fail(e);
  return {};
}

void StateAnimator::setTweens(StateTweenSpec appear, StateTweenSpec disappear, bool unscaled) {
  appear_ = std::move(appear);
  disappear_ = std::move(disappear);
  unscaled_ = unscaled;
}

bool StateAnimator::getBool(std::string_view param) const { return param == param_ && value_; }

void StateAnimator::setBool(std::string_view param, bool value) {
  if (param != param_) {
    log::warning(node()->path() + ": StateAnimator has no parameter '" + std::string(param) + "'");
    return;
  }
  if (value == value_) return;
  // Stored before a hook can run, so a hook that calls setBool() again compares against the new
  // value.
  value_ = value;
  running_.kill();
  const StateTweenSpec& shape = value ? appear_ : disappear_;
  Node* n = node();
  Tweens* tweens = world().service<Tweens>();
  if (!tweens) {
    applyEnd(n, shape);
    if (hook_) hook_(param_, value);
    return;
  }
  Tween seq = tweens->sequence(this);
  // Both tweens are inserted at time 0 and so run side by side. Each starts from its declared
  // first value, not from where a killed transition stopped.
  if (shape.scale) seq.insert(0, tweens->scale(n, shape.scale->second, shape.duration).from(shape.scale->first).ease(shape.ease));
  if (shape.alpha) seq.insert(0, tweens->fade(n, shape.alpha->second, shape.duration).from(shape.alpha->first).ease(shape.ease));
  // A shape with nothing to move still lasts its duration, so the hook keeps its timing: with the
  // default, 0.2 seconds.
  if (!shape.scale && !shape.alpha) seq.appendInterval(shape.duration);
  LifeWatch self = watch();
  // The sequence belongs to the Tweens service, so the callback checks the watch before it touches
  // any member.
  seq.unscaled(unscaled_).onComplete([this, self, value] {
    if (self.alive() && hook_) hook_(param_, value);
  });
  running_ = seq;
}

void StateAnimator::onDestroy() { running_.kill(); }

}  // namespace eng
