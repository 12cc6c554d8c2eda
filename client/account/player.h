#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/account/beans.h"
#include "client/core/local_data.h"

namespace farm {

// Vegetable kinds, 1..9: plot kind − 1 is its index in the plot list, the storage and the
// configuration's timers.
enum class VegType : int { YuMi = 1, QieZi, JuanXC, XiaoM, HuLB, YangC, FanQie, QingJiao, NanGua };

// The farm plots; Update replaces plots, storage and water at once.
class Land : public LandGameBean {
 public:
  void Update(const LandGameBean& info);
  // Planting time of plot `index`, 0 when the plot does not exist.
  int64_t GetTimestamp(int index) const;
  // nullptr when the answer carried no such plot.
  const LandInfoBean* GetLandInfo(int index) const;
};

// The in-memory copy of the player's server state; one per Context.
class Player {
 public:
  Player();
  static Player& Get();

  // Fills the state from a login answer.
  static void OnLoinSuccess(const LoginInfoBean& info);
  // One piggy-back notification of any answer, the object {"name", "value"}: "daily_ad_count"
  // (int) and "chips_box" (a PigNotiBean object); other names are ignored.
  void ApplyNotification(const eng::Json& entry);

  // --- accessors ---
  std::string UserID() const;
  Account& GetAccount() { return account; }
  const Account& GetAccount() const { return account; }
  const std::string& Date() const { return date; }
  void SetDate(std::string d) { date = std::move(d); }
  const farm::Land& Land() const { return land; }
  void SetLandInfo(const LandGameBean& info) { land.Update(info); }
  void SetStorage(std::vector<int> storage) { land.storage = std::move(storage); }
  const BubbleBean& BubbleInfo() const { return bubble; }
  void SetBubbleInfo(const BubbleBean& b) { bubble = b; }
  const WheelBean& WheelInfo() const { return wheel; }
  const OnlineBean& OnlineInfo() const { return online; }
  void SetOnlineInfo(const OnlineBean& o) { online = o; }
  const OrderBean& OrderInfo() const { return order; }
  void SetOrderInfo(const OrderBean& o) { order = o; }
  const PigBean& PiggyInfo() const { return pig; }
  const SignInfoBean& SignInfo() const { return sign; }
  void SetSignInfo(const SignInfoBean& s) { sign = s; }
  const RedeemInfoBean& RedeemInfo() const { return redeem; }
  void SetRedeemInfo(const RedeemInfoBean& r) { redeem = r; }
  const GameCountBean& GameCount() const { return count; }
  void SetGameCountInfo(const GameCountBean& c) { count = c; }
  const TextMap<int>& GuideInfo() const { return guide; }
  void SetGuideInfo(const TextMap<int>& g) { guide = g; }
  const TextMap<std::string>& ABTest() const { return abtest; }
  void SetABTest(const TextMap<std::string>& ab) { abtest = ab; }
  const std::optional<WxInfoBean>& WxInfo() const { return wx; }
  void SetWxInfo(const std::optional<WxInfoBean>& w) { wx = w; }
  int64_t VerifySeed() const { return verifyNum; }
  void SetVerifyNum(int64_t v) { verifyNum = v; }
  void SetManureCount(int c) { count.game_manure_count = c; }
  void SetDailyManureLife(int c) { count.manure_daily_life = c; }
  int DailyManureLife() const { return count.manure_daily_life; }
  int DailyAdCount() const { return count.daily_ad_count; }
  void SetDailyAdCount(int c) { count.daily_ad_count = c; }
  int WaterUse() const { return land.water.count; }
  int WaterRemain() const { return land.water.remain; }
  // The WeChat nickname and avatar of the login answer; a guest has none ("").
  std::string NickName() const { return wx ? wx->nickname : ""; }
  std::string HeadImg() const { return wx ? wx->headimgurl : ""; }

  // --- the balance ---
  // Every balance an answer carries comes in through one of the two setters below, which say
  // what the answer paid for; what the top bar shows of it and what waits for the envelopes is
  // decided here alone. `Balance()` is the figure behind the top bar and the price checks,
  // `BalanceCache()` the newest balance the server sent; they differ while a reward is held
  // aside.
  const BalanceBean& Balance() const { return balance; }
  const BalanceBean& BalanceCache() const { return balacnceCache; }
  // A reward whose envelopes fly to the top bar: held aside until the first one lands
  // (`ApplyBalanceCache`).
  void SetBalanceCache(const BalanceBean& b);
  // Anything else: a withdrawal, or the growth a planting or fertiliser credits ahead of its
  // payout. Shown at once, with any reward held aside (the answer's balance already counts it),
  // unless a reward is held aside and this adds to it: then it lands with that reward's
  // envelopes. Either way a later landing never takes it back.
  void SetBalance(const BalanceBean& b);
  void ApplyBalanceCache();                   // event UpdateBalance
  // The chips to show: the balance minus what the growing plots have not paid out yet. While a
  // credited balance is held aside for its envelopes, never less than the figure last shown:
  // the answer that holds it has already replanted the plots, and the new crops' growth must
  // not come off the old balance before the reward lands.
  int Chips() const;
  // The chips the top bar would show for `chips` with the plots as they are: no figure held.
  int ChipsFor(int64_t chips) const;
  // A credited balance waits for its envelopes to land.
  bool HoldsBalance() const { return balacnceCache.chips != balance.chips; }

  // --- operations with effects ---
  void SetWheelInfo(const WheelBean& w);      // event UpdateSpin
  void SetPiggyInfo(const PigBean& p);        // event UpdatePig
  void SetPiggy(const PigNotiBean& n);        // keeps `chance`; event UpdatePig
  // Chips of plot `index` not yet paid out by its growth; 0 for a plot or timer the answers
  // did not carry.
  int64_t GetLeftReward(int index) const;
  // 0 when the storage is empty.
  int GetStorageCountByType(VegType vegType) const;
  // True while guide step `index` is not done.
  bool GetGuide(int index) const;
  // The player's group of an A/B test, "X" when in none.
  std::string GetAB(const std::string& abtype) const;
  // The slider target derived from the verification seed.
  std::pair<float, float> VerifyNum() const;
  void SetSfx(bool on);

 private:
  Account account;
  farm::Land land;
  std::optional<WxInfoBean> wx;
  BalanceBean balance;
  BalanceBean balacnceCache;
  BubbleBean bubble;
  WheelBean wheel;
  OnlineBean online;
  OrderBean order;
  PigBean pig;
  GameCountBean count;
  TextMap<int> guide;
  std::string date;
  RedeemInfoBean redeem;
  TextMap<std::string> abtest;
  SignInfoBean sign;
  int64_t verifyNum = 0;
  mutable std::optional<int> lastShown_;
};

// The slider target of a verification seed with the scheme's constants (m, a, n).
std::pair<float, float> VerifyTarget(int64_t seed, int64_t m, int64_t a, int64_t n);

}  // namespace farm
