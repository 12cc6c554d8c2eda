#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace farm {

// Every preference key. Date-keyed values use the server's date text
// (Player::Date()), so they start afresh each server day.
namespace PrefKey {
constexpr const char* UserAuth = "user_auth";          // text, "" = not logged in
constexpr const char* UserAccount = "user_account";    // text (JSON), the cached Account
constexpr const char* UserIdfa = "User_Idfa";          // text, advertising identifier
constexpr const char* UserUDID = "UserUDID";           // text (decimal), test-build device id
constexpr const char* EliminateScore = "eliminate_score";  // int, the link game's score
constexpr const char* AppFirstLogin = "app_first_login";   // int, 1 once the device report went
constexpr const char* AbTestNo = "ab_test_no";             // int, running A/B report number
constexpr const char* IsFirstEnter = "is_first_enter";     // int, default -1
constexpr const char* IsSound2DMute = "isSound2DMute";                          // int 0/1, flushed at once
constexpr const char* IsSound2DMuteBackground = "isSound2DMuteBackground";      // int 0/1, flushed at once
constexpr const char* IsSound2DMuteSoundEffect = "isSound2DMuteSoundEffect";    // int 0/1, flushed at once
constexpr const char* IsFirstInto = "IsFirstInto";                              // int, default 1, flushed at once

// Date + "_inter": interstitials started this server day.
inline std::string Inter(std::string_view date) { return std::string(date) + "_inter"; }
// "invite_rank_tips_" + Date: the ranking panel's yesterday-reward tips shown this day.
inline std::string InviteRankTips(std::string_view date) { return "invite_rank_tips_" + std::string(date); }
// "ab_" + test name: that A/B test was reported.
inline std::string Ab(std::string_view testName) { return "ab_" + std::string(testName); }

// The keys written through to disk right after each write.
bool FlushedAtOnce(std::string_view key);
}  // namespace PrefKey

// The typed wrapper over the engine's preferences store of the installed
// Context (Context::current().app().prefs(), one owner-only file in the data directory).
// Reads of an absent key, or of a key stored with another type, give the caller's default.
// Writes of the PrefKey::FlushedAtOnce keys flush the store at once; the others rely on the
// host's per-frame flush.
class LocalData {
 public:
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static void SetInt(std::string_view key, int32_t value);
  static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue = 0);

  // Stored as the text "True" or "False".
  static void SetBool(std::string_view key, bool value);
  // `defaultValue` is text ("True"/"False"); the stored text, or the default when absent, is
  // parsed ignoring letter case. A text that is neither reads as false (left to
  // the caller never to pass one).
  static bool GetBool(std::string_view key, std::string_view defaultValue);

  // key + "IntArray" + i for each element, then the count under key + "IntArray". Elements
  // beyond a shorter later array stay in the store (as the stored arrays have always behaved).
  static void SetIntArray(std::string_view key, const std::vector<int32_t>& values);
  static std::vector<int32_t> GetIntArray(std::string_view key);

  static bool HasKey(std::string_view key);
  // Deletes every key of the store.
  static void ClearData();
};

// The two operations of the game's save interface, in this order.
class ISave {
 public:
  virtual ~ISave() = default;
  virtual void Save() = 0;
  virtual void Read() = 0;
};

// The locally cached identity, one JSON object under "user_account" with the members
// "userid", "country" and "sfx" in this order. Unset ids are absent (not written).
class Account : public ISave {
 public:
  void SetUserId(std::string userid) { userid_ = std::move(userid); }
  const std::optional<std::string>& GetUserId() const { return userid_; }
  void SetCountry(std::string country) { country_ = std::move(country); }
  const std::optional<std::string>& GetCountry() const { return country_; }
  void SetSfx(bool sfx) { sfx_ = sfx; }
  bool IsSfx() const { return sfx_; }

  // The JSON text Save writes.
  std::string ToJson() const;
  void Save() override;
  // A missing, empty or malformed record leaves the fields as they are; members of the wrong
  // type are skipped.
  void Read() override;

 private:
  std::optional<std::string> userid_;
  std::optional<std::string> country_;
  bool sfx_ = true;
};

}  // namespace farm
