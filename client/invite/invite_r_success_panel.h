#pragma once
#include "client/ui/native_base.h"

namespace eng {
class Text;
}

namespace farm {

// Confirms a withdrawal (or an invite task's reward) with its amount in yuan, args[0], and asks
// the server for both histories again, so the history panel shows the new withdrawal. Shows the
// native advertisement while open.
//
// Nodes: "Bg/text_amount", "Bg/btn_invite" (on to the share poster), "Bg/btn_close".
class InviteRSuccessPanel : public NativeBase {
 public:
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;

  eng::Text* text_amount = nullptr;
};

// A panel argument as a float: a number of any kind, or a text holding one; 0 otherwise.
float PanelArgFloat(const PanelArgs& args, size_t index);

}  // namespace farm
