#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/account/beans.h"
#include "client/ui/native_base.h"
#include "engine/base/math.h"
#include "engine/scene/ref.h"

namespace eng {
class Button;
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm {

// The three wheel calls: POST, authorised, 10 s. Each stores the answer's wheel state (event
// UpdateSpin) before its continuation runs.
class LuckySpinService {
 public:
  using Action = std::function<void()>;
  // "wheel/play" with the ad report; also holds the balance aside. On failure `failed` runs
  // (when given) and then SpinInfo(action).
  static void PlaySpin(Action action, Action failed = nullptr);
  // "wheel/info"; nothing on failure.
  static void SpinInfo(Action action);
  // "wheel/cash" under the loading cover; toast "Error" on failure, then `failed` (when given).
  // The server knows which step is next.
  static void SpinCash(Action action, Action failed = nullptr);
};

// How one cash step of the progress bar is drawn.
struct WheelStepView {
  int x = 0;             // local x of the step node
  int target = 0;        // "{0}次"
  float cash = 0;        // "{0}元"
  bool claimed = false;  // amount hidden, tick shown
  bool reached = false;  // green amount, enabled icon
  int claimOrder = 0;    // 1 for the first reached and unclaimed step, 2 for the next, ...; 0 none
};

// The wheel's layout, from its state and the cash steps of the configuration. `playable` is
// false when the configuration cannot be shown (fewer than four steps, a fourth target of 0 or
// less, or a next segment with no prize), and the spin button stays disabled.
struct WheelView {
  bool playable = false;
  float fill = 0;
  std::vector<WheelStepView> steps;  // four when the steps can be placed, else none

  static WheelView Make(const WheelBean& wheel, const std::vector<WheelCashBean>& cash, bool segmentKnown);
};

// The lucky wheel: six segments, one video per spin. The server fixes the next segment in
// advance (`next`); the wheel turns to it while the spin is reported, and the prize popup opens
// once the wheel has stopped and the report has succeeded, whichever comes last. A refused
// spin shows "Error" and no popup. The four cash steps of the bar are claimed in order.
//
// Scene fields (besides BasePanel's): "wx_enable", "wx_disable" (step icons), "rewards" (the
// four step nodes, in order). Nodes: "Spin/btn_spin", "Spin/spin" (the wheel), "Spin/text_lefttimes",
// "Spin/bar" (a filled image), "Spin/btn_close", "Spin/btn_help", "Spin/spin/label1".."label6" (texts that turn with the
// wheel, placed on their segments' middles here and filled from the configuration); each step node has "text_times",
// "text_amount", "btn_redeem", "img_wx", "img_lq".
class LuckySpin : public BannerBase {
 public:
  // Segment n (1..6) lies between angles[n − 1] and angles[n], in degrees about the face axis.
  static constexpr std::array<float, 7> angles = {0, -56.5f, -146, -207.5f, -319, -337.5f, -360};
  static constexpr eng::Color green{0.22745098f, 0.8117647f, 0.20392157f, 1};
  static constexpr eng::Color gray{0.56f, 0.56f, 0.56f, 1};

  // The segment under the pointer at wheel angle `degrees` (any turn), 0 when on no segment.
  static int SegmentAt(float degrees);
  // The wheel angle that puts the middle of segment n (1..6) under the pointer.
  static float SegmentMiddle(int n) { return (angles[size_t(n - 1)] + angles[size_t(n)]) / 2; }
  // What segment `item` pays, as its label on the wheel says it: "0.3元" or "红包劵"; "" for none.
  static std::string SegmentLabel(const WheelItemBean* item);
  // Chips of a chips segment with factor `amount` after a video whose revenue text is `reven`.
  static int64_t ChipsPrize(const std::string& reven, float amount);

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onEnable() override;
  void OnShow(const PanelArgs& args) override;
  void BeforeHide() override;

  void UpdateInfo();
  void OnClickClose();
  void OnClickHelp();
  void OnClickSpin();
  void BeginSpin();
  void OnStop(int order);
  void OnClickRedeem(bool can, int index);
  static void SayRolling();

  std::string wx_enable = "checkbox_on";
  std::string wx_disable = "checkbox_off";
  std::vector<eng::Ref<eng::Node>> rewards;
  eng::Button* btn_spin = nullptr;
  eng::Node* trans_spin = nullptr;
  std::array<eng::Text*, 6> labels{};
  eng::Text* text_leftTime = nullptr;
  eng::Image* process_bar = nullptr;
  WheelBean wheelInfo;
  bool isReady = true;
  bool isRolling = false;

 private:
  enum class Report { None, Pending, Succeeded, Failed };
  struct Prize {
    float amount = 0;
    bool isWx = false;
  };
  void ShowPrize();
  bool playable_ = false;
  bool claiming_ = false;
  Report report_ = Report::None;
  std::optional<Prize> prize_;  // the stopped wheel's prize, waiting for the report
  int spinEffect_ = -1;
};

}  // namespace farm
