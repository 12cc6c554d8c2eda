#include "client/net/update_panel.h"

#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"

namespace farm {

eng::Status UpdatePanel::load(eng::Fields& fields) {
  fields.get("updateUrl", updateUrl);
  return {};
}

void UpdatePanel::onCreate() {
  if (auto* ok = node()->findComponent<eng::Button>("Bg/btn_ok"))
    ok->addListener([this] { OnClickOk(); }, watch());
  else
    eng::log::warning("UpdatePanel: no button Bg/btn_ok");
}

void UpdatePanel::OnClickOk() {
  eng::log::info("当前更新链接:" + updateUrl);
  // The address comes from a server answer: only a web page is handed to the system.
  eng::Status opened = Context::current().app().urls().open(updateUrl, {"http", "https"});
  if (opened) return;
  eng::log::warning("update address not opened: " + opened.error().message);
  // Nothing to open it with (or nothing that may open it): the press must not look ignored.
  if (onNotOpened) onNotOpened();
}

}  // namespace farm
