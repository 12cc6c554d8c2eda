/*
 * Shows a text with an OK button and runs an optional countdown in the button's caption. OnShow
 * reads the arguments, starts the one-second timer and has UpdateInfo fit the background at the
 * end of the frame; OnClickOk hides the panel and cancels both timers.
 */
#include "client/ui/message_panel.h"

#include <string>

#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {

void Message::Show(std::string_view message, int dt) { UICenter::Show<MessagePanel>(std::string(message), dt); }

void MessagePanel::onCreate() {
  img_bg = TransformExt::FindImage(node(), "Bg");
  btn_ok = TransformExt::FindButton(node(), "Bg/btn_ok");
  text_content = TransformExt::FindText(node(), "Bg/text_content");
  text_btn = btn_ok ? TransformExt::FindText(btn_ok->node(), "Text") : nullptr;
  UITool::BindClick(btn_ok, [this] { OnClickOk(); }, watch());
}

void MessagePanel::OnShow(const PanelArgs& args) {
  NativeBase::OnShow(args);
  delayTime = 0;
  auto* scheduler = node()->world().service<eng::Scheduler>();
  // The panel object is reused, so an old countdown has to go before a new one starts, or both
  // would lower delayTime.
  countdown_.cancel();
  if (args.size() >= 2) {
    delayTime = PanelArgInt(args[1], 0);
    if (scheduler)
      countdown_ = scheduler->every(eng::realSeconds(1), [this] { Dely2Close(); }, eng::Owner(this),
                                    eng::FirstFire::AtOnce);
    SetCaption(true);
  } else {
    SetCaption(false);
  }
  if (text_content) text_content->setText(args.empty() ? std::string() : PanelArgText(args[0]));
  UpdateInfo();
}

void MessagePanel::SetCaption(bool counting) {
  if (!text_btn) return;
  text_btn->setText(counting ? "确定(" + std::to_string(delayTime) + ")s" : std::string("确定"));
}

// From a delayTime of 2 the calls show 1, then 0, then the caption without a number. The timer is
// not cancelled here; later ticks just set the plain caption until OnClickOk or the next OnShow
// stops it.
void MessagePanel::Dely2Close() {
  if (delayTime <= 0) {
    SetCaption(false);
    return;
  }
  --delayTime;
  SetCaption(true);
}

void MessagePanel::UpdateInfo() {
  resize_.cancel();
  auto* scheduler = node()->world().service<eng::Scheduler>();
  if (!scheduler) return;
  // After this frame's layout, so the text's height is that of the new message.
  resize_ = scheduler->endOfFrame(
      [this] {
        // A text 300 high makes the background 939 by 800.
        if (img_bg && text_content)
          UITool::SetRectTransformSize(img_bg->node(), {939, text_content->node()->size().y + 500});
      },
      eng::Owner(this));
}

void MessagePanel::OnClickOk() {
  Hide();
  resize_.cancel();
  countdown_.cancel();
}

}  // namespace farm
