/*
 * Prepares requests through the API and starts them with a shared time-out. Once the API is gone
 * there is no request: null passes through Post, Get and Send without effect.
 */
#include "client/net/game_call.h"

#include "client/net/ad_report.h"

namespace farm {

namespace {

std::shared_ptr<APIRequest> create(const std::string& path, const char* method, bool auth, API* api) {
  if (!api) api = API::Get();
  if (!api) return nullptr;
  auto request = api->CreateRequest(path, method);
  request->SetUseAuth(auth);
  request->SetUnknownResends(API::kMaxUnknownResends);
  return request;
}

}  // namespace

std::shared_ptr<APIRequest> GameCall::Post(const std::string& path, WithAd ad, API* api) {
  auto request = create(path, "post", true, api);
  // Added before Send, which signs the parameters.
  if (request && ad == WithAd::Yes) AdReport::AddParams(*request);
  return request;
}

std::shared_ptr<APIRequest> GameCall::Get(const std::string& path, API* api) { return create(path, "get", false, api); }

void GameCall::Send(const std::shared_ptr<APIRequest>& request, Failed failed) {
  if (!request) return;
  // Runs after the failure handlers added earlier, as they are called in order.
  if (failed) request->AddFailedHandler(std::move(failed));
  request->Send(kTimeout);
}

}  // namespace farm
