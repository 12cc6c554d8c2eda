#pragma once
// The invite ranking's records, its three game-server calls and the rules the ranking screens
// share: which tier pays a rank, how many pages a board has, what yesterday's standing won.
//
// Board index, used by every ranking screen: 1 = the lucky board (server type "invite"),
// 0 = the points board ("point").
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/account/beans.h"
#include "client/net/answer.h"
#include "client/net/api_request.h"

namespace farm {

struct InviteRankConfigItemModel {
  std::vector<int> rank;  // first and last rank of the tier, inclusive
  double amount = 0;      // yuan for each rank of the tier
  FARM_FIELDS(rank, amount)
};

struct InviteRankConfig {
  std::vector<InviteRankConfigItemModel> invite;
  std::vector<InviteRankConfigItemModel> point;
  FARM_FIELDS(invite, point)
  // The tiers of board `index`.
  const std::vector<InviteRankConfigItemModel>& Tiers(int index) const { return index != 0 ? invite : point; }
};

struct InviteRankItemModel {
  double score = 0;
  std::optional<std::string> rank;  // decimal; absent when unranked
  std::optional<std::string> nickname;
  std::optional<std::string> headimgurl;  // in list entries: Base64 of the URL's UTF-8 bytes
  FARM_FIELDS(score, rank, nickname, headimgurl)
};

struct InviteRankDay {
  std::optional<InviteRankItemModel> invite;
  std::optional<InviteRankItemModel> point;
  FARM_FIELDS(invite, point)
  const std::optional<InviteRankItemModel>& Board(int index) const { return index != 0 ? invite : point; }
};

struct InviteRankMine {
  std::optional<InviteRankDay> yesterday;
  std::optional<InviteRankDay> today;
  FARM_FIELDS(yesterday, today)
};

struct InviteRankInfo {
  std::optional<InviteRankMine> custom_rank;
  FARM_FIELDS(custom_rank)
};

struct InviteRankList {
  std::optional<std::vector<InviteRankItemModel>> list;
  int total = 0;
  int page = 0;
  std::string expire_timestamp;  // decimal Unix seconds after which the page is stale
  FARM_FIELDS(list, total, page, expire_timestamp)
  // Compared with the server clock: a number that is no date would overflow the difference.
  eng::Status Check() const {
    int64_t seconds = 0;
    const char* end = expire_timestamp.data() + expire_timestamp.size();
    auto [ptr, ec] = std::from_chars(expire_timestamp.data(), end, seconds);
    if ((ec == std::errc::result_out_of_range) || (ec == std::errc() && ptr == end && !IsAnswerSeconds(seconds)))
      return eng::Error{"expire_timestamp out of range"};
    return {};
  }
};

// The answers of one board by page number, in the order they were first stored. A failed
// request is stored as none: the page then counts as not loaded.
class InviteRankPages {
 public:
  void Set(int page, std::optional<InviteRankList> list);
  // The stored answer of `page`, or nullptr when the page is not stored or holds none.
  const InviteRankList* Find(int page) const;
  bool Holds(int page) const { return Find(page) != nullptr; }
  // The total of the first answer stored (0 when there is none or it was a failure), counted
  // in pages of InviteRankRules::PerPage entries.
  int TotalPages() const;
  bool Empty() const { return pages_.empty(); }
  void Clear() { pages_.clear(); }

 private:
  std::vector<std::pair<int, std::optional<InviteRankList>>> pages_;
};

struct InviteRankRules {
  static constexpr int PerPage = 100;
  static constexpr int RowSize = 163;
  // Ranks above this show "300+" and win nothing.
  static constexpr int MaxShownRank = 300;

  // The rank as a decimal integer; none when it is missing or not a decimal integer ("abc",
  // "", "3.5", a value past the int range), which the screens show as unranked.
  static std::optional<int> ParseRank(const std::optional<std::string>& rank);
  // The first tier with rank[0] <= r <= rank[1]; nullptr when none matches. Tiers with fewer
  // than two bounds match nothing.
  static const InviteRankConfigItemModel* FindTier(const std::vector<InviteRankConfigItemModel>& tiers, int r);
  // ceiling(total / PerPage); 0 for a total of 0 or less.
  static int PagesFor(int total);
  // The page after a step of -1 or +1 from `page`: never below 1, never past `pages`.
  static int StepPage(int page, int step, int pages);
  // The yuan that yesterday's own entries of both boards won, 0 when nothing or no
  // configuration is known.
  static double YesterdayPrize(const std::optional<InviteRankInfo>& mine, const std::optional<InviteRankConfig>& config);
  // The pop-up text of a prize in yuan, as coins with thousands separators: 0.5 → "+5,000".
  static std::string PrizeText(double yuan);
  // The avatar URL of a list entry: Base64 of UTF-8 text, decoded; none when not valid Base64.
  static std::optional<std::string> DecodeHeadUrl(const std::string& encoded);
  // The server's type name of a board index: "invite" for non-zero, "point" for 0.
  static const char* TypeName(int index) { return index != 0 ? "invite" : "point"; }
};

// The ranking's calls. Each callback gets the decoded answer, or none after any failure (no
// toast is shown) or when the answer does not map onto its record.
class InviteRankApi {
 public:
  template <typename T>
  using Callback = std::function<void(std::optional<T>)>;

  static void GetInviteRankMineInfo(Callback<InviteRankInfo> callback);
  static void GetInviteRankList(int page, int type, bool today, Callback<InviteRankList> callback);
  static void GetInviteRankConfig(Callback<InviteRankConfig> callback);
  // Loads the prize configuration once per process: with one already held nothing happens
  // (the action is not called); otherwise the action runs when the answer has come.
  static void UpdateInviteRankConfig(std::function<void()> action);

  // The prize configuration, none until it has been loaded.
  static std::optional<::farm::InviteRankConfig>& config_data();

  // The unsent requests of the three paths, with their parameters and no handlers.
  // `api` makes them; none without one (after shutdown).
  static std::shared_ptr<APIRequest> RequestMineInfo(API* api);
  static std::shared_ptr<APIRequest> RequestList(API* api, int page, int type, bool today);
  static std::shared_ptr<APIRequest> RequestConfig(API* api);
};

}  // namespace farm
