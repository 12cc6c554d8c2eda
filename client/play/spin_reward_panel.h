#pragma once
#include <functional>
#include <string>

#include "client/ui/native_base.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

namespace farm {

enum class HelpType : int { Spin = 0, Redeem = 1 };

// The shared reward popup: a red-envelope or a cash prize. Collecting flies 4 to 8 envelopes
// from the icon to the top bar, which applies the balance held aside.
//
// Scene fields (besides BasePanel's): "spr_rb", "spr_wx" (the two prize pictures). Nodes:
// "Bg/img_icon", "Bg/text_reward", "Bg/btn_close", "Bg/btn_get", and the native-ad anchor
// "native".
class SpinRewardPanel : public NativeBase {
 public:
  using Action = std::function<void()>;

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  void Init(float amount, Action closeCallback, bool isWx);
  void OnClickClose();
  void TryShowInter();

  std::string spr_rb = "red_envelope";
  std::string spr_wx = "cash_note";
  Action closeCallback;
  eng::Image* img_icon = nullptr;
  eng::Text* text_reward = nullptr;

 private:
  bool open_ = false;
};

// The rules of the lucky wheel or of redemption. Nodes: "Bg/spin", "Bg/redeem",
// "Bg/btn_close".
class HelpPanel : public NativeBase {
 public:
  void onCreate() override;
  void Init(HelpType type);
};

}  // namespace farm
