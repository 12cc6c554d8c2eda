#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/ads/ad_center.h"
#include "client/ui/native_base.h"

namespace eng {
class Button;
class Image;
class Text;
}  // namespace eng

namespace farm {

enum class LandEvent : int { WATER = 1, UNLOCK = 2, SHIFEI = 3, CLAIMALL = 4 };

// The confirmation dialog of the four plot events: ripen now, unlock, fertilise and harvest
// all. It offers a rewarded video or, where the event allows, a free button; once the player
// has confirmed it hides and calls back its opener. A refused or abandoned video keeps it open.
//
// Scene fields (besides BasePanel's): "title_sprs" (one picture per event, in event order),
// "vegSource". Nodes: "Bg/img_event", "Bg/btn_event" (video, caption "Text"),
// "Bg/btn_event_noad" (free, caption "Text"), "Bg/text_desc", "Bg/text_title",
// "Bg/btn_close", and the native-ad anchor "native".
class LandEventPanel : public NativeBase {
 public:
  using Action = std::function<void()>;

  // The rewarded-video placement of each event.
  static constexpr std::array<AdType, 4> adTypes = {AdType::LandWater, AdType::UnLockLand, AdType::LandSf,
                                                    AdType::ClaimAll};
  static const std::array<std::string, 4>& titles();
  static const std::array<std::string, 4>& descs();

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  // Shown first (UICenter::Show<LandEventPanel>()), then set up; each call starts afresh.
  LandEventPanel* Init(LandEvent event, Action action, const std::string& vegName);
  void SetWaterEvent(int index, std::function<void(int64_t)> action);

  void OnClickEvent();
  void OnClickEventNoAd();
  void OnVideoClose();
  void OnClickClose();
  void Check2AD();
  void Check2NoAD();

  std::vector<std::string> title_sprs;
  std::string vegSource;

  eng::Image* img_event = nullptr;
  eng::Button* btn_event = nullptr;
  eng::Button* btn_event_noad = nullptr;
  eng::Text* text_desc = nullptr;
  eng::Text* text_btn = nullptr;
  eng::Text* text_btn_noad = nullptr;
  eng::Text* text_title = nullptr;

  LandEvent event = LandEvent::WATER;
  Action callback;
  AdType adType = AdType::LandWater;
  std::function<void(int64_t)> waterBack;
  int waterIndex = 0;
  int64_t waterChips = 0;

 private:
  bool IsWater() const { return adType == AdType::LandWater; }
};

}  // namespace farm
