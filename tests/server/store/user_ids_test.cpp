#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "server/core/store.h"

using farm::server::Store;

namespace {

std::string next(Store& s) {
  auto id = s.nextUserId();
  EXPECT_TRUE(id) << (id ? "" : id.error().message);
  return id ? *id : "";
}

}  // namespace

TEST(StoreUserIds, CountOnFromTheHighestIdAndRestartAfterAWipe) {
  auto store = Store::open(":memory:");
  ASSERT_TRUE(store);
  Store& s = **store;
  EXPECT_EQ(next(s), "100001");
  EXPECT_EQ(next(s), "100002");
  // A player stored under a higher id keeps later ids clear of it.
  ASSERT_TRUE(s.putPlayer("100500", "u", "", "{}"));
  EXPECT_EQ(next(s), "100501");
  ASSERT_TRUE(s.putPlayer("100007", "v", "", "{}"));
  EXPECT_EQ(next(s), "100502");
  // An id handed out inside a transaction that is rolled back is handed out again.
  ASSERT_TRUE(s.begin());
  EXPECT_EQ(next(s), "100503");
  s.rollback();
  EXPECT_EQ(next(s), "100503");
  ASSERT_TRUE(s.wipe());
  EXPECT_EQ(next(s), "100001");
}

// A store written before ids were counted carries on from its players, and so does a reopened one.
TEST(StoreUserIds, AStoreFromBeforeTheCounterCarriesOnFromItsPlayers) {
  auto path = std::filesystem::temp_directory_path() / ("store-ids-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE players(user_id TEXT PRIMARY KEY, udid TEXT NOT NULL, wx_openid TEXT NOT NULL, "
                         "state TEXT NOT NULL);"
                         "INSERT INTO players VALUES('100001','a','','{}'),('100042','b','','{}'),('100003','c','','{}');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    auto store = Store::open(path.string());
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(next(**store), "100043");
  }
  {
    auto store = Store::open(path.string());
    ASSERT_TRUE(store);
    EXPECT_EQ(next(**store), "100044");
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}
