/*
 * Signs and sends test requests over libcurl and starts the servers that answer them. A game call
 * joins the common and own parameters, signs them, and passes them to `raw`, which sends them as a
 * query or a JSON body and parses the reply. `raw` takes the signature as given, so a test can
 * also send a wrong one. A guest login stores the token that later authorized calls put in both
 * the header and the signature. Settings, rules or servers that fail to load or start throw.
 */
#include "tests/server/support/support.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <chrono>
#include <stdexcept>

#include "engine/crypto/crypto.h"

namespace farmtest {

// With token "T", key "K" and parameters b=2, a=1, the hashed text is "Ta=1&b=2K". An entry named
// "signature" is dropped, since a signature cannot cover itself.
std::string gameSignature(const std::string& token, const Params& params, const std::string& key) {
  Params sorted;
  for (const auto& p : params)
    if (p.first != "signature") sorted.push_back(p);
  // std::sort does not keep the order of equal names, so a name given twice has no fixed place in
  // the signed text.
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::string text = token;
  for (size_t i = 0; i < sorted.size(); ++i) text += (i ? "&" : "") + sorted[i].first + "=" + sorted[i].second;
  return eng::crypto::sha1Hex(text + key);
}

// Works byte by byte, so a UTF-8 character becomes several escapes. "a b/" gives "a%20b%2F": a
// space is %20, not "+".
std::string adminEscape(const std::string& value) {
  const std::string keep = "()*-._~";
  std::string out;
  char buf[4];
  // The byte must be unsigned: std::isalnum is undefined for negative values, and %02X would print
  // a sign-extended number.
  for (unsigned char c : value) {
    if (std::isalnum(c) || keep.find(char(c)) != std::string::npos) {
      out.push_back(char(c));
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// With parameters b="" and a="X y", app key "K" and secret "S", the hashed text is
// "a=x%20y&b&app_key=ks". An empty value leaves just the name, without "=".
std::string adminSignature(const Params& params, const std::string& app_key, const std::string& secret) {
  Params sorted = params;
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [n, v] : sorted) {
    std::string e = adminEscape(v);
    text += n + (e.empty() ? "" : "=" + e) + "&";
  }
  text += "app_key=" + app_key + secret;
  // Lowering comes after everything is joined, so it also covers the key, the secret and the hex
  // digits of the escapes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::string md5 = eng::crypto::md5Hex(text);
  std::transform(md5.begin(), md5.end(), md5.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return md5;
}

namespace {
// libcurl may deliver one body in several pieces, hence the append. Returning any other number
// than it passed in would abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}
}  // namespace

// An HTTP error such as 404 still counts as a working transport, because libcurl is not told to
// fail on it. When no response arrives, `status` is 0.
HttpResult http(const std::string& method, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers) {
  HttpResult r;
  CURL* c = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  // Keeps libcurl from using signals for its timeouts, which do not mix with a process running
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so `body` has to live until the transfer ends.
    // The explicit size lets it contain NUL bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
  }
  auto start = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(c);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.transport_ok = rc == CURLE_OK;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return r;
}

farm::Settings devSettings() {
  auto s = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
  if (!s) throw std::runtime_error(s.error().message);
  return *s;
}

GameClient::GameClient(std::string base_url, farm::Settings s, std::string u)
    : settings(std::move(s)), base(std::move(base_url)), udid(std::move(u)) {}

// Two calls within second 1000 get the stamps 1000 and 1001, so a quick series runs ahead of the
// clock. `last_stamp` is mutable because this const method advances it.
Params GameClient::common() const {
  // A stamp of its own per request: the server takes a second request with the same stamp
  // and signature for a resend of the first.
  last_stamp = std::max<int64_t>(std::time(nullptr), last_stamp + 1);
  return {{"udid", udid},
          {"bundle_id", settings.current().bundle_id},
          {"version", "5"},
          {"timestamp", std::to_string(last_stamp)}};
}

// A null `tok` leaves the authorization header out. Query values are not escaped here, so GET
// parameters have to be URL-safe already.
Answer GameClient::raw(const std::string& path, const std::string& method, const Params& all,
                       const std::string* tok, const std::string& signature) {
  std::vector<std::string> headers;
  if (tok) headers.push_back("authorization: " + *tok);
  HttpResult h;
  if (method == "GET") {
    Params sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string q;
    for (const auto& [n, v] : sorted) q += n + "=" + v + "&";
    q += "signature=" + signature;
    h = http("GET", base + path + "?" + q, "", headers);
  } else {
    eng::Json body = eng::Json::object();
    for (const auto& [n, v] : all) body[n] = v;
    body["signature"] = signature;
    headers.push_back("Content-Type: application/json");
    h = http("POST", base + path, eng::dumpJson(body), headers);
  }
  Answer a{h, nullptr};
  // A body that is not JSON leaves the envelope null, and `code()` then reports -1.
  auto j = eng::parseJson(h.body);
  if (j) a.envelope = *j;
  return a;
}

// Without `auth`, or before a login, the signature is made with an empty token and no header is
// sent, so the two agree.
Answer GameClient::call(const std::string& path, const Params& own, bool auth) {
  Params all = common();
  all.insert(all.end(), own.begin(), own.end());
  std::string tok = auth ? token : "";
  return raw(path, path == "upgrade/check" ? "GET" : "POST", all, auth && !token.empty() ? &token : nullptr,
             gameSignature(tok, all, settings.sign_key));
}

Answer GameClient::guestLogin() {
  Answer a = call("user/guest", {{"timezone", "Asia/Shanghai"}, {"language", "zh"},
                                 {"device_info", R"({"name":"desk","os":"Linux"})"}},
                  false);
  // A refused login leaves the earlier token and user id in place.
  if (a.code() == 0) {
    token = a.data()["authorization"].get<std::string>();
    user_id = a.data()["user_id"].get<std::string>();
  }
  return a;
}

Params adReport() {
  return {{"network_click", "0"}, {"network_extra_id", ""}, {"network_worth", "0.001"},
          {"ad_source", "Default"}, {"network_id", "Default"}};
}

eng::Json oneTierRedeemRules() {
  return {{"initial_chips", 20000},
          {"cash",
           {{"condition", {{"day_1", {{{"order", 1}, {"type", "ad"}, {"amount", 0}}}}}},
            {"list", {{{"order", 1}, {"chips", 3000}, {"cash", 0.3}}}}}}};
}

// Port 0 asks the system for a free port, so test programs can run side by side; the addresses
// below read the real port from `host`. Throwing on failure means a constructed object has a
// started host.
Servers::Servers(const std::string& db, eng::Json overrides, uint64_t seed) {
  farm::server::HostOptions o;
  o.port = 0;
  o.admin_port = 0;
  o.db = db;
  o.settings = devSettings();
  auto rules = farm::server::parseRules(overrides, "test rules");
  if (!rules) throw std::runtime_error(rules.error().message);
  o.rules = *rules;
  o.seed = seed;
  auto h = farm::server::ServerHost::start(o);
  if (!h) throw std::runtime_error(h.error().message);
  host = std::move(*h);
}

std::string Servers::api() const { return "http://127.0.0.1:" + std::to_string(host->port()) + "/api/"; }
std::string Servers::control() const { return "http://127.0.0.1:" + std::to_string(host->port()) + "/control/"; }
std::string Servers::admin() const { return "http://127.0.0.1:" + std::to_string(host->adminPort()) + "/"; }

// A failed connection and a reply that is not JSON both come back as null, and the HTTP status is
// dropped.
eng::Json Servers::controlPost(const std::string& what, const eng::Json& body) {
  auto r = http("POST", control() + what, eng::dumpJson(body), {"Content-Type: application/json"});
  auto j = eng::parseJson(r.body);
  return j ? *j : eng::Json();
}

eng::Json Servers::controlGet(const std::string& what) {
  auto r = http("GET", control() + what, "", {});
  auto j = eng::parseJson(r.body);
  return j ? *j : eng::Json();
}

}  // namespace farmtest
