#pragma once
#include <string>
#include <vector>

#include "client/account/beans.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace eng {
class Button;
class Node;
}  // namespace eng

namespace farm {

class OrderAttr;

// The delivery order on the farm: up to three vegetables wanted from the harvest stock. Once the
// stock covers every need the red point shows and the guide points at the deliver button;
// delivering earns a key for the lucky draw. It redraws on every UpdateOrder (a harvest changed
// the stock) while it exists.
//
// Scene fields: "vegResource" (the VegScript asset), "orderList" (the three OrderAttr slots).
// Nodes: "btn_get" with "btn_get/img_redpoint".
class OrderController : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void onDestroy() override;

  void Init();
  void OnClickGet();

  std::string vegResource;
  std::vector<eng::Ref<OrderAttr>> orderList;
  eng::Button* btn_get = nullptr;
  eng::Node* img_redpoint = nullptr;
  OrderBean info;
  int complete = 0;
};

}  // namespace farm
