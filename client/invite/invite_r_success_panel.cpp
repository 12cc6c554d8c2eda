/*
 * Turns the first panel argument into a finite amount for the success message, then has
 * InviteController run both history calls; the buttons close the panel or go on to
 * InviteSharePanel.
 */
#include "client/invite/invite_r_success_panel.h"

#include <cmath>
#include <cstdlib>

#include "client/core/text/qstring.h"
#include "client/invite/invite_controller.h"
#include "client/ui/ui_center.h"
#include "client/ui/ui_tool.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"

namespace farm {

float PanelArgFloat(const PanelArgs& args, size_t index) {
  if (index >= args.size()) return 0;
  const std::any& a = args[index];
  if (auto* f = std::any_cast<float>(&a)) return std::isfinite(*f) ? *f : 0.f;
  if (auto* d = std::any_cast<double>(&a)) return std::isfinite(*d) ? float(*d) : 0.f;
  std::string text = PanelArgText(a);
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  // The whole text must be a number: "12.5" gives 12.5, while "12.5x" and an empty text give 0.
  // strtof also accepts "inf" and "nan", which the isfinite check turns into 0.
  return end != text.c_str() && *end == '\0' && std::isfinite(v) ? v : 0.f;
}

void InviteRSuccessPanel::onCreate() {
  text_amount = TransformExt::FindText(node(), "Bg/text_amount");
  TransformExt::BindClick(
      node(), "Bg/btn_invite",
      [this] {
        Hide();
        UICenter::ShowPanel("InviteSharePanel", {});
      },
      watch());
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { Hide(); }, watch());
}

void InviteRSuccessPanel::OnShow(const PanelArgs& args) {
  NativeBase::OnShow(args);
  float amount = PanelArgFloat(args, 0);
  if (text_amount) text_amount->setText(QString::Format("成功提现{0}元", QString::FormatValue(amount, "0.0")));
  if (InviteController* c = InviteController::Instance()) {
    c->InviteRHistory();
    c->InviteCHistory();
  }
}

}  // namespace farm
