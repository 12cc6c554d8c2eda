#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "engine/json/json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace farm::server {

// SQLite store of the stand-in servers: players, login tokens, the balance ledger and the
// attribution reports. Not thread-safe: the owner serialises calls. `busy()` tells whether the
// last failure was a lock held by another process (worth a retry by the client).
class Store {
 public:
  static eng::Result<std::unique_ptr<Store>> open(const std::string& path);  // path or ":memory:"
  // Another connection to a file open() has made ready: no schema, no migration, nothing that
  // takes the write lock, so it opens at once while the writer commits batch after batch (the
  // seed of the id counter alone would wait the busy time-out for a gap in them).
  static eng::Result<std::unique_ptr<Store>> join(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  eng::Status begin();
  eng::Status commit();
  void rollback();
  bool busy() const { return busy_; }
  // Commits on this connection no longer copy the log into the file themselves (that syncs the
  // disk while the write lock is held); `log_pages` hears after each commit how many pages the
  // log holds, so another connection can checkpoint().
  void checkpointElsewhere(std::function<void(int log_pages)> log_pages);
  // Copies the log into the file as far as no reader still needs it; never waits for a reader
  // or the writer. The pages of the log left to copy.
  eng::Result<int> checkpoint();
  // Copies the rest of the log into the file and has the next commit write the log from its
  // start again, waiting (up to the busy time-out) for readers still on the log. Readers come
  // and go all the time, so a log the writer never restarts itself only grows, and every
  // commit then extends the file.
  eng::Status restartLog();
  // The file opened; "" for a store in memory, which no second connection can share.
  const std::string& file() const { return file_; }

  struct PlayerRow {
    std::string user_id, state;
  };
  eng::Result<std::optional<std::string>> playerState(const std::string& user_id);
  eng::Result<std::optional<PlayerRow>> playerByUdid(const std::string& udid);
  eng::Result<std::optional<PlayerRow>> playerByWx(const std::string& openid);

 private:
  // One player row selected by `sql` with one text parameter; `what` names the query in errors.
  eng::Result<std::optional<PlayerRow>> playerBy(const char* sql, const std::string& key, const char* what);

 public:
  eng::Result<std::string> nextUserId();
  eng::Status putPlayer(const std::string& user_id, const std::string& udid, const std::string& wx_openid,
                        const std::string& state);

  eng::Status putToken(const std::string& token, const std::string& user_id, int64_t expires_at);
  struct TokenRow {
    std::string user_id;
    int64_t expires_at = 0;
  };
  eng::Result<std::optional<TokenRow>> token(const std::string& token);

  eng::Status addLedger(const std::string& user_id, int64_t at, const std::string& path, const std::string& reason,
                        int64_t delta, int64_t balance, const std::string& request);
  // {"rows":[{"id","at","path","reason","delta","balance","request"}...], "sum": total of deltas}; "request"
  // is the signature of the request that made the row ("" for rows older than the column).
  eng::Result<eng::Json> ledger(const std::string& user_id);

  // Exactly once: the answer a player's request (its path and signature: the signature does not
  // cover the path) got, when stored at `since` or later. putAnswer() keeps, per player, the
  // newest `keep_count` answers and drops those older than `keep_since` from the oldest on; it
  // belongs in the transaction of the change the answer tells of.
  eng::Result<std::optional<std::string>> answer(const std::string& user_id, const std::string& path,
                                                 const std::string& request, int64_t since);
  eng::Status putAnswer(const std::string& user_id, const std::string& path, const std::string& request, int64_t at,
                        const std::string& body, int64_t keep_since, int keep_count);
  eng::Result<int64_t> answerCount(const std::string& user_id);

  eng::Status addReport(const std::string& path, int variant, const std::string& params_json, int64_t at);
  eng::Result<eng::Json> reports(const std::string& path);  // empty path: all
  eng::Status saveSetting(const std::string& user_id, const std::string& content);
  eng::Result<std::optional<std::string>> setting(const std::string& user_id);

  eng::Status wipe();

 private:
  Store() = default;
  static eng::Result<std::unique_ptr<Store>> connect(const std::string& path, int flags);
  class Stmt;
  eng::Result<Stmt*> prepare(const char* sql);
  eng::Status exec(const char* sql);
  eng::Status stepOnce(const char* sql, const char* what);  // a cached statement that returns no rows
  eng::Status addLedgerRequestColumn();
  eng::Error fail(const std::string& what);

  sqlite3* db_ = nullptr;
  std::map<const char*, std::unique_ptr<Stmt>> cache_;
  bool busy_ = false;
  std::string file_;
  std::function<void(int)> log_pages_;
};

}  // namespace farm::server
