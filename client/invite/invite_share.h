#pragma once
// The share panel: a poster with the player's avatar and a QR code of the invite link, the
// bare QR code, or the link on the clipboard; pictures are saved into the photo gallery.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/base_panel.h"
#include "client/ui/ui_tool.h"
#include "engine/base/math.h"
#include "engine/image/image.h"
#include "engine/scene/registry.h"

namespace eng {
class Image;
class Node;
class Text;
}  // namespace eng

namespace farm::invite {

// Textures are pixel images in memory (8-bit RGBA, bottom-left origin); an image widget shows
// one once it is put into the App's texture bank under a name (its sprite). Binding and
// visibility are the UI shell's own (farm::UITool).
struct UITool : farm::UITool {
  // The QR code of `text` over width × height pixels; none when the text does not fit a QR
  // Code at all (the caller shows no picture).
  static std::optional<eng::Bitmap> GetQRCode2D(const std::string& text, int width, int height);
  // The symbol with no quiet zone, each module a whole number of pixels, as large as fits; the
  // leftover margin is white and split evenly.
  static std::optional<eng::Bitmap> GeneQRCode(const std::string& text, int width, int height);
  // The pixels behind a sprite: a texture-bank picture. None for a name the bank does not hold.
  static std::optional<eng::Bitmap> CopySprie2Texture(const std::string& sprite);
  // Target pixel (x, y) := the source sampled bilinearly at (x / width, y / height).
  static eng::Bitmap ScaleTexture(const eng::Bitmap& source, int width, int height);
  // The template with the avatar (if any) and the QR code copied in, alpha included, each
  // block centred on its position relative to the template's centre. Blocks are clipped to the
  // template.
  static eng::Bitmap CreateShareImage(const eng::Bitmap& templ, const eng::Bitmap* avatar, eng::Vec2 avatarPos,
                                      const eng::Bitmap& qrcode, eng::Vec2 qrcodePos);
  // The bottom-left pixel of a block of `size` centred at `pos` on a template of `templSize`.
  static std::array<int, 2> BlockOrigin(eng::Vec2 pos, std::array<int, 2> size, std::array<int, 2> templSize);
  // Composes and writes "share.png" under the private data folder; "" when writing failed.
  static std::string GetShareImage(const eng::Bitmap& templ, const eng::Bitmap* avatar, eng::Vec2 avatarPos,
                                   const eng::Bitmap& qrcode, eng::Vec2 qrcodePos);
  // Writes the texture into the gallery folder as "image<d><H><m><s>.png" (no zero padding,
  // local time; a save in the same second overwrites) and has the gallery scan it. Returns the
  // path, "" when the file could not be written.
  static std::string SaveTexture2Local(const eng::Bitmap& texture, const std::string& user_id);
  // The file name of a save at `localSeconds` (seconds since the epoch in local time).
  static std::string GalleryName(int64_t localSeconds);
  // The gallery folder: on Android the root of the shared storage (the private data folder cut
  // before "Android") joined with "DCIM/Game"; elsewhere, whatever the data path's name, the
  // host's pictures folder joined with "DCIM/Game".
  static std::string GalleryDir();
  // The application's private data folder. On Android it lies in the shared storage, under
  // "Android/data/<package>/files", as the system lays it out.
  static std::string PersistentDataPath();
  // An art picture's pixels by sprite name (PNG, else SVG drawn at its own size).
  static std::optional<eng::Bitmap> LoadArt(const std::string& name);
};

}  // namespace farm::invite

namespace farm {

// Scene fields: "shareTexture" (the poster template, 1080 × 1920), "selectSpr",
// "disSelectSpr" (channel tab backgrounds). Nodes: "Tips" (with "Content/btn_close",
// "Content/btn_wx", "Content/btn_qq"), "Content/share_img" (the poster preview, its origin
// at the poster's centre, one unit per poster pixel) with "avatar" and "qrcode",
// "Content/share_qrcode", "Content/share_url" (with "text_url", "btn_copy"),
// "Content/btn_share" (caption "Text"), "Content/btn_0" … "Content/btn_3", "Content/btn_cancel".
class InviteSharePanel : public BasePanel {
 public:
  static constexpr std::array<const char*, 4> btnstrs = {"分享好友", "发朋友圈", "保存二维码", "复制链接"};
  // The bank names of the QR code it shows.
  static constexpr const char* kQrSprite = "invite:qrcode";

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;
  void OnShow(const PanelArgs& args) override;

  void OnClickChanel(int i);
  void UpdateBtnByIndex();
  void OnClickShare();
  // The poster saved into the gallery; returns its path ("" when not saved).
  std::string SaveImage2Local();
  // The bare QR code saved into the gallery; returns its path ("" when not saved).
  std::string SaveQrCode2Local();
  void SetUrl2ClipText();
  void ShareImage2Wx(int scene);

  std::string shareTexture = "invite_poster";
  std::string selectSpr = "invite_chanel_on";
  std::string disSelectSpr = "invite_chanel_off";
  eng::Node* tipspanel = nullptr;
  eng::Image* avatar = nullptr;
  eng::Image* qrcode = nullptr;
  eng::Node* btn_share = nullptr;
  std::vector<eng::Node*> btnList;
  int curIndex = 0;
  // The last file each save wrote (tests, the play-throughs).
  std::string lastSaved;

 private:
  // What a poster is made of: the template, the avatar at its on-screen size (none before it
  // arrived), the QR code (scaled to 180 × 180 unless kept at its own size) and the preview
  // positions of both.
  struct PosterParts {
    eng::Bitmap templ;
    std::optional<eng::Bitmap> face;
    eng::Bitmap qr;
    eng::Vec2 avatarPos, qrPos;
  };
  std::optional<PosterParts> GatherPoster(bool qrAtOwnSize);
};

void registerInviteSharePanel(eng::ComponentRegistry& registry);

}  // namespace farm
