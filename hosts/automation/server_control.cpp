/*
 * Sends one request to the server's control endpoint and blocks the calling thread until the
 * answer callback has run, so callers get a plain result in place of a callback.
 */
#include "hosts/automation/server_control.h"

#include <chrono>
#include <optional>
#include <thread>

#include "engine/http/http_client.h"

namespace host {

eng::Result<eng::Json> serverControl(const std::string& serverApi, const std::string& what, const eng::Json& body) {
  if (!serverApi.ends_with("api/")) return eng::Error{"server control: " + serverApi + " does not end in api/"};
  eng::HttpRequest r;
  r.method = body.is_null() ? eng::HttpMethod::Get : eng::HttpMethod::Post;
  // Cuts the four characters of "api/" and keeps the slash before them: a base ending in "/api/"
  // ends in "/control/clock" for a `what` of "clock".
  r.url = serverApi.substr(0, serverApi.size() - 4) + "control/" + what;
  if (!body.is_null()) r.setJsonBody(eng::dumpJson(body));
  r.timeoutSeconds = 10;
  r.maxBodyBytes = size_t(256) << 20;  // the ledger of a long monkey run is megabytes
  eng::HttpClient http;
  std::optional<eng::HttpResponse> got;
  http.send(std::move(r), [&](eng::HttpResponse response) { got = std::move(response); });
  while (!got) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    http.poll();
  }
  auto j = eng::parseJson(got->body, "control/" + what);
  // A 200 whose body does not parse is an error too.
  if (got->status != 200 || !j)
    return eng::Error{"control/" + what + ": the server answered " + std::to_string(got->status) + " " +
                      got->body.substr(0, 200)};
  return *j;
}

}  // namespace host
