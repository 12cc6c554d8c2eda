/*
 * Keeps preferences in a map and mirrors them to a JSON file in which each entry carries a
 * one-letter type tag. Construction sweeps leftover temporaries, then reads the file into the map;
 * a single bad entry rejects the whole file. The getters read only the map, the typed setters
 * share one function that raises the dirty flag, and flush() serialises the entire map and lowers
 * the flag only after the write succeeded.
 */
#include "engine/prefs/prefs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/log.h"
#include "engine/files/files.h"
#include "engine/json/json.h"

namespace eng {
namespace {

constexpr unsigned kMode = 0600;

// JSON has no NaN or infinity; they are stored as text under the float tag.
Json floatToJson(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  // Every float is exact as a double, so the cast back in floatFromJson() restores the same value.
  return static_cast<double>(f);
}

// Accepts any JSON number, whole ones included, and the three texts that floatToJson() writes. Any
// other text fails and leaves `out` as it was.
bool floatFromJson(const Json& j, float& out) {
  if (j.is_number()) {
    out = static_cast<float>(j.get<double>());
    return true;
  }
  if (!j.is_string()) return false;
  const auto& s = j.get_ref<const std::string&>();
  if (s == "nan") out = std::nanf("");
  else if (s == "inf") out = INFINITY;
  else if (s == "-inf") out = -INFINITY;
  else return false;
  return true;
}

}  // namespace

// A writer killed between creating its temporary and renaming it leaves the temporary behind.
void Prefs::removeStaleTemporaries() const {
  auto slash = path_.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash);
  std::string prefix = std::string(kFileName) + ".tmp.";
  std::error_code ec;
  // The paths are collected first and removed afterwards, because it is unspecified whether a
  // running directory iterator notices removals. A directory that cannot be listed simply ends the
  // loop.
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) stale.push_back(it->path());
  }
  for (const auto& p : stale) std::filesystem::remove(p, ec);
}

Prefs::Prefs(std::string dir) : path_(files::joinPath(dir, kFileName)) {
  // A failure here is logged and not fatal: the store still works from memory.
  if (auto s = files::createDirectories(dir); !s) log::error("prefs: " + s.error().message);
  load();
}

Prefs::~Prefs() {
  if (auto s = flushIfDirty(); !s) log::error("prefs: " + s.error().message);
}

void Prefs::load() {
  removeStaleTemporaries();
  // No file is an ordinary first run: the store stays empty and is not marked dirty.
  if (!files::exists(path_)) return;
  // An older build may have left the file readable by others.
  if (::chmod(path_.c_str(), kMode) != 0) {
    log::warning("prefs: cannot restrict " + path_ + ": " + std::strerror(errno));
  }
  // A failed read leaves the file where it is; only text that was read and then rejected is moved
  // aside below.
  auto text = files::readAll(path_);
  if (!text) {
    log::error("prefs: " + text.error().message);
    return;
  }
  std::string problem;
  auto json = parseJson(*text, path_);
  if (!json) {
    problem = json.error().message;
  } else if (!json->is_object()) {
    problem = path_ + ": not an object";
  } else {
    for (const auto& [key, entry] : json->items()) {
      // Each entry is a one-member object whose name is the type: {"s": ..}, {"i": ..} or {"f": ..}.
      if (!entry.is_object() || entry.size() != 1) {
        problem = path_ + ": bad entry " + key;
        break;
      }
      auto member = entry.begin();
      const std::string& tag = member.key();
      const Json& v = member.value();
      // The value must fit its tag. An "i" of 2147483648 is one above the 32-bit range, so it ends
      // in the last branch as a bad entry.
      float f = 0;
      if (tag == "s" && v.is_string()) {
        values_[key] = v.get<std::string>();
      } else if (tag == "i" && v.is_number_integer() && v.get<int64_t>() >= INT32_MIN &&
                 v.get<int64_t>() <= INT32_MAX) {
        values_[key] = static_cast<int32_t>(v.get<int64_t>());
      } else if (tag == "f" && floatFromJson(v, f)) {
        values_[key] = f;
      } else {
        problem = path_ + ": bad entry " + key;
        break;
      }
    }
  }
  if (problem.empty()) return;

  // Entries read before the bad one are already in the map, so they are dropped too. The dirty
  // flag stays down, so nothing new is written until a value changes.
  values_.clear();
  std::string aside = path_ + ".corrupt";
  log::error("prefs: " + problem + "; starting empty, the old file is kept as " + aside);
  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    log::error("prefs: cannot move " + path_ + " aside: " + std::strerror(errno));
  }
}

std::string Prefs::getString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return std::string(def);
}

int32_t Prefs::getInt(std::string_view key, int32_t def) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
  return def;
}

float Prefs::getFloat(std::string_view key, float def) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (auto* v = std::get_if<float>(&it->second)) return *v;
  return def;
}

void Prefs::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }
void Prefs::setInt(std::string_view key, int32_t value) { set(key, value); }
void Prefs::setFloat(std::string_view key, float value) { set(key, value); }

void Prefs::set(std::string_view key, Value value) {
  // The map's comparator takes a string_view directly, so a key string is built only when the key
  // is new.
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
  // Set even when the new value equals the old one.
  dirty_ = true;
}

bool Prefs::has(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::deleteAll() {
  // The next flush writes an empty object; the file itself is not deleted.
  values_.clear();
  dirty_ = true;
}

Status Prefs::flush() {
  Json root = Json::object();
  // The double braces build a one-member object: the integer 7 under "n" becomes "n": {"i": 7},
  // the shape load() expects.
  for (const auto& [key, value] : values_) {
    if (auto* s = std::get_if<std::string>(&value)) root[key] = {{"s", *s}};
    else if (auto* i = std::get_if<int32_t>(&value)) root[key] = {{"i", *i}};
    else root[key] = {{"f", floatToJson(std::get<float>(value))}};
  }
  auto s = files::writeAllAtomic(path_, dumpJson(root, 1), kMode);
  // After a failed write the flag stays up, so the next flushIfDirty() tries again.
  if (s) dirty_ = false;
  return s;
}

Status Prefs::flushIfDirty() {
  if (!dirty_) return {};
  return flush();
}

}  // namespace eng
