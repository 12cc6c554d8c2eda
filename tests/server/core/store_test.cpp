/*
 * Opens the store on a new path and on an existing file with mode 0644, and checks that the
 * database and its -wal and -shm files end up readable and writable by the owner only.
 */
#include "server/core/store.h"

#include <gtest/gtest.h>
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
