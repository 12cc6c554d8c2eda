/*
 * Builds the reward POST but leaves sending it to the caller, who must first check for the nullptr
 * returned without an API.
 */
#include "client/rewards/reward_request.h"

#include "client/net/api.h"
#include "client/net/ad_report.h"

namespace farm {

std::shared_ptr<APIRequest> CreateRewardRequest(const std::string& path, RewardAd ad) {
  API* api = API::Get();
  if (!api) return nullptr;
  auto request = api->CreateRequest(path, "post");
  request->SetUseAuth(true);
  if (ad == RewardAd::Yes) AdReport::AddParams(*request);
  return request;
}

}  // namespace farm
