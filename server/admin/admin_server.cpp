/*
 * Serves signed form reports. A request passes one chain of checks in AdminServer::handle: route,
 * method, media type, form, size bounds, required parameters, app key, signature and, for the
 * settings routes, the login token. The first failure ends the chain with its own code, and only a
 * request that passes them all is written to the store. The route table drives both the size and
 * the parameter checks. Everything up to the signature works on the request and the settings
 * alone; the mutex is taken only after that, for the calls into the store.
 */
#include "server/admin/admin_server.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto.h"


namespace farm::server {
namespace {

// What a value must look like to pass valid(). It is a check only: the value is stored as the text
// that was sent, never converted.
enum class Kind { Text, Decimal, Integer, Base64Json, Base64 };

// Bounds of a form: every value is stored as it came, so none may grow without limit.
constexpr size_t kMaxParams = 32;
constexpr size_t kMaxName = 64;
constexpr size_t kMaxText = 256;  // any value without a bound of its own

// The constructor is implicit on purpose of the tables below: {"af_id"} alone makes a text
// parameter of at most 256 bytes. The name is not copied, so it must be a string literal.
struct Param {
  Param(const char* n, Kind k = Kind::Text, size_t m = kMaxText) : name(n), kind(k), max(m) {}
  const char* name;
  Kind kind;
  size_t max;  // bytes, as decoded from the form
};
struct Route {
  const char* path;
  std::vector<Param> params;
  // The settings of a user: read and written only with that user's login token.
  bool owner_only = false;
};

// Built on the first call and unchanged afterwards; handle() keeps a pointer to an entry for the
// whole request. Each parameter listed is required, so adding one to a route refuses clients that
// do not send it.
const std::vector<Route>& routes() {
  static const std::vector<Route> r = {
      {"api/login", {{"af_id"}, {"idfa"}, {"timezone"}, {"user_id"}, {"oaid"}}},
      {"api/device",
       {{"af_id"}, {"idfa"}, {"user_id"}, {"timezone"}, {"oaid"}, {"media_source"}, {"mac"}, {"imei"},
        {"android_id"}, {"device_info", Kind::Base64Json, 4096}}},
      {"api/init_conf", {}},
      {"api/save_setting", {{"af_id"}, {"idfa"}, {"user_id"}, {"content", Kind::Text, 16384}}, true},
      {"api/get_setting", {{"af_id"}, {"idfa"}, {"user_id"}, {"identify_field"}}, true},
      {"api/ad_worth",
       {{"af_id"}, {"network_id"}, {"ad_source"}, {"revenue", Kind::Decimal}, {"extra_id"}, {"type", Kind::Integer}}},
      {"api/ab_test_tag",
       {{"af_id"}, {"test_no", Kind::Integer}, {"test_name"}, {"test_group"}, {"test_group_name"}}},
      {"api/ad_click", {{"af_id"}, {"network_id"}, {"ad_source"}, {"revenue", Kind::Decimal}, {"type", Kind::Integer}}},
      {"api/ad_show", {{"af_id"}, {"content", Kind::Base64, 65536}}},
  };
  return r;
}

// Required on every route, ahead of the route's own parameters.
const std::vector<Param> kCommon = {
    {"bundle_id"}, {"timestamp", Kind::Integer}, {"version"}, {"nonce"}, {"signature"}, {"app_key"}};

// Text accepts anything, the empty string included; the number kinds need at least one digit.
bool valid(Kind kind, const std::string& v) {
  auto digits = [](const std::string& s, size_t from) {
    // Refuses an empty run of digits, so "" and a lone "-" are not integers.
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i)
      if (!std::isdigit((unsigned char)s[i])) return false;
    return true;
  };
  switch (kind) {
    case Kind::Text: return true;
    case Kind::Integer: return digits(v, v.rfind('-', 0) == 0 ? 1 : 0);
    case Kind::Decimal: {
      size_t dot = v.find('.');
      if (dot == std::string::npos) return digits(v, 0);
      // Digits are needed on both sides of the first dot: "1.5" passes, while ".5", "5.", "-1.5"
      // and "1.2.3" (whose rest is "2.3") do not.
      return digits(v.substr(0, dot), 0) && digits(v.substr(dot + 1), 0);
    }
    case Kind::Base64: return eng::crypto::base64Decode(v).has_value();
    case Kind::Base64Json: {
      auto raw = eng::crypto::base64Decode(v);
      if (!raw) return false;
      auto j = eng::parseJson(*raw);
      return j && j->is_object();
    }
  }
  return false;
}

// Refusals keep the HTTP status at its default of 200; the outcome is told by "code" in the body
// alone.
HttpResponse reply(int code, const std::string& msg, eng::Json data = eng::Json::object()) {
  HttpResponse r;
  r.body = eng::dumpJson({{"code", code}, {"msg", msg}, {"data", std::move(data)}});
  return r;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower((unsigned char)c));
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Undoes form encoding: "a+b%2Bc" becomes "a b+c", as %2B is 2 * 16 + 11 = 43, the plus sign.
// False on a cut or non-hex escape, with `out` then holding only the part decoded so far.
bool formDecode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out.push_back(' ');
    } else if (in[i] == '%') {
      // Both hex digits must lie inside the text: "%4" at the end is refused, "%41" is not.
      if (i + 2 >= in.size()) return false;
      int h = hex(in[i + 1]), l = hex(in[i + 2]);
      if (h < 0 || l < 0) return false;
      out.push_back(char(h * 16 + l));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return true;
}

}  // namespace

std::string adminUrlEncode(const std::string& value) {
  static const std::string escaped = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a negative char would shift to a negative index into `digits`.
  // Bytes outside ASCII are escaped one by one, so UTF-8 "é" gives "%C3%A9", and a space gives
  // "%20", not "+".
  for (unsigned char c : value) {
    bool printable = c > 0x20 && c < 0x7f;
    if (printable && escaped.find(char(c)) == std::string::npos) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::string adminSignature(const std::map<std::string, std::string>& params, const std::string& app_key,
                           const std::string& secret) {
  // std::map orders by bytes, which matches UTF-16 code-unit order for the ASCII names used.
  std::string text;
  // Each parameter adds "name=value&", or "name&" when its value is empty. With a = "1 2", b
  // empty, key "K" and secret "S" the hashed text is "a=1%202&b&app_key=ks".
  for (const auto& [name, value] : params) {
    if (name == "signature" || name == "app_key") continue;
    text += name;
    std::string enc = adminUrlEncode(value);
    if (!enc.empty()) text += "=" + enc;
    text += "&";
  }
  text += "app_key=" + app_key + secret;
  // Lowers the whole text, the escapes' hex digits, the key and the secret included; a signer that
  // skips this gets another hash.
  for (char& c : text) c = char(std::tolower((unsigned char)c));
  std::string md5 = eng::crypto::md5Hex(text);
  for (char& c : md5) c = char(std::toupper((unsigned char)c));
  return md5;
}

// Adds to `out` without clearing it, so a name already there counts as repeated. Empty pairs are
// skipped and a name without "=" gets an empty value: "a=1&&b" gives a = "1" and b = "".
bool parseForm(const std::string& body, std::map<std::string, std::string>& out) {
  size_t start = 0;
  while (start < body.size()) {
    size_t amp = body.find('&', start);
    std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      // Splits at the first "=" only, before decoding: "a=b=c" is the value "b=c", and an escaped
      // "=" in a name does not split it.
      size_t eq = pair.find('=');
      std::string name, value;
      if (!formDecode(pair.substr(0, eq), name) || name.empty()) return false;
      if (eq != std::string::npos && !formDecode(pair.substr(eq + 1), value)) return false;
      // Names are compared after decoding, so "a=1&%61=2" is a repeat and refused.
      if (!out.emplace(name, value).second) return false;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return true;
}

AdminServer::AdminServer(Store& store, std::mutex& store_mutex, Settings settings, std::function<int64_t()> clock)
    : store_(store), mutex_(store_mutex), settings_(std::move(settings)), clock_(std::move(clock)) {}

HttpResponse AdminServer::handle(const HttpRequest& req) {
  // Drops one leading slash to match the table; reports are stored under this form, such as
  // "api/login".
  std::string path = req.path.rfind('/', 0) == 0 ? req.path.substr(1) : req.path;
  const Route* route = nullptr;
  for (const Route& r : routes())
    if (path == r.path) route = &r;
  if (!route) return reply(1404, "unknown path \"" + path + "\"");
  if (req.method != "POST") return reply(1002, path + " must be sent as POST");
  if (!req.hasMediaType("application/x-www-form-urlencoded"))
    return reply(1002, "the body must be application/x-www-form-urlencoded");
  std::map<std::string, std::string> params;
  if (!parseForm(req.body, params)) return reply(1002, "malformed form body");
  if (params.size() > kMaxParams) return reply(1002, "more than " + std::to_string(kMaxParams) + " parameters");
  // The limit for a name; one that neither list knows is still accepted, under the general limit
  // of 256 bytes.
  auto bound = [route](const std::string& name) {
    for (const auto* list : {&kCommon, &route->params})
      for (const Param& p : *list)
        if (name == p.name) return p.max;
    return kMaxText;
  };
  for (const auto& [name, value] : params) {
    if (name.size() > kMaxName) return reply(1002, "a parameter name is longer than " + std::to_string(kMaxName) + " bytes");
    if (value.size() > bound(name))
      return reply(1004, "parameter \"" + name + "\" is longer than " + std::to_string(bound(name)) + " bytes");
  }
  // Common parameters come first, so they are also the first reported missing. From here on,
  // params[...] of a listed name finds an entry and inserts none.
  for (const auto* list : {&kCommon, &route->params})
    for (const Param& p : *list) {
      auto it = params.find(p.name);
      if (it == params.end()) return reply(1003, std::string("missing parameter \"") + p.name + "\"");
      if (!valid(p.kind, it->second)) return reply(1004, std::string("malformed parameter \"") + p.name + "\"");
    }
  // 0 stands for "no match", so a variant numbered 0 could not be used here.
  int variant = 0;
  for (const auto& [n, v] : settings_.variants)
    if (eng::crypto::sameSecret(v.admin_key, params["app_key"])) variant = n;
  if (variant == 0) return reply(1001, "unknown app_key");
  const VariantSettings& v = settings_.variants.at(variant);
  // The signature covers every parameter sent, those unknown to the route included.
  if (!eng::crypto::sameSecret(adminSignature(params, v.admin_key, v.admin_secret), params["signature"])) {
    eng::log::info("farm-server admin: " + path + " refused: bad signature");
    return reply(1001, "bad signature");
  }
  eng::Json stored = eng::Json::object();
  for (const auto& [k, val] : params) stored[k] = val;

  std::lock_guard lock(mutex_);
  // Every build signs with the same secret, and the signature ignores the case of the values,
  // so it says nothing about who sends. A user's settings need the login token the game server
  // gave that user, for exactly that user id.
  if (route->owner_only) {
    // Three outcomes: an error from the store, no token row, or a row. A missing or empty header
    // counts as no row without a lookup.
    auto row = req.has_authorization && !req.authorization.empty() ? store_.token(req.authorization)
                                                                    : eng::Result<std::optional<Store::TokenRow>>(std::nullopt);
    if (!row) return reply(1500, "server error");
    // A token is already dead at the very moment it expires.
    if (!*row || (*row)->expires_at <= clock_() || !eng::crypto::sameSecret((*row)->user_id, params["user_id"]))
      return reply(1001, "the settings of a user need that user's login token in \"authorization\"");
  }
  // Comes after the token check, so a refused settings request leaves no report.
  if (auto st = store_.addReport(path, variant, eng::dumpJson(stored), clock_()); !st)
    return reply(1500, "server error");
  if (path == "api/save_setting") {
    if (auto st = store_.saveSetting(params["user_id"], params["content"]); !st) return reply(1500, "server error");
  }
  if (path == "api/get_setting") {
    auto s = store_.setting(params["user_id"]);
    if (!s) return reply(1500, "server error");
    // A user with nothing saved gets code 0 and empty content, not an error.
    return reply(0, "ok", {{"content", s->value_or("")}});
  }
  return reply(0, "ok");
}

}  // namespace farm::server
