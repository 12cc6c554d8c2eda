#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/settings/settings.h"
#include "server/core/exchange.h"
#include "server/core/store.h"
#include "server/game/faults.h"
#include "server/game/player.h"
#include "server/game/player_cache.h"
#include "server/game/rules.h"

namespace farm::server {

// Envelope codes besides 0, 1 (maintenance), 1100 (login expired) and 1202 (send again).
namespace code {
constexpr int kBadSignature = 1001;
constexpr int kMalformed = 1002;
constexpr int kMissingParam = 1003;
constexpr int kBadParam = 1004;
constexpr int kOutOfRange = 1005;  // a chip sum would leave the 64-bit range
constexpr int kLoginExpired = 1100;
constexpr int kRetry = 1202;
constexpr int kUnknownPath = 1404;
constexpr int kServerError = 1500;
constexpr int kNotUnlocked = 2001;
constexpr int kNotMature = 2002;
constexpr int kAlreadyUnlocked = 2003;
constexpr int kUnlockOrder = 2004;
constexpr int kAlreadyMature = 2005;
constexpr int kNoWater = 2006;
constexpr int kNothingMature = 2007;
constexpr int kNoManure = 2008;
constexpr int kNoBubble = 3001;
constexpr int kNoOnline = 3002;
constexpr int kOrderNotMet = 3003;
constexpr int kLineLimit = 3004;
constexpr int kTimeLimit = 3005;
constexpr int kVideoLimit = 3006;   // the day's rewarded videos are used up
constexpr int kOnlineWait = 3007;   // the online reward is still counting down
constexpr int kVerifyFailed = 3101;
constexpr int kSignedToday = 4001;
constexpr int kPiggyClosed = 4002;
constexpr int kNoSpin = 5001;
constexpr int kSpinsDone = 5002;
constexpr int kCashNotReached = 5003;
constexpr int kCashDone = 5004;
constexpr int kNoKey = 5101;
constexpr int kCashNoTier = 6001;
constexpr int kCashClosed = 6002;
constexpr int kCashNotFirst = 6003;
constexpr int kCashVideos = 6004;
constexpr int kCashChips = 6005;
constexpr int kCashNoReward = 6006;
}  // namespace code

enum class ParamKind {
  Text,      // any text, also empty
  NonEmpty,  // at least one character
  Int,       // decimal integer, optional minus sign
  Plot,      // plot kind 1..9
  Number,    // decimal number, plain or with exponent
  JsonText,  // empty, or the text of a JSON object
};
struct ParamSpec {
  const char* name;
  ParamKind kind;
};
// The ad report every reward after a rewarded video carries.
extern const std::vector<ParamSpec> kAdReport;

struct Reply {
  int code = 0;
  std::string msg;
  eng::Json data = eng::Json::object();
  static Reply ok(eng::Json data = eng::Json::object()) { return {0, "", std::move(data)}; }
  static Reply fail(int code, std::string msg) { return {code, std::move(msg), eng::Json::object()}; }
};

class GameServer;

// One request being carried out. Handlers change `player` (a working copy) and call `credit`;
// nothing is stored unless the handler succeeds.
struct Call {
  GameServer& server;
  const Rules& rules;
  const Settings& settings;
  std::string path;
  int64_t now = 0;
  std::string date;
  std::map<std::string, std::string> params;
  Player player;
  bool has_player = false;
  bool new_player = false;
  bool piggy_changed = false;
  bool ad_counted = false;
  int piggy_added = 0;
  bool out_of_range = false;  // a chip sum left the 64-bit range: the request is refused
  bool store_changed = false;  // wrote to the store beside the player (a login token)
  struct Entry {
    std::string reason;
    int64_t delta, balance;
  };
  std::vector<Entry> ledger;

  const std::string& text(const char* name) const { return params.at(name); }
  int64_t integer(const char* name) const;
  void credit(int64_t chips, const char* reason);
  // `chips` rounded half up; a value beyond the 64-bit range refuses the request instead.
  void creditRounded(double chips, const char* reason);
  // a += b, or marks the request out of range and leaves `a` as it was.
  template <typename T>
  void add(T& a, int64_t b) {
    T sum;
    if (__builtin_add_overflow(a, b, &sum)) out_of_range = true;
    else a = sum;
  }
  void countAd();
  uint64_t draw();  // reproducible under the server's seed
  eng::Status issueToken(std::string& token);
  // "http://<host>/" as the client reached the server: the base of the avatar and invite
  // addresses the answers carry.
  std::string base_url;
};

struct Endpoint {
  std::string path;
  bool auth = true;
  bool get = false;  // only "upgrade/check" is a GET
  std::vector<ParamSpec> params;
  Reply (*handler)(Call&) = nullptr;
  // The handler reads or writes the store itself (a login: finding the player, a new id, a
  // token): it runs inside the request's transaction on the shared connection.
  bool store = false;
  // Reads the state (a page, a list, the configuration): what it changes besides is
  // housekeeping that is the same however often it runs (a first-use record, a daily reset,
  // settling old withdrawals), so a resend is answered afresh, never from an old answer.
  bool read = false;
};

void addAccountEndpoints(std::vector<Endpoint>& out);
void addFarmEndpoints(std::vector<Endpoint>& out);
void addRewardEndpoints(std::vector<Endpoint>& out);
void addRankEndpoints(std::vector<Endpoint>& out);
void addCashEndpoints(std::vector<Endpoint>& out);
void addInviteEndpoints(std::vector<Endpoint>& out);

// The base URL of the answers to `req` (its Host header; the default port without one).
std::string baseUrl(const HttpRequest& req);

// Game rules shared by the handlers.
namespace logic {
std::string serverDate(int64_t now, const Rules& r);
void dailyReset(Call& c);
// The player's day: reset on a later server date; a date earlier than the player's last one
// (a clock set back) keeps the player's day, so no daily counter is reset twice.
void enterDay(Call& c);
void newPlayer(Call& c, const std::string& user_id);
void plant(Call& c, int kind_index);
bool mature(const Plot& p, int kind_index, int64_t now, const Rules& r);
int harvest(Call& c, int kind_index);  // returns the chips of the red envelope
void nextOrder(Call& c);
std::pair<int64_t, int64_t> verifyTarget(int64_t seed, const VerifyConstants& v);
}  // namespace logic

// The game server: checks every request, runs it in one transaction and answers with the
// envelope. handle() may be called from any thread; requests are carried out one at a time.
// Exactly once: the answer of every authorised request that changed anything is stored with the
// change, keyed by the player and the request's signature; the same request again (a transport
// resend carries the same stamp and so the same signature) gets the stored answer byte for byte
// and changes nothing. Refused requests and requests that changed nothing are not stored: running
// them again is harmless.
class GameServer {
 public:
  GameServer(Store& store, std::mutex& store_mutex, Settings settings, Rules rules, uint64_t seed);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  HttpResponse handle(const HttpRequest& req);   // "/api/<path>"
  HttpResponse control(const HttpRequest& req);  // "/control/<what>", loopback only
  // GET "/avatar/<id>.png" (a picture made from the id) and "/invite/<code>" (the page an
  // invite link opens).
  HttpResponse page(const HttpRequest& req);
  // The invitation controls of control(): nullopt for another `what`.
  std::optional<HttpResponse> inviteControl(const std::string& what, const HttpRequest& req, const eng::Json& body);

  int64_t now() const;
  // Moves the clock unless that takes it more than kMaxClockShift from the real time.
  bool advanceClock(int64_t seconds);
  FaultTable& faults() { return faults_; }
  const Rules& rules() const { return rules_; }
  size_t cachedPlayers();
  uint64_t seed() const { return seed_; }
  // For handlers of endpoints marked `store`, which run with the store locked inside a
  // transaction.
  Store& store() { return store_; }

 private:
  friend struct Call;
  struct Answer {
    int code = 0;
    std::string msg, body;  // body: the envelope text
  };
  // `time` is the envelope's "time" (the clock, or a fault's offset from it).
  Answer run(const Endpoint& ep, const HttpRequest& req, const std::string& path, int64_t now, int64_t time);
  Reply readParams(const Endpoint& ep, const HttpRequest& req, const std::string& path,
                   std::map<std::string, std::string>& params) const;
  eng::Result<Player> loadPlayer(const std::string& user_id);
  std::string envelope(int code, const std::string& msg, const eng::Json& data, const eng::Json& notifications,
                       int64_t time) const;

  // Exactly one of the requests of a player at a time; players apart run side by side.
  std::mutex& playerLock(const std::string& user_id);
  // Runs `apply` in a transaction of the writer, together with the writes of the requests that
  // queue up meanwhile (one commit for all of them), and returns once that is committed: their
  // status, the commit's for all; `busy` tells a failure another writer caused (worth sending
  // again).
  eng::Status commitGrouped(const std::function<eng::Status(Store&)>& apply, bool& busy);
  // The writer's thread: commits what has queued, batch after batch while more queues, so no
  // commit waits for the thread of a request to be woken first. A write that finds the writer
  // free and nothing queued is committed on its own thread instead.
  void writeLoop();
  struct Pending;
  void commitBatch(const std::vector<Pending*>& batch);  // sets each one's result
  Answer runInTransaction(const Endpoint& ep, const HttpRequest& req, const std::string& path, int64_t now,
                          int64_t time, std::map<std::string, std::string> params);

  Store& store_;
  std::mutex& mutex_;  // the shared connection, and the player cache
  // A file store gets a writer and a reader connection of its own, so reads and the game's
  // commits do not wait for each other or for the attribution server; in memory both are the
  // shared connection under `mutex_`.
  std::unique_ptr<Store> own_writer_;
  Store* writer_ = nullptr;
  std::mutex own_write_mutex_;
  std::mutex* write_mutex_ = nullptr;
  // The writer's log is copied into the file on a connection and thread of their own, so no
  // commit waits for the disk's sync (the writer then works on in the log).
  void checkpointLoop();
  std::unique_ptr<Store> checkpointer_;
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool checkpoint_due_ = false, checkpoint_stop_ = false;
  std::thread checkpoint_thread_;
  // Runs `read(Store&)` on a reader connection: one of the idle ones of a file store (a new one
  // when none is idle, so readers never wait for each other), else the shared one.
  template <typename F>
  auto withReader(F&& read);
  bool own_readers_ = false;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Store>> idle_readers_;
  std::array<std::mutex, 1024> player_locks_;
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::vector<Pending*> queue_;
  bool writing_ = false;     // a batch is being committed, by the writer's thread or a request's
  bool write_idle_ = false;  // the writer's thread waits for work
  bool write_stop_ = false;
  std::thread write_thread_;
  Settings settings_;
  Rules rules_;
  uint64_t seed_;
  std::atomic<int64_t> clock_offset_{0};
  FaultTable faults_;
  std::unordered_map<std::string, Endpoint> endpoints_;
  PlayerCache cache_;
  std::mutex pages_mutex_;
  std::map<std::string, int> page_hits_;  // GET path → count, for "GET /control/pages"
};

// Text signed by the game client: token + sorted "name=value" pairs joined by "&" + key.
std::string gameSignature(const std::string& token, const std::map<std::string, std::string>& params,
                          const std::string& key);

}  // namespace farm::server
