#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/account/beans.h"
#include "client/play/order_attr.h"
#include "client/ui/native_base.h"
#include "engine/scene/ref.h"

namespace eng {
class Image;
class Node;
}  // namespace eng

namespace farm {

class LuckyDrawService {
 public:
  // "order/wheel" with the ad report: the answer's order and balance are stored, UpdateKeys
  // fires, then `action(chips)`. On failure the loading cover is hidden, the toast "Error!"
  // shows and `failed` runs (when given).
  static void OrderWheel(std::function<void(int chips)> action, std::function<void()> failed = nullptr);
};

// The lucky draw: eight prize cells in a ring and a light that runs round it to the prize the
// server fixed in advance (`next_reward_order`). A draw costs a key and a video. The popup
// opens once the light has stopped and the server has credited the prize; a refused draw shows
// "Error!" and no popup. The current order's three needs are shown beside the ring.
//
// Scene fields (besides BasePanel's): "vegRSource" (a VegScript), "orderList" (the three
// OrderAttr need slots), "itemList" (the eight cells with an
// Image, in travel order), "force_spr", "normal_spr", "guide". Nodes: "Bg/guide",
// "Bg/btn_close", "Bg/order/btn_go", "Bg/rewards/btn_spin".
class LuckyDraw : public BannerBase {
 public:
  // Ring cell of each prize order 1..8.
  static constexpr std::array<int, 8> order2item = {0, 1, 2, 7, 3, 6, 5, 4};
  // Steps of a draw from cell `current` to the cell `target` after `rounds` full rounds.
  static int PathLength(int current, int target, int rounds);
  // Seconds before the next step with `remaining` steps left.
  static float StepDelay(int remaining);

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;
  void OnShow(const PanelArgs& args) override;
  void BeforeHide() override;

  void OnClickClose();
  void InitOrder();
  void InitSpin();
  void OnClickSpin();
  void BeginRoll();
  void OnStop();

  std::string vegRSource = "VegScript";
  std::vector<eng::Ref<OrderAttr>> orderList;
  std::vector<eng::Ref<eng::Image>> itemList;
  std::string force_spr = "draw_cell_on";
  std::string normal_spr = "draw_cell";
  eng::Ref<eng::Node> guide;
  OrderBean info;
  std::optional<WheelItemBean> reward;
  bool isRolling = false;
  bool isReady = true;
  bool isServerBack = false;
  bool isGuide = false;
  bool isStop = false;
  int pre = -1;
  int current = -1;
  int all = 0;
  int moved = 0;
  float onceTime = 0.4f;
  float dtLeft = 0;
  int chipreward = 0;

 private:
  void Step();
  void ShowPrize();
  bool failed_ = false;
  bool shown_ = false;
};

}  // namespace farm
