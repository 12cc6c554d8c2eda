#pragma once
// The request every reward activity sends: an authorised POST, with the ad report of the last
// video when the reward follows one.
#include <memory>
#include <string>

#include "client/net/api_request.h"

namespace farm {

enum class RewardAd { No, Yes };

// nullptr once the API has gone (shutdown).
std::shared_ptr<APIRequest> CreateRewardRequest(const std::string& path, RewardAd ad);

}  // namespace farm
