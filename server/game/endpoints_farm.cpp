// Plots, fertiliser, bubbles, online reward, orders and the link and timed red envelopes.
#include <algorithm>

#include "server/game/game_server.h"

namespace farm::server {
namespace {

// Answers the requests of play on the farm. Handlers test the player's state, the daily limits and
// the clock first and return a refusal before changing anything; then they move counters and
// timestamps, credit chips where the action pays them, and build the answer from the new state.
// Growth is kept as timestamps, where 0 marks a locked plot and an earlier value means an older
// crop. Variants of one action, such as with and without a video, share a body and differ by a
// flag.
std::vector<ParamSpec> plotAndAd() {
  std::vector<ParamSpec> p = {{"index", ParamKind::Plot}};
  p.insert(p.end(), kAdReport.begin(), kAdReport.end());
  return p;
}

// Requests count plots from 1, the arrays from 0. Nothing is checked here and callers index
// `lands` with the result, so an endpoint using this must declare "index" as ParamKind::Plot.
int plotIndex(const Call& c) { return int(c.integer("index")) - 1; }

// Call it after the changes, since it takes the state as it is now. Extras are written last, so
// one named "land" or "balance" would replace that part.
eng::Json landAnswer(Call& c, eng::Json extra = eng::Json::object()) {
  eng::Json d = {{"land", landJson(c.player, c.rules)}, {"balance", balanceJson(c.player)}};
  for (auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

Reply landUnlock(Call& c) {
  int k = plotIndex(c);
  if (c.player.lands[size_t(k)].timestamp != 0) return Reply::fail(code::kAlreadyUnlocked, "plot already unlocked");
  // The loop stops at the lowest locked plot: asking for plot 4 while 2 and 3 are locked names
  // plot 2. Plot 1 has nothing before it and always passes.
  if (c.rules.unlock_in_order)
    for (int i = 0; i < k; ++i)
      if (c.player.lands[size_t(i)].timestamp == 0)
        return Reply::fail(code::kUnlockOrder, "plot " + std::to_string(i + 1) + " must be unlocked first");
  logic::plant(c, k);
  c.countAd();
  return Reply::ok(landAnswer(c));
}

Reply landClaim(Call& c) {
  int k = plotIndex(c);
  const Plot& p = c.player.lands[size_t(k)];
  if (p.timestamp == 0) return Reply::fail(code::kNotUnlocked, "plot not unlocked");
  if (!logic::mature(p, k, c.now, c.rules)) return Reply::fail(code::kNotMature, "plot not mature yet");
  int chips = logic::harvest(c, k);
  c.countAd();
  return Reply::ok(landAnswer(c, {{"chips", chips}}));
}

Reply landWater(Call& c) {
  int k = plotIndex(c);
  Plot& p = c.player.lands[size_t(k)];
  if (p.timestamp == 0) return Reply::fail(code::kNotUnlocked, "plot not unlocked");
  if (logic::mature(p, k, c.now, c.rules)) return Reply::fail(code::kAlreadyMature, "plot already mature");
  if (c.player.water_count >= c.rules.water_daily) return Reply::fail(code::kNoWater, "no watering left today");
  // Ripe now: the growth ends, so what it had not paid yet is paid (it was credited at planting).
  p.timestamp = c.now - c.rules.land_cd[size_t(k)];
  // Growth may not be paid from a point later than the new planting time. With now 1000 and a
  // growth time of 300 the timestamp becomes 700: a grow_ts of 900 drops to 700, one of 650 stays.
  p.grow_ts = std::min(p.grow_ts, p.timestamp);
  c.player.water_count += 1;
  // Tested after the increment, so the fourth watering is the first to count as a video.
  if (c.player.water_count > 3) c.countAd();  // the first three of a day are free
  c.credit(c.rules.water_chips, "water");
  return Reply::ok(landAnswer(c, {{"chips", c.rules.water_chips}}));
}

Reply landClaimAll(Call& c) {
  int64_t chips = 0;
  int count = 0;
  for (int k = 0; k < kPlots; ++k)
    if (logic::mature(c.player.lands[size_t(k)], k, c.now, c.rules)) {
      chips += logic::harvest(c, k);
      ++count;
    }
  // Decided by the number of plots, not the chips, so a harvest worth 0 would still succeed.
  // However many plots were harvested, one video is counted.
  if (count == 0) return Reply::fail(code::kNothingMature, "no plot is mature");
  c.countAd();
  return Reply::ok(landAnswer(c, {{"chips", chips}, {"count", count}}));
}

// Every growing crop grows faster and pays more.
Reply fertilise(Call& c, bool from_bar) {
  if (c.player.manure_daily_life <= 0) return Reply::fail(code::kNoManure, "no fertiliser left today");
  // One use covers all plots and is spent even when none is growing.
  c.player.manure_daily_life -= 1;
  for (int k = 0; k < kPlots; ++k) {
    Plot& p = c.player.lands[size_t(k)];
    // Locked plots must be skipped: subtracting from a timestamp of 0 would make it non-zero,
    // which reads as unlocked.
    if (p.timestamp == 0 || logic::mature(p, k, c.now, c.rules)) continue;
    // Both stamps move by the same amount and keep their distance; with a speed-up of 60, a crop
    // planted at 1000 counts as planted at 940.
    p.timestamp -= c.rules.manure_speedup_s;
    p.grow_ts -= c.rules.manure_speedup_s;
    // The bonus is recorded on the plot and credited as well, once per growing plot: three crops
    // give three credits.
    c.add(p.grow_reward, c.rules.manure_bonus);
    c.credit(c.rules.manure_bonus, "grow");
  }
  eng::Json extra = {{"manure_daily_life", c.player.manure_daily_life}};
  if (from_bar) {
    c.player.game_manure_count += 1;
    extra["game_manure_count"] = c.player.game_manure_count;
  } else {
    c.countAd();
  }
  return Reply::ok(landAnswer(c, extra));
}
Reply landManure(Call& c) { return fertilise(c, false); }
Reply gameManure(Call& c) { return fertilise(c, true); }

Reply bubble(Call& c, bool ad) {
  if (c.player.bubble_remain <= 0) return Reply::fail(code::kNoBubble, "no bubble left today");
  // The amount without a video is stored per player and must be read before the reset below. If 50
  // is stored and the rule says 10, the first such claim pays 50 and later ones 10. A claim with a
  // video resets it too, so the stored 50 is then not paid.
  int chips = ad ? c.rules.bubble_chips : c.player.bubble_no_ad_chips;
  c.player.bubble_remain -= 1;
  c.player.bubble_no_ad_chips = c.rules.bubble_no_ad_chips;
  c.credit(chips, ad ? "bubble" : "bubble_no_ad");
  if (ad) c.countAd();
  return Reply::ok({{"bubble", bubbleJson(c.player)}, {"balance", balanceJson(c.player)}, {"chips", chips}});
}
Reply bubbleClaim(Call& c) { return bubble(c, true); }
Reply bubbleNoAd(Call& c) { return bubble(c, false); }

Reply onlineClaim(Call& c) {
  if (c.player.online_remain <= 0) return Reply::fail(code::kNoOnline, "no online reward left today");
  if (c.now < c.player.online_next_at)
    return Reply::fail(code::kOnlineWait, std::to_string(c.player.online_next_at - c.now) + " s left of the countdown");
  // Asked before the counters below move, because the amount is worked out from the player.
  int chips = nextOnlineChips(c.player, c.rules);
  // The countdown runs from the moment of the claim, not from the previous deadline, so waiting
  // longer does not save up claims.
  c.player.online_next_at = c.now + c.rules.online_cd_s;
  c.player.online_remain -= 1;
  c.player.online_claimed += 1;
  c.credit(chips, "online");
  return Reply::ok({{"online", onlineJson(c.player, c.rules)}, {"balance", balanceJson(c.player)}, {"chips", chips}});
}

Reply orderComplete(Call& c) {
  Player& p = c.player;
  // All needs are tested before the second loop takes anything, so an order that falls short
  // leaves the storage untouched.
  for (const OrderNeed& n : p.order_need) {
    // Crop types start at 21: type 21 is slot 0, type 23 slot 2, and the clamp keeps other values
    // inside the array. The loop that deducts must use the same mapping.
    int k = std::clamp(n.type - 21, 0, kPlots - 1);
    if (p.storage[size_t(k)] < n.amount) return Reply::fail(code::kOrderNotMet, "the order is not fulfilled");
  }
  for (const OrderNeed& n : p.order_need) p.storage[size_t(std::clamp(n.type - 21, 0, kPlots - 1))] -= n.amount;
  p.key += c.rules.order_key;
  p.complete_count += 1;
  // Comes after the deduction, which still reads the old order's needs; the answer then shows the
  // new order.
  logic::nextOrder(c);
  return Reply::ok({{"order", orderJson(p)}, {"land", landJson(p, c.rules)}});
}

// `count` refers to the player's own counter, and the claims with and without a video pass the
// same one. A limit of 5 is thus used up by three of one kind and two of the other.
Reply envelopeReward(Call& c, int& count, int daily, int chips, const char* reason, bool ad, int limit_code) {
  if (count >= daily) return Reply::fail(limit_code, "daily limit reached");
  count += 1;
  c.credit(chips, reason);
  if (ad) c.countAd();
  return Reply::ok({{"balance", balanceJson(c.player)}, {"chips", chips}});
}
Reply lineClaim(Call& c) {
  return envelopeReward(c, c.player.line_count, c.rules.line_daily, c.rules.line_chips, "line", true, code::kLineLimit);
}
Reply lineNoAd(Call& c) {
  return envelopeReward(c, c.player.line_count, c.rules.line_daily, c.rules.line_no_ad_chips, "line_no_ad", false,
                        code::kLineLimit);
}
Reply timeClaim(Call& c) {
  return envelopeReward(c, c.player.time_count, c.rules.time_daily, c.rules.time_chips, "time", true, code::kTimeLimit);
}
Reply timeNoAd(Call& c) {
  return envelopeReward(c, c.player.time_count, c.rules.time_daily, c.rules.time_no_ad_chips, "time_no_ad", false,
                        code::kTimeLimit);
}

}  // namespace

// The three plot paths take plotAndAd() because their handlers read "index"; the other handlers
// read no parameters themselves, so their lists only state what a request must carry.
void addFarmEndpoints(std::vector<Endpoint>& out) {
  out.push_back({"land/unlock", true, false, plotAndAd(), landUnlock});
  out.push_back({"land/claim", true, false, plotAndAd(), landClaim});
  out.push_back({"land/water", true, false, plotAndAd(), landWater});
  out.push_back({"land/claim_all", true, false, kAdReport, landClaimAll});
  out.push_back({"land/manure", true, false, kAdReport, landManure});
  out.push_back({"game/manure", true, false, kAdReport, gameManure});
  out.push_back({"bubble/claim", true, false, kAdReport, bubbleClaim});
  out.push_back({"bubble/no_ad", true, false, {}, bubbleNoAd});
  out.push_back({"online_rp/claim", true, false, {}, onlineClaim});
  out.push_back({"order/complete", true, false, {}, orderComplete});
  out.push_back({"line/claim", true, false, kAdReport, lineClaim});
  out.push_back({"line/no_ad", true, false, {}, lineNoAd});
  out.push_back({"time/claim", true, false, kAdReport, timeClaim});
  out.push_back({"time/no_ad", true, false, {}, timeNoAd});
}

}  // namespace farm::server
