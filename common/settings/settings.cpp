/*
 * Turns a JSON settings file into a Settings value or a single error naming the source and the
 * entry at fault. loadSettings reads and parses the text, then parseSettings runs each entry
 * through a Reader, which holds the first error while the checks go on. The partly filled Settings
 * is discarded if any error was recorded, so callers receive a fully checked value or none.
 * findDevSettings supplies a path for development runs, and masked gives a printable form with the
 * keys blanked out.
 */
#include "common/settings/settings.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace farm {
namespace {

bool alnum(const std::string& s, size_t len) {
  if (s.size() != len) return false;
  // std::isalnum is undefined for negative values, so the bytes are read as unsigned.
  for (unsigned char c : s)
    if (!std::isalnum(c)) return false;
  return true;
}

struct Reader {
  // Held by reference, so the source text must outlive the Reader.
  const std::string& source;
  std::string error;

  bool fail(const std::string& entry, const std::string& why) {
    // Later failures leave the first message in place. The false result lets a check report and
    // return in one statement.
    if (error.empty()) error = source + ": entry \"" + entry + "\" " + why;
    return false;
  }
  const eng::Json* member(const eng::Json& obj, const std::string& key, const std::string& entry) {
    // Testing for an object first means a wrongly typed parent, such as "verify" given as a
    // number, is reported as a missing entry instead of being indexed.
    if (!obj.is_object() || !obj.contains(key)) {
      fail(entry, "is missing");
      return nullptr;
    }
    return &obj[key];
  }
  bool text(const eng::Json& obj, const std::string& key, const std::string& entry, std::string& out) {
    const eng::Json* v = member(obj, key, entry);
    if (!v) return false;
    if (!v->is_string()) return fail(entry, "must be a text");
    out = v->get<std::string>();
    return true;
  }
  bool key(const eng::Json& obj, const std::string& k, const std::string& entry, size_t len, std::string& out) {
    // A failed read has already recorded its own message, so the length check is skipped.
    if (!text(obj, k, entry, out)) return false;
    if (!alnum(out, len)) return fail(entry, "must be " + std::to_string(len) + " alphanumeric characters");
    return true;
  }
  bool url(const eng::Json& obj, const std::string& k, const std::string& entry, std::string& out) {
    if (!text(obj, k, entry, out)) return false;
    // An empty text fails both prefix tests, so back() is not evaluated on an empty string.
    if ((out.rfind("http://", 0) != 0 && out.rfind("https://", 0) != 0) || out.back() != '/')
      return fail(entry, "must be an http(s) URL ending with \"/\"");
    return true;
  }
  bool positive(const eng::Json& obj, const std::string& k, const std::string& entry, int64_t& out) {
    const eng::Json* v = member(obj, k, entry);
    if (!v) return false;
    // The type is tested before the value is fetched: 2.5, "5" and 0 are all refused.
    if (!v->is_number_integer() || v->get<int64_t>() <= 0) return fail(entry, "must be a positive integer");
    out = v->get<int64_t>();
    return true;
  }
};

}  // namespace

const VariantSettings& Settings::current() const {
  auto it = variants.find(variant);
  // An unknown variant number falls back to variant 1, and at(1) throws if that is absent too.
  // Settings from parseSettings hold variants 1 to 3, so there the fallback exists.
  return it != variants.end() ? it->second : variants.at(1);
}

eng::Json Settings::masked() const {
  eng::Json j = eng::Json::object();
  j["build"] = release ? "release" : "test";
  j["variant"] = variant;
  j["server_url_test"] = server_url_test;
  j["server_url_release"] = server_url_release;
  // The stars are fixed text, so not even a key's length shows. A new secret field must be masked
  // here as well, since the other entries are copied as they are.
  j["sign_key"] = "***";
  j["verify"] = {{"m", "***"}, {"a", "***"}, {"n", "***"}};
  eng::Json vs = eng::Json::object();
  for (const auto& [n, v] : variants)
    vs[std::to_string(n)] = {{"admin_url", v.admin_url}, {"admin_key", "***"}, {"admin_secret", "***"},
                             {"bundle_id", v.bundle_id}};
  j["variants"] = vs;
  eng::Json meta = eng::Json::object();
  // The local JSON object hides the member of the same name, hence this->meta.
  for (const auto& [k, v] : this->meta) meta[k] = v;
  j["meta"] = meta;
  return j;
}

eng::Result<Settings> parseSettings(const eng::Json& json, const std::string& source) {
  Reader r{source, {}};
  Settings s;
  if (!json.is_object()) return eng::Error{source + ": settings must be a JSON object"};
  std::string build;
  // The allowed values are checked when the entry could be read; otherwise its own error is
  // already recorded.
  if (r.text(json, "build", "build", build) && build != "test" && build != "release")
    r.fail("build", "must be \"test\" or \"release\"");
  s.release = build == "release";
  if (const eng::Json* v = r.member(json, "variant", "variant")) {
    // Any integer is accepted, without a range check; current() deals with numbers that have no
    // variant.
    if (!v->is_number_integer()) r.fail("variant", "must be an integer");
    else s.variant = v->get<int>();
  }
  r.url(json, "server_url_test", "server_url_test", s.server_url_test);
  r.url(json, "server_url_release", "server_url_release", s.server_url_release);
  r.key(json, "sign_key", "sign_key", 32, s.sign_key);
  if (const eng::Json* v = r.member(json, "verify", "verify")) {
    // All three must be positive before the limit check, which divides by m and rearranges the sum
    // so that the check itself does not overflow.
    r.positive(*v, "m", "verify.m", s.verify.m);
    r.positive(*v, "a", "verify.a", s.verify.a);
    r.positive(*v, "n", "verify.n", s.verify.n);
    // (seed * m + a) must stay inside signed 64 bits for every seed below n.
    if (r.error.empty() && (s.verify.n - 1) > (INT64_MAX - s.verify.a) / s.verify.m)
      r.fail("verify", "is too large: (n - 1) * m + a must fit in 63 bits");
  }
  if (const eng::Json* vs = r.member(json, "variants", "variants")) {
    for (int n = 1; n <= 3; ++n) {
      std::string name = std::to_string(n), entry = "variants." + name;
      const eng::Json* v = r.member(*vs, name, entry);
      // Stops at the first absent variant; its error is recorded, so the whole parse fails.
      if (!v) break;
      VariantSettings vr;
      r.url(*v, "admin_url", entry + ".admin_url", vr.admin_url);
      r.key(*v, "admin_key", entry + ".admin_key", 16, vr.admin_key);
      r.key(*v, "admin_secret", entry + ".admin_secret", 32, vr.admin_secret);
      if (r.text(*v, "bundle_id", entry + ".bundle_id", vr.bundle_id) && vr.bundle_id.empty())
        r.fail(entry + ".bundle_id", "must not be empty");
      s.variants[n] = vr;
    }
  }
  if (const eng::Json* meta = r.member(json, "meta", "meta")) {
    // Each of these must be present and a text, but an empty text is accepted, unlike bundle_id.
    for (const char* k : {"APP_NAME", "TERMS", "PRIVACY", "EMAIL", "BUGLY", "APP_CHANNEL"}) {
      std::string v;
      if (r.text(*meta, k, std::string("meta.") + k, v)) s.meta[k] = v;
    }
  }
  if (!r.error.empty()) return eng::Error{r.error};
  return s;
}

eng::Result<Settings> loadSettings(const std::string& path) {
  // Binary mode passes the bytes to the parser without line-end translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return eng::Error{path + ": cannot read the settings file"};
  std::stringstream ss;
  ss << in.rdbuf();
  auto json = eng::parseJson(ss.str(), path);
  if (!json) return json.error();
  return parseSettings(*json, path);
}

std::string findDevSettings(const std::string& executable_path) {
  namespace fs = std::filesystem;
  // The error_code overloads report failure without throwing, so an unreadable directory counts as
  // "not found" and the search goes on.
  std::error_code ec;
  fs::path rel = fs::path("data") / "settings" / "dev.json";
  // The working directory wins over the executable's location, and the path returned in that case
  // stays relative.
  if (fs::exists(rel, ec)) return rel.string();
  if (!executable_path.empty()) {
    // build/bin/x and build/asan/bin/x both sit below the repo root.
    fs::path dir = fs::weakly_canonical(fs::path(executable_path), ec).parent_path();
    // Looks in the executable's directory and three levels above: for build/asan/bin/x these are
    // bin, asan, build and the root. The count also ends the climb at the filesystem root, whose
    // parent is itself.
    for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path())
      if (fs::exists(dir / rel, ec)) return (dir / rel).string();
  }
  return {};
}

}  // namespace farm
