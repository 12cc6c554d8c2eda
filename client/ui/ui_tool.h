#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "engine/base/lifetime.h"
#include "engine/base/math.h"
#include "engine/scene/node.h"

namespace eng {
class Text;
class Image;
class Button;
class SkeletonAnimation;
}  // namespace eng

namespace farm {

// Node conventions every screen follows: children are found by relative path ("Bg/btn_ok"),
// buttons are bound together with the click sound.
struct TransformExt {
  // The component of that kind on the descendant at `path`, or nullptr when either is missing.
  static eng::Text* FindText(const eng::Node* node, std::string_view path);
  static eng::Image* FindImage(const eng::Node* node, std::string_view path);
  static eng::Button* FindButton(const eng::Node* node, std::string_view path);
  static eng::SkeletonAnimation* FindSpine(const eng::Node* node, std::string_view path);
  template <typename T>
  static T* FindT(const eng::Node* node, std::string_view path) {
    return node ? node->findComponent<T>(path) : nullptr;
  }
  // On the node itself or on its nearest ancestor that has one.
  template <typename T>
  static T* FindComponentInParent(const eng::Node* node) {
    return node ? node->getComponentInParent<T>() : nullptr;
  }

  // Adds `handler` to the click listeners of the button at `path`, then the click sound
  // ("dianan" at 0.5), so the handler runs first. Nothing happens without a button there.
  // A handler bound to `owner` is dropped once the owner died.
  static void BindClick(const eng::Node* node, std::string_view path, std::function<void()> handler,
                        eng::LifeWatch owner = {});

  static void Show(eng::Node* node);
  static void Hide(eng::Node* node);

  static void SetPositionX(eng::Node* node, float v);
  static void SetPositionY(eng::Node* node, float v);
  static void SetPositionZ(eng::Node* node, float v);
  static void SetLocalPositionX(eng::Node* node, float v);
  static void SetLocalPositionY(eng::Node* node, float v);
  static void SetLocalPositionZ(eng::Node* node, float v);
  static void SetEulerAnglesX(eng::Node* node, float degrees);
  static void SetEulerAnglesY(eng::Node* node, float degrees);
  static void SetEulerAnglesZ(eng::Node* node, float degrees);
  static void SetLocalScaleX(eng::Node* node, float v);
  static void SetLocalScaleY(eng::Node* node, float v);
  static void SetLocalScaleZ(eng::Node* node, float v);

  // Local position (0, 0, 0), identity rotation, scale (1, 1, 1).
  static void Reset(eng::Node* node);
  // Re-parents the child, keeping its world position.
  static void AddChild(eng::Node* parent, eng::Node* child);
  // Destroys every child (they leave the child list at once).
  static void ClearChild(eng::Node* node);
};

struct UITool {
  static void BindClick(const eng::Node* node, std::function<void()> handler, eng::LifeWatch owner = {});
  static void BindClick(eng::Button* button, std::function<void()> handler, eng::LifeWatch owner = {});

  // Switches the node's own active flag only when it differs. A missing target is ignored.
  static void SetActive(eng::Node* target, bool status);
  static void SetActive(eng::Image* target, bool status);
  static void SetActive(eng::Button* target, bool status);
  static void SetActive(const std::vector<eng::Node*>& targets, bool status);

  // Hides the node at once and shows it again `seconds` of real time later (dropped when the
  // node is destroyed first).
  static void DelayShow(eng::Node* node, float seconds);
  static void DelayShow(eng::Button* button, float seconds);

  // Resizes the rect about its pivot: with delta = newSize − size, the lower offset moves by
  // −delta × pivot and the upper one by delta × (1 − pivot).
  static void SetRectTransformSize(eng::Node* rect, eng::Vec2 newSize);

  // Long values must stay inside their label: `FitOneLine` shows the text on one line at
  // `fontSize`, smaller when it would be wider than the label; `Ellipsize` cuts the text at
  // a character and ends it with "…" so that one line fits at the label's own size.
  static void FitOneLine(eng::Text* label, float fontSize);
  static void Ellipsize(eng::Text* label, std::string_view text);
};

struct SceneNodeExt {
  static void Show(eng::Node* node);
  static void Hide(eng::Node* node);
  // floor(value × 10^digits + 0.5) / 10^digits: halves round up, towards positive.
  static double RoundChinese(double value, int digits);
  static float RoundChinese(float value, int digits);
};

}  // namespace farm
