/*
 * Checks the file helpers and the data folders against a real temporary folder, judging each call
 * by what the file system holds afterwards. The fixture makes a new folder before each of its
 * tests and deletes it with all its contents afterwards, and path() places names beneath it. Since
 * path() itself relies on files::joinPath, the table test of that function underpins the rest.
 */
#include "engine/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace eng {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and dir_ may only be set after the call.
    std::string pattern = ::testing::TempDir() + "files_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(std::string_view name) const { return files::joinPath(dir_, name); }
  std::string dir_;
};

TEST(Files, JoinPathUsesExactlyOneSeparator) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  } cases[] = {
      {"root", "data", "root/data"},     {"root/", "data", "root/data"},
      {"root", "/data", "root/data"},    {"root//", "//data", "root/data"},
      {"/", "data", "/data"},            {"", "data", "data"},
      {"root", "", "root"},              {"a/b", "c/d.png", "a/b/c/d.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST_F(FilesTest, WriteAllThenReadAllGivesTheSameBytes) {
  // The explicit length keeps the embedded NUL. Built from the literal alone, the string would end
  // after "a" and the test would not cover binary data.
  std::string bytes("a\0b\xff\n", 5);
  ASSERT_TRUE(files::writeAll(path("plain"), bytes));
  ASSERT_TRUE(files::writeAllAtomic(path("atomic"), bytes));
  EXPECT_EQ(*files::readAll(path("plain")), bytes);
  EXPECT_EQ(*files::readAll(path("atomic")), bytes);

  // Overwriting with fewer bytes leaves nothing of the old content behind.
  ASSERT_TRUE(files::writeAll(path("plain"), "x"));
  ASSERT_TRUE(files::writeAllAtomic(path("atomic"), "y"));
  EXPECT_EQ(*files::readAll(path("plain")), "x");
  EXPECT_EQ(*files::readAll(path("atomic")), "y");
}

TEST_F(FilesTest, ReadAllOfAMissingFileIsAnErrorNamingIt) {
  auto r = files::readAll(path("missing.bin"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("missing.bin"), std::string::npos);
}

TEST_F(FilesTest, WritesIntoAMissingFolderFailWithoutLeavingTemporaries) {
  EXPECT_FALSE(files::writeAll(path("no/such/file"), "x"));
  auto s = files::writeAllAtomic(path("no/such/file"), "x");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message.find("no/such/file"), std::string::npos);
  // Even an empty "no" folder would count here, so neither write may create part of the missing
  // path before it fails.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(FilesTest, AtomicWriteLeavesOnlyTheTargetAndAppliesTheMode) {
  ASSERT_TRUE(files::writeAll(path("secret"), "old"));
  ::chmod(path("secret").c_str(), 0666);
  // The old file is 0666 at this point, so a final mode of 0600 can only come from this call and
  // not from what was there before.
  ASSERT_TRUE(files::writeAllAtomic(path("secret"), "new", 0600));
  struct stat st;
  ASSERT_EQ(::stat(path("secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // A temporary file left beside the target would make this 2.
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, CreateDirectoriesMakesNestedFoldersAndAcceptsExistingOnes) {
  ASSERT_TRUE(files::createDirectories(path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(path("a/b/c")));
  EXPECT_TRUE(files::createDirectories(path("a/b/c")));
  ASSERT_TRUE(files::writeAll(path("a/file"), "x"));
  // An existing folder is accepted above, but a regular file in the same place has to be an error.
  EXPECT_FALSE(files::createDirectories(path("a/file")));
  EXPECT_TRUE(files::exists(path("a/file")));
  EXPECT_FALSE(files::exists(path("a/nothing")));
}

TEST_F(FilesTest, DataDirsAreCreatedOnDemandUnderTheRoot) {
  DataDirs dirs(path("root"));
  // Must come before the getters: constructing DataDirs touches nothing, and the first getter call
  // creates the root along with its own folder.
  EXPECT_FALSE(files::exists(path("root")));
  EXPECT_EQ(dirs.dataDir(), path("root/data"));
  EXPECT_EQ(dirs.cacheDir(), path("root/cache"));
  EXPECT_EQ(dirs.picturesDir(), path("root/pictures"));
  EXPECT_TRUE(fs::is_directory(path("root/data")));
  EXPECT_TRUE(fs::is_directory(path("root/cache")));
  EXPECT_TRUE(fs::is_directory(path("root/pictures")));
}

TEST_F(FilesTest, PrivateDataFolderIsOwnerOnlyEvenWhenItExisted) {
  fs::create_directories(path("root/data"));
  // Starting from 0777 shows that dataDir() also tightens a folder it did not create itself.
  fs::permissions(path("root/data"), fs::perms::all);
  DataDirs dirs(path("root"));
  dirs.dataDir();
  struct stat st;
  ASSERT_EQ(::stat(path("root/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace eng
