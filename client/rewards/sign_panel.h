#pragma once
#include <string>
#include <vector>

#include "client/ui/native_base.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace eng {
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm {

// One day of the sign-in calendar: its background and the tick of a claimed day. Scene fields:
// "spr_today", "spr_normal"; the tick is the child "complete".
class SignItemAttr : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void Init(int day, int today, bool complete);

  std::string spr_today = "sign_day_today";
  std::string spr_normal = "sign_day";
  eng::Image* img_bg = nullptr;
  eng::Node* trans_complete = nullptr;
};

// The seven-day sign-in: once a day a video claims the day's chips, shown in the red-envelope
// result; collecting them closes the calendar. Closing it unclaimed asks for an interstitial.
//
// Scene fields: "item_list" (seven SignItemAttr, day 1 first). Nodes: "Bg/btn_get",
// "Bg/complete", "Bg/btn_close".
class SignPanel : public BannerBase {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;
  void BeforeHide() override;

  void Init();
  void OnClickGet();
  void OnVideoClose();
  void OnClickClose();

  std::vector<eng::Ref<SignItemAttr>> item_list;
  eng::Node* btn_get = nullptr;
  eng::Node* complete = nullptr;
  bool adShow = false;
};

// The piggy bank: chips saved on the server, claimed once a day without a video. Opened by the
// start of the game with args[0] true, it leads on to the sign-in panel when closed.
//
// Nodes: "Bg/btn_get", "Bg/tom", "Bg/text_tips", "Bg/text_rmb", "Bg/text_rbj", "Bg/btn_close".
class PiggyPanel : public BannerBase {
 public:
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;
  void BeforeHide() override;

  void Init();
  void OnClickGet();
  void OnClickClose();

  eng::Node* btn_get = nullptr;
  eng::Node* tom = nullptr;
  eng::Text* text_rmb = nullptr;
  eng::Text* text_rbj = nullptr;
  bool signCheck = false;
};

}  // namespace farm
