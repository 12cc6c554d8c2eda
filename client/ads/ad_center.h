#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/hook_slot.h"

namespace farm {

class APIRequest;

// Every ad placement. The 10xx values are rewarded-video placements; the 20xx values only
// name the ad form in revenue and click reports.
enum class AdType : int32_t {
  UnLockLand = 1001,
  BubbleRp = 1002,
  OnlineRp = 1003,
  SignRp = 1004,
  HarvestRp = 1005,
  LuckySpin = 1006,
  LuckyDraw = 1007,
  LandWater = 1008,
  LandSf = 1009,
  LinkRp = 1010,
  RedeemRp = 1011,
  ClaimAll = 1012,
  NativeAd = 2001,
  SplashAd = 2002,
  InterAd = 2003,
  FullInter = 2004,
  Banner = 2005,
};

// The ad network names by network firm id; an id not listed is "NONE".
struct NetworkNameConfig {
  static std::string GetNetWorkNameByID(int id);
};

// The ad information the Android side sends with ad events (a JSON object; other keys are
// ignored).
struct TopOnAdInfo {
  std::string network_placement_id;
  std::string publisher_revenue;  // decimal or exponent notation
  int network_firm_id = 0;
  std::string reward_custom_data;

  // nullopt for an empty or malformed text, or one that is not an object.
  static std::optional<TopOnAdInfo> Parse(std::string_view json);
  std::string GetNetworkNmae() const { return NetworkNameConfig::GetNetWorkNameByID(network_firm_id); }
};

// What the ad centre needs of the main controller: the video cool-down of A/B group "B" of
// "video_cd" and the verification prompt after a video. The main controller installs them
// while it lives; without them there is no cool-down and no prompt.
struct AdCenterHooks {
  std::function<int()> AdLockLeftTime;
  std::function<void()> ResetAdLock;
  std::function<void()> TryShowRealVerify;
};

// The ad centre's state, one per game context. The last video's network, placement, revenue,
// custom data and the click count live in the transport's AdReport record, which the requests
// that follow a video read.
struct AdCenterState {
  bool isComplete = false;
  AdType adType = AdType::UnLockLand;
  std::map<AdType, bool> mADlock;
  std::function<void()> OnRewardVideoClose;
  bool nativePlayed = false;
  bool bannerDisplayerd = false;
  bool interShowIng = false;
  bool isFull = false;
  // A rewarded video was started and its close has not come yet: a close that arrives
  // without one (a repeat) changes nothing, so a continuation never runs twice.
  bool videoPlaying = false;
  eng::HookSlot<AdCenterHooks> hooks;
};

// The ad orchestrator: gates and starts rewarded videos, turns the Android side's ad events
// into rewards and attribution reports, and shows interstitials, the native ad and the banner.
// Main thread only; the ad-show listener hands its calls over to the main thread first.
class AdCenter {
 public:
  static constexpr const char* kCoolDownMessage = "视频冷却中，请稍后再试";
  static constexpr const char* kNotLoadedMessage = "视频还未加载完成，请稍后再试";
  static constexpr const char* kIncompleteToast = "广告未正常播放完成";
  static constexpr int kInterDailyCount = 15;  // ordinary interstitials per day; full-screen ones after

  static AdCenterState& State();
  // Until the handle or the owner ends.
  [[nodiscard]] static eng::HookHandle InstallHooks(AdCenterHooks hooks, eng::LifeWatch owner = {});

  // The bridge subscriptions of the launch sequence and the panel bases' ad hooks. Once per
  // game context; a second call changes nothing.
  static void Subscribe();

  // Gates and starts a rewarded video for `type`; `action` is the reward, run once when the
  // video closes after earning it. False (and `action` never run) when the cool-down runs, the
  // daily limit is reached, no video is loaded or this placement's video is already playing.
  // Off Android the reward is granted at once.
  static bool PlayRewardVideo(AdType type, std::function<void()> action, std::string tips = "");
  static bool RewardVideoReady();
  static void ShowRewardVideo(const std::string& tips);
  static void SetAdInfo(const std::string& networkId, const std::string& adsource, const std::string& value);

  // The five ad report fields of a game-server request that follows a video, in this order:
  // "network_click", "network_extra_id", "network_worth", "ad_source", "network_id"
  // (AdReport::AddParams).
  static void AddAdReportParams(APIRequest& request);

  // --- bridge events ---
  static void OnAndroidRewardVideoComplete(const std::string& value, const std::string& getFreeLockKey, int tag);
  static void OnAndroidRewardVideoClose(const std::string& value, const std::string& getFreeLockKey, int tag);
  static void OnInterVideoShow(const std::string& value, int tag);
  static void OnInterVideoClose(const std::string& value, int tag);
  static void OnSplashVideoShow(const std::string& value);
  static void OnNativeVideoShow(const std::string& value);
  static void OnBannerVideoShow(const std::string& value, int tag);
  static void OnAdClick(const std::string& value, int tag);
  static void ClickTimes(const std::string& value, int tag);
  // The ad-show listener's report, on the main thread.
  static void OnADShow(const std::string& value);

  // --- interstitials ---
  static void TryShowInter(bool isRandom);
  // Interstitials started on the player's current server day.
  static int GetInterCount();

  // --- native ad and banner ---
  static void TryShowNative(float y);
  static void HideNative();
  // The native ad's position as a fraction of the screen height from the top, for a node
  // `y` units above the screen centre.
  static float GetPosY(float y);
  static void TryShowBanner();
  static void HideBanner();

  // A revenue in plain or exponent notation as plain decimal text ("1.5E-05" → "0.000015");
  // nullopt when it is not a finite number.
  static std::optional<std::string> NormaliseRevenue(std::string_view revenue);
};

}  // namespace farm
