#include "engine/render/font.h"

#include <SDL_ttf.h>

#include <cstdio>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <fontconfig/fontconfig.h>
#endif

namespace eng {
namespace {

constexpr const char* kPackage = "fonts-wqy-microhei";

#ifdef __EMSCRIPTEN__
// The page carries a font cut down to the game's own texts; a character it lacks (a player's
// name) has the page fetch the whole font once (hosts/web/shell.js), which then takes over.
constexpr const char* kFullFont = "/data/fonts/full.ttc";
bool fullFontArrived = false;
EM_JS(void, farm_need_full_font, (), { if (Module.farmNeedFullFont) Module.farmNeedFullFont(); });

std::string findCjkFont() {
  for (const char* f : {"/data/fonts/farm.ttf"})
    if (FILE* in = std::fopen(f, "rb")) {
      std::fclose(in);
      return f;
    }
  return {};
}
#else
std::string findCjkFont() {
  if (!FcInit()) return {};
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    FcLangSet* langs = nullptr;
    FcChar8* path = nullptr;
    // fontconfig always answers something; keep it only if it really covers Chinese.
    if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangDifferentLang &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  // Nothing else uses fontconfig: release its caches now rather than leak them at exit.
  FcFini();
  return file;
}
#endif

}  // namespace

Result<std::unique_ptr<FontLibrary>> FontLibrary::open() {
  if (!TTF_WasInit() && TTF_Init() != 0) return Error{std::string("SDL_ttf: ") + TTF_GetError()};
  std::string file = findCjkFont();
  if (file.empty())
    return Error{std::string("no font with Chinese glyphs found through fontconfig; install the Debian package ") +
                 kPackage + " (scripts/setup.sh does)"};
  return std::unique_ptr<FontLibrary>(new FontLibrary(file));
}

FontLibrary::~FontLibrary() {
  if (font_) TTF_CloseFont(font_);
}

#ifdef __EMSCRIPTEN__
extern "C" EMSCRIPTEN_KEEPALIVE void farm_full_font_ready() { fullFontArrived = true; }
#endif

TTF_Font* FontLibrary::font(int pixelSize) {
  if (pixelSize < 1) pixelSize = 1;
#ifdef __EMSCRIPTEN__
  if (fullFontArrived && file_ != kFullFont) {
    // Same glyphs and metrics as the cut-down font, so nothing already laid out moves.
    if (font_) TTF_CloseFont(font_);
    font_ = nullptr;
    advances_.clear();
    file_ = kFullFont;
  }
#endif
  // One face for every size: each face opened holds its own copy of the font's tables (about
  // 200 kB of a CJK font), and changing the size of one is cheap.
  if (!font_) {
    font_ = TTF_OpenFontIndex(file_.c_str(), pixelSize, 0);
    size_ = pixelSize;
  } else if (size_ != pixelSize && TTF_SetFontSize(font_, pixelSize) == 0) {
    size_ = pixelSize;
  }
  return font_ && size_ == pixelSize ? font_ : nullptr;
}

float FontLibrary::advance(char32_t cp, int pixelSize) {
  auto key = std::make_pair(pixelSize, cp);
  auto it = advances_.find(key);
  if (it != advances_.end()) return it->second;
  float adv = pixelSize * 0.5f;
  if (TTF_Font* f = font(pixelSize)) {
#ifdef __EMSCRIPTEN__
    static bool asked = false;
    if (!asked && cp > 0x7f && !TTF_GlyphIsProvided32(f, static_cast<Uint32>(cp))) {
      asked = true;
      farm_need_full_font();
    }
#endif
    int minx, maxx, miny, maxy, a;
    if (TTF_GlyphMetrics32(f, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &a) == 0) adv = float(a);
  }
  advances_[key] = adv;
  return adv;
}

float FontLibrary::lineHeight(int pixelSize) {
  TTF_Font* f = font(pixelSize);
  return f ? float(TTF_FontLineSkip(f)) : pixelSize * 1.2f;
}

}  // namespace eng
