#pragma once
#include <string_view>

#include "client/ui/native_base.h"
#include "engine/time/scheduler.h"

namespace eng {
class Button;
class Image;
class Text;
}  // namespace eng

namespace farm {

// A dialog with a text and an OK button whose caption can count seconds down. It closes only
// through OK, also during the countdown. Nodes: "Bg" (resized at the end of the frame it opens
// in: width 939, height = the text's + 500), "Bg/btn_ok", "Bg/text_content", "Bg/btn_ok/Text"
// (the caption) and the native-ad anchor "native".
class MessagePanel : public NativeBase {
 public:
  void onCreate() override;

  // args[0]: the text; args[1], when present: the countdown in seconds. A countdown whose text
  // is not a whole number counts from 0.
  void OnShow(const PanelArgs& args) override;
  void OnClickOk();
  void Dely2Close();
  void UpdateInfo();

  eng::Image* img_bg = nullptr;
  eng::Button* btn_ok = nullptr;
  eng::Text* text_content = nullptr;
  eng::Text* text_btn = nullptr;
  int delayTime = 0;

 private:
  void SetCaption(bool counting);
  eng::Timer countdown_;
  eng::Timer resize_;
};

// Message::Show(text, dt) is UICenter::Show<MessagePanel>(text, dt).
struct Message {
  static void Show(std::string_view message, int dt);
};

}  // namespace farm
