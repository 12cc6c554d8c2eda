#pragma once
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/tween/tween.h"

namespace farm {

// The full-screen cover with a turning spinner, shown while a request that must not be sent
// twice is under way. The layer is the scene object "Loading", or else an instance of the
// resource "Loading/Loading" made on first use that survives scene changes and draws at
// sorting order 1001, above toasts. Show and Hide are not counted: one Hide removes it.
//
// Scene fields: "circle" (the spinner). The direct children are switched together.
class Loading : public eng::Component {
 public:
  static void Show();
  static void Hide();
  static Loading* Get();

  eng::Status load(eng::Fields& fields) override;
  void onDestroy() override;

  void SetEnabled(bool enabled);
  void ShowCover();
  void HideCover();

  eng::Ref<eng::Node> circle;
  bool isShowing = false;

 private:
  eng::Tween spin_;
};

}  // namespace farm
