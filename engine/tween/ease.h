#pragma once

namespace eng {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,  // the default for tweens that name none
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InCirc,
  OutCirc,
  InOutCirc,
  InExpo,
  OutExpo,
  InBack,
  OutBack,
  InOutBack,
  OutBounce,
};

// Maps progress t in [0, 1] to eased progress; 0 -> 0 and 1 -> 1 for every ease. The back
// eases leave [0, 1] on the way (out-back peaks at about 1.1).
double applyEase(Ease ease, double t);

}  // namespace eng
