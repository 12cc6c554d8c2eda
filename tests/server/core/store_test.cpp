#include "server/core/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

unsigned mode(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace

TEST(Store, FilesHoldingTokensAreOwnerOnlyAlsoWhenTheyExistedBefore) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("farm-store-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path fresh = dir / "fresh.db", older = dir / "older.db";
  std::ofstream(older).close();
  fs::permissions(older, fs::perms(0644));
  for (const fs::path& db : {fresh, older}) {
    ::umask(022);
    auto store = farm::server::Store::open(db.string());
    ASSERT_TRUE(store.ok()) << store.error().message;
    ASSERT_TRUE((*store)->putToken("0123456789abcdef", "u1", 100).ok());
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::path f = db.string() + suffix;
      ASSERT_TRUE(fs::exists(f)) << f;
      EXPECT_EQ(mode(f), 0600u) << f;
    }
  }
  fs::remove_all(dir);
}

// A file from before ledger rows named their request opens with its rows kept; new rows carry
// the request, old ones read as "".
TEST(Store, LedgerRowsNameTheirRequestAlsoInAnOlderFile) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("farm-store-ledger-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string db = (dir / "old.db").string();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE ledger(id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, "
                         "at INTEGER NOT NULL, path TEXT NOT NULL, reason TEXT NOT NULL, delta INTEGER NOT NULL, "
                         "balance INTEGER NOT NULL);"
                         "INSERT INTO ledger(user_id, at, path, reason, delta, balance) "
                         "VALUES('u1', 1, 'land/claim', 'harvest', 300, 300);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  for (int round = 0; round < 2; ++round) {  // the second open finds the column in place
    auto store = farm::server::Store::open(db);
    ASSERT_TRUE(store.ok()) << store.error().message;
    if (round == 0) {
      ASSERT_TRUE((*store)->addLedger("u1", 2, "bubble/claim", "bubble", 50, 350, "abc123").ok());
    }
    auto l = (*store)->ledger("u1");
    ASSERT_TRUE(l.ok()) << l.error().message;
    ASSERT_EQ((*l)["rows"].size(), 2u);
    EXPECT_EQ((*l)["rows"][0]["request"], "");
    EXPECT_EQ((*l)["rows"][1]["request"], "abc123");
    EXPECT_EQ((*l)["sum"], 350);
  }
  fs::remove_all(dir);
}
