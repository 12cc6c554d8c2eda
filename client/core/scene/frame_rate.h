#pragma once
#include <string>

#include "engine/scene/component.h"

namespace eng {
class ComponentRegistry;
class Text;
}  // namespace eng

namespace farm {

// The debugging overlay, registered as "FrameRate" (field "fpsMeasuringDelta").
// It draws through a Text label on its own node, made when absent: "FPS: " + the rate with
// two decimals, size 40, orange, a 200 × 200 box at (100, 1200) from the screen's top left.
// Frames are counted on the real clock.
class FrameRate : public eng::Component {
 public:
  static void Register(eng::ComponentRegistry& registry);

  float fpsMeasuringDelta = 2.0f;

  float rate() const { return fps_; }
  const std::string& shown() const;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;

 private:
  eng::Text* label_ = nullptr;
  int frames_ = 0;
  double elapsed_ = 0;
  float fps_ = 0;
};

}  // namespace farm
