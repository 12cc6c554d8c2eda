// The invite ranking: two daily boards ("invite", the lucky board, by friends invited; "point",
// by points from today's videos), today's and yesterday's, with cash prizes by rank. The other
// players on a board are drawn from the server's seed and the date, so a board reads the same
// on every request of a day; the player is ranked among them by their own score. Yesterday's
// own standing is drawn the same way from the player and the date, so that a stand-in player
// has a prize to show the day after their first; a player who was not there yesterday is
// unranked on yesterday's boards.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/crypto/crypto.h"
#include "server/game/game_server.h"

namespace farm::server {
namespace {

constexpr int kPageSize = 100;
constexpr int kPointsPerVideo = 100;
// How long a page of today's board stays fresh, in seconds.
constexpr int64_t kTodayFresh = 30;

struct Board {
  const char* type;
  int others;      // seeded players on the board
  int top_score;   // score of the seeded leader
};
constexpr std::array<Board, 2> kBoards{{{"invite", 180, 60}, {"point", 260, 3000}}};

struct Tier {
  int first, last;
  double amount;
};
const std::vector<Tier> kInviteTiers{{1, 1, 20}, {2, 3, 10}, {4, 10, 5}, {11, 50, 1}, {51, 100, 0.5}};
const std::vector<Tier> kPointTiers{{1, 1, 10}, {2, 3, 5}, {4, 10, 2}, {11, 50, 0.5}, {51, 100, 0.3}};

const char* kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙"};
const char* kGiven[] = {"小明", "晓燕", "大伟", "春花", "子轩", "雨桐", "浩然", "思琪", "建国", "秀英", "一鸣", "佳怡"};

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t hashText(uint64_t h, const std::string& s) {
  for (unsigned char ch : s) h = (h ^ ch) * 0x100000001B3ull;
  return mix(h);
}

struct Entry {
  int64_t score = 0;
  std::string nickname, headimgurl;  // headimgurl as the client shows it (not encoded)
  bool own = false;
};

const Board* findBoard(const std::string& type) {
  for (const Board& b : kBoards)
    if (type == b.type) return &b;
  return nullptr;
}

// The seeded players of one board and day, best first.
std::vector<Entry> seededPlayers(const Call& c, const Board& b, const std::string& date) {
  uint64_t h = hashText(hashText(c.server.seed(), date), b.type);
  std::vector<Entry> out;
  out.reserve(size_t(b.others));
  int64_t score = b.top_score;
  for (int i = 0; i < b.others; ++i) {
    h = mix(h + uint64_t(i));
    Entry e;
    e.score = std::max<int64_t>(score, 1);
    e.nickname = std::string(kSurnames[h % std::size(kSurnames)]) + kGiven[(h >> 8) % std::size(kGiven)];
    e.headimgurl = avatarUrl(c.base_url, "rank" + std::to_string(1 + (h >> 16) % 12));
    out.push_back(std::move(e));
    // Scores fall unevenly, with ties now and then.
    int64_t step = int64_t((h >> 24) % uint64_t(std::max(1, b.top_score * 2 / b.others + 2)));
    score -= step;
  }
  return out;
}

// The player's avatar as the login answer gives it.
std::string ownAvatar(const Call& c) {
  return c.player.headimgurl.empty() ? avatarUrl(c.base_url, c.player.user_id) : c.player.headimgurl;
}

int64_t ownScoreToday(const Call& c, const Board& b) {
  // Friends are not invited through the stand-in, so the lucky board only knows the others.
  return std::string(b.type) == "point" ? int64_t(c.player.daily_ad_count) * kPointsPerVideo : 0;
}

// Yesterday's own standing, for a player who was there: always within the prize tiers of both boards.
int ownRankYesterday(const Call& c, const Board& b, const std::string& date) {
  uint64_t h = hashText(hashText(hashText(c.server.seed(), c.player.user_id), date), b.type);
  return 1 + int(h % (std::string(b.type) == "point" ? 80 : 30));
}

// The whole board of a day with the player in it (ranked only with a score above 0), and the
// player's rank (0 when unranked).
std::vector<Entry> boardOf(const Call& c, const Board& b, bool today, int& own_rank) {
  std::string date = today ? c.date : logic::serverDate(c.now - 86400, c.rules);
  std::vector<Entry> board = seededPlayers(c, b, date);
  Entry own;
  own.own = true;
  own.nickname = c.player.nickname;
  own.headimgurl = ownAvatar(c);
  own_rank = 0;
  if (today) {
    own.score = ownScoreToday(c, b);
    if (own.score <= 0) return board;
    auto at = std::find_if(board.begin(), board.end(), [&](const Entry& e) { return e.score < own.score; });
    own_rank = int(at - board.begin()) + 1;
    board.insert(at, std::move(own));
    return board;
  }
  // Dates are YYYY-MM-DD, so they compare as text.
  if (!c.player.first_day.empty() && c.player.first_day > date) return board;
  own_rank = std::min(ownRankYesterday(c, b, date), int(board.size()) + 1);
  size_t at = size_t(own_rank - 1);
  own.score = at < board.size() ? board[at].score : 1;
  board.insert(board.begin() + long(at), std::move(own));
  return board;
}

eng::Json entryJson(const Entry& e, int rank, bool encode) {
  eng::Json j = {{"score", e.score}, {"nickname", e.nickname},
                 {"headimgurl", encode ? eng::crypto::base64Encode(e.headimgurl) : e.headimgurl}};
  if (rank > 0) j["rank"] = std::to_string(rank);
  return j;
}

eng::Json ownJson(const Call& c, bool today) {
  eng::Json day = eng::Json::object();
  for (const Board& b : kBoards) {
    int rank = 0;
    std::vector<Entry> board = boardOf(c, b, today, rank);
    Entry own;
    own.nickname = c.player.nickname;
    own.headimgurl = ownAvatar(c);
    if (rank > 0) own.score = board[size_t(rank - 1)].score;
    day[b.type] = entryJson(own, rank, false);
  }
  return day;
}

Reply rankInfo(Call& c) {
  return Reply::ok({{"custom_rank", {{"today", ownJson(c, true)}, {"yesterday", ownJson(c, false)}}}});
}

int64_t nextMidnight(const Call& c) {
  int64_t day = 86400, shifted = c.now + c.rules.day_utc_offset_s;
  return (shifted / day + 1) * day - c.rules.day_utc_offset_s;
}

Reply rankList(Call& c) {
  const Board* b = findBoard(c.text("type"));
  if (!b) return Reply::fail(code::kBadParam, "type must be \"invite\" or \"point\"");
  const std::string& is_today = c.text("is_today");
  if (is_today != "0" && is_today != "1") return Reply::fail(code::kBadParam, "is_today must be \"0\" or \"1\"");
  int64_t page = c.integer("page");
  if (page < 1) return Reply::fail(code::kBadParam, "page starts at 1");
  bool today = is_today == "1";
  int own_rank = 0;
  std::vector<Entry> board = boardOf(c, *b, today, own_rank);
  eng::Json list = eng::Json::array();
  // Pages past the end are empty (checked before multiplying, so no page number overflows).
  int64_t entries = int64_t(board.size());
  if (page <= entries / kPageSize + 1)
    for (int64_t i = (page - 1) * kPageSize; i < entries && i < page * kPageSize; ++i)
      list.push_back(entryJson(board[size_t(i)], int(i) + 1, true));
  int64_t expire = today ? c.now + kTodayFresh : nextMidnight(c);
  return Reply::ok({{"list", std::move(list)},
                    {"total", int64_t(board.size())},
                    {"page", page},
                    {"expire_timestamp", std::to_string(expire)}});
}

eng::Json tiersJson(const std::vector<Tier>& tiers) {
  eng::Json out = eng::Json::array();
  for (const Tier& t : tiers) out.push_back({{"rank", {t.first, t.last}}, {"amount", t.amount}});
  return out;
}

Reply rankConfigs(Call&) { return Reply::ok({{"invite", tiersJson(kInviteTiers)}, {"point", tiersJson(kPointTiers)}}); }

}  // namespace

void addRankEndpoints(std::vector<Endpoint>& out) {
  out.push_back({"custom_rank/info", true, false, {}, rankInfo, false, true});
  out.push_back({"custom_rank/list", true, false,
                 {{"page", ParamKind::Int}, {"type", ParamKind::NonEmpty}, {"is_today", ParamKind::NonEmpty}}, rankList,
                 false, true});
  out.push_back({"custom_rank/configs", true, false, {}, rankConfigs, false, true});
}

}  // namespace farm::server
