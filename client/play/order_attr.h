#pragma once
#include <string>

#include "client/account/beans.h"
#include "engine/scene/component.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

namespace farm {

// One slot of a delivery order: the vegetable wanted, the stock against the amount ("{0}/{1}")
// while it falls short, and a tick once the stock covers it. The order bar on the farm and the
// lucky draw's order both fill their three slots with it.
//
// Nodes: "text_process", "img_icon", "img_complete".
class OrderAttr : public eng::Component {
 public:
  void onCreate() override;

  // `icon` is the vegetable's picture; the stock is read for the need's kind (its type − 20).
  // Returns whether the stock covers the need.
  bool Init(const std::string& icon, const OrderNeedBean& need);

  eng::Text* text_process = nullptr;
  eng::Image* img_icon = nullptr;
  eng::Image* img_complete = nullptr;
};

}  // namespace farm
