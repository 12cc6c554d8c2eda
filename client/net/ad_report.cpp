/*
 * Turns the record of the last rewarded video into request parameters, read from one shared
 * instance at the moment of the call.
 */
#include "client/net/ad_report.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "client/core/context.h"
#include "engine/base/number_text.h"

namespace farm {

AdReport& AdReport::Get() { return Context::current().singleton<AdReport>(); }

std::string AdReport::Worth(const std::string& reven) {
  const char* begin = reven.c_str();
  char* end = nullptr;
  float value = std::strtof(begin, &end);
  // strtof leaves `end` at the start when it finds no number. That case, infinity and NaN all
  // become 0, so "inf" is never sent on.
  if (end == begin || !std::isfinite(value)) value = 0;
  return eng::plainDecimal(value);
}

void AdReport::AddParams(APIRequest& request) {
  const AdReport& r = Get();
  request.AddParam("network_click", r.click_times);
  request.AddParam("network_extra_id", r.reward_custom_data.value_or(""));
  request.AddParam("network_worth", Worth(r.reven));
  request.AddParam("ad_source", r.ad_source);
  request.AddParam("network_id", r.network_id);
}

}  // namespace farm
