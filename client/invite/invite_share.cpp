/*
 * Makes the invitation pictures and runs the panel that shows, saves and shares them. OnShow
 * encodes the invite link and puts the picture into the texture bank under one fixed sprite name;
 * saving and sharing later read those pixels back through the sprite of the `qrcode` widget, so
 * without a code they produce no picture. GatherPoster collects the parts, CreateShareImage blends
 * them, and SaveTexture2Local or GetShareImage writes the PNG and reports failure as an empty
 * path. `curIndex`, the chosen tab, decides both the visible preview and what the share button
 * does.
 */
#include "client/invite/invite_share.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "client/account/player.h"
#include "client/bridge/share_tool.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/utils/utils.h"
#include "client/invite/invite_controller.h"
#include "client/net/image_downloader.h"
#include "client/ui/toast.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/files/files.h"
#include "engine/qr/qr.h"
#include "engine/render/sprites.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm::invite {
namespace {

eng::App& app() { return Context::current().app(); }

// Integer halves and the final conversion both truncate towards zero.
int truncToInt(double v) { return static_cast<int>(v); }

}  // namespace

// Paints the dark modules as squares of `multiple` pixels onto a white bitmap. For a 33-module
// symbol in 256 × 256, `multiple` is 256 / 33 = 7, the symbol covers 231 pixels, and the 25 left
// over give left = top = 12, the odd pixel going to the far side.
std::optional<eng::Bitmap> UITool::GeneQRCode(const std::string& text, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  auto matrix = eng::qrEncode(text, 0);
  if (!matrix) {
    if (Debuger::EnableLog()) Debuger::LogWarning(">>>>>二维码生成失败: " + matrix.error().message);
    return std::nullopt;
  }
  int n = matrix->size;
  int multiple = std::min(width / n, height / n);
  // A symbol with more modules than the picture has pixels gives 0 here; drawing it anyway would
  // return a blank white picture as if it were a code.
  if (multiple < 1) return std::nullopt;
  int left = (width - n * multiple) / 2, top = (height - n * multiple) / 2;
  eng::Bitmap out(width, height, {255, 255, 255, 255});
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      if (!matrix->dark(col, row)) continue;
      for (int dy = 0; dy < multiple; ++dy)
        for (int dx = 0; dx < multiple; ++dx)
          // Rows count from the top as printed; the picture's y runs upwards.
          out.setPixel(left + col * multiple + dx, height - 1 - (top + row * multiple + dy), {0, 0, 0, 255});
    }
  return out;
}

std::optional<eng::Bitmap> UITool::GetQRCode2D(const std::string& text, int width, int height) {
  return GeneQRCode(text, width, height);
}

std::optional<eng::Bitmap> UITool::CopySprie2Texture(const std::string& sprite) {
  if (sprite.empty()) return std::nullopt;
  const eng::TextureBank::Entry* e = app().textures().find(sprite);
  if (!e) return std::nullopt;
  return *e->image;
}

// The sample position starts at 0 and stays below 1: at width 4 the columns read 0, 0.25, 0.5 and
// 0.75. Negative sizes are clamped to 0, and the loops then write nothing.
eng::Bitmap UITool::ScaleTexture(const eng::Bitmap& source, int width, int height) {
  eng::Bitmap out(std::max(width, 0), std::max(height, 0));
  if (source.empty()) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.setPixel(x, y, eng::Rgba8::fromColor(source.sampleBilinear(float(x) / float(width), float(y) / float(height))));
  return out;
}

// `pos` counts from the template's centre, the result from its bottom-left corner. A 180 × 180
// block at (0, -600) on 1080 × 1920 starts at 0 + 540 - 90 = 450 and -600 + 960 - 90 = 270. Odd
// sizes lose their half pixel in the integer division: 185 / 2 counts as 92.
std::array<int, 2> UITool::BlockOrigin(eng::Vec2 pos, std::array<int, 2> size, std::array<int, 2> templSize) {
  return {truncToInt(double(pos.x) + templSize[0] / 2 - size[0] / 2),
          truncToInt(double(pos.y) + templSize[1] / 2 - size[1] / 2)};
}

// Works on a copy, so the template stays unmarked. The QR code is blitted last and therefore lies
// on top where the two blocks overlap.
eng::Bitmap UITool::CreateShareImage(const eng::Bitmap& templ, const eng::Bitmap* avatar, eng::Vec2 avatarPos,
                                     const eng::Bitmap& qrcode, eng::Vec2 qrcodePos) {
  eng::Bitmap result = templ;
  std::array<int, 2> ts{templ.width(), templ.height()};
  // blit() writes only the part inside the poster, so a preview node moved by the layout
  // cannot write past the picture.
  if (avatar) {
    auto at = BlockOrigin(avatarPos, {avatar->width(), avatar->height()}, ts);
    result.blit(*avatar, at[0], at[1]);
  }
  auto at = BlockOrigin(qrcodePos, {qrcode.width(), qrcode.height()}, ts);
  result.blit(qrcode, at[0], at[1]);
  return result;
}

std::string UITool::PersistentDataPath() {
  Context& ctx = Context::current();
  if (!ctx.onAndroid) return ctx.app().dirs().dataDir();
  std::string package = ZBUtils::GetPackageName();
  // The name becomes one folder of the path, so an empty one, or one with '/' or '..' that would
  // change the folder depth, is replaced by "app".
  if (package.empty() || package.find('/') != std::string::npos || package.find("..") != std::string::npos)
    package = "app";
  std::string dir = eng::files::joinPath(ctx.app().dirs().picturesDir(), "Android/data/" + package + "/files");
  if (auto st = eng::files::createDirectories(dir); !st) eng::log::warning(st.error().message);
  return dir;
}

std::string UITool::GalleryDir() {
  // Off Android there is no shared storage to find in the data path (a folder that merely has
  // "Android" in its name is no such thing): the host's pictures folder stands in for it.
  std::string data = PersistentDataPath();
  // On Android "/sdcard/Android/data/app/files" is cut at the first "Android", which leaves
  // "/sdcard/" and so the gallery "/sdcard/DCIM/Game". If the word is not found, the pictures
  // folder is used as it is off Android.
  size_t cut = Context::current().onAndroid ? data.find("Android") : std::string::npos;
  std::string base = cut != std::string::npos ? data.substr(0, cut) : app().dirs().picturesDir();
  return eng::files::joinPath(base, "DCIM/Game");
}

std::string UITool::GalleryName(int64_t unixSeconds) {
  return "image" + Utils::GetTimestampFormat(unixSeconds, "dHms") + ".png";
}

std::string UITool::GetShareImage(const eng::Bitmap& templ, const eng::Bitmap* avatar, eng::Vec2 avatarPos,
                                  const eng::Bitmap& qrcode, eng::Vec2 qrcodePos) {
  std::string path = eng::files::joinPath(PersistentDataPath(), "share.png");
  if (auto st = CreateShareImage(templ, avatar, avatarPos, qrcode, qrcodePos).savePng(path); !st) {
    eng::log::warning("share image: " + st.error().message);
    return "";
  }
  return path;
}

std::string UITool::SaveTexture2Local(const eng::Bitmap& texture, const std::string& /*user_id*/) {
  // The second the save happens in: two saves within it share the name.
  std::string name = GalleryName(static_cast<int64_t>(std::floor(Utils::NowMs() / 1000.0)));
  std::string dir = GalleryDir();
  // The folder must exist before the PNG is written, and the scan comes last because it needs a
  // finished file.
  if (auto st = eng::files::createDirectories(dir); !st) {
    eng::log::warning("gallery: " + st.error().message);
    return "";
  }
  std::string path = eng::files::joinPath(dir, name);
  if (auto st = texture.savePng(path); !st) {
    eng::log::warning("gallery: " + st.error().message);
    return "";
  }
  ShareTool::ScanFile(path);
  return path;
}

std::optional<eng::Bitmap> UITool::LoadArt(const std::string& name) {
  std::filesystem::path art = app().options().assets / "art";
  // A PNG takes precedence. One that exists but cannot be loaded ends the search with no picture;
  // the SVG is not tried in its place.
  if (std::filesystem::exists(art / (name + ".png"))) {
    auto b = eng::Bitmap::load((art / (name + ".png")).string());
    if (b) return std::move(*b);
    return std::nullopt;
  }
  auto px = eng::SpriteStore::rasteriseSvg(art / (name + ".svg"));
  if (!px) {
    eng::log::warning("art " + name + ": " + px.error().message);
    return std::nullopt;
  }
  // The bitmap takes straight colour values; pixels still multiplied by their alpha would come out
  // too dark at translucent edges when blended.
  if (px->premultiplied) px->unpremultiply();
  eng::Bitmap out(px->width, px->height);
  for (int y = 0; y < px->height; ++y)
    for (int x = 0; x < px->width; ++x) {
      // Four bytes per pixel, top row first. The size_t cast comes before the multiplication so
      // that the offset is not computed in int. Row 0 lands at y = height - 1, since bitmaps start
      // at the bottom.
      const uint8_t* p = &px->rgba[(size_t(y) * px->width + x) * 4];
      out.setPixel(x, px->height - 1 - y, {p[0], p[1], p[2], p[3]});
    }
  return out;
}

}  // namespace farm::invite

namespace farm {

using InviteUITool = invite::UITool;

eng::Status InviteSharePanel::load(eng::Fields& fields) {
  if (auto s = BasePanel::load(fields); !s) return s;
  fields.asset("shareTexture", "sprite", shareTexture);
  fields.asset("selectSpr", "sprite", selectSpr);
  fields.asset("disSelectSpr", "sprite", disSelectSpr);
  return {};
}

void InviteSharePanel::onCreate() {
  tipspanel = node()->find("Tips");
  UITool::SetActive(tipspanel, false);
  avatar = TransformExt::FindImage(node(), "Content/share_img/avatar");
  qrcode = TransformExt::FindImage(node(), "Content/share_img/qrcode");
  btn_share = node()->find("Content/btn_share");
  // A missing tab is stored as null to keep list position and channel number equal;
  // UpdateBtnByIndex skips such entries.
  for (int i = 0; i < 4; ++i) btnList.push_back(node()->find("Content/btn_" + std::to_string(i)));
  auto w = watch();
  TransformExt::BindClick(node(), "Content/btn_cancel", [this] { Hide(); }, w);
  TransformExt::BindClick(node(), "Content/btn_share", [this] { OnClickShare(); }, w);
  TransformExt::BindClick(node(), "Content/share_url/btn_copy", [this] { SetUrl2ClipText(); }, w);
  for (int i = 0; i < 4; ++i)
    // Bound directly: the channel tabs play no click sound.
    if (eng::Button* b = TransformExt::FindButton(btnList[size_t(i)], ""))
      b->addListener([this, i] { OnClickChanel(i); }, w);
  if (tipspanel) {
    TransformExt::BindClick(tipspanel, "Content/btn_close", [this] { UITool::SetActive(tipspanel, false); }, w);
    TransformExt::BindClick(tipspanel, "Content/btn_wx", [] { ShareTool::OpenWx(); }, w);
    TransformExt::BindClick(tipspanel, "Content/btn_qq", [] { ShareTool::OpenQQ(); }, w);
  }
}

void InviteSharePanel::OnShow(const PanelArgs& args) {
  BasePanel::OnShow(args);
  InviteController* c = InviteController::Instance();
  std::string url = c ? c->GetInviteUrl() : "";
  eng::TextureBank& bank = Context::current().app().textures();
  std::optional<eng::Bitmap> qr = url.empty() ? std::nullopt : InviteUITool::GetQRCode2D(url, 256, 256);
  if (qr) bank.put(kQrSprite, std::move(*qr), false);
  else bank.remove(kQrSprite);  // no link (or one too long): no picture, copying still works
  // Moving the bitmap out leaves the optional filled, so `qr` still tells here whether a code was
  // made. Clearing the sprite otherwise also stops the saves, which find no pixels without a
  // sprite name.
  if (qrcode) qrcode->setSprite(qr ? kQrSprite : "");
  if (eng::Image* big = TransformExt::FindImage(node(), "Content/share_qrcode")) big->setSprite(qr ? kQrSprite : "");
  if (avatar)
    if (ImageDownloader* d = ImageDownloader::Instance()) d->Load(avatar, Player::Get().HeadImg(), 185.f, 185.f);
  if (eng::Text* t = TransformExt::FindText(node(), "Content/share_url/text_url")) t->setText(url);
  // Set directly, since OnClickChanel(0) would return at once when the tab is already 0 and leave
  // the buttons and previews unrefreshed.
  curIndex = 0;
  UpdateBtnByIndex();
}

void InviteSharePanel::OnClickChanel(int i) {
  if (i == curIndex) return;
  curIndex = i;
  UpdateBtnByIndex();
}

// Brings buttons, caption and previews in line with `curIndex`, which must lie in 0 to 3 because
// `btnstrs` is indexed unchecked. Tabs 0 and 1 share the poster preview.
void InviteSharePanel::UpdateBtnByIndex() {
  for (int i = 0; i < int(btnList.size()); ++i) {
    eng::Node* b = btnList[size_t(i)];
    if (!b) continue;
    bool on = i == curIndex;
    if (eng::Image* bg = b->getComponent<eng::Image>()) {
      bg->setSprite(on ? selectSpr : disSelectSpr);
      bg->setNativeSize();
    }
    if (b->childCount() > 0) b->child(0)->setLocalScale(on ? 1.f : 0.8f);
  }
  if (eng::Text* caption = TransformExt::FindText(btn_share, "Text")) caption->setText(btnstrs[size_t(curIndex)]);
  UITool::SetActive(node()->find("Content/share_img"), curIndex == 0 || curIndex == 1);
  UITool::SetActive(node()->find("Content/share_qrcode"), curIndex == 2);
  UITool::SetActive(node()->find("Content/share_url"), curIndex == 3);
}

void InviteSharePanel::OnClickShare() {
  if (curIndex == 0 || curIndex == 1) {
    SaveImage2Local();
  } else if (curIndex == 2) {
    // SaveQrCode2Local does not ask for the file permission itself, unlike SaveImage2Local, so it
    // is checked here.
    if (!ShareTool::IsFilePermission()) return;
    if (SaveQrCode2Local().empty()) return;
    Toast::Message("已保存到本地\n扫描二维码下载游戏", 1.2f);
    UITool::SetActive(tipspanel, true);
  } else {
    SetUrl2ClipText();
  }
}

// Without a code this returns before `lastSaved` is assigned, so that member keeps the earlier
// path; a failed write, in contrast, sets it to an empty one.
std::string InviteSharePanel::SaveQrCode2Local() {
  std::optional<eng::Bitmap> qr = InviteUITool::CopySprie2Texture(qrcode ? qrcode->sprite() : "");
  if (!qr) return "";
  lastSaved = InviteUITool::SaveTexture2Local(*qr, Player::Get().UserID());
  return lastSaved;
}

std::optional<InviteSharePanel::PosterParts> InviteSharePanel::GatherPoster(bool qrAtOwnSize) {
  std::optional<eng::Bitmap> qrTexture = InviteUITool::CopySprie2Texture(qrcode ? qrcode->sprite() : "");
  if (!qrTexture) return std::nullopt;  // no link: there is nothing to share
  std::optional<eng::Bitmap> templ = InviteUITool::LoadArt(shareTexture);
  if (!templ) return std::nullopt;
  PosterParts parts{std::move(*templ), std::nullopt, {}, {}, {}};
  // The avatar at its on-screen size; a poster without one when it has not arrived.
  if (avatar) {
    if (auto a = InviteUITool::CopySprie2Texture(avatar->sprite())) {
      eng::Vec2 size = avatar->node()->size();
      parts.face = InviteUITool::ScaleTexture(*a, int(size.x), int(size.y));
    }
    eng::Vec3 p = avatar->node()->localPosition();
    parts.avatarPos = {p.x, p.y};
  }
  // The gallery poster gets the code scaled from 256 to 180 pixels, the one for ShareImage2Wx
  // keeps 256. Both are centred on the same point, so the larger reaches 38 pixels further on each
  // side.
  parts.qr = qrAtOwnSize ? std::move(*qrTexture) : InviteUITool::ScaleTexture(*qrTexture, 180, 180);
  // `qrcode` cannot be null here: a null one has no sprite to look up and already left at the
  // first return.
  eng::Vec3 q = qrcode->node()->localPosition();
  parts.qrPos = {q.x, q.y};
  return parts;
}

std::string InviteSharePanel::SaveImage2Local() {
  if (!ShareTool::IsFilePermission()) return "";
  std::optional<PosterParts> parts = GatherPoster(false);
  if (!parts) return "";
  eng::Bitmap poster = InviteUITool::CreateShareImage(parts->templ, parts->face ? &*parts->face : nullptr,
                                                      parts->avatarPos, parts->qr, parts->qrPos);
  lastSaved = InviteUITool::SaveTexture2Local(poster, Player::Get().UserID());
  if (!lastSaved.empty()) UITool::SetActive(tipspanel, true);
  return lastSaved;
}

void InviteSharePanel::SetUrl2ClipText() {
  InviteController* c = InviteController::Instance();
  if (Context::current().onAndroid) ShareTool::SetClipText(c ? c->GetInviteUrl() : "");
  Toast::Message("链接复制成功\n快发给你的微信好友吧！", 1.2f);
}

// Writes the poster to share.png in the private folder instead of the gallery, without asking for
// the file permission or opening the tips. `scene` is passed on unchanged, and nothing is sent
// when the poster or the file could not be made.
void InviteSharePanel::ShareImage2Wx(int scene) {
  std::optional<PosterParts> parts = GatherPoster(true);
  if (!parts) return;
  std::string path = InviteUITool::GetShareImage(parts->templ, parts->face ? &*parts->face : nullptr,
                                                 parts->avatarPos, parts->qr, parts->qrPos);
  if (InviteController* c = InviteController::Instance(); c && !path.empty()) c->SendImageInvite2Wx(scene, path);
}

void registerInviteSharePanel(eng::ComponentRegistry& registry) {
  registry.add<InviteSharePanel>("InviteSharePanel");
}

}  // namespace farm
