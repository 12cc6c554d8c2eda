#pragma once
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/image/image.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/ui/pointer.h"

namespace eng {
class Image;
}  // namespace eng

namespace farm {

// A picture that the player wipes clean: a working copy of the covering texture is shown on
// `_renderer`'s image, and each brush stroke blends the texels around the touched point towards
// the revealed texture. A stroke that changes more than a tenth of the radius squared keeps the
// dirty timer at one second; the timer runs down with the frames.
//
// Scene fields: "_beforeTextrue", "_afterTexture" (pictures of the art folder, the same size),
// "_renderer" (the node whose Image shows the working texture), "_radius" (texels).
class TextureChangeHelper : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;
  void onDestroy() override;

  // Starts from these pictures (scene load does it from the art folder).
  void Setup(eng::Bitmap before, eng::Bitmap after);

  // Share of the texels the brush has changed: 0 with no texels.
  float Process() const { return _totalPixel > 0 ? float(_changePixelCount) / float(_totalPixel) : 0.f; }
  // A stroke centred at the texture coordinate (u, v: 0..1 from the bottom-left); returns 1 when
  // it changed more than 0.1 × r² texels, else the dirty timer as it stands.
  float SetRayCheck(eng::Vec2 textureCoord);
  // Shows the revealed texture whole and drops the working copy.
  void ChangeToAfterTexture();
  // Hue within 20 degrees, saturation within 50 and value within 49 levels of 255.
  static bool IsNearColor(eng::Color a, eng::Color b);
  // True when the working texel already holds the colour.
  bool CheckIsChange(int x, int y, eng::Rgba8 colour) const;

  std::string _beforeTextrue, _afterTexture;
  eng::Ref<eng::Node> _renderer;
  int _radius = 10;

  int _width = 0, _height = 0;
  int64_t _totalPixel = 0, _changePixelCount = 0;
  float _dirtyTimer = 0;
  // Texels changed by the last stroke (what the timer rule counts).
  int lastStrokeCount = 0;
  // The name the working texture is shown under; empty once dropped.
  const std::string& WorkingName() const { return workingName_; }
  const eng::Bitmap* Working() const { return merged_.get(); }

 private:
  void Publish();
  void Drop();
  std::shared_ptr<eng::Bitmap> merged_;
  eng::Bitmap after_;
  std::string workingName_;
};

// Feeds the pointer to a TextureChangeHelper while it is held on the picture: every frame the
// point under the pointer, as a texture coordinate of the helper's picture, makes a stroke.
//
// Scene fields: "helper" (the TextureChangeHelper).
class Shubiao : public eng::Component, public eng::PointerHandler {
 public:
  Shubiao() : eng::PointerHandler(eng::kPointerDown | eng::kPointerUp | eng::kPointerExit) {}
  eng::Status load(eng::Fields& fields) override;
  void onPointerDown(const eng::PointerEvent&) override {
    mousedown = true;
    lastUv_.reset();
  }
  void onPointerUp(const eng::PointerEvent&) override {
    mousedown = false;
    lastUv_.reset();
  }
  void onPointerExit(const eng::PointerEvent&) override {}
  void onUpdate(float dt) override;

  eng::Ref<TextureChangeHelper> helper;
  bool mousedown = false;

 private:
  // Where the stroke was at the last sample: a quick swipe moves far between two frames, and
  // the brush goes along the way in half-radius steps instead of leaving dots.
  std::optional<eng::Vec2> lastUv_;
};

}  // namespace farm
