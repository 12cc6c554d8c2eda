#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "engine/tween/tween.h"

namespace eng {

// One scene-defined tween on its own node: uniform scale and/or group alpha, from -> to.
struct StateTweenSpec {
  std::optional<std::pair<float, float>> scale;
  std::optional<std::pair<float, float>> alpha;
  double duration = 0.2;
  Ease ease = Ease::OutQuad;
};

// A bool parameter that plays an appear tween when it turns true and a disappear tween when it
// turns false. Scene fields:
//   "param": "show", "unscaled": false,
//   "appear": {"scale": [0, 1], "alpha": [0, 1], "duration": 0.2, "ease": "out-back"},
//   "disappear": {...}
// Setting the value it already has does nothing; a change kills the running tween where it
// stands. The hook runs when a tween ends. Without a Tweens service the end values are set
// and the hook runs at once.
class StateAnimator : public Component {
 public:
  using Hook = std::function<void(std::string_view param, bool value)>;

  Status load(Fields& fields) override;
  void onDestroy() override;

  void setBool(std::string_view param, bool value);
  bool getBool(std::string_view param) const;
  void setOnTransitionEnd(Hook hook) { hook_ = std::move(hook); }

  const std::string& param() const { return param_; }
  void setParam(std::string name) { param_ = std::move(name); }
  void setTweens(StateTweenSpec appear, StateTweenSpec disappear, bool unscaled = false);
  bool animating() const { return running_.playing(); }

 private:
  std::string param_ = "show";
  StateTweenSpec appear_, disappear_;
  bool unscaled_ = false;
  bool value_ = false;
  Tween running_;
  Hook hook_;
};

}  // namespace eng
