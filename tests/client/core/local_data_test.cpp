/*
 * Keeps settings under string keys in the app's prefs store and reads them back with a default
 * from the caller. A write changes the store in memory. The sound keys and the first-run flag are
 * flushed to the file at once, while others can wait for the flush in the next frame. The tests
 * compare the store with the raw file, and use restart() to see what survives. Int arrays are
 * spread over several int keys, and an Account is one JSON text under a single key.
 */
#include "client/core/local_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/app.h"
#include "fixture.h"

namespace farm {
namespace {

using testing::CoreTest;

class LocalDataTest : public CoreTest {
 protected:
  std::string prefsFile() { return app().prefs().path(); }
  // Reads the file itself and not the store, so it shows only what was flushed. A file that cannot
  // be opened gives empty text, in which no key is found.
  std::string onDisk() {
    std::ifstream in(prefsFile());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static unsigned mode(const std::string& path) {
    // The mask drops the file type bits and keeps the permissions. A path that cannot be read by
    // stat gives 0, which no test expects as a mode.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
};

TEST_F(LocalDataTest, AFreshInstallHasNoTokenAndReadsTheCallersDefaults) {
  EXPECT_FALSE(LocalData::HasKey(PrefKey::UserAuth));
  EXPECT_EQ(LocalData::GetString(PrefKey::UserAuth, ""), "");
  EXPECT_EQ(LocalData::GetInt(PrefKey::IsFirstEnter, -1), -1);
  EXPECT_EQ(LocalData::GetInt(PrefKey::IsFirstInto, 1), 1);
  EXPECT_FLOAT_EQ(LocalData::GetFloat("volume", 0.5f), 0.5f);
}

TEST_F(LocalDataTest, TheTokenAtRestSitsInAnOwnerOnlyFileWithItsKeyAndPlainValue) {
  LocalData::SetString(PrefKey::UserAuth, "tok-123");
  ASSERT_TRUE(app().prefs().flush());
  EXPECT_EQ(mode(prefsFile()), 0600u);
  EXPECT_NE(onDisk().find("\"user_auth\""), std::string::npos);
  EXPECT_NE(onDisk().find("tok-123"), std::string::npos);
  // A rewrite keeps the mode.
  LocalData::SetString(PrefKey::UserAuth, "");
  ASSERT_TRUE(app().prefs().flush());
  EXPECT_EQ(mode(prefsFile()), 0600u);
  restart();
  // An emptied token is still a stored value: the read gives "" and not the default "x", even
  // after a restart.
  EXPECT_EQ(LocalData::GetString(PrefKey::UserAuth, "x"), "");
}

TEST_F(LocalDataTest, TheSoundKeysAndTheFirstRunFlagReachTheDiskAtOnce) {
  for (const char* key : {PrefKey::IsSound2DMute, PrefKey::IsSound2DMuteBackground, PrefKey::IsSound2DMuteSoundEffect,
                          PrefKey::IsFirstInto}) {
    LocalData::SetInt(key, 1);
    // No frame has run and no test code has called flush(), so SetInt itself must have written the
    // file.
    EXPECT_FALSE(app().prefs().dirty()) << key;
    EXPECT_NE(onDisk().find(key), std::string::npos) << key;
  }
}

TEST_F(LocalDataTest, OtherKeysWaitForTheStoresOwnFlush) {
  LocalData::SetInt(PrefKey::EliminateScore, 120);
  EXPECT_TRUE(app().prefs().dirty());
  EXPECT_EQ(onDisk().find(PrefKey::EliminateScore), std::string::npos);
  frames(1);  // the host flushes once per frame
  EXPECT_NE(onDisk().find(PrefKey::EliminateScore), std::string::npos);
}

TEST_F(LocalDataTest, DateKeyedValuesStartAgainOnANewServerDay) {
  // The day is part of the key, so on another day the lookup simply finds nothing and returns the
  // default. No step has to reset the old value.
  LocalData::SetInt(PrefKey::Inter("2024-05-01"), 3);
  LocalData::SetInt(PrefKey::InviteRankTips("2024-05-01"), 1);
  EXPECT_EQ(PrefKey::Inter("2024-05-01"), "2024-05-01_inter");
  EXPECT_EQ(PrefKey::InviteRankTips("2024-05-02"), "invite_rank_tips_2024-05-02");
  EXPECT_EQ(LocalData::GetInt(PrefKey::Inter("2024-05-02"), 0), 0);
  EXPECT_EQ(LocalData::GetInt(PrefKey::InviteRankTips("2024-05-02"), 0), 0);
  EXPECT_EQ(PrefKey::Ab("video_cd"), "ab_video_cd");
}

TEST_F(LocalDataTest, BooleansAreStoredAsTextAndReadInAnyLetterCase) {
  LocalData::SetBool("flag", true);
  EXPECT_EQ(LocalData::GetString("flag", ""), "True");
  // The default is text too and goes through the same comparison as a stored value, as the absent
  // keys below show.
  EXPECT_TRUE(LocalData::GetBool("flag", "False"));
  LocalData::SetBool("flag", false);
  EXPECT_EQ(LocalData::GetString("flag", ""), "False");
  EXPECT_FALSE(LocalData::GetBool("flag", "True"));
  LocalData::SetString("flag", "tRUE");
  EXPECT_TRUE(LocalData::GetBool("flag", "False"));
  EXPECT_TRUE(LocalData::GetBool("absent", "TRUE"));
  EXPECT_FALSE(LocalData::GetBool("absent", "false"));
}

TEST_F(LocalDataTest, IntArraysFollowTheWorkedExample) {
  // The length goes to the key plus "IntArray", and each element to that name with its index
  // appended: 2 under kIntArray, then 5 and 7 under kIntArray0 and kIntArray1.
  LocalData::SetIntArray("k", {5, 7});
  EXPECT_EQ(LocalData::GetInt("kIntArray0", -1), 5);
  EXPECT_EQ(LocalData::GetInt("kIntArray1", -1), 7);
  EXPECT_EQ(LocalData::GetInt("kIntArray", -1), 2);
  LocalData::SetIntArray("k", {9});
  EXPECT_EQ(LocalData::GetInt("kIntArray", -1), 1);
  EXPECT_EQ(LocalData::GetInt("kIntArray1", -1), 7);  // left in the store
  // Reading is bounded by the stored length of 1, so the old 7 does not show up.
  EXPECT_EQ(LocalData::GetIntArray("k"), std::vector<int32_t>{9});
  LocalData::SetIntArray("k", {});
  EXPECT_TRUE(LocalData::GetIntArray("k").empty());
}

TEST_F(LocalDataTest, AnIntArrayNeverWrittenIsEmptyAndMissingElementsReadZero) {
  EXPECT_TRUE(LocalData::GetIntArray("never").empty());
  // Writes the layout by hand with a length of 3 but only element 1, so elements 0 and 2 have to
  // be filled with zeros.
  LocalData::SetInt("gIntArray", 3);
  LocalData::SetInt("gIntArray1", 4);
  EXPECT_EQ(LocalData::GetIntArray("g"), (std::vector<int32_t>{0, 4, 0}));
}

TEST_F(LocalDataTest, ClearDataDeletesEveryKey) {
  LocalData::SetString(PrefKey::UserAuth, "t");
  LocalData::SetInt(PrefKey::AppFirstLogin, 1);
  LocalData::ClearData();
  EXPECT_FALSE(LocalData::HasKey(PrefKey::UserAuth));
  EXPECT_FALSE(LocalData::HasKey(PrefKey::AppFirstLogin));
}

TEST_F(LocalDataTest, TheAccountIsOneJsonObjectWithItsMembersInOrder) {
  Account a;
  a.SetUserId("1001");
  a.SetCountry("CN");
  a.Save();
  // The sfx member was not set here, so true is the account's own default, and it is written all
  // the same.
  EXPECT_EQ(LocalData::GetString(PrefKey::UserAccount, ""), R"({"userid":"1001","country":"CN","sfx":true})");
  restart();
  Account b;
  b.Read();
  EXPECT_EQ(b.GetUserId(), "1001");
  EXPECT_EQ(b.GetCountry(), "CN");
  EXPECT_TRUE(b.IsSfx());
}

TEST_F(LocalDataTest, AStoredAccountThatIsNotJsonLeavesTheDefaults) {
  LocalData::SetString(PrefKey::UserAccount, "{not json");
  Account a;
  a.Read();
  EXPECT_TRUE(a.IsSfx());
  // Being optional, the id can tell "not set" from an empty text.
  EXPECT_FALSE(a.GetUserId().has_value());
  EXPECT_FALSE(a.GetCountry().has_value());
}

TEST_F(LocalDataTest, AnAccountReadOverwritesOnlyTheMembersItFinds) {
  LocalData::SetString(PrefKey::UserAccount, R"({"userid":"7","sfx":false,"country":null})");
  Account a;
  a.SetCountry("US");
  // The id is taken over and sfx turns false, but the null country counts as not found, so "US"
  // from before the read stays.
  a.Read();
  EXPECT_EQ(a.GetUserId(), "7");
  EXPECT_EQ(a.GetCountry(), "US");
  EXPECT_FALSE(a.IsSfx());
}

}  // namespace
}  // namespace farm
