// The attribution server: the first byte picks the path (one of the nine or an unknown one) and
// the flags (0x80: sent as it came, unsigned; 0x40: with the guest's login token); the rest is
// the form body ("@user" stands for the guest's user id). A signed input has its fields decoded, the common parameters added where it
// leaves them out, and is signed and encoded again as the client does, so the checks behind
// the signature see the fuzzed values. Every answer is an envelope with a code, and a user's
// settings are never answered without that user's token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/server_fixture.h"

namespace {

const std::vector<std::string> kPaths = {"api/login",    "api/device",      "api/init_conf",
                                         "api/save_setting", "api/get_setting", "api/ad_worth",
                                         "api/ab_test_tag",  "api/ad_click",    "api/ad_show",
                                         "api/unknown"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::Servers s;
  s.tick();
  if (size < 1) return 0;
  bool raw = (data[0] & 0x80) != 0, with_token = (data[0] & 0x40) != 0;
  std::string path = kPaths[(data[0] & 0x3f) % kPaths.size()];
  std::string text = fuzzing::withUser(std::string(reinterpret_cast<const char*>(data + 1), size - 1), s.user_id);

  farm::server::HttpRequest q;
  q.method = "POST";
  q.path = "/" + path;
  q.content_type = "application/x-www-form-urlencoded";
  q.remote_addr = "127.0.0.1";
  if (with_token) {
    q.has_authorization = true;
    q.authorization = s.token;
  }
  std::map<std::string, std::string> params;
  if (!raw && farm::server::parseForm(text, params)) {
    const farm::VariantSettings& v = s.settings.current();
    params.insert({{"bundle_id", v.bundle_id}, {"timestamp", "1700000000"}, {"version", "5"}, {"nonce", "aZ09xy"}});
    params.erase("signature");
    params["app_key"] = v.admin_key;
    params["signature"] = farm::server::adminSignature(params, v.admin_key, v.admin_secret);
    for (const auto& [n, val] : params)
      q.body += (q.body.empty() ? "" : "&") + farm::server::adminUrlEncode(n) + "=" + farm::server::adminUrlEncode(val);
  } else {
    q.body = text;
  }
  farm::server::HttpResponse res = s.admin->handle(q);
  auto answer = eng::parseJson(res.body, "attribution answer");
  fuzzing::require(answer && answer->is_object() && answer->contains("code"));
  bool settings = path == "api/save_setting" || path == "api/get_setting";
  if (settings && answer->value("code", -1) == 0)
    fuzzing::require(with_token && params.count("user_id") && params["user_id"] == s.user_id);
  return 0;
}
