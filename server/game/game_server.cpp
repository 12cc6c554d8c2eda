/*
 * Answers a farm game's HTTP requests. handle() applies a planned fault and finds the endpoint;
 * run() checks the parameters and signature, loads the player, lets the handler change a working
 * copy and commits the result before answering. Endpoints marked `store` go through
 * runInTransaction() on the shared connection; the others commit through commitGrouped(), which
 * joins writes that wait at the same time into one transaction. An authorised request holds its
 * player's lock until it ends, and takes `mutex_` only after that lock. A changed player enters
 * the cache only after its commit, so a failed request leaves the cache as it was. One thread
 * commits queued writes and, for a file store, another copies the log into the file.
 */
#include "server/game/game_server.h"

#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "engine/base/log.h"
#include "engine/crypto/crypto.h"

namespace farm::server {

// The `extern` declaration in the header gives this const vector external linkage, so the endpoint
// tables in other sources can share it.
const std::vector<ParamSpec> kAdReport = {{"network_click", ParamKind::Int},
                                          {"network_extra_id", ParamKind::Text},
                                          {"network_worth", ParamKind::Number},
                                          {"ad_source", ParamKind::Text},
                                          {"network_id", ParamKind::Text}};

namespace {

// Checked before an endpoint's own parameters. The timestamp is part of the signed text, so two
// requests that are otherwise alike get different signatures when their stamps differ.
const std::vector<ParamSpec> kCommon = {{"udid", ParamKind::NonEmpty},
                                        {"bundle_id", ParamKind::NonEmpty},
                                        {"version", ParamKind::NonEmpty},
                                        {"timestamp", ParamKind::Int}};

// At most 18 digits pass, so the value stays below 10^18 and std::atoll cannot overflow on it. A
// lone "-", an empty text and a leading "+" are refused.
bool isInt(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size() || s.size() - i > 18) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// strtod must consume the whole text, so "1.5e3" passes and "1.5 " does not. It would also take
// hexadecimal, "inf" and "nan"; the search for x and n refuses those, and isfinite refuses a
// number too large for a double, such as "1e999".
bool isNumber(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(d) && s.find_first_of("xXnN") == std::string::npos;
}

// Returns the reason for refusal, worded to follow the parameter's name in the message, or null
// when the value fits. The reasons are literals, so the pointer stays valid.
const char* checkParam(const ParamSpec& param, const std::string& v) {
  switch (param.kind) {
    case ParamKind::Text: return nullptr;
    case ParamKind::NonEmpty: return v.empty() ? "must not be empty" : nullptr;
    case ParamKind::Int: return isInt(v) ? nullptr : "must be a decimal integer";
    case ParamKind::Plot:
      return (isInt(v) && std::atoll(v.c_str()) >= 1 && std::atoll(v.c_str()) <= kPlots) ? nullptr
                                                                                         : "must be a plot 1..9";
    case ParamKind::Number: return isNumber(v) ? nullptr : "must be a decimal number";
    case ParamKind::JsonText: {
      if (v.empty()) return nullptr;
      auto j = eng::parseJson(v);
      return (j && j->is_object()) ? nullptr : "must be the text of a JSON object";
    }
  }
  return nullptr;
}

// Mixes the bits so that neighbouring inputs, such as successive counter values, give unrelated
// results. Each step can be undone, so two different inputs never give the same output.
uint64_t splitmix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

// The map keeps names in byte order, which fixes the order of the pairs. With token "T",
// parameters a=1 and b=2 and key "K", the text hashed is "Ta=1&b=2K". Values go in as given,
// without URL encoding, and nothing separates the token or the key from the pairs.
std::string gameSignature(const std::string& token, const std::map<std::string, std::string>& params,
                          const std::string& key) {
  std::string text = token;
  bool first = true;
  for (const auto& [name, value] : params) {
    // The signature travels among the parameters but cannot be part of the text it signs.
    if (name == "signature") continue;
    if (!first) text += '&';
    first = false;
    text += name;
    text += '=';
    text += value;
  }
  text += key;
  return eng::crypto::sha1Hex(text);
}

// Only for a parameter the endpoint's specs have checked as Int or Plot: at() throws on a missing
// name, and atoll relies on the digit limit of isInt.
int64_t Call::integer(const char* name) const { return std::atoll(params.at(name).c_str()); }

// Adds to the working copy's balance and notes the change with the balance after it, for the
// ledger rows written at the commit. A negative amount takes chips away. Zero leaves no entry. On
// overflow the balance stays and checked() later refuses the whole request, so a handler need not
// test for it.
void Call::credit(int64_t chips, const char* reason) {
  if (chips == 0) return;
  int64_t balance = 0;
  if (__builtin_add_overflow(player.chips, chips, &balance)) {
    out_of_range = true;
    return;
  }
  player.chips = balance;
  ledger.push_back({reason, chips, player.chips});
  // Rewards also fill the piggy bank; growth and the piggy bank itself do not.
  std::string r = reason;
  if (chips > 0 && r != "grow" && r != "piggy" && r != "initial" && rules.piggy_percent > 0) {
    // The share comes on top of the credit and is cut to the room left. At 20 percent, 250 chips
    // give 50; with a maximum of 1000 and 970 already in the bank, only 30 go in. Fractions are
    // dropped, and the 128-bit product cannot overflow for large credits.
    __int128 share = __int128(chips) * rules.piggy_percent / 100;
    int add = int(std::min<__int128>(share, int64_t(rules.piggy_max) - player.pig_chips));
    // A full bank gives zero or less here, so it raises no notification.
    if (add > 0) {
      player.pig_chips += add;
      piggy_added += add;
      piggy_changed = true;
    }
  }
}

void Call::creditRounded(double chips, const char* reason) {
  // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2. The negated comparison
  // below also catches NaN, which fails every ordering test.
  double whole = std::floor(chips + 0.5);
  // Well inside the 64-bit range, so the conversion is exact and a later sum is checked.
  if (!(std::fabs(whole) < 0x1p62)) {
    out_of_range = true;
    return;
  }
  credit(int64_t(whole), reason);
}

// Counts before the limit is tested: checked() compares the new count after the handler has run
// and refuses the request, which discards the count with the working copy.
void Call::countAd() {
  player.daily_ad_count += 1;
  ad_counted = true;
}

// The counter belongs to the working copy, so a refused request does not advance it and the next
// attempt draws the same number. std::hash is the library's own choice, so a sequence repeats only
// with the same standard library.
uint64_t Call::draw() {
  uint64_t h = std::hash<std::string>{}(player.user_id);
  return splitmix(server.seed_ ^ splitmix(h + player.rng_counter++));
}

// Turns 20 random bytes into 40 hex digits, the high half first: 0x3f gives "3f". It writes on the
// shared connection, so it belongs in the handler of a `store` endpoint, after `player.user_id` is
// set.
eng::Status Call::issueToken(std::string& token) {
  uint8_t bytes[20];
  eng::crypto::randomBytes(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  token.clear();
  store_changed = true;
  for (uint8_t b : bytes) {
    token.push_back(hex[b >> 4]);
    token.push_back(hex[b & 15]);
  }
  // The expiry counts on the game's clock, so moving that clock forward ages tokens too.
  return server.store_.putToken(token, player.user_id, now + rules.token_ttl_s);
}

// Starts on the shared connection and its mutex, and switches to a writer of its own only once one
// has been opened on the file. An in-memory store, or a failed opening, thus leaves `write_mutex_`
// pointing at `mutex_`, and code that commits through the writer must not already hold `mutex_`.
GameServer::GameServer(Store& store, std::mutex& store_mutex, Settings settings, Rules rules, uint64_t seed)
    : store_(store),
      mutex_(store_mutex),
      settings_(std::move(settings)),
      rules_(std::move(rules)),
      seed_(seed),
      cache_(size_t(rules_.cache_players_max)) {
  writer_ = &store_;
  write_mutex_ = &mutex_;
  if (!store_.file().empty()) {
    auto w = Store::join(store_.file());
    if (w) {
      own_writer_ = std::move(*w);
      writer_ = own_writer_.get();
      write_mutex_ = &own_write_mutex_;
      own_readers_ = true;
      if (auto c = Store::join(store_.file())) {
        checkpointer_ = std::move(*c);
        // Sixteen times the size at which commits would checkpoint themselves (about 64 MB of
        // log): the pages written over and over (players, the indexes' leaves) are copied into
        // the file once per checkpoint, so a longer log copies fewer of them per write, and the
        // writer is held for the log's restart (a few milliseconds) less often.
        writer_->checkpointElsewhere([this](int pages) {
          // The notice only sets a flag and wakes the checkpoint thread, so the connection giving
          // it does not wait for the copying.
          if (pages < 16000) return;
          std::lock_guard lock(checkpoint_mutex_);
          checkpoint_due_ = true;
          checkpoint_wake_.notify_one();
        });
        checkpoint_thread_ = std::thread([this] { checkpointLoop(); });
      }
    } else {
      eng::log::warning("farm-server: no connections of its own for the game server; sharing one");
    }
  }
  write_thread_ = std::thread([this] { writeLoop(); });
  std::vector<Endpoint> eps;
  addAccountEndpoints(eps);
  addFarmEndpoints(eps);
  addRewardEndpoints(eps);
  addRankEndpoints(eps);
  addCashEndpoints(eps);
  addInviteEndpoints(eps);
  // Keyed by path: if two tables name the same one, the later takes its place.
  for (Endpoint& e : eps) endpoints_[e.path] = std::move(e);
}

// The writer is stopped first, since its commits can still ask for a checkpoint; its loop commits
// what is queued before it ends. No request may be running any more.
GameServer::~GameServer() {
  {
    std::lock_guard lock(queue_mutex_);
    // Set under the mutex, so the writer cannot test its condition, miss the change and then sleep
    // through the wake-up.
    write_stop_ = true;
  }
  queue_wake_.notify_one();
  write_thread_.join();
  // Without a checkpoint connection the thread was never started, and joining it would throw.
  if (!checkpoint_thread_.joinable()) return;
  {
    std::lock_guard lock(checkpoint_mutex_);
    checkpoint_stop_ = true;
  }
  checkpoint_wake_.notify_one();
  checkpoint_thread_.join();
}

void GameServer::checkpointLoop() {
  std::unique_lock lock(checkpoint_mutex_);
  for (;;) {
    checkpoint_wake_.wait(lock, [this] { return checkpoint_due_ || checkpoint_stop_; });
    if (checkpoint_stop_) return;
    // Cleared before the work, so a notice that arrives during a checkpoint brings another round.
    checkpoint_due_ = false;
    // The writer's notice takes this mutex, so holding it through a checkpoint would stall
    // commits.
    lock.unlock();
    // The log is copied while the writer goes on, again while it wrote much meanwhile; then,
    // the writer held, the little that is left, so the next commit writes the log from its
    // start again.
    eng::Result<int> left = checkpointer_->checkpoint();
    // At most four passes in all: a busy writer may keep adding to the log, and the thread must
    // come to the restart at some point. A remainder of 256 or less is small enough to copy with
    // the writer held.
    for (int pass = 1; left && *left > 256 && pass < 4; ++pass) left = checkpointer_->checkpoint();
    eng::Status st = left ? eng::Status{} : eng::Status{left.error()};
    // A failed copy skips the restart. The failure is only logged, and the thread waits for the
    // next notice.
    if (st) {
      std::lock_guard write(*write_mutex_);
      st = checkpointer_->restartLog();
    }
    if (!st) eng::log::warning("farm-server: " + st.error().message);
    lock.lock();
  }
}

int64_t GameServer::now() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + clock_offset_.load();
}

// Several threads may move the clock at once; a failed exchange reloads `offset`, and the range is
// tested again against the new value.
bool GameServer::advanceClock(int64_t seconds) {
  int64_t offset = clock_offset_.load();
  do {
    // Compares with the room left instead of adding first, so a huge `seconds` cannot overflow.
    // With the offset 10 seconds below the limit, 10 is accepted and 11 refused.
    if (seconds > kMaxClockShift - offset || seconds < -kMaxClockShift - offset) return false;
  } while (!clock_offset_.compare_exchange_weak(offset, offset + seconds));
  return true;
}

// `msg` appears only with a code other than 0, and `notification` only when there is something to
// tell.
std::string GameServer::envelope(int code, const std::string& msg, const eng::Json& data,
                                 const eng::Json& notifications, int64_t time) const {
  eng::Json e = {{"code", code}, {"time", time}, {"data", data}};
  if (code != 0) e["msg"] = msg;
  if (!notifications.empty()) e["notification"] = notifications;
  return eng::dumpJson(e);
}

// For callers holding `mutex_`, which guards both the cache and the shared connection. The player
// comes back as a copy, so changing it does not touch the cache.
eng::Result<Player> GameServer::loadPlayer(const std::string& user_id) {
  if (Player* p = cache_.find(user_id)) return *p;
  auto row = store_.playerState(user_id);
  if (!row) return row.error();
  if (!*row) return eng::Error{"no player " + user_id};
  auto p = playerFromStorage(**row);
  if (p) cache_.put(*p);
  return p;
}

size_t GameServer::cachedPlayers() {
  std::lock_guard lock(mutex_);
  return cache_.size();
}

// A path without the "/api/" prefix is looked up as it stands.
HttpResponse GameServer::handle(const HttpRequest& req) {
  static const std::string prefix = "/api/";
  std::string path = req.path.rfind(prefix, 0) == 0 ? req.path.substr(prefix.size()) : req.path;
  // The use is counted before anything is checked, so a refused request or an unknown path uses up
  // a planned fault as well.
  std::optional<Fault> fault = faults_.take(path);
  int64_t now = this->now();
  // A fault's offset shows only in the envelope. Token expiry, the date and the handlers go by the
  // unshifted `now`.
  int64_t time = now + (fault ? fault->time_offset_s : 0);
  HttpResponse res;
  if (fault) res.delay_ms = fault->delay_ms;
  // A fault with only a delay or a time offset lets the request run. One with status 500 skips it,
  // unless `apply` is set: then the change is committed and only the answer is replaced, as if it
  // had been lost on the way.
  bool carry_out = !fault || !fault->replacesAnswer() || fault->apply;
  if (carry_out) {
    auto it = endpoints_.find(path);
    Answer a = it == endpoints_.end()
                   ? Answer{code::kUnknownPath, "unknown path \"" + path + "\"",
                            envelope(code::kUnknownPath, "unknown path \"" + path + "\"", eng::Json::object(),
                                     eng::Json::array(), time)}
                   : run(it->second, req, path, now, time);
    if (a.code != 0) eng::log::info("farm-server: " + path + " refused with " + std::to_string(a.code) + ": " + a.msg);
    res.body = std::move(a.body);
  } else {
    // Stays as the body when the fault sets only a status, so the client gets an error status with
    // a code-0 envelope.
    res.body = envelope(0, "", eng::Json::object(), eng::Json::array(), time);
  }
  if (fault && fault->replacesAnswer()) {
    if (fault->drop) res.drop = true;
    if (fault->http_status) res.status = fault->http_status;
    if (fault->code) res.body = envelope(*fault->code, "injected fault", eng::Json::object(), eng::Json::array(), time);
    // Taken after `code`, so a fault with both sends its own body, labelled as HTML like the error
    // page of a proxy.
    if (fault->body) {
      res.body = *fault->body;
      res.content_type = "text/html; charset=utf-8";
    }
  }
  return res;
}

// Reads and checks the parameters: a failure, or code 0 with `params` filled.
Reply GameServer::readParams(const Endpoint& ep, const HttpRequest& req, const std::string& path,
                             std::map<std::string, std::string>& params) const {
  // Parameters: the query of the one GET, otherwise a JSON object of texts.
  if (ep.get != (req.method == "GET"))
    return Reply::fail(code::kMalformed, path + " must be sent as " + (ep.get ? "GET" : "POST"));
  if (ep.get) {
    size_t start = 0;
    // An empty query gives no parameters, but a trailing "&" as in "a=1&" leaves an empty last
    // pair, which is refused as malformed.
    while (start <= req.query.size() && !req.query.empty()) {
      size_t amp = req.query.find('&', start);
      std::string pair = req.query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      // Splits at the first "=", so a value may contain more of them. Decoding comes after the
      // splitting, so an encoded "&" or "=" stays part of its name or value.
      size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) return Reply::fail(code::kMalformed, "malformed query pair \"" + pair + "\"");
      std::string name = eng::crypto::urlDecode(pair.substr(0, eq));
      if (!params.emplace(name, eng::crypto::urlDecode(pair.substr(eq + 1))).second)
        return Reply::fail(code::kMalformed, "parameter \"" + name + "\" given twice");
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  } else {
    if (!req.hasMediaType("application/json"))
      return Reply::fail(code::kMalformed, "the body must be application/json");
    auto body = eng::parseJson(req.body, path);
    if (!body || !body->is_object()) return Reply::fail(code::kMalformed, "the body must be a JSON object");
    for (const auto& [name, value] : body->items()) {
      // Numbers are refused too: the signature covers texts, and one number can be written in
      // several ways.
      if (!value.is_string()) return Reply::fail(code::kMalformed, "parameter \"" + name + "\" must be a text");
      params[name] = value.get<std::string>();
    }
  }

  // Signature over everything the client sent.
  auto sig = params.find("signature");
  if (sig == params.end()) return Reply::fail(code::kMissingParam, "missing parameter \"signature\"");
  // An endpoint without login signs with an empty token, even if the request carries an
  // authorization header.
  std::string token = ep.auth ? req.authorization : std::string();
  if (!eng::crypto::sameSecret(gameSignature(token, params, settings_.sign_key), sig->second))
    return Reply::fail(code::kBadSignature, "bad signature");

  // Stops at the first parameter that is missing or does not fit, so the client hears of one fault
  // at a time.
  auto check = [&](const std::vector<ParamSpec>& specs) -> std::optional<Reply> {
    for (const ParamSpec& s : specs) {
      auto it = params.find(s.name);
      if (it == params.end()) return Reply::fail(code::kMissingParam, std::string("missing parameter \"") + s.name + "\"");
      if (const char* why = checkParam(s, it->second))
        return Reply::fail(code::kBadParam, std::string("parameter \"") + s.name + "\" " + why);
    }
    return std::nullopt;
  };
  if (auto r = check(kCommon)) return *r;
  if (auto r = check(ep.params)) return *r;
  bool known_bundle = false;
  // The bundle may belong to any of the configured variants; the game server does not tie a
  // request to one of them.
  for (const auto& [n, v] : settings_.variants) known_bundle |= v.bundle_id == params.at("bundle_id");
  if (!known_bundle) return Reply::fail(code::kBadParam, "unknown bundle_id \"" + params.at("bundle_id") + "\"");
  return Reply::ok();
}

// Must be called without `mutex_`, since it falls back to the shared connection under that mutex
// when no reader can be opened. The pool lock is not held while `read` runs. Readers return to the
// pool and stay open, so their number grows to the most ever needed at once.
template <typename F>
auto GameServer::withReader(F&& read) {
  if (own_readers_) {
    std::unique_ptr<Store> r;
    {
      std::lock_guard lock(readers_mutex_);
      if (!idle_readers_.empty()) {
        r = std::move(idle_readers_.back());
        idle_readers_.pop_back();
      }
    }
    if (!r) {
      auto opened = Store::join(store_.file());
      if (opened) r = std::move(*opened);
    }
    if (r) {
      auto result = read(*r);
      std::lock_guard lock(readers_mutex_);
      idle_readers_.push_back(std::move(r));
      return result;
    }
  }
  std::lock_guard lock(mutex_);
  return read(store_);
}

// Players share 1024 locks by the hash of their id. Two players on one lock merely wait for each
// other, but a thread holding one must not take a second: it could be the same mutex, or one held
// by a thread waiting for the first.
std::mutex& GameServer::playerLock(const std::string& user_id) {
  return player_locks_[std::hash<std::string>{}(user_id) % player_locks_.size()];
}

// Lives on the stack of the request that waits for it. The queue and the batch hold only pointers,
// which stay valid because that request does not return before it is woken.
struct GameServer::Pending {
  explicit Pending(const std::function<eng::Status(Store&)>* a) : apply(a) {}
  const std::function<eng::Status(Store&)>* apply;
  bool busy = false;
  eng::Status result;
  // Each waiter has its own, so a commit wakes only the writes it carried out. The writer wakes
  // the first of a batch and each the next, so the writer's thread goes on to the next batch
  // instead of waking them all in turn. A waiter returns only once woken (`woken`, set under
  // the queue's lock by the one waking it), so none is gone while the one before still wakes it.
  std::condition_variable wake;
  bool woken = false;
  Pending* next = nullptr;  // of the same batch, woken by this one
  void wakeUp() {
    woken = true;
    wake.notify_one();
  }
};

eng::Status GameServer::commitGrouped(const std::function<eng::Status(Store&)>& apply, bool& busy) {
  Pending mine{&apply};
  std::unique_lock lock(queue_mutex_);
  // Both conditions are needed: while a commit runs or others already wait, the write joins the
  // queue instead of overtaking them.
  if (!writing_ && queue_.empty()) {
    // Nothing to group with: committed on this thread, without waking the writer's.
    writing_ = true;
    lock.unlock();
    std::vector<Pending*> alone{&mine};
    commitBatch(alone);
    lock.lock();
    writing_ = false;
    // Writes that arrived during this commit did not wake the writer, because `writing_` was set;
    // without this wake-up they could wait forever.
    if (!queue_.empty() && write_idle_) queue_wake_.notify_one();
  } else {
    queue_.push_back(&mine);
    if (write_idle_ && !writing_) queue_wake_.notify_one();
    mine.wake.wait(lock, [&] { return mine.woken; });
    // Passes the wake-up on while still holding the queue's lock, before its own Pending goes.
    if (mine.next) mine.next->wakeUp();
  }
  busy = mine.busy;
  return mine.result;
}

// The writes succeed or fail together. If the second of three fails, the third is not run, the
// first is undone and all three requests get the same error. Results are set without the queue's
// lock, which is fine because the waiters read them only once woken.
void GameServer::commitBatch(const std::vector<Pending*>& batch) {
  eng::Status st;
  bool was_busy = false;
  {
    std::lock_guard write(*write_mutex_);
    st = writer_->begin();
    for (size_t i = 0; st && i < batch.size(); ++i) st = (*batch[i]->apply)(*writer_);
    if (st) st = writer_->commit();
    if (!st) {
      was_busy = writer_->busy();
      writer_->rollback();
    }
  }
  for (Pending* p : batch) {
    p->result = st;
    p->busy = was_busy;
  }
}

void GameServer::writeLoop() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    write_idle_ = true;
    // A stop also ends the wait, but the loop returns only when the queue is empty, so writes
    // already queued are still committed.
    queue_wake_.wait(lock, [this] { return (!queue_.empty() && !writing_) || write_stop_; });
    write_idle_ = false;
    if (queue_.empty()) return;
    std::vector<Pending*> batch;
    batch.swap(queue_);
    // Requests arriving from here on queue up and form the next batch.
    writing_ = true;
    lock.unlock();
    commitBatch(batch);
    lock.lock();
    writing_ = false;
    // Woken under the lock: a waiter returns, and its Pending goes, as soon as it may lock.
    for (size_t i = 0; i + 1 < batch.size(); ++i) batch[i]->next = batch[i + 1];
    batch.front()->wakeUp();
  }
}

namespace {
// Reads the player after the handler, so the values are the new totals, while `add` is what this
// request put into the piggy bank over all its credits.
eng::Json notificationsOf(const Call& c) {
  eng::Json n = eng::Json::array();
  if (c.ad_counted) n.push_back({{"name", "daily_ad_count"}, {"value", c.player.daily_ad_count}});
  if (c.piggy_changed)
    n.push_back({{"name", "chips_box"},
                 {"value", {{"chips", c.player.pig_chips}, {"add", c.piggy_added}, {"cache", c.player.pig_cache}}}});
  return n;
}

// The handler's outcome with the checks every request passes: a sum out of range, or a video
// past the day's limit, refuses it.
Reply checked(const Call& c, Reply reply, const Rules& r) {
  // A refusal by the handler itself comes first and keeps its own code. With a limit of 10, the
  // eleventh video brings the count to 11 and is refused.
  if (reply.code == 0 && c.out_of_range)
    return Reply::fail(code::kOutOfRange, "the chips would leave the range of the balance");
  if (reply.code == 0 && c.ad_counted && c.player.daily_ad_count > r.daily_ad_limit)
    return Reply::fail(code::kVideoLimit, "the day's " + std::to_string(r.daily_ad_limit) + " videos are used up");
  return reply;
}
}  // namespace

// Carries out a request whose handler leaves the store alone. The handler works on a copy without
// holding `mutex_` or the writer, so requests of different players overlap except at the commit.
GameServer::Answer GameServer::run(const Endpoint& ep, const HttpRequest& req, const std::string& path, int64_t now,
                                   int64_t time) {
  auto refuse = [&](const Reply& r) {
    return Answer{r.code, r.msg, envelope(r.code, r.msg, r.data, eng::Json::array(), time)};
  };
  std::map<std::string, std::string> params;
  if (Reply r = readParams(ep, req, path, params); r.code != 0) return refuse(r);
  if (ep.store) return runInTransaction(ep, req, path, now, time, std::move(params));
  // Copied now, because `params` is moved into the call next; the signature is needed later to
  // find and store the answer.
  const std::string signature = params.at("signature");

  Call c{*this, rules_, settings_, path, now, logic::serverDate(now, rules_), std::move(params), {}, false, false,
         false, false, 0, false, false, {}, baseUrl(req)};
  // Declared outside the block so that it is held through the commit and the cache update.
  // Otherwise the player's next request could start from the old state.
  std::unique_lock<std::mutex> player_lock;
  Player before;
  if (ep.auth) {
    if (!req.has_authorization || req.authorization.empty())
      return refuse(Reply::fail(code::kLoginExpired, "no login token"));
    std::string user_id;
    {
      auto row = withReader([&](Store& s) { return s.token(req.authorization); });
      if (!row) return refuse(Reply::fail(code::kServerError, row.error().message));
      if (!*row) return refuse(Reply::fail(code::kLoginExpired, "unknown login token"));
      // The expiry second itself is already too late: a token issued at 1000 for 600 seconds works
      // up to 1599.
      if ((*row)->expires_at <= now) return refuse(Reply::fail(code::kLoginExpired, "login token expired"));
      user_id = (*row)->user_id;
    }
    player_lock = std::unique_lock(playerLock(user_id));
    std::optional<Player> cached;
    if (!ep.read) {
      // A resend of a request carried out before: its answer again, nothing carried out.
      auto stored =
          withReader([&](Store& s) { return s.answer(user_id, path, signature, now - rules_.once_window_s); });
      if (!stored) return refuse(Reply::fail(code::kServerError, stored.error().message));
      if (*stored) return Answer{0, "", std::move(**stored)};
    }
    {
      std::lock_guard lock(mutex_);
      if (Player* p = cache_.find(user_id)) cached = *p;
    }
    if (!cached) {
      auto row = withReader([&](Store& s) { return s.playerState(user_id); });
      if (!row) return refuse(Reply::fail(code::kServerError, row.error().message));
      if (!*row) return refuse(Reply::fail(code::kServerError, "no player " + user_id));
      auto p = playerFromStorage(**row);
      if (!p) return refuse(Reply::fail(code::kServerError, p.error().message));
      cached = std::move(*p);
    }
    // Taken before enterDay(), so a daily reset alone counts as a change and is stored.
    before = *cached;
    c.player = std::move(*cached);
    c.has_player = true;
    logic::enterDay(c);
  }
  Reply reply = checked(c, ep.handler(c), rules_);
  if (reply.code != 0) return refuse(reply);
  Answer answer{0, "", envelope(0, "", reply.data, notificationsOf(c), time)};
  if (c.has_player && !(c.player == before) ) {
    std::string state = storageText(c.player);
    // May run on the writer's thread. Capturing by reference is sound because commitGrouped()
    // returns only after the batch is done. The state text is made beforehand, to keep the
    // transaction short.
    std::function<eng::Status(Store&)> writes = [&](Store& s) -> eng::Status {
      if (auto st = s.putPlayer(c.player.user_id, c.player.udid, c.player.wx_openid, state); !st) return st;
      for (const Call::Entry& e : c.ledger)
        if (auto st = s.addLedger(c.player.user_id, now, path, e.reason, e.delta, e.balance, signature); !st) return st;
      // A resend of a reading request is answered afresh, so no answer is kept for it even when
      // its housekeeping is stored.
      if (ep.read) return {};
      return s.putAnswer(c.player.user_id, path, signature, now, answer.body, now - rules_.once_window_s,
                         rules_.once_answers_max);
    };
    bool busy = false;
    if (auto st = commitGrouped(writes, busy); !st) {
      eng::log::warning("farm-server: " + path + ": " + st.error().message);
      // The envelope already built is dropped: the client hears of success only after the commit.
      return refuse(Reply::fail(busy ? code::kRetry : code::kServerError, busy ? "busy, send again" : "server error"));
    }
    // `mutex_` is taken only now, because the commit itself needs it when the writer is the shared
    // connection.
    std::lock_guard lock(mutex_);
    cache_.put(c.player);
  }
  return answer;
}

// Holds `mutex_` while the handler runs, since the handler uses the shared connection itself.
// These requests therefore run one at a time, and long work in such a handler delays everything
// else that needs that connection or the cache.
GameServer::Answer GameServer::runInTransaction(const Endpoint& ep, const HttpRequest& req, const std::string& path,
                                                int64_t now, int64_t time, std::map<std::string, std::string> params) {
  auto refuse = [&](const Reply& r) {
    return Answer{r.code, r.msg, envelope(r.code, r.msg, r.data, eng::Json::array(), time)};
  };
  const std::string signature = params.at("signature");
  Call c{*this, rules_, settings_, path, now, logic::serverDate(now, rules_), std::move(params), {}, false, false,
         false, false, 0, false, false, {}, baseUrl(req)};
  std::unique_lock<std::mutex> player_lock;
  std::unique_lock lock(mutex_);
  Player before;
  if (ep.auth) {
    if (!req.has_authorization || req.authorization.empty())
      return refuse(Reply::fail(code::kLoginExpired, "no login token"));
    auto row = store_.token(req.authorization);
    if (!row) return refuse(Reply::fail(code::kServerError, row.error().message));
    if (!*row) return refuse(Reply::fail(code::kLoginExpired, "unknown login token"));
    if ((*row)->expires_at <= now) return refuse(Reply::fail(code::kLoginExpired, "login token expired"));
    std::string user_id = (*row)->user_id;
    // The player's lock comes first, as on the other path.
    lock.unlock();
    // Waiting for this lock with `mutex_` held could deadlock with a request that holds the
    // player's lock and needs `mutex_` for the cache. The user id was copied, so nothing read
    // before the gap is used after it except that.
    player_lock = std::unique_lock(playerLock(user_id));
    lock.lock();
    if (!ep.read) {
      auto stored = store_.answer(user_id, path, signature, now - rules_.once_window_s);
      if (!stored) return refuse(Reply::fail(code::kServerError, stored.error().message));
      if (*stored) return Answer{0, "", std::move(**stored)};
    }
    auto p = loadPlayer(user_id);
    if (!p) return refuse(Reply::fail(code::kServerError, p.error().message));
    before = *p;
    c.player = std::move(*p);
    c.has_player = true;
    logic::enterDay(c);
  }

  auto failed = [&](const eng::Error& e) {
    store_.rollback();
    bool busy = store_.busy();
    eng::log::warning("farm-server: " + path + ": " + e.message);
    return refuse(Reply::fail(busy ? code::kRetry : code::kServerError, busy ? "busy, send again" : "server error"));
  };
  // Begun only now, so the refusals above have no transaction to undo.
  if (auto st = store_.begin(); !st) return failed(st.error());
  Reply reply = checked(c, ep.handler(c), rules_);
  if (reply.code != 0) {
    // Also undoes what the handler wrote itself, such as a new login token.
    store_.rollback();
    return refuse(reply);
  }
  Answer answer{0, "", envelope(0, "", reply.data, notificationsOf(c), time)};
  // A request without login has no earlier state to compare with, so a player it found or made is
  // written every time.
  bool changed = c.store_changed || !c.ledger.empty() || (c.has_player && !(ep.auth && c.player == before));
  if (changed && c.has_player) {
    if (auto st = store_.putPlayer(c.player.user_id, c.player.udid, c.player.wx_openid, storageText(c.player)); !st)
      return failed(st.error());
    for (const Call::Entry& e : c.ledger)
      if (auto st = store_.addLedger(c.player.user_id, now, path, e.reason, e.delta, e.balance, signature); !st)
        return failed(st.error());
    // Without login there is no stored answer: the same login sent again runs its handler again.
    if (ep.auth && !ep.read)
      if (auto st = store_.putAnswer(c.player.user_id, path, signature, now, answer.body, now - rules_.once_window_s,
                                     rules_.once_answers_max);
          !st)
        return failed(st.error());
  }
  // Also ends a transaction in which nothing was written; left open, it would be in the way of the
  // next begin().
  if (auto st = store_.commit(); !st) return failed(st.error());
  if (c.has_player) cache_.put(c.player);
  return answer;
}

}  // namespace farm::server
