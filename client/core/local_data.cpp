/*
 * Keeps typed preferences in the store of the current Context, and the cached Account record on
 * top of them. The setters write a value and then call `written`, which flushes the store for the
 * keys named by PrefKey::FlushedAtOnce. Bools pass through SetString and arrays through SetInt, so
 * they follow the same flush rule. The store is fetched anew on each access, so a Context has to
 * be installed before any of the LocalData calls.
 */
#include "client/core/local_data.h"

#include <algorithm>
#include <cctype>

#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/json/json.h"

namespace farm {
namespace {

eng::Prefs& store() { return Context::current().app().prefs(); }

void written(std::string_view key) {
  if (!PrefKey::FlushedAtOnce(key)) return;
  // A failed flush is only logged; the caller of the setter is not told.
  if (auto s = store().flush(); !s) eng::log::error("LocalData: flush after '" + std::string(key) + "': " + s.error().message);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char can hold,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string arrayKey(std::string_view key) { return std::string(key) + "IntArray"; }

}  // namespace

bool PrefKey::FlushedAtOnce(std::string_view key) {
  return key == IsSound2DMute || key == IsSound2DMuteBackground || key == IsSound2DMuteSoundEffect || key == IsFirstInto;
}

void LocalData::SetString(std::string_view key, std::string_view value) {
  store().setString(key, value);
  written(key);
}
std::string LocalData::GetString(std::string_view key, std::string_view def) { return store().getString(key, def); }

void LocalData::SetInt(std::string_view key, int32_t value) {
  store().setInt(key, value);
  written(key);
}
int32_t LocalData::GetInt(std::string_view key, int32_t def) { return store().getInt(key, def); }

void LocalData::SetFloat(std::string_view key, float value) {
  store().setFloat(key, value);
  written(key);
}
float LocalData::GetFloat(std::string_view key, float def) { return store().getFloat(key, def); }

void LocalData::SetBool(std::string_view key, bool value) { SetString(key, value ? "True" : "False"); }

bool LocalData::GetBool(std::string_view key, std::string_view def) {
  std::string text = GetString(key, def);
  return equalsIgnoreCase(text, "True");
}

void LocalData::SetIntArray(std::string_view key, const std::vector<int32_t>& values) {
  std::string base = arrayKey(key);
  // For key "a" and {7, 9} this writes "aIntArray0" and "aIntArray1", then "aIntArray" = 2. With
  // the count last, a longer array is not announced before its elements are written.
  for (size_t i = 0; i < values.size(); ++i) SetInt(base + std::to_string(i), values[i]);
  SetInt(base, static_cast<int32_t>(values.size()));
}

std::vector<int32_t> LocalData::GetIntArray(std::string_view key) {
  std::string base = arrayKey(key);
  int32_t count = GetInt(base, 0);
  std::vector<int32_t> out;
  // Also keeps a negative count from becoming a huge size in the reserve below.
  if (count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  // An element missing from the store reads as 0, so the result has `count` elements.
  for (int32_t i = 0; i < count; ++i) out.push_back(GetInt(base + std::to_string(i), 0));
  return out;
}

bool LocalData::HasKey(std::string_view key) { return store().has(key); }

void LocalData::ClearData() { store().deleteAll(); }

std::string Account::ToJson() const {
  eng::Json j = eng::Json::object();
  // An unset id is written as JSON null. Read accepts only strings for it, so loading such a
  // record keeps the id already in memory.
  j["userid"] = userid_ ? eng::Json(*userid_) : eng::Json(nullptr);
  j["country"] = country_ ? eng::Json(*country_) : eng::Json(nullptr);
  j["sfx"] = sfx_;
  return eng::dumpJson(j);
}

void Account::Save() {
  std::string text = ToJson();
  if (!text.empty()) LocalData::SetString(PrefKey::UserAccount, text);
}

void Account::Read() {
  std::string text = LocalData::GetString(PrefKey::UserAccount, "");
  if (text.empty()) return;
  auto parsed = eng::parseJson(text, PrefKey::UserAccount);
  if (!parsed || !parsed->is_object()) return;
  const eng::Json& j = *parsed;
  // Each member is checked on its own, so one of the wrong type does not stop the others from
  // loading.
  if (auto it = j.find("userid"); it != j.end() && it->is_string()) userid_ = it->get<std::string>();
  if (auto it = j.find("country"); it != j.end() && it->is_string()) country_ = it->get<std::string>();
  if (auto it = j.find("sfx"); it != j.end() && it->is_boolean()) sfx_ = it->get<bool>();
}

}  // namespace farm
