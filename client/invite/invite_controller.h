#pragma once
// The invitation state of the main scene: the latest answer of the game server, the invite
// configuration, the two histories and the friends split into activated and pending ones. The
// invite screens read it and ask it to change the server's state; nothing is stored on the
// device.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/invite/invite_beans.h"
#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace farm {

class InviteController : public eng::Component {
 public:
  using InfoCallback = std::function<void(const InviteInfoBean&)>;
  using AmountCallback = std::function<void(float yuan)>;
  using Failed = std::function<void()>;

  // The live controller, or nullptr. A newer controller replaces (and destroys) an older one.
  static InviteController* Instance();

  void onCreate() override;

  // Sends the info call (answered through OnFetchInfo), keeps `callback` for every later info
  // answer until the next fetch replaces it, then asks for both histories: three calls at once.
  void FetchInviteInfo(InfoCallback callback = {});
  void OnFetchInfo(const InviteInfoBean& info);
  // The claims answer with the new state (OnFetchInfo first), then `callback` with the amount
  // configured for the tier or task. `failed` runs after a refused or failed claim.
  void InviteRedeem(int id, AmountCallback callback = {}, Failed failed = {});
  void InviteSmallTask(int id, AmountCallback callback = {}, Failed failed = {});
  void InviteLargeTask(AmountCallback callback = {}, Failed failed = {});
  void InviteRHistory(std::function<void(const InviteRHistoryBean&)> callback = {});
  void InviteCHistory(std::function<void(const InviteCHistoryBean&)> callback = {});
  void FetchHistory();
  void UpdateConfig();
  // Fetches the state and shows InviteTipsPanel with the answer; nothing calls it.
  void TryShowInviteTips();
  // Only check that WeChat is there: the picture or text is shared by hand.
  void SendImageInvite2Wx(int scence, const std::string& path);
  void SendTextInvite2Wx(int scence, const std::string& str);

  bool IsReady() const { return data.has_value(); }
  const std::optional<InviteInfoBean>& GetInviteData() const { return data; }
  // nullptr when the configuration or the key is missing.
  const InviteTaskBean* GetSmallTaskConfigByKey(std::string_view key) const;
  const InviteTaskBean* GetLargeTaskConfig() const;
  const TextMap<float>* GetRedeemConfig() const;
  const TextMap<int>* GetRedeemData() const;
  // 0 (and the empty list, "") while the state or its invite member is missing.
  float GetInviteMoney() const;
  float GetTodayReward() const;
  int GetLargeTaskStatus() const;
  // (activated friends, the large task's target truncated, its reward).
  std::tuple<int, int, float> GetLargeTaskProcess() const;
  const std::vector<farm::InviteRHistory>* GetInviteRHistories() const;
  const std::vector<farm::InviteCHistory>* GetInviteCHistories() const;
  std::string GetInviteUrl() const;
  const InviteFriendsBean* GetFriendsNameByID(std::string_view id) const;
  float GetFriendsConfig() const;
  const std::vector<InviteFriendsBean>& GetInviteSuccessList() const { return invite_success; }
  const std::vector<InviteFriendsBean>& GetInviteIngList() const { return invite_ing; }

  // "yyyy-MM-dd HH:mm:ss" in UTC (a "T" between date and time is accepted) to the device's
  // local time in the same form; "" for an empty or unreadable text.
  static std::string ConvertUtcTime2LocalTime(std::string_view timeStr);
  // A masked nickname: the first character of a random entry of `names` and "xxx".
  std::string GetOneUserName() const;

  std::optional<InviteConfigBean> config;
  std::optional<InviteInfoBean> data;
  InfoCallback main_ui_callback;
  std::optional<InviteRHistoryBean> redeemHistory;
  std::optional<InviteCHistoryBean> cashHistory;
  std::vector<InviteFriendsBean> invite_success;
  std::vector<InviteFriendsBean> invite_ing;
  static const std::array<std::string_view, 107> names;

 private:
  eng::HookHandle published_;
};

void registerInviteComponents(eng::ComponentRegistry& registry);

}  // namespace farm
