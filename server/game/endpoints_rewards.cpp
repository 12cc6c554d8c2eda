// The lucky wheel and the lucky draw. Both outcomes are drawn one play ahead and sent with the
// state, so the client can animate the result before the answer comes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "server/game/game_server.h"

namespace farm::server {
namespace {

constexpr int kChipsPerYuan = 10000;

double number(const eng::Json& item, const char* key) {
  const eng::Json* v = item.is_object() && item.contains(key) ? &item[key] : nullptr;
  return v && v->is_number() ? v->get<double>() : 0.0;
}

bool isCash(const eng::Json& item) {
  return item.is_object() && item.contains("type") && item["type"].is_string() && item["type"] == "cash";
}


// The cash steps of the wheel's progress bar: the first four count, the fourth ends the bar.
int cashTarget(const Rules& r, int step) {
  return int(std::clamp(number(r.wheel["cash"][size_t(step)], "target"), 0.0, double(INT32_MAX)));
}

void drawNextSegment(Call& c) { c.player.wheel_next = 1 + int(c.draw() % 6); }

eng::Json wheelAnswer(const Call& c) { return {{"wheel", wheelJson(c.player)}, {"balance", balanceJson(c.player)}}; }

Reply wheelInfo(Call& c) { return Reply::ok({{"wheel", wheelJson(c.player)}}); }

Reply wheelPlay(Call& c) {
  Player& p = c.player;
  if (p.wheel_remain <= 0) return Reply::fail(code::kNoSpin, "no spin left today");
  if (p.wheel_progress >= cashTarget(c.rules, 3)) return Reply::fail(code::kSpinsDone, "the wheel's bar is full");
  int segment = std::clamp(p.wheel_next, 1, 6);
  const eng::Json& item = c.rules.wheel["items"][size_t(segment - 1)];
  // A chips segment pays its factor times the revenue of the video just watched, which is what
  // the client shows; a cash segment pays its yuan in chips. The revenue is the client's word,
  // so it is read within the rules' range.
  double worth = std::clamp(std::strtod(c.text("network_worth").c_str(), nullptr), 0.0, c.rules.network_worth_max);
  double yuan = isCash(item) ? number(item, "amount") : worth * number(item, "amount");
  c.creditRounded(yuan * kChipsPerYuan, isCash(item) ? "wheel_cash" : "wheel");
  p.wheel_remain -= 1;
  p.wheel_progress += 1;
  drawNextSegment(c);
  c.countAd();
  eng::Json d = wheelAnswer(c);
  d["segment"] = segment;
  return Reply::ok(d);
}

Reply wheelCash(Call& c) {
  Player& p = c.player;
  int step = p.wheel_cash_progress;
  if (step >= 4) return Reply::fail(code::kCashDone, "every cash step is claimed");
  if (p.wheel_progress < cashTarget(c.rules, step))
    return Reply::fail(code::kCashNotReached, "cash step " + std::to_string(step + 1) + " is not reached");
  c.creditRounded(number(c.rules.wheel["cash"][size_t(step)], "cash") * kChipsPerYuan, "wheel_step");
  p.wheel_cash_progress += 1;
  return Reply::ok(wheelAnswer(c));
}

Reply orderWheel(Call& c) {
  Player& p = c.player;
  if (p.key <= 0) return Reply::fail(code::kNoKey, "no key");
  size_t prizes = c.rules.order_wheel.size();
  int order = std::clamp(p.next_reward_order, 1, int(prizes));
  const eng::Json& prize = c.rules.order_wheel[size_t(order - 1)];
  int64_t balance = p.chips;
  c.creditRounded(isCash(prize) ? number(prize, "amount") * kChipsPerYuan : number(prize, "amount"),
                  isCash(prize) ? "draw_cash" : "draw");
  int64_t chips = p.chips - balance;
  p.key -= 1;
  p.wheel_count += 1;
  p.next_reward_order = 1 + int(c.draw() % prizes);
  c.countAd();
  return Reply::ok({{"order", orderJson(p)}, {"balance", balanceJson(p)}, {"chips", chips}, {"prize", order}});
}

}  // namespace

void addRewardEndpoints(std::vector<Endpoint>& out) {
  out.push_back({"wheel/info", true, false, {}, wheelInfo, false, true});
  out.push_back({"wheel/play", true, false, kAdReport, wheelPlay});
  out.push_back({"wheel/cash", true, false, {}, wheelCash});
  out.push_back({"order/wheel", true, false, kAdReport, orderWheel});
}

}  // namespace farm::server
