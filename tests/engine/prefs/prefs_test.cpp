/*
 * Tests a typed key-value store that keeps its values in memory and writes them to one file in a
 * given folder when flushed or destroyed. Each test gets a fresh temporary folder, and persistence
 * is checked by opening another store on the same folder, which reads only what reached the disk.
 * Besides plain reads and writes, the tests cover file permissions, damaged files, an unusable
 * folder, and a writer process killed in the middle of its work.
 */
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "engine/base/log.h"
#include "engine/files/files.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "prefs_test_XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so the buffer must be writable and
    // holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = files::joinPath(dir_, Prefs::kFileName);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Gives just the permission bits, or 0 when the file cannot be examined, which no expected mode
  // equals.
  unsigned fileMode() const {
    struct stat st;
    return ::stat(file_.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
  std::vector<std::string> dirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before a test compares them.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_, file_;
};

TEST_F(PrefsTest, ReadsAreTypedAndFallBackToTheCallersDefault) {
  Prefs p(dir_);
  p.setString("user_auth", "token");
  p.setInt("is_first_enter", 0);
  p.setFloat("volume", 0.25f);

  EXPECT_EQ(p.getString("user_auth", "x"), "token");
  EXPECT_EQ(p.getInt("is_first_enter", -1), 0);
  EXPECT_EQ(p.getFloat("volume", 1), 0.25f);

  // Missing keys and keys of another type both give the default.
  EXPECT_EQ(p.getInt("missing", -1), -1);
  EXPECT_EQ(p.getString("missing", "d"), "d");
  EXPECT_EQ(p.getInt("user_auth", 7), 7);
  // Numbers are not converted between types: the stored int 0 gives the default 1.5, not 0.0.
  EXPECT_EQ(p.getFloat("is_first_enter", 1.5f), 1.5f);
  EXPECT_EQ(p.getString("volume", "d"), "d");
  EXPECT_EQ(p.getInt("volume", 3), 3);

  EXPECT_TRUE(p.has("user_auth"));
  EXPECT_TRUE(p.has("volume"));
  EXPECT_FALSE(p.has("missing"));
}

TEST_F(PrefsTest, SettingAnotherTypeReplacesTheValue) {
  Prefs p(dir_);
  p.setInt("k", 5);
  p.setString("k", "five");
  // A key holds one value of one type, so the earlier int must be gone and not merely hidden by
  // the string.
  EXPECT_EQ(p.getInt("k", -1), -1);
  EXPECT_EQ(p.getString("k"), "five");
}

TEST_F(PrefsTest, ValuesPersistAcrossReopeningExactly) {
  const std::string json = R"({"openid":"o\"1","nick":"农场"})";
  {
    Prefs p(dir_);
    p.setString("user_account", json);
    p.setString("empty", "");
    p.setString("2024-05-01_inter", "1");
    p.setString("quote\"key", "line1\nline2");
    p.setInt("min", INT32_MIN);
    p.setInt("max", INT32_MAX);
    p.setFloat("tenth", 0.1f);
    // This is below the smallest normal float, so it is lost if saving or loading flushes
    // subnormals to zero.
    p.setFloat("tiny", 1e-40f);
    p.setFloat("negzero", -0.0f);
    // JSON numbers have no form for infinity or NaN, so these need their own representation in the
    // file.
    p.setFloat("inf", -INFINITY);
    p.setFloat("nan", NAN);
    ASSERT_TRUE(p.flush());
  }
  Prefs p(dir_);
  EXPECT_EQ(p.getString("user_account"), json);
  EXPECT_TRUE(p.has("empty"));
  // A stored empty string is a value, not a missing key, so the default must not replace it.
  EXPECT_EQ(p.getString("empty", "d"), "");
  EXPECT_EQ(p.getString("2024-05-01_inter"), "1");
  EXPECT_EQ(p.getString("quote\"key"), "line1\nline2");
  EXPECT_EQ(p.getInt("min"), INT32_MIN);
  EXPECT_EQ(p.getInt("max"), INT32_MAX);
  EXPECT_EQ(p.getFloat("tenth"), 0.1f);
  EXPECT_EQ(p.getFloat("tiny"), 1e-40f);
  // Negative zero compares equal to zero, so only the sign bit shows that it was kept.
  EXPECT_TRUE(std::signbit(p.getFloat("negzero", 1)));
  EXPECT_EQ(p.getFloat("inf"), -INFINITY);
  EXPECT_TRUE(std::isnan(p.getFloat("nan")));
  // Types survive too: an int is not read back as a float or the other way round.
  EXPECT_EQ(p.getFloat("max", 2), 2);
  EXPECT_EQ(p.getInt("tenth", 3), 3);
}

TEST_F(PrefsTest, ChangesReachTheFileOnlyWhenFlushed) {
  Prefs writer(dir_);
  writer.setInt("eliminate_score", 10);
  EXPECT_TRUE(writer.dirty());
  // The temporary store reads the file afresh and so cannot see the writer's unflushed value.
  EXPECT_FALSE(Prefs(dir_).has("eliminate_score"));

  ASSERT_TRUE(writer.flushIfDirty());
  EXPECT_FALSE(writer.dirty());
  EXPECT_EQ(Prefs(dir_).getInt("eliminate_score"), 10);

  writer.setInt("eliminate_score", 11);
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(Prefs(dir_).getInt("eliminate_score"), 11);
}

TEST_F(PrefsTest, DestroyingADirtyStoreFlushesIt) {
  { Prefs(dir_).setString("ab_test_no", "3"); }
  EXPECT_EQ(Prefs(dir_).getString("ab_test_no"), "3");
}

TEST_F(PrefsTest, DeleteAllEmptiesTheStoreAndTheFile) {
  {
    Prefs p(dir_);
    p.setString("user_auth", "t");
    p.setInt("IsFirstInto", 0);
    ASSERT_TRUE(p.flush());
    // Flushed once before this, so the file holds real entries that the second flush has to
    // remove.
    p.deleteAll();
    EXPECT_FALSE(p.has("user_auth"));
    EXPECT_EQ(p.getInt("IsFirstInto", 1), 1);
    ASSERT_TRUE(p.flush());
  }
  Prefs p(dir_);
  EXPECT_FALSE(p.has("user_auth"));
  EXPECT_FALSE(p.has("IsFirstInto"));
}

TEST_F(PrefsTest, FileIsReadableByItsOwnerOnly) {
  {
    Prefs p(dir_);
    p.setString("user_auth", "secret");
    ASSERT_TRUE(p.flush());
  }
  EXPECT_EQ(fileMode(), 0600u);

  // A file left open to others is closed off as soon as it is opened, before any write.
  ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
  Prefs p(dir_);
  EXPECT_EQ(fileMode(), 0600u);
  EXPECT_EQ(p.getString("user_auth"), "secret");
}

TEST_F(PrefsTest, CorruptFileIsSetAsideAndTheStoreStartsEmpty) {
  const char* contents[] = {
      "{\"user_auth\": {\"s\": \"tok",        // cut short
      "",                                      // empty
      "[1, 2]",                                // not an object
      R"({"k": 5})",                           // entry without a type
      R"({"k": {"i": "five"}})",               // value of the wrong kind
      R"({"k": {"i": 4294967296}})",           // int out of range
      R"({"k": {"s": "a", "i": 1}})",          // two types
      R"({"k": {"x": 1}})",                    // unknown type
      "\x89PNG\r\n\x1a\n",                     // not text at all
  };
  for (const char* c : contents) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(files::writeAll(file_, c));
    LogCapture log;
    {
      Prefs p(dir_);
      EXPECT_TRUE(log.contains("error")) << log.text();
      EXPECT_FALSE(p.has("k"));
      EXPECT_FALSE(p.has("user_auth"));
      p.setInt("after", 1);
      ASSERT_TRUE(p.flush());
    }
    // The damaged bytes are kept under another name. That copy is not removed between cases, so
    // each new one must replace the last.
    EXPECT_EQ(*files::readAll(file_ + ".corrupt"), c);
    EXPECT_EQ(Prefs(dir_).getInt("after"), 1);
    fs::remove(file_);
  }
}

TEST_F(PrefsTest, FlushIntoAnUnusableFolderIsAnError) {
  // A regular file stands where the folder should be, so no file can be created beneath it,
  // whatever the user's permissions.
  std::string notAFolder = files::joinPath(dir_, "file");
  ASSERT_TRUE(files::writeAll(notAFolder, "x"));
  LogCapture log;
  Prefs p(notAFolder);
  p.setInt("k", 1);
  EXPECT_FALSE(p.flush());
  // A failed flush keeps both the values and the dirty mark, so a later flush can try again.
  EXPECT_TRUE(p.dirty());
  EXPECT_EQ(p.getInt("k"), 1);
}

// Ties the text to n, so a mix of two saves can be detected: 1000 % 26 is 12, which gives 256 KiB
// of 'm' followed by "1000". The size also makes each write long enough to be interrupted.
std::string blobFor(int32_t n) { return std::string(256 * 1024, static_cast<char>('a' + n % 26)) + std::to_string(n); }

TEST_F(PrefsTest, KilledWriterLeavesPreviousValues) {
  {
    Prefs p(dir_);
    p.setInt("n", 0);
    p.setString("blob", blobFor(0));
    ASSERT_TRUE(p.flush());
  }
  int32_t last = 0;
  for (int round = 1; round <= 8; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child never leaves this branch: it writes until killed, or ends through _exit, which
    // skips the exit handlers and the test cleanup inherited from the parent.
    if (pid == 0) {
      ::close(ready[0]);
      Prefs p(dir_);
      // Starting at round * 1000 lets the parent tell this round's saves from the value the first
      // save replaced.
      for (int32_t n = round * 1000;; ++n) {
        p.setInt("n", n);
        p.setString("blob", blobFor(n));
        if (!p.flush()) ::_exit(2);
        // One byte after the first flush tells the parent that a complete save of this round
        // exists, so the kill cannot come too early.
        if (n == round * 1000) {
          char c = 1;
          if (::write(ready[1], &c, 1) != 1) ::_exit(3);
        }
      }
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0
    // instead of blocking.
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the writer failed before its first flush";
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(round * 700));  // lands at different points of a write
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that exited by itself with code 2 or 3 was not killed mid-write, and the round would
    // prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));

    LogCapture log;
    Prefs p(dir_);
    EXPECT_FALSE(log.contains("error")) << log.text();
    int32_t n = p.getInt("n", -1);
    EXPECT_GE(n, round * 1000);  // the first flush of this round was complete
    EXPECT_GT(n, last);
    // Both values must come from the same flush; a number from one save with the text of another
    // would fail here.
    EXPECT_EQ(p.getString("blob"), blobFor(n));
    // Once the store has been reopened, nothing left by the interrupted write may remain beside
    // the file.
    EXPECT_EQ(dirEntries(), std::vector<std::string>{Prefs::kFileName});
    last = n;
  }
}

}  // namespace
}  // namespace eng
