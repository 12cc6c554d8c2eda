#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/settings/settings.h"
#include "server/core/exchange.h"
#include "server/core/store.h"

namespace farm::server {

// The attribution server: nine form-POST report endpoints under "/api/", each MD5-signed with
// the app key and secret of a build variant. Every accepted report is stored; a refused one
// is stored nowhere. Answers are JSON objects with "code" (0 = stored), "msg" and "data".
class AdminServer {
 public:
  AdminServer(Store& store, std::mutex& store_mutex, Settings settings, std::function<int64_t()> clock);
  HttpResponse handle(const HttpRequest& req);

 private:
  Store& store_;
  std::mutex& mutex_;
  Settings settings_;
  std::function<int64_t()> clock_;
};

// The attribution signature of `params` (without "signature" and "app_key"): upper-case MD5.
std::string adminSignature(const std::map<std::string, std::string>& params, const std::string& app_key,
                           const std::string& secret);
// The value escaping the attribution signature uses.
std::string adminUrlEncode(const std::string& value);
// application/x-www-form-urlencoded body to pairs; false on a repeated or malformed name.
bool parseForm(const std::string& body, std::map<std::string, std::string>& out);

}  // namespace farm::server
