#include "client/widgets/setting_panel.h"

#include "client/widgets/effects.h"

#include <vector>

#include "client/account/game_const.h"
#include "client/account/login_panel.h"
#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/utils/utils.h"
#include "client/net/image_downloader.h"
#include "client/ui/toast.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/url/url.h"

namespace farm {
namespace {

// Compares against ASCII ranges, so the result does not depend on the locale and bytes of UTF-8
// sequences count as non-alphanumeric.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A query value of a mailto address: everything but the unreserved characters and the few
// that cannot end the value (":", "@", "/", ",") is percent-encoded, UTF-8 bytes included.
std::string EscapeQueryValue(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char shifted right by four would index before the start
  // of kHex.
  for (unsigned char c : text) {
    if (IsAlnum(char(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == ':' || c == '@' || c == '/' || c == ',') {
      out += char(c);
    } else {
      // One byte becomes three characters: "&" (0x26) turns into "%26", and a line break "\r\n"
      // into "%0D%0A".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsPlainMailbox(std::string_view email) {
  size_t at = email.find('@');
  // Both sides of the "@" need at least one character and a second "@" is refused: "a@b" passes,
  // while "@b", "a@" and "a@b@c" fail.
  if (at == std::string_view::npos || at == 0 || at + 1 >= email.size() || email.find('@', at + 1) != std::string_view::npos)
    return false;
  // Characters such as "?", "&" and "%" fail here, which is what lets ContactAddress insert the
  // mailbox without escaping it.
  for (char c : email)
    if (!IsAlnum(c) && c != '@' && c != '.' && c != '-' && c != '_' && c != '+') return false;
  return true;
}

}  // namespace

eng::Status SettingPanel::load(eng::Fields& f) {
  // The base class reads its fields first, and its failure is returned before the icon names are
  // touched.
  if (auto s = NativeBase::load(f); !s) return s;
  f.get("spr_enable", spr_enable);
  f.get("spr_disable", spr_disable);
  return {};
}

void SettingPanel::onCreate() {
  text_name = TransformExt::FindText(node(), "Bg/text_username");
  text_id = TransformExt::FindText(node(), "Bg/text_id");
  text_version = TransformExt::FindText(node(), "Bg/text_version");
  img_head = TransformExt::FindImage(node(), "Bg/img_headimg");
  img_sfx = TransformExt::FindImage(node(), "Bg/btn_sfx/Image");
  TransformExt::BindClick(node(), "Bg/btn_close", [this] { Hide(); }, watch());
  TransformExt::BindClick(
      node(), "Bg/btn_logout", [] { Context::current().hooks<LoginHooks>().call(&LoginHooks::logOut); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_sfx", [this] { OnClickSfx(); }, watch());
  // As the designers laid it out: "btn_t" is the privacy page and "btn_p" the terms page.
  TransformExt::BindClick(node(), "Bg/btn_t", [this] { OnClickPrivacy(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_p", [this] { OnClickTerms(); }, watch());
  TransformExt::BindClick(node(), "Bg/btn_c", [this] { OnClickContact(); }, watch());
}

void SettingPanel::OnShow(const PanelArgs& args) {
  NativeBase::OnShow(args);
  Player& player = Player::Get();
  if (text_id) text_id->setText("ID:" + player.UserID());
  if (text_version) text_version->setText(std::string("版本:") + GameConst::appVersion);
  if (text_name) text_name->setText(Utils::CutString(player.NickName(), 8));
  // The avatar keeps the scene's placeholder until the picture arrives (a guest has none).
  if (img_head)
    if (ImageDownloader* downloader = ImageDownloader::Instance()) downloader->Load(img_head, player.HeadImg(), 178, 178);
  ShowSfx();
}

void SettingPanel::ShowSfx() {
  // The icon is derived from the stored switch rather than from a flag of the panel, so it also
  // reflects a change made elsewhere once the panel is shown again.
  if (img_sfx) img_sfx->setSprite(ZBSound2D::Mute() ? spr_disable : spr_enable);
}

void SettingPanel::OnClickSfx() {
  // The new state must be stored before ShowSfx runs, because ShowSfx reads it back.
  ZBSound2D::SetMute(!ZBSound2D::Mute());
  ShowSfx();
}

// The page or mail opens in another program, which may be missing: the toast says what was
// asked for, or that nothing could open it (and, for the mail, where to write).
void SettingPanel::OnClickPrivacy() { SayOpened(Open(GameConst::PrivacyUrl(), {"http", "https"}), "正在打开隐私政策…"); }
void SettingPanel::OnClickTerms() { SayOpened(Open(GameConst::TermsUrl(), {"http", "https"}), "正在打开用户协议…"); }

void SettingPanel::SayOpened(const eng::Status& opened, const std::string& opening) {
  Toast::Message(opened ? opening : "没有可以打开网页的浏览器", 1.2f);
}

void SettingPanel::OnClickContact() {
  std::string body = "Device:" + Utils::GetDeviceModel() + "\r\nSystem:" + GameConst::appVersion + "\r\n";
  std::string subject = "Hello " + GameConst::AppName();
  std::string address = ContactAddress(GameConst::Email(), subject, body);
  if (address.empty()) {
    Debuger::LogWarning("SettingPanel: the contact e-mail is not a plain address; nothing opened");
    return;
  }
  bool opened = bool(Open(address, {"mailto"}));
  Toast::Message((opened ? "正在打开邮件：" : "请发邮件至：") + GameConst::Email(), 1.2f);
}

std::string SettingPanel::ContactAddress(std::string_view email, std::string_view subject, std::string_view body) {
  // The mailbox is checked before anything is joined; the subject and body need no check, since
  // escaping removes the characters that could end their values.
  if (!IsPlainMailbox(email)) return "";
  return "mailto:" + std::string(email) + "?subject=" + EscapeQueryValue(subject) + "&body=" + EscapeQueryValue(body);
}

eng::Status SettingPanel::Open(std::string_view url, std::initializer_list<const char*> schemes) {
  std::vector<std::string> allowed(schemes.begin(), schemes.end());
  // A refusal is logged by the opener; the panel stays as it is.
  return Context::current().app().urls().open(url, allowed);
}

void registerWidgetComponents(eng::ComponentRegistry& registry) {
  registry.add<SettingPanel>("SettingPanel");
  registerEffectComponents(registry);
}

}  // namespace farm
