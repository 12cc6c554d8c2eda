#pragma once
#include <string>
#include <string_view>

namespace farm::server {

// One HTTP exchange, independent of the HTTP library, so the servers can be tested and
// benchmarked without it.
struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string path;    // without the query, e.g. "/api/user/guest"
  std::string query;   // raw text after "?", not decoded
  std::string body;
  std::string content_type;
  std::string authorization;
  bool has_authorization = false;
  std::string remote_addr;
  std::string host;  // the "Host" header: how the client reached the server

  // True when the media type of `content_type` is exactly `type` (case aside), whatever
  // parameters follow it: "application/json; charset=utf-8" is "application/json",
  // "application/jsonp" is not.
  bool hasMediaType(std::string_view type) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  int delay_ms = 0;   // hold the answer back this long
  bool drop = false;  // close the connection instead of answering
};

}  // namespace farm::server
