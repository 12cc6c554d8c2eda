/*
 * Ties the type strings found in scene files to component classes; a string changed here must be
 * changed in the scenes too.
 */
#include "client/ui/ui.h"

#include "client/ui/loading.h"
#include "client/ui/message_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "client/ui/zb_sound2d.h"

namespace farm {

void registerUiComponents(eng::ComponentRegistry& registry) {
  registry.add<UICenter>("UICenter");
  registry.add<MessagePanel>("MessagePanel");
  registry.add<Toast>("Toast");
  registry.add<Loading>("Loading");
  registry.add<ZBSound2D>("ZBSound2D");
}

}  // namespace farm
