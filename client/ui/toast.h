#pragma once
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/time/scheduler.h"

namespace farm {

// A short message over everything that goes away by itself. The layer is the scene object
// "Toast", or else an instance of the resource "Toast/ToastPrefab" made on first use that
// survives scene changes and draws at sorting order 1000. A message asked for while another is
// on screen (or disappearing) is dropped.
//
// Scene fields: "backgroundTransform" (the bubble), "messageTransform" (the node with the
// label). The layer's node carries a StateAnimator with the bool "show" for the appear and
// disappear animations; its direct children are switched on and off together.
class Toast : public eng::Component {
 public:
  struct AToast {
    std::string msg;
    float time = 0;  // seconds on screen
  };

  // Toast::Get().ShowMessage(msg, time). Every caller in the game passes 1.2 s.
  static void Message(std::string_view msg, float time = 1.2f);
  // Finds or creates the layer; nullptr only when the resource cannot be built.
  static Toast* Get();

  eng::Status load(eng::Fields& fields) override;
  void onDestroy() override;

  void ShowMessage(std::string_view msg, float time);
  void Show(const AToast& t);
  void ShowOldestToast();
  void Hide();
  // The end of the disappear phase: children off, ready for the next toast.
  void CompleteHiding();
  // The text, and the bubble sized to the label + 20 wide and + 48 high.
  void SetMessage(std::string_view msg);
  void SetEnabled(bool enabled);

  bool isShowing = false;
  eng::Ref<eng::Node> backgroundTransform;
  eng::Ref<eng::Node> messageTransform;
  std::deque<AToast> queue;

 private:
  void SetShowParameter(bool show);
  // The bubble's own place, unless the finger's last tap is there: a toast speaks of the
  // button just tapped, so it moves above that button (below it near the top) to leave it seen.
  void PlaceClearOfTap();
  eng::Scheduler* scheduler() const;
  std::optional<eng::Vec3> homePosition_;
  eng::Timer showTimer_;
  eng::Timer hideTimer_;
};

}  // namespace farm
