#pragma once
#include <functional>

#include "engine/scene/component.h"

namespace eng {
class Text;
}

namespace farm {

class IntNumAttr;

// What the menu needs to know of the features behind its buttons, installed by the main
// controller: whether the ranking's prize configuration has arrived, and a new request for it.
struct MenuHooks {
  std::function<bool()> InviteReady;  // the first invite answer has arrived
  std::function<bool()> RankReady;
  std::function<void()> UpdateRankConfig;
};

// The activity menu of the main screen: invitations, the invite ranking, sign-in, the lucky
// wheel and the piggy bank, with the piggy bank's rolling chips and the wheel's spins left.
// The counters change only when their events fire (UpdatePig, UpdateSpin).
//
// Nodes: "btn_invite", "btn_rank", "btn_sign", "btn_spin", "btn_pig", "btn_pig/Image/Text"
// (with IntNumAttr), "btn_spin/Image/Text".
class OtherMenu : public eng::Component {
 public:
  void onCreate() override;
  // Subscribes on the first frame, as the menu exists before the player state is filled; a
  // login answered before then fills the counters at once.
  void onStart() override;
  void onDestroy() override;

  void UpdatePig();
  void UpdateSpin();

  void OnClickInvite();
  void OnClickRank();
  void OnClickSign();
  void OnClickSpin();
  void OnClickPig();

  IntNumAttr* text_pig = nullptr;
  eng::Text* text_spin = nullptr;

 private:
  bool subscribed_ = false;
};

}  // namespace farm
