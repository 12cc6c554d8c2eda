/*
 * Loads the per-kind asset from JSON, checks its shape up front and then serves pictures and names
 * from memory. Find parses a file once, keeps the result or the failure in the game's context, and
 * hands out a pointer into that cache. The getters turn a kind, counted from 1, into an index and
 * return an empty string for one they have no entry for.
 */
#include "client/play/veg_script.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "engine/app/app.h"

namespace farm {

namespace {

// std::map does not move its elements, so the pointers Find hands out stay valid while other
// assets are added. In `failed` only the keys matter.
struct Loaded {
  std::map<std::string, VegScript, std::less<>> assets;
  std::map<std::string, bool, std::less<>> failed;
};

eng::Result<std::string> text(const eng::Json& j, std::string_view what) {
  if (!j.is_string()) return eng::Error{std::string(what) + " is not a text"};
  return j.get<std::string>();
}

}  // namespace

// All or nothing: the first flaw ends the parse with an error naming its place. Both lists must
// have exactly 9 entries, so one index serves both.
eng::Result<VegScript> VegScript::Parse(const eng::Json& doc, std::string_view source) {
  auto fail = [&](const std::string& m) { return eng::Error{std::string(source) + ": " + m}; };
  if (!doc.is_object()) return fail("not an object");
  auto res = doc.find("VegRes");
  auto names = doc.find("VegName");
  if (res == doc.end() || !res->is_array() || res->size() != 9) return fail("VegRes needs 9 entries");
  if (names == doc.end() || !names->is_array() || names->size() != 9) return fail("VegName needs 9 entries");
  VegScript s;
  for (size_t i = 0; i < 9; ++i) {
    const eng::Json& e = (*res)[i];
    std::string at = "VegRes[" + std::to_string(i) + "]";
    if (!e.is_object()) return fail(at + " is not an object");
    VegRes r;
    // A missing key becomes a null Json, which text() refuses just as it does a value of the wrong
    // type.
    auto icon = text(e.value("spr_icon", eng::Json()), at + ".spr_icon");
    auto active = text(e.value("spr_active", eng::Json()), at + ".spr_active");
    if (!icon) return fail(icon.error().message);
    if (!active) return fail(active.error().message);
    r.spr_icon = *icon;
    r.spr_active = *active;
    eng::Json lvs = e.value("spr_lvs", eng::Json());
    if (!lvs.is_array() || lvs.size() != 3) return fail(at + ".spr_lvs needs 3 pictures");
    for (size_t l = 0; l < 3; ++l) {
      auto p = text(lvs[l], at + ".spr_lvs[" + std::to_string(l) + "]");
      if (!p) return fail(p.error().message);
      r.spr_lvs[l] = *p;
    }
    s.vegRes.push_back(std::move(r));
    auto n = text((*names)[i], "VegName[" + std::to_string(i) + "]");
    if (!n) return fail(n.error().message);
    s.vegName.push_back(*n);
  }
  return s;
}

const VegScript* VegScript::Find(std::string_view name) {
  if (!Context::installed() || name.empty()) return nullptr;
  Loaded& l = Context::current().singleton<Loaded>();
  if (auto it = l.assets.find(name); it != l.assets.end()) return &it->second;
  // A file that failed once is not read again, so its error is logged a single time.
  if (l.failed.count(name)) return nullptr;
  std::filesystem::path file = Context::current().app().options().assets / "assets" / (std::string(name) + ".json");
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  auto doc = eng::parseJson(buf.str(), file.string());
  eng::Result<VegScript> s = doc ? Parse(*doc, file.string()) : eng::Result<VegScript>(doc.error());
  // An unreadable file also fails to parse, as buf stays empty. Testing the stream first makes the
  // log name the real cause.
  if (!in || !s) {
    Debuger::LogError(!in ? file.string() + ": cannot be read" : s.error().message);
    l.failed.emplace(std::string(name), true);
    return nullptr;
  }
  return &l.assets.emplace(std::string(name), std::move(*s)).first->second;
}

const VegRes* VegScript::Res(VegType type) const {
  // Kind 1 is entry 0 and kind 9 is entry 8. Kind 0 gives -1, which must be refused before the
  // cast to size_t turns it into a huge index.
  int i = int(type) - 1;
  return i >= 0 && size_t(i) < vegRes.size() ? &vegRes[size_t(i)] : nullptr;
}

std::string VegScript::GetSprByLv(VegType type, int lv) const {
  const VegRes* r = Res(type);
  return r && lv >= 1 && lv <= 3 ? r->spr_lvs[size_t(lv - 1)] : std::string();
}

std::string VegScript::GetIconSpr(VegType type) const {
  if (int(type) > 9 && !vegRes.empty()) return vegRes[0].spr_icon;
  const VegRes* r = Res(type);
  return r ? r->spr_icon : std::string();
}

std::string VegScript::GetActiveSpr(VegType type) const {
  const VegRes* r = Res(type);
  return r ? r->spr_active : std::string();
}

std::string VegScript::GetName(VegType type) const {
  int i = int(type) - 1;
  return i >= 0 && size_t(i) < vegName.size() ? vegName[size_t(i)] : std::string();
}

std::string VegScript::GetAniName(VegType type) const {
  int i = int(type) - 1;
  return i >= 0 && size_t(i) < AniName.size() ? std::string(AniName[size_t(i)]) : std::string();
}

}  // namespace farm
