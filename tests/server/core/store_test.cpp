#include "server/core/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

unsigned mode(const std::filesystem::path& p) {
  struct stat st {};
  // 0 can never equal the expected 0600, so a failed stat fails the check.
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
    // The umask of 022 alone would let a new file be 0644. The store stays open until the modes
    // are read, while its side files exist.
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

// Stored answers are bounded per player by count and by age, one player's never trimming
// another's; an answer pushed out or aged is not found again.
TEST(Store, StoredAnswersKeepTheNewestWithinTheWindowPerPlayer) {
  auto opened = farm::server::Store::open(":memory:");
  ASSERT_TRUE(opened.ok());
  farm::server::Store& s = **opened;
  auto put = [&](const std::string& user, const std::string& request, int64_t at, int64_t keep_since) {
    ASSERT_TRUE(s.putAnswer(user, "land/claim", request, at, "answer " + request, keep_since, 3).ok());
  };
  auto found = [&](const std::string& user, const std::string& request) {
    auto a = s.answer(user, "land/claim", request, 0);
    return a.ok() && a->has_value();
  };
  for (int i = 1; i <= 5; ++i) put("u1", "r" + std::to_string(i), 100 + i, 0);
  put("u2", "other", 100, 0);
  EXPECT_EQ(s.answerCount("u1").value(), 3);
  EXPECT_FALSE(found("u1", "r2"));
  EXPECT_TRUE(found("u1", "r3"));
  EXPECT_EQ(s.answer("u1", "land/claim", "r5", 0).value(), std::optional<std::string>("answer r5"));
  EXPECT_TRUE(found("u2", "other")) << "another player's answers are not trimmed";

  // r3 (at 103) and r4 (at 104) fall out of the window starting at 105: only r5 and r6 stay.
  put("u1", "r6", 200, 105);
  EXPECT_EQ(s.answerCount("u1").value(), 2);
  EXPECT_FALSE(found("u1", "r4"));
  EXPECT_TRUE(found("u1", "r5"));
  EXPECT_EQ(s.answerCount("u2").value(), 1);
}

// The server opens reading connections while its writer commits back to back. Joining the file
// takes no write lock, so it neither waits for the writer nor fails busy; it makes no file of its
// own where none was opened.
TEST(Store, AJoinedConnectionOpensAndReadsWhileAnotherHoldsTheWriteLock) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("farm-store-join-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string db = (dir / "farm.db").string();
  auto writer = farm::server::Store::open(db);
  ASSERT_TRUE(writer.ok()) << writer.error().message;
  ASSERT_TRUE((*writer)->putPlayer("100001", "device", "", "{\"balance\":5}").ok());
  ASSERT_TRUE((*writer)->begin().ok());
  ASSERT_TRUE((*writer)->putPlayer("100001", "device", "", "{\"balance\":9}").ok());

  auto reader = farm::server::Store::join(db);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  auto state = (*reader)->playerState("100001");
  ASSERT_TRUE(state.ok()) << state.error().message;
  EXPECT_EQ(*state, std::optional<std::string>("{\"balance\":5}")) << "the committed state, not the one in flight";
  ASSERT_TRUE((*writer)->commit().ok());

  EXPECT_FALSE(farm::server::Store::join((dir / "missing.db").string()).ok());
  EXPECT_FALSE(fs::exists(dir / "missing.db"));
  fs::remove_all(dir);
}
