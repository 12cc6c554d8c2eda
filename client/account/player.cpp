/*
 * Takes server answers into the player's state and works out from it the figures the interface
 * shows. A login answer replaces nearly all of that state in one go; later answers come in
 * piecemeal through the setters, and those for the wheel and the piggy bank also dispatch an
 * event. Two balances are kept: the shown one, and the newest one, which ApplyBalanceCache copies
 * over it. Chips are not stored as shown: they are recomputed from the balance, the plots'
 * timestamps, the configured timers and the server time, so they rise as crops grow without a new
 * answer.
 */
#include "client/account/player.h"

#include <cstdint>

#include "client/account/gconfig.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/event_center.h"
#include "client/core/records/json_tool.h"
#include "client/core/utils/utils.h"
#include "common/verify/verify_target.h"
#include "client/net/api.h"

namespace farm {

namespace {

int64_t serverTimeMs() {
  if (API* api = API::Get()) return api->GetServerTimeMs();
  return Utils::GetTimeStamp(false);
}

void dispatch(int32_t id) { EventCenter::Get(GameElement::Default).Dispatch(id); }


}  // namespace

void Land::Update(const LandGameBean& info) {
  lands = info.lands;
  storage = info.storage;
  water = info.water;
}

const LandInfoBean* Land::GetLandInfo(int index) const {
  // The pointer goes into the plot vector, so it must not be kept across the next Update, which
  // replaces that vector.
  return index >= 0 && size_t(index) < lands.size() ? &lands[size_t(index)] : nullptr;
}

int64_t Land::GetTimestamp(int index) const {
  const LandInfoBean* p = GetLandInfo(index);
  return p ? p->timestamp : 0;
}

Player::Player() { account.Read(); }

Player& Player::Get() { return Context::current().singleton<Player>(); }

void Player::OnLoinSuccess(const LoginInfoBean& info) {
  Player& p = Get();
  p.account.SetUserId(info.user_id);
  p.account.SetCountry(info.country);
  p.account.Save();
  p.date = info.date;
  p.land.Update(info.land);
  p.balance = info.balance;
  p.bubble = info.bubble;
  p.SetWheelInfo(info.wheel);
  p.order = info.order;
  p.online = info.online;
  p.SetPiggyInfo(info.chips_box);
  p.wx = info.weixin;
  p.count = info.count;
  p.guide = info.guide;
  p.redeem = info.cash;
  p.sign = info.sign;
  p.abtest = info.abtest_tags;
  // The cache gets the same value as the balance, so HoldsBalance is false after a login and a
  // reward still held aside from before is not waited for.
  p.SetBalanceCache(info.balance);
  // Without this, a figure shown before the login could act as the lower limit in Chips for the
  // new state.
  p.lastShown_.reset();
  p.verifyNum = info.verification_check;
}

void Player::ApplyNotification(const eng::Json& entry) {
  const std::string name = JsonTool::GetString(entry, "name", "");
  auto value = entry.find("value");
  // An entry without a value is ignored; going on would let the default 0 overwrite the ad count.
  if (!entry.is_object() || value == entry.end()) return;
  if (name == "daily_ad_count") {
    SetDailyAdCount(JsonTool::GetInt(entry, "value", 0));
  } else if (name == "chips_box") {
    if (value->is_object()) SetPiggy(FromJson<PigNotiBean>(*value));
  }
}

std::string Player::UserID() const { return account.GetUserId().value_or(""); }

void Player::SetBalance(const BalanceBean& b) {
  // A credit on top of a reward in flight (a planting's or fertiliser's growth) waits with it:
  // shown now it would bring the reward in before its envelopes.
  if (HoldsBalance() && b.chips >= balacnceCache.chips) {
    SetBalanceCache(b);
    return;
  }
  balance = balacnceCache = b;
}

void Player::SetWheelInfo(const WheelBean& w) {
  wheel = w;
  dispatch(EventID::UpdateSpin);
}

void Player::SetPiggyInfo(const PigBean& p) {
  pig = p;
  dispatch(EventID::UpdatePig);
}

void Player::SetPiggy(const PigNotiBean& n) {
  pig.chips = n.chips;
  pig.cache = n.cache;
  dispatch(EventID::UpdatePig);
}

// Dispatches nothing, so listeners hear of the new amount through ApplyBalanceCache.
void Player::SetBalanceCache(const BalanceBean& b) {
  Debuger::Log("设置货币缓存:" + std::to_string(b.chips));
  balacnceCache = b;
}

void Player::ApplyBalanceCache() {
  balance = balacnceCache;
  dispatch(EventID::UpdateBalance);
}

// Counts the growth steps still to come and pays each the same share. With a 60 s timer, 5 s
// steps, a reward of 120 and growth starting at planting, total is 12; after 20 s passed is 4, so
// 10 * 8 = 80 chips are left.
int64_t Player::GetLeftReward(int index) const {
  const LandInfoBean* p = land.GetLandInfo(index);
  if (!p || !GConfig::HasLand(index) || p->timestamp == 0) return 0;
  int64_t now = serverTimeMs();
  int64_t cd = GConfig::GetLandCD(index);
  int64_t end = p->timestamp * 1000 + cd * 1000;
  if (now >= end) return 0;
  int64_t step = int64_t(double(GConfig::GetLandGrow(index)) * 1000.0);
  // A step below one millisecond is cut to 0 and would divide by zero below.
  if (step <= 0) return 0;
  int64_t start = p->grow_ts * 1000;
  int64_t total = (end - start) / step;
  if (total <= 0) return 0;
  int64_t passed = (now - start) / step;
  // A growth start later than the server time counts as no step passed, so no more than the full
  // share is held back.
  if (passed < 0) passed = 0;
  // The share per step is a whole number: 100 chips over 12 steps count 8 each, so 96 are left at
  // the start.
  int64_t left = (int64_t(p->grow_reward) / total) * (total - passed);
  return left > 0 ? left : 0;
}

int Player::ChipsFor(int64_t chips) const {
  int64_t left = 0;
  for (size_t i = 0; i < land.lands.size(); ++i) left += GetLeftReward(int(i));
  // Unsigned arithmetic wraps where a signed overflow would be undefined; the low 32 bits are
  // kept.
  return int32_t(uint32_t(uint64_t(chips) - uint64_t(left)));
}

int Player::Chips() const {
  int shown = ChipsFor(balance.chips);
  // If 500 was shown and replanting brings the figure to 460 during a hold, 500 is returned. Once
  // the balances match, the real figure shows again, even when it is lower.
  if (HoldsBalance() && lastShown_ && shown < *lastShown_) shown = *lastShown_;
  lastShown_ = shown;
  return shown;
}

int Player::GetStorageCountByType(VegType vegType) const {
  if (land.storage.empty()) return 0;
  int i = int(vegType) - 1;
  if (i < 0) i = 0;
  // A kind beyond the list reads the last entry: kind 9 with five entries gives index 4.
  if (size_t(i) >= land.storage.size()) i = int(land.storage.size()) - 1;
  return land.storage[size_t(i)];
}

bool Player::GetGuide(int index) const {
  const int* v = guide.find(std::to_string(index));
  // A step missing from the map counts as not done, just like a stored 0.
  return !v || *v == 0;
}

std::string Player::GetAB(const std::string& abtype) const {
  const std::string* g = abtest.find(abtype);
  return g ? *g : "X";
}

std::pair<float, float> VerifyTarget(int64_t seed, int64_t m, int64_t a, int64_t n) {
  auto [x, y] = VerifyHolePosition(seed, m, a, n);
  return {float(x), float(y)};
}

std::pair<float, float> Player::VerifyNum() const {
  const VerifyConstants& v = Context::current().settings().verify;
  return VerifyTarget(verifyNum, v.m, v.a, v.n);
}

void Player::SetSfx(bool on) {
  account.SetSfx(on);
  account.Save();
}

}  // namespace farm
