#pragma once
// The ad report parameters that every reward claimed after a rewarded video carries.
#include <optional>
#include <string>

#include "client/net/api_request.h"

namespace farm {

// The record of the last rewarded video that every claim earned with a video reports. The ad
// centre updates it when a video completes; until then it holds the starting values.
struct AdReport {
  int click_times = 0;
  std::optional<std::string> reward_custom_data;
  std::string reven = "0.001";
  std::string ad_source = "Default";
  std::string network_id = "Default";

  static AdReport& Get();
  // "network_click", "network_extra_id", "network_worth", "ad_source", "network_id", in order.
  static void AddParams(APIRequest& request);
  // The revenue text as a float written back as its shortest decimal text, never in exponent
  // form ("1.5E-05" gives "0.000015"); text that does not parse gives "0".
  static std::string Worth(const std::string& reven);
};

}  // namespace farm
