#include "server/core/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace farm::server {

// A cached prepared statement, reset on every use.
class Store::Stmt {
 public:
  // Takes ownership of the handle, which the destructor finalizes; copying is deleted because two
  // owners would finalize it twice.
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the bytes, so the string may be gone before step() runs.
  Stmt& text(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& integer(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size. Taking the length from SQLite keeps embedded zero bytes, and NULL becomes an
  // empty string.
  std::string column(int i) {
    const unsigned char* t = sqlite3_column_text(s_, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s_, i))) : std::string();
  }
  int64_t columnInt(int i) { return sqlite3_column_int64(s_, i); }
  sqlite3_stmt* s_;
};

namespace {
// Resets a statement read from when the reading function returns: a statement left on its row
// keeps the connection's read snapshot open, so that connection would go on reading the past
// and the writer could not checkpoint the log.
struct Done {
  sqlite3_stmt* s;
  ~Done() { sqlite3_reset(s); }
};
}  // namespace

namespace {
// The ledger and the answers take their ids as rowids, without AUTOINCREMENT: rows are only ever
// appended to the ledger and trimmed from the old end of the answers, so a new id is still above
// every stored one, and each write is spared three updates of the sequence table (about a tenth
// of the writer's work). Files made before keep their tables as they were; both read alike.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players(user_id TEXT PRIMARY KEY, udid TEXT NOT NULL, wx_openid TEXT NOT NULL,
                                   state TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS players_udid ON players(udid);
CREATE INDEX IF NOT EXISTS players_wx ON players(wx_openid);
CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ledger(id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, at INTEGER NOT NULL,
                                  path TEXT NOT NULL, reason TEXT NOT NULL, delta INTEGER NOT NULL,
                                  balance INTEGER NOT NULL, request TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS ledger_user ON ledger(user_id);
CREATE TABLE IF NOT EXISTS reports(id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, variant INTEGER NOT NULL,
                                   params TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS admin_settings(user_id TEXT PRIMARY KEY, content TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS answers(id INTEGER PRIMARY KEY, user_id TEXT NOT NULL, path TEXT NOT NULL,
                                   request TEXT NOT NULL, at INTEGER NOT NULL, body TEXT NOT NULL,
                                   UNIQUE(user_id, request, path));
CREATE INDEX IF NOT EXISTS answers_user ON answers(user_id, id);
)";
// The store holds live login tokens: its file, and the WAL and shared-memory files SQLite
// creates with the same mode beside it, are the owner's only. An older file is tightened.
eng::Status ownerOnly(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return eng::Error{"database: cannot open " + path + ": " + std::strerror(errno)};
  int r = ::fchmod(fd, 0600);
  int e = errno;
  ::close(fd);
  if (r != 0) return eng::Error{"database: cannot make " + path + " owner-only: " + std::strerror(e)};
  for (const char* suffix : {"-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
  return {};
}
// The last user id handed out. A store made before the counter existed starts it from its
// highest id, once, at open; from then on a new id costs one keyed update.
const char* kSeedUserIds =
    "INSERT OR IGNORE INTO counters(name, value) "
    "SELECT 'user_id', IFNULL(MAX(CAST(user_id AS INTEGER)), 100000) FROM players";
}  // namespace

eng::Result<std::unique_ptr<Store>> Store::connect(const std::string& path, int flags) {
  // SQLite counts every allocation under one process-wide lock unless told not to, and nothing
  // here reads the counts: with the server's readers allocating on every lookup, the writer
  // queued on that lock for most of its commits. It must be said before SQLite starts; where
  // the process started it already, the counts stay and nothing else changes.
  static std::once_flag uncounted;
  std::call_once(uncounted, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  std::unique_ptr<Store> s(new Store());
  if (path != ":memory:" && !path.empty()) s->file_ = path;
  if (sqlite3_open_v2(path.c_str(), &s->db_, flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return s->fail("cannot open " + path);
  sqlite3_busy_timeout(s->db_, 2000);
  // The log mode is the file's and stays once set; the sync level is each connection's own.
  if (path != ":memory:") {
    if (auto st = s->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !st) return st.error();
  }
  return s;
}

eng::Result<std::unique_ptr<Store>> Store::open(const std::string& path) {
  if (path != ":memory:" && !path.empty()) {
    if (auto st = ownerOnly(path); !st) return st.error();
  }
  auto s = connect(path, SQLITE_OPEN_CREATE);
  if (!s) return s.error();
  if (auto st = (*s)->exec(kSchema); !st) return st.error();
  if (auto st = (*s)->addLedgerRequestColumn(); !st) return st.error();
  if (auto st = (*s)->exec(kSeedUserIds); !st) return st.error();
  return s;
}

eng::Result<std::unique_ptr<Store>> Store::join(const std::string& path) {
  if (path.empty() || path == ":memory:") return eng::Error{"database: a store in memory has no second connection"};
  return connect(path, 0);
}

// Files made before ledger rows named their request get the column, empty for the old rows.
eng::Status Store::addLedgerRequestColumn() {
  auto st = prepare("SELECT COUNT(*) FROM pragma_table_info('ledger') WHERE name = 'request'");
  if (!st) return st.error();
  if ((*st)->step() != SQLITE_ROW) return fail("read the ledger's columns");
  bool present = (*st)->columnInt(0) > 0;
  sqlite3_reset((*st)->s_);
  return present ? eng::Status{} : exec("ALTER TABLE ledger ADD COLUMN request TEXT NOT NULL DEFAULT ''");
}

Store::~Store() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  cache_.clear();
  if (db_) sqlite3_close(db_);
}

// Call this directly after the failing call, because the code and message are those of the latest
// call on the connection. The busy flag is set afresh on each failure, so a later error of another
// kind clears it.
eng::Error Store::fail(const std::string& what) {
  int code = db_ ? sqlite3_errcode(db_) : SQLITE_ERROR;
  busy_ = code == SQLITE_BUSY || code == SQLITE_LOCKED;
  return eng::Error{"database: " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "no connection")};
}

// Runs one or more statements separated by semicolons and stops at the first that fails. SQLite
// allocates the message, so it is copied and then freed here.
eng::Status Store::exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : "";
    sqlite3_free(msg);
    return fail(m);
  }
  return {};
}

eng::Result<Store::Stmt*> Store::prepare(const char* sql) {
  // Keyed by the literal's address: every caller passes a string literal.
  auto it = cache_.find(sql);
  // A statement enters the cache only after it compiled, so a failed attempt is tried again on the
  // next call.
  if (it == cache_.end()) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      return fail("prepare");
    it = cache_.emplace(sql, std::make_unique<Stmt>(s)).first;
  }
  // A statement that has been stepped must be reset before it accepts new values, and clearing
  // keeps an old value from leaking into the next use. The cache keeps ownership of the returned
  // pointer. The next prepare() of the same SQL rewinds it, so finish reading one result before
  // running the same query again.
  sqlite3_reset(it->second->s_);
  sqlite3_clear_bindings(it->second->s_);
  return it->second.get();
}

// Prepared once like every other statement: a commit per batch of writes is on the writer's
// path, and sqlite3_exec() would parse the text again each time.
eng::Status Store::begin() {
  busy_ = false;
  return stepOnce("BEGIN IMMEDIATE", "begin");
}
eng::Status Store::commit() {
  for (auto& [sql, stmt] : cache_) sqlite3_reset(stmt->s_);
  return stepOnce("COMMIT", "commit");
}

eng::Status Store::stepOnce(const char* sql, const char* what) {
  auto st = prepare(sql);
  if (!st) return st.error();
  Done done{(*st)->s_};
  if ((*st)->step() != SQLITE_DONE) return fail(what);
  return {};
}
void Store::checkpointElsewhere(std::function<void(int)> log_pages) {
  log_pages_ = std::move(log_pages);
  // Replaces the automatic checkpoint, which is itself such a hook.
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int pages) {
        static_cast<Store*>(self)->log_pages_(pages);
        return SQLITE_OK;
      },
      this);
}

eng::Result<int> Store::checkpoint() {
  int log = 0, copied = 0;
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) != SQLITE_OK)
    return fail("checkpoint");
  return std::max(0, log - copied);
}

eng::Status Store::restartLog() {
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) != SQLITE_OK)
    return fail("restart the log");
  return {};
}

void Store::rollback() {
  for (auto& [sql, stmt] : cache_) sqlite3_reset(stmt->s_);
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

eng::Result<std::optional<std::string>> Store::playerState(const std::string& user_id) {
  auto st = prepare("SELECT state FROM players WHERE user_id = ?");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, user_id);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<std::string>(s.column(0));
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  return fail("read player");
}

eng::Result<std::optional<Store::PlayerRow>> Store::playerBy(const char* sql, const std::string& key,
                                                             const char* what) {
  auto st = prepare(sql);
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, key);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<PlayerRow>(PlayerRow{s.column(0), s.column(1)});
  if (rc == SQLITE_DONE) return std::optional<PlayerRow>();
  return fail(what);
}

// Several guests may share a device id, and the lowest rowid picks the one stored first. A player
// who has a WeChat id is not found here.
eng::Result<std::optional<Store::PlayerRow>> Store::playerByUdid(const std::string& udid) {
  // "+" keeps the planner on the device index: every guest shares the empty WeChat id, so that
  // index would walk all of them.
  return playerBy("SELECT user_id, state FROM players WHERE udid = ? AND +wx_openid = '' ORDER BY rowid LIMIT 1",
                  udid, "find guest");
}

eng::Result<std::optional<Store::PlayerRow>> Store::playerByWx(const std::string& openid) {
  return playerBy("SELECT user_id, state FROM players WHERE wx_openid = ? LIMIT 1", openid, "find WeChat player");
}

eng::Result<std::string> Store::nextUserId() {
  auto st = prepare("UPDATE counters SET value = value + 1 WHERE name = 'user_id' RETURNING value");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  if (s.step() != SQLITE_ROW) return fail("next user id");
  int64_t id = s.columnInt(0);
  if (s.step() != SQLITE_DONE) return fail("next user id");
  return std::to_string(id);
}

eng::Status Store::putPlayer(const std::string& user_id, const std::string& udid, const std::string& wx_openid,
                             const std::string& state) {
  // Nearly every write is of a player already stored: one keyed update, no new row to check
  // the id counter against.
  auto update = prepare("UPDATE players SET state = ? WHERE user_id = ?");
  if (!update) return update.error();
  (*update)->text(1, state).text(2, user_id);
  if ((*update)->step() != SQLITE_DONE) return fail("write player");
  if (sqlite3_changes(db_) > 0) return {};
  auto st = prepare("INSERT INTO players(user_id, udid, wx_openid, state) VALUES(?, ?, ?, ?)");
  if (!st) return st.error();
  Stmt& s = **st;
  s.text(1, user_id).text(2, udid).text(3, wx_openid).text(4, state);
  if (s.step() != SQLITE_DONE) return fail("write player");
  // A player stored under an id the counter has not reached yet keeps later ids clear of it.
  auto bump = prepare(
      "UPDATE counters SET value = CAST(?1 AS INTEGER) WHERE name = 'user_id' AND value < CAST(?1 AS INTEGER)");
  if (!bump) return bump.error();
  (*bump)->text(1, user_id);
  if ((*bump)->step() != SQLITE_DONE) return fail("write player");
  return {};
}

// The token is the key, so one user can hold several, and storing the same token again replaces
// its owner and expiry.
eng::Status Store::putToken(const std::string& token, const std::string& user_id, int64_t expires_at) {
  auto st = prepare("INSERT OR REPLACE INTO tokens(token, user_id, expires_at) VALUES(?, ?, ?)");
  if (!st) return st.error();
  Stmt& s = **st;
  s.text(1, token).text(2, user_id).integer(3, expires_at);
  if (s.step() != SQLITE_DONE) return fail("write token");
  return {};
}

eng::Result<std::optional<Store::TokenRow>> Store::token(const std::string& token) {
  auto st = prepare("SELECT user_id, expires_at FROM tokens WHERE token = ?");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, token);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<TokenRow>(TokenRow{s.column(0), s.columnInt(1)});
  if (rc == SQLITE_DONE) return std::optional<TokenRow>();
  return fail("read token");
}

eng::Status Store::addLedger(const std::string& user_id, int64_t at, const std::string& path,
                             const std::string& reason, int64_t delta, int64_t balance, const std::string& request) {
  auto st = prepare(
      "INSERT INTO ledger(user_id, at, path, reason, delta, balance, request) VALUES(?, ?, ?, ?, ?, ?, ?)");
  if (!st) return st.error();
  Stmt& s = **st;
  s.text(1, user_id).integer(2, at).text(3, path).text(4, reason).integer(5, delta).integer(6, balance);
  s.text(7, request);
  if (s.step() != SQLITE_DONE) return fail("write ledger");
  return {};
}

eng::Result<eng::Json> Store::ledger(const std::string& user_id) {
  auto st = prepare("SELECT id, at, path, reason, delta, balance, request FROM ledger WHERE user_id = ? ORDER BY id");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, user_id);
  eng::Json rows = eng::Json::array();
  int64_t sum = 0;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    rows.push_back({{"id", s.columnInt(0)},
                    {"at", s.columnInt(1)},
                    {"path", s.column(2)},
                    {"reason", s.column(3)},
                    {"delta", s.columnInt(4)},
                    {"balance", s.columnInt(5)},
                    {"request", s.column(6)}});
    sum += s.columnInt(4);
  }
  if (rc != SQLITE_DONE) return fail("read ledger");
  return eng::Json{{"user_id", user_id}, {"rows", rows}, {"sum", sum}};
}

eng::Result<std::optional<std::string>> Store::answer(const std::string& user_id, const std::string& path,
                                                      const std::string& request, int64_t since) {
  auto st = prepare("SELECT body FROM answers WHERE user_id = ? AND request = ? AND path = ? AND at >= ?");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, user_id).text(2, request).text(3, path).integer(4, since);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<std::string>(s.column(0));
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  return fail("read answer");
}

eng::Status Store::putAnswer(const std::string& user_id, const std::string& path, const std::string& request,
                             int64_t at, const std::string& body, int64_t keep_since, int keep_count) {
  auto st = prepare("INSERT OR REPLACE INTO answers(user_id, path, request, at, body) VALUES(?, ?, ?, ?, ?)");
  if (!st) return st.error();
  (*st)->text(1, user_id).text(2, path).text(3, request).integer(4, at).text(5, body);
  if ((*st)->step() != SQLITE_DONE) return fail("write answer");
  // Both trims walk the player's answers by id on their index and stop at once: the count's
  // from the newest down to the first one past the bound (nearly always one row, the oldest),
  // the age's from the oldest up while they are older than the window. An old answer behind a
  // newer one (stored while the clock stood later) waits for the count; answer() never returns
  // it meanwhile.
  auto past_count = prepare(
      "DELETE FROM answers WHERE user_id = ?1 AND id <= (SELECT id FROM answers WHERE user_id = ?1 "
      "ORDER BY id DESC LIMIT 1 OFFSET ?2)");
  if (!past_count) return past_count.error();
  (*past_count)->text(1, user_id).integer(2, keep_count);
  if ((*past_count)->step() != SQLITE_DONE) return fail("drop old answers");
  auto past_age = prepare(
      "DELETE FROM answers WHERE user_id = ?1 AND id < IFNULL((SELECT id FROM answers WHERE user_id = ?1 "
      "AND at >= ?2 ORDER BY id LIMIT 1), 1 << 62)");
  if (!past_age) return past_age.error();
  (*past_age)->text(1, user_id).integer(2, keep_since);
  if ((*past_age)->step() != SQLITE_DONE) return fail("drop old answers");
  return {};
}

eng::Result<int64_t> Store::answerCount(const std::string& user_id) {
  auto st = prepare("SELECT COUNT(*) FROM answers WHERE user_id = ?");
  if (!st) return st.error();
  (*st)->text(1, user_id);
  if ((*st)->step() != SQLITE_ROW) return fail("count answers");
  int64_t n = (*st)->columnInt(0);
  sqlite3_reset((*st)->s_);
  return n;
}

eng::Status Store::addReport(const std::string& path, int variant, const std::string& params_json, int64_t at) {
  auto st = prepare("INSERT INTO reports(path, variant, params, at) VALUES(?, ?, ?, ?)");
  if (!st) return st.error();
  Stmt& s = **st;
  s.text(1, path).integer(2, variant).text(3, params_json).integer(4, at);
  if (s.step() != SQLITE_DONE) return fail("write report");
  return {};
}

eng::Result<eng::Json> Store::reports(const std::string& path) {
  auto st = prepare("SELECT id, path, variant, params, at FROM reports WHERE ?1 = '' OR path = ?1 ORDER BY id");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, path);
  eng::Json rows = eng::Json::array();
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    auto params = eng::parseJson(s.column(3), "stored report");
    rows.push_back({{"id", s.columnInt(0)},
                    {"path", s.column(1)},
                    {"variant", s.columnInt(2)},
                    {"params", params ? *params : eng::Json()},
                    {"at", s.columnInt(4)}});
  }
  if (rc != SQLITE_DONE) return fail("read reports");
  return rows;
}

// Holds one row per user; saving again replaces the earlier content.
eng::Status Store::saveSetting(const std::string& user_id, const std::string& content) {
  auto st = prepare("INSERT OR REPLACE INTO admin_settings(user_id, content) VALUES(?, ?)");
  if (!st) return st.error();
  Stmt& s = **st;
  s.text(1, user_id).text(2, content);
  if (s.step() != SQLITE_DONE) return fail("write setting");
  return {};
}

eng::Result<std::optional<std::string>> Store::setting(const std::string& user_id) {
  auto st = prepare("SELECT content FROM admin_settings WHERE user_id = ?");
  if (!st) return st.error();
  Stmt& s = **st;
  Done done{s.s_};
  s.text(1, user_id);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<std::string>(s.column(0));
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  return fail("read setting");
}

eng::Status Store::wipe() {
  if (auto st = exec("DELETE FROM players; DELETE FROM tokens; DELETE FROM ledger; DELETE FROM reports; "
                     "DELETE FROM admin_settings; DELETE FROM counters; DELETE FROM answers;");
      !st)
    return st;
  return exec(kSeedUserIds);
}

}  // namespace farm::server
