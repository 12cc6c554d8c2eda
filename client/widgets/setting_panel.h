#pragma once
#include <string>
#include <string_view>

#include "client/ui/native_base.h"
#include "engine/base/result.h"
#include "engine/scene/ref.h"

namespace eng {
class ComponentRegistry;
class Image;
class Text;
}  // namespace eng

namespace farm {

// The settings: the player's account (nickname, id, avatar, version), the sound switch, logout,
// the privacy and terms pages and the contact e-mail. Filled again at every opening.
//
// Scene fields (besides BasePanel's): "spr_enable", "spr_disable" (the sound switch icons).
class SettingPanel : public NativeBase {
 public:
  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;

  void OnClickSfx();
  void OnClickPrivacy();
  void OnClickTerms();
  void OnClickContact();

  // "mailto:{address}?subject={subject}&body={body}" with the subject and body escaped, so no
  // character of theirs can add a header or end the address. Empty when the address is not a
  // plain mailbox (letters, digits and ".-_+" around one "@").
  static std::string ContactAddress(std::string_view email, std::string_view subject, std::string_view body);
  // Hands the address to the system opener when its scheme is one of `schemes`; anything else
  // is logged and not opened.
  static eng::Status Open(std::string_view url, std::initializer_list<const char*> schemes);
  static void SayOpened(const eng::Status& opened, const std::string& opening);

  std::string spr_enable, spr_disable;
  eng::Text* text_name = nullptr;
  eng::Text* text_id = nullptr;
  eng::Text* text_version = nullptr;
  eng::Image* img_head = nullptr;
  eng::Image* img_sfx = nullptr;

 private:
  void ShowSfx();
};

void registerWidgetComponents(eng::ComponentRegistry& registry);

}  // namespace farm
