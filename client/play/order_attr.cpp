/*
 * Fills one order slot: onCreate finds the widgets by node name, and Init compares the player's
 * stock with the need, shows either the count or the tick, and hands the verdict back to its
 * caller.
 */
#include "client/play/order_attr.h"

#include "client/account/player.h"
#include "client/core/text/qstring.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

void OrderAttr::onCreate() {
  text_process = TransformExt::FindText(node(), "text_process");
  img_icon = TransformExt::FindImage(node(), "img_icon");
  img_complete = TransformExt::FindImage(node(), "img_complete");
}

bool OrderAttr::Init(const std::string& icon, const OrderNeedBean& need) {
  // A need of type 23 reads the stock of kind 3.
  int have = Player::Get().GetStorageCountByType(VegType(need.type - 20));
  bool met = have >= need.amount;
  UITool::SetActive(text_process ? text_process->node() : nullptr, !met);
  UITool::SetActive(img_complete, met);
  // An empty name leaves the picture as it was.
  if (img_icon && !icon.empty()) img_icon->setSprite(icon);
  if (text_process) text_process->setText(QString::Format("{0}/{1}", have, need.amount));
  return met;
}

}  // namespace farm
