// The game server's request handling behind the signature, over every path it answers. The
// first byte holds the flags (0x80: no login token, 0x40: sent as it came, unsigned), the
// second picks the path: each API endpoint, the avatar and invite pages, or an unknown path.
// The rest is the body. A body that is a JSON object of texts is completed with the common
// parameters and the endpoint's own (where it leaves them out) and signed as a client would,
// so the handlers behind the checks see the fuzzed values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/server_fixture.h"

namespace {

using farm::server::HttpRequest;
using farm::server::ParamKind;

std::string sample(ParamKind kind) {
  switch (kind) {
    case ParamKind::Int: return "1";
    case ParamKind::Plot: return "1";
    case ParamKind::Number: return "0.001";
    case ParamKind::JsonText: return "{}";
    case ParamKind::NonEmpty: return "x";
    default: return "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::Servers s;
  s.tick();
  if (size < 2) return 0;
  bool auth = (data[0] & 0x80) == 0, raw = (data[0] & 0x40) != 0;
  size_t pick = data[1] % (s.endpoints.size() + 3);
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  if (pick >= s.endpoints.size()) {
    // The pages are GETs named by the rest of the input; then a path no endpoint has.
    HttpRequest q;
    q.method = raw ? "POST" : "GET";
    q.remote_addr = "127.0.0.1";
    q.host = text.substr(0, text.find('\n'));
    std::string name = text.substr(text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    size_t which = pick - s.endpoints.size();
    q.path = which == 0 ? "/avatar/" + name : which == 1 ? "/invite/" + name : "/api/" + name;
    farm::server::HttpResponse res = which == 2 ? s.game->handle(q) : s.game->page(q);
    fuzzing::require(res.status >= 200 && res.status < 600);
    return 0;
  }

  const farm::server::Endpoint& ep = s.endpoints[pick];
  HttpRequest q;
  auto body = eng::parseJson(text, "fuzz");
  bool texts = !raw && body && body->is_object();
  std::map<std::string, std::string> params = s.common();
  for (const auto& param : ep.params) params[param.name] = sample(param.kind);
  if (texts)
    for (const auto& [n, v] : body->items()) {
      if (!v.is_string()) texts = false;
      else if (n != "signature") params[n] = v.get<std::string>();
    }
  if (texts) {
    q = s.signedCall(ep.path, params, auth);
  } else {
    // Not signable: sent as it came, to reach the checks in front of the signature.
    q.method = ep.get ? "GET" : "POST";
    q.path = "/api/" + ep.path;
    q.query = ep.get ? text : "";
    q.body = ep.get ? "" : text;
    q.content_type = "application/json";
    q.has_authorization = auth;
    q.authorization = s.token;
  }
  farm::server::HttpResponse res = s.game->handle(q);
  auto answer = eng::parseJson(res.body, "answer");
  fuzzing::require(answer && answer->is_object() && answer->contains("code"));  // every answer is an envelope
  return 0;
}
