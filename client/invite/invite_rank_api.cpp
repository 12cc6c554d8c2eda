/*
 * Sends the ranking requests and turns their answers into optional records, and holds the page
 * store and the prize arithmetic. A call builds its request with Create and passes it to SendWith,
 * which reports success and failure through the same callback. The prize configuration lives in a
 * singleton of the current Context, filled by UpdateInviteRankConfig; the rules keep no state and
 * take the configuration as an argument.
 */
#include "client/invite/invite_rank_api.h"

#include <charconv>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/records/json_interface.h"
#include "client/core/text/qstring.h"
#include "client/net/game_call.h"
#include "engine/crypto/crypto.h"

namespace farm {

namespace {

struct RankConfigSlot {
  std::optional<InviteRankConfig> config;
};

// Success hands the decoded record on, failure (or an answer that does not map) hands none;
// either way the callback runs once.
template <typename T>
void SendWith(const std::shared_ptr<APIRequest>& request, InviteRankApi::Callback<T> callback) {
  // Without an API there is no request, and the callback runs at once, before the calling method
  // returns.
  if (!request) {
    if (callback) callback(std::nullopt);
    return;
  }
  GameCall::Send<T>(
      request,
      [callback](T& record) {
        if (callback) callback(std::move(record));
      },
      [callback](int64_t, const std::string&) {
        if (callback) callback(std::nullopt);
      });
}

std::shared_ptr<APIRequest> Create(API* api, const char* path) { return api ? GameCall::Post(path, WithAd::No, api) : nullptr; }

}  // namespace

// --- pages ---

void InviteRankPages::Set(int page, std::optional<InviteRankList> list) {
  // A page stored again is replaced in place and keeps its position, which matters because
  // TotalPages reads the front entry: storing 1, 2 and 1 again leaves page 1 in front.
  for (auto& [p, l] : pages_)
    if (p == page) {
      l = std::move(list);
      return;
    }
  pages_.emplace_back(page, std::move(list));
}

const InviteRankList* InviteRankPages::Find(int page) const {
  for (const auto& [p, l] : pages_)
    if (p == page) return l ? &*l : nullptr;
  return nullptr;
}

int InviteRankPages::TotalPages() const {
  if (pages_.empty() || !pages_.front().second) return 0;
  return InviteRankRules::PagesFor(pages_.front().second->total);
}

// --- rules ---

std::optional<int> InviteRankRules::ParseRank(const std::optional<std::string>& rank) {
  if (!rank || rank->empty()) return std::nullopt;
  int value = 0;
  const char* end = rank->data() + rank->size();
  auto [ptr, ec] = std::from_chars(rank->data(), end, value);
  // from_chars stops at the first character that does not fit, so "12abc" yields 12 with ptr short
  // of the end and is refused; a leading space or plus sign is refused too.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

const InviteRankConfigItemModel* InviteRankRules::FindTier(const std::vector<InviteRankConfigItemModel>& tiers, int r) {
  for (const auto& tier : tiers)
    if (tier.rank.size() >= 2 && tier.rank[0] <= r && r <= tier.rank[1]) return &tier;
  return nullptr;
}

int InviteRankRules::PagesFor(int total) {
  if (total <= 0) return 0;
  // Adding PerPage - 1 rounds the division up: 250 gives 349 / 100 = 3, and 200 gives 299 / 100 =
  // 2. The sum is made in 64 bits because a total near the int limit would overflow.
  return int((int64_t(total) + PerPage - 1) / PerPage);
}

int InviteRankRules::StepPage(int page, int step, int pages) {
  if (step < 0 && page > 1) return page - 1;
  if (step > 0 && page < pages) return page + 1;
  return page;
}

double InviteRankRules::YesterdayPrize(const std::optional<InviteRankInfo>& mine,
                                       const std::optional<InviteRankConfig>& config) {
  if (!mine || !mine->custom_rank || !mine->custom_rank->yesterday || !config) return 0;
  const InviteRankDay& day = *mine->custom_rank->yesterday;
  double sum = 0;
  for (int index : {1, 0}) {
    // A board without an entry, a readable rank or a matching tier adds nothing, and the other
    // still counts: a tier of 5 yuan on one board alone gives 5.
    const auto& entry = day.Board(index);
    if (!entry) continue;
    std::optional<int> r = ParseRank(entry->rank);
    if (!r) continue;
    if (const auto* tier = FindTier(config->Tiers(index), *r)) sum += tier->amount;
  }
  return sum;
}

std::string InviteRankRules::PrizeText(double yuan) { return QString::Format("+{0:###,###}", yuan * 10000); }

std::optional<std::string> InviteRankRules::DecodeHeadUrl(const std::string& encoded) {
  return eng::crypto::base64Decode(encoded);
}

// --- calls ---

std::shared_ptr<APIRequest> InviteRankApi::RequestMineInfo(API* api) { return Create(api, "custom_rank/info"); }

std::shared_ptr<APIRequest> InviteRankApi::RequestList(API* api, int page, int type, bool today) {
  auto r = Create(api, "custom_rank/list");
  if (!r) return r;
  r->AddParam("page", std::to_string(page));
  r->AddParam("type", InviteRankRules::TypeName(type));
  r->AddParam("is_today", today ? "1" : "0");
  return r;
}

std::shared_ptr<APIRequest> InviteRankApi::RequestConfig(API* api) { return Create(api, "custom_rank/configs"); }

void InviteRankApi::GetInviteRankMineInfo(Callback<InviteRankInfo> callback) {
  SendWith(RequestMineInfo(API::Get()), std::move(callback));
}

void InviteRankApi::GetInviteRankList(int page, int type, bool today, Callback<InviteRankList> callback) {
  SendWith(RequestList(API::Get(), page, type, today), std::move(callback));
}

void InviteRankApi::GetInviteRankConfig(Callback<::farm::InviteRankConfig> callback) {
  SendWith(RequestConfig(API::Get()), std::move(callback));
}

std::optional<InviteRankConfig>& InviteRankApi::config_data() {
  return Context::current().singleton<RankConfigSlot>().config;
}

void InviteRankApi::UpdateInviteRankConfig(std::function<void()> action) {
  if (config_data()) return;
  GetInviteRankConfig([action = std::move(action)](std::optional<::farm::InviteRankConfig> config) {
    // The answer may come after the Context has been taken down, and config_data() needs a current
    // one.
    if (!Context::installed()) return;
    // A failed request leaves the slot empty, so a later call asks the server again; the action
    // runs in either case and must cope with a missing configuration.
    if (config) config_data() = std::move(config);
    if (action) action();
  });
}

}  // namespace farm
