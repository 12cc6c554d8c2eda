#include "client/account/gconfig.h"

#include "client/core/records/json_interface.h"
#include "client/core/records/json_tool.h"
#include "client/core/debuger.h"
#include "client/core/context.h"

namespace farm {

using eng::Json;

GConfig& GConfig::Get() { return Context::current().singleton<GConfig>(); }

namespace {

// A JSON null counts as absent, so callers test one condition. The result points into j and lives
// no longer than it.
const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

// An absent or non-object section gives nullopt, and assigning that result drops the section of an
// earlier answer.
template <typename T>
std::optional<T> record(const Json* j) {
  if (!j || !j->is_object()) return std::nullopt;
  return FromJson<T>(*j);
}

// All or nothing: the second clear drops elements that may have been read before a bad one. A
// missing list is left empty without a log line.
template <typename T>
void readList(const Json* j, std::vector<T>& out, const char* what) {
  out.clear();
  if (!j || !j->is_array()) return;
  if (auto status = JsonInterface::ReadInto(*j, out); !status) {
    Debuger::LogError(std::string("配置错误 ") + what + ": " + status.error().message);
    out.clear();
  }
}

// {"custom": {"X": [id, ...]}} -> id; an error text when the path is missing or malformed.
bool unitId(const Json& adUnit, const char* name, std::string& out, std::string& error) {
  const Json* unit = member(adUnit, name);
  const Json* custom = unit ? member(*unit, "custom") : nullptr;
  const Json* x = custom ? member(*custom, "X") : nullptr;
  // The empty test has to stand before the [0] accesses.
  if (!x || !x->is_array() || x->empty() || !((*x)[0].is_string() || (*x)[0].is_number())) {
    error = std::string("ad_unit.") + name + ".custom.X[0] is missing or malformed";
    return false;
  }
  const Json& first = (*x)[0];
  // A numeric id such as 123 becomes the text "123". A string is fetched directly, because dumping
  // it would keep its JSON quotes.
  out = first.is_string() ? first.get<std::string>() : eng::dumpJson(first);
  return true;
}

}  // namespace

void GConfig::InitConfig(const Json& config) {
  GConfig& g = Get();
  const Json* configs = member(config, "configs");
  static const Json kEmpty = Json::object();
  // With an empty object in place of the real one, the sections below take their missing-part path
  // without further checks.
  const Json& c = configs && configs->is_object() ? *configs : kEmpty;
  if (!configs) Debuger::LogError("配置缺少 configs");

  const Json* land = member(c, "land");
  g.landCD.clear();
  g.landGrow.clear();
  readList(land ? member(*land, "cd") : nullptr, g.landCD, "cd");
  readList(land ? member(*land, "grow_cd") : nullptr, g.landGrow, "grow_cd");

  g.wheelConfig = record<WheelConfigBean>(member(c, "wheel"));
  g.orderWheelConfig.reset();
  if (const Json* ow = member(c, "order_wheel"); ow && ow->is_array()) {
    g.orderWheelConfig.emplace();
    readList(ow, *g.orderWheelConfig, "order_wheel");
  }
  // Unlike the wheel and cash sections, a missing invite section leaves the earlier one in place.
  if (auto invite = record<InviteConfigBean>(member(c, "custom_invite"))) g.inviteConfig = std::move(invite);
  SetAdConfig(member(c, "ad_unit") ? *member(c, "ad_unit") : Json());
  g.redeemConfig = record<RedeemConfigBean>(member(c, "cash"));
  // An absent key keeps the current limit. A key that is present but null, or has no "daily_ad",
  // sets 188.
  if (c.contains("other_limit")) {
    int limit = 188;
    if (const Json* other = member(c, "other_limit"))
      if (member(*other, "daily_ad")) limit = JsonTool::GetInt(*other, "daily_ad", 188);
    g.daily_ad_limit = limit;
  }
}

void GConfig::SetAdConfig(const Json& adUnit) {
  GConfig& g = Get();
  std::string error;
  // The chain stops at the first bad id. If "inter" is malformed, "video" is already updated,
  // while the inter, native, full and banner ids keep their old values.
  if (!unitId(adUnit, "video", g.reward_unit_id, error) || !unitId(adUnit, "inter", g.inter_unit_id, error) ||
      !unitId(adUnit, "native", g.native_unit_id, error) || !unitId(adUnit, "full", g.full_unit_id, error)) {
    Debuger::LogError("广告配置报错:" + error);
    return;
  }
  // The banner is optional: its absence is no error and keeps the earlier id.
  if (member(adUnit, "banner") && !unitId(adUnit, "banner", g.banner_unit_id, error)) Debuger::LogError("广告配置报错:" + error);
}

int GConfig::AdLimit() { return Get().daily_ad_limit; }
std::string GConfig::RewardUnitID() { return Get().reward_unit_id; }
std::string GConfig::InterUnitID() { return Get().inter_unit_id; }
std::string GConfig::NativeUnitID() { return Get().native_unit_id; }
std::string GConfig::FullUnitID() { return Get().full_unit_id; }
std::string GConfig::BannerUnitID() { return Get().banner_unit_id; }

int GConfig::GetLandCD(int index) {
  auto& v = Get().landCD;
  return index >= 0 && size_t(index) < v.size() ? v[size_t(index)] : 0;
}

float GConfig::GetLandGrow(int index) {
  auto& v = Get().landGrow;
  return index >= 0 && size_t(index) < v.size() ? v[size_t(index)] : 0.0f;
}

// The two lists can differ in length: with 6 cooldowns and 4 grow times, index 4 has a cooldown
// but is no complete plot.
bool GConfig::HasLand(int index) {
  GConfig& g = Get();
  return index >= 0 && size_t(index) < g.landCD.size() && size_t(index) < g.landGrow.size();
}

const std::vector<WheelCashBean>& GConfig::GetWheelCashConfig() {
  // Static, so the returned reference stays valid when there is no wheel section.
  static const std::vector<WheelCashBean> kNone;
  auto& w = Get().wheelConfig;
  return w ? w->cash : kNone;
}

const WheelCashBean* GConfig::GetWheelCashConfig(int index) {
  auto& cash = GetWheelCashConfig();
  return index >= 0 && size_t(index) < cash.size() ? &cash[size_t(index)] : nullptr;
}

const WheelItemBean* GConfig::GetWheelConfig(int order) {
  auto& w = Get().wheelConfig;
  if (!w || order < 1 || size_t(order) > w->items.size()) return nullptr;
  return &w->items[size_t(order - 1)];
}

const WheelItemBean* GConfig::GetOWConfigByOrder(int order) {
  auto& ow = Get().orderWheelConfig;
  if (!ow || order < 1 || size_t(order) > ow->size()) return nullptr;
  return &(*ow)[size_t(order - 1)];
}

const std::vector<RedeemLimitBean>* GConfig::GetRedeemLimitConfig(int day) {
  auto& r = Get().redeemConfig;
  return r ? r->condition.find("day_" + std::to_string(day)) : nullptr;
}

// Matches the item's own order field, not its position; with duplicates the first one wins.
const RedeemItemBean* GConfig::GetItemByOrder(int order) {
  auto& r = Get().redeemConfig;
  if (!r) return nullptr;
  for (auto& item : r->list)
    if (item.order == order) return &item;
  return nullptr;
}

const RedeemLimitBean* GConfig::GetLimitByOrder(int day, int order) {
  const auto* limits = GetRedeemLimitConfig(day);
  if (!limits) return nullptr;
  for (auto& l : *limits)
    if (l.order == order) return &l;
  return nullptr;
}

const InviteConfigBean* GConfig::GetInviteConfig() {
  auto& i = Get().inviteConfig;
  return i ? &*i : nullptr;
}

}  // namespace farm
