/*
 * Gates and starts ads, then turns the bridge's string events into rewards and reports. A rewarded
 * video runs from PlayRewardVideo, which stores the reward and marks the video as playing, through
 * the completion event, which only sets a flag, to the close event, which settles everything.
 * Event payloads are JSON read by TopOnAdInfo::Parse, and their revenue passes NormaliseRevenue
 * before AdminService sends it. The state shared between a start and its later events sits in the
 * per-context AdCenterState, while AdReport holds the figures that later requests attach.
 * Subscribe must run before bridge events can reach these handlers.
 */
#include "client/ads/ad_center.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "client/account/game_const.h"
#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/ads/admin_service.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/net/api_request.h"
#include "client/net/ad_report.h"
#include "client/ui/message_panel.h"
#include "client/ui/native_base.h"
#include "client/ui/toast.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/base/number_text.h"
#include "engine/json/json.h"

namespace farm {
namespace {

// Kept as a singleton of the game context, so a new context subscribes afresh.
struct Subscribed {
  bool done = false;
};

bool InGroupB() { return Player::Get().GetAB(AB::VIDEO_CD) == "B"; }

void ResetAdLock() { AdCenter::State().hooks.call(&AdCenterHooks::ResetAdLock); }
void TryShowRealVerify() { AdCenter::State().hooks.call(&AdCenterHooks::TryShowRealVerify); }
int AdLockLeftTime() { return AdCenter::State().hooks.call(&AdCenterHooks::AdLockLeftTime); }

std::string TypeText(AdType type) { return std::to_string(static_cast<int32_t>(type)); }

// A revenue report of one impression with the event's own network, placement and revenue.
// The reason is returned when the information cannot be read, so the caller logs its line.
std::optional<std::string> ReportImpression(const std::string& value, const std::string& type,
                                            const char* infoLog) {
  // An empty result means the report was sent; a text means nothing was sent. Both the JSON and
  // the revenue must be readable before AdminService is called, so a bad payload never produces a
  // report with an invented worth.
  auto info = TopOnAdInfo::Parse(value);
  if (!info) return std::string("unreadable ad information");
  auto revenue = AdCenter::NormaliseRevenue(info->publisher_revenue);
  if (!revenue) return "unreadable revenue '" + info->publisher_revenue + "'";
  std::string name = info->GetNetworkNmae();
  if (infoLog) Debuger::Log(std::string(infoLog) + info->network_placement_id + "_" + name + "_" + *revenue);
  AdminService::ReportAdWorth(name, info->network_placement_id, *revenue, type);
  return std::nullopt;
}

// Shortest fixed-point text that reads back as the same value.
template <typename F>
std::string Plain(F value) {
  return eng::plainDecimal(value);
}

}  // namespace

// --- names and ad information ---

std::string NetworkNameConfig::GetNetWorkNameByID(int id) {
  // The numbering has gaps, such as 18 and 20, which fall to the default. Id 0, the value
  // TopOnAdInfo keeps when no id could be read, ends there too.
  switch (id) {
    case 1: return "Facebook";
    case 2: return "Admob";
    case 3: return "Inmobi";
    case 4: return "Flurry";
    case 5: return "Applovin";
    case 6: return "Mintegral";
    case 7: return "Mopub";
    case 8: return "腾讯广告";
    case 9: return "Chartboost";
    case 10: return "Tapjoy";
    case 11: return "Ironsource";
    case 12: return "UnityAds";
    case 13: return "Vungle";
    case 14: return "Adcolony";
    case 15: return "穿山甲Pangle";
    case 16: return "聚量传媒";
    case 17: return "Oneway";
    case 19: return "金山云";
    case 21: return "Appnext";
    case 22: return "Baidu";
    case 23: return "Nend";
    case 24: return "Maio";
    case 25: return "StartApp";
    case 26: return "SuperAwesome";
    case 28: return "快手";
    case 29: return "Sigmob";
    case 32: return "myTarget";
    case 35: return "topon_NONE";
    case 36: return "Ogury";
    case 37: return "Fyber";
    case 39: return "Huawei";
    case 45: return "Kidoz";
    case 66: return "TopOn Adx";
    default: return "NONE";
  }
}

// Only text that isn't a JSON object fails the parse. A missing, null or wrongly typed key leaves
// its field at the default, so callers must still check the revenue themselves.
std::optional<TopOnAdInfo> TopOnAdInfo::Parse(std::string_view json) {
  auto parsed = eng::parseJson(json);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const eng::Json& j = *parsed;
  TopOnAdInfo info;
  // Accepts a string or a number, because the fields are kept as text: 0.02 and "0.02" both become
  // the text 0.02.
  auto text = [&j](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (it->is_string()) out = it->get<std::string>();
    else if (it->is_number()) out = eng::dumpJson(*it);
  };
  text("network_placement_id", info.network_placement_id);
  text("publisher_revenue", info.publisher_revenue);
  text("reward_custom_data", info.reward_custom_data);
  if (auto it = j.find("network_firm_id"); it != j.end()) {
    if (it->is_number_integer()) {
      info.network_firm_id = it->get<int>();
    } else if (it->is_string()) {
      const std::string& s = it->get_ref<const std::string&>();
      int v = 0;
      // The whole string must be a number: "28" gives 28, while "28x" stops early at the x and
      // leaves the id at 0, which is later named "NONE".
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec == std::errc() && p == s.data() + s.size()) info.network_firm_id = v;
    }
  }
  return info;
}

// Trims spaces and tabs at both ends before parsing, so " 2.50\t" becomes "2.5". Text that is
// empty or only blanks is refused, as are infinities and NaN.
std::optional<std::string> AdCenter::NormaliseRevenue(std::string_view revenue) {
  std::string text(revenue);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  text.erase(0, start);
  std::optional<double> value = eng::parseDouble(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return Plain(*value);
}

// --- state ---

AdCenterState& AdCenter::State() { return Context::current().singleton<AdCenterState>(); }
// The returned handle must be kept, since the hooks stay installed only as long as it and the
// owner last.
eng::HookHandle AdCenter::InstallHooks(AdCenterHooks hooks, eng::LifeWatch owner) {
  return State().hooks.install(std::move(hooks), std::move(owner));
}

void AdCenter::Subscribe() {
  auto& once = Context::current().singleton<Subscribed>();
  if (once.done) return;
  // Set before the handlers are added, because a second registration would make each bridge event
  // run its handler twice.
  once.done = true;
  ZBUtils::OnGetFreeRewardVideoClose().add(&AdCenter::OnAndroidRewardVideoClose);
  ZBUtils::OnGetFreeRewardVideoCallback().add(&AdCenter::OnAndroidRewardVideoComplete);
  ZBUtils::OnInterstitialVideoShow().add(&AdCenter::OnInterVideoShow);
  ZBUtils::OnInterstitialVideoClose().add(&AdCenter::OnInterVideoClose);
  ZBUtils::OnNativeVideoShow().add(&AdCenter::OnNativeVideoShow);
  ZBUtils::OnSplshVideoShow().add(&AdCenter::OnSplashVideoShow);
  ZBUtils::OnAdClick().add(&AdCenter::OnAdClick);
  ZBUtils::ClickTimes().add(&AdCenter::ClickTimes);
  // The panel bases reach the native ad and banner through these function slots.
  PanelAds& panels = Context::current().singleton<PanelAds>();
  panels.TryShowNative = [](float y) { TryShowNative(y); };
  panels.HideNative = [] { HideNative(); };
  panels.TryShowBanner = [] { TryShowBanner(); };
  panels.HideBanner = [] { HideBanner(); };
}

// --- rewarded video ---

bool AdCenter::PlayRewardVideo(AdType type, std::function<void()> action, std::string tips) {
  AdCenterState& s = State();
  // The cool-down applies to group B alone and is asked first, so its message with the remaining
  // time wins over the daily limit's.
  if (InGroupB()) {
    int left = AdLockLeftTime();
    if (left > 0) {
      Message::Show(kCoolDownMessage, left);
      return false;
    }
  }
  // A count equal to the limit is already refused: with a limit of 20, a count of 19 passes and 20
  // does not.
  if (Player::Get().DailyAdCount() >= GConfig::Get().daily_ad_limit) {
    Message::Show(kNotLoadedMessage, 0);
    return false;
  }
  s.adType = type;
  if (auto it = s.mADlock.find(type); it != s.mADlock.end() && it->second) return false;

  // Off Android the cool-down and daily limit above still apply, but no lock or playing flag is
  // set because no close event will follow to clear them.
  if (!Context::current().onAndroid) {
    // The desktop build has no ad SDK: the reward comes at once.
    if (action) action();
    if (InGroupB()) ResetAdLock();
    TryShowRealVerify();
    return true;
  }
  if (!RewardVideoReady()) {
    Message::Show(kNotLoadedMessage, 0);
    return false;
  }
  // All of this is stored before the video starts, so an event arriving during the start call
  // already finds it. Clearing isComplete keeps the previous video's completion from earning this
  // reward.
  s.OnRewardVideoClose = std::move(action);
  s.isComplete = false;
  s.videoPlaying = true;
  s.mADlock[type] = true;
  ShowRewardVideo(tips);
  return true;
}

bool AdCenter::RewardVideoReady() {
  if (!Context::current().onAndroid) return true;
  return ZBUtils::IsRewardVideoReady();
}

void AdCenter::ShowRewardVideo(const std::string& tips) { ZBUtils::PlayRewardVideo(tips); }

void AdCenter::SetAdInfo(const std::string& networkId, const std::string& adsource, const std::string& value) {
  AdReport& r = AdReport::Get();
  r.network_id = networkId;
  r.ad_source = adsource;
  r.reven = value;
}

// Grants nothing itself; the reward waits for the close event, which reads this flag.
void AdCenter::OnAndroidRewardVideoComplete(const std::string&, const std::string&, int) { State().isComplete = true; }

void AdCenter::OnAndroidRewardVideoClose(const std::string& value, const std::string&, int) {
  AdCenterState& s = State();
  if (!s.videoPlaying) {
    Debuger::LogWarning("rewarded video close with no video playing; ignored");
    return;
  }
  // Cleared before the reward runs: the reward may start another video, which sets the flag again,
  // and clearing it afterwards would make that video's close be ignored.
  s.videoPlaying = false;
  // The cool-down restarts even when the video was not watched to the end. The placement's lock is
  // also released before the reward, so the reward can play the same placement again.
  if (InGroupB()) ResetAdLock();
  s.mADlock.erase(s.adType);
  if (!s.isComplete) {
    s.OnRewardVideoClose = nullptr;
    Toast::Message(kIncompleteToast, 1.2f);
    return;
  }

  // Unreadable ad information costs only the report; the player still gets the reward below.
  auto info = TopOnAdInfo::Parse(value);
  std::optional<std::string> revenue = info ? NormaliseRevenue(info->publisher_revenue) : std::nullopt;
  if (info && revenue) {
    std::string name = info->GetNetworkNmae();
    Debuger::Log("激励广告信息:" + info->network_placement_id + "_" + name + "_" + *revenue);
    // Filled before ReportAdWorth, which takes its extra_id from this record, and before the
    // reward, whose requests may attach these figures.
    AdReport& r = AdReport::Get();
    r.ad_source = name;
    r.network_id = info->network_placement_id;
    r.reward_custom_data = info->reward_custom_data;
    r.reven = *revenue;
    AdminService::ReportAdWorth(r.ad_source, r.network_id, r.reven, TypeText(s.adType));
  } else {
    Debuger::Log("激励广告上报失败");
  }

  // Taken out before it runs: the reward is granted once, and it may start the next video.
  std::function<void()> reward = std::move(s.OnRewardVideoClose);
  s.OnRewardVideoClose = nullptr;
  if (reward) reward();
  TryShowRealVerify();
}

void AdCenter::AddAdReportParams(APIRequest& request) { AdReport::AddParams(request); }

// --- impressions and clicks ---

void AdCenter::OnInterVideoShow(const std::string& value, int) {
  // isFull was set by TryShowInter when it started the interstitial, and it picks the ad form to
  // report.
  if (auto err = ReportImpression(value, State().isFull ? "2004" : "2003", nullptr))
    Debuger::Log("插屏上报失败" + *err);
}

// Until this arrives, TryShowInter starts no further interstitial.
void AdCenter::OnInterVideoClose(const std::string&, int) { State().interShowIng = false; }

void AdCenter::OnSplashVideoShow(const std::string& value) {
  if (ReportImpression(value, "2002", nullptr)) Debuger::Log("开屏上报失败");
}

void AdCenter::OnNativeVideoShow(const std::string& value) {
  if (ReportImpression(value, "2001", "原生信息:")) Debuger::Log("原生上报失败");
}

void AdCenter::OnBannerVideoShow(const std::string& value, int) {
  if (auto err = ReportImpression(value, "2005", "banner信息:")) Debuger::Log("banner上报失败" + *err);
}

// The tag selects the ad form. Any tag not listed counts as a click on a rewarded video and takes
// the latest placement, for example "1006" for LuckySpin.
void AdCenter::OnAdClick(const std::string& value, int tag) {
  auto info = TopOnAdInfo::Parse(value);
  if (!info) return;
  auto revenue = NormaliseRevenue(info->publisher_revenue);
  if (!revenue) return;
  std::string type;
  switch (tag) {
    case 1: type = "2002"; break;
    case 3: type = "2003"; break;
    case 4: type = "2001"; break;
    default: type = TypeText(State().adType); break;
  }
  AdminService::ReportAdClick(info->GetNetworkNmae(), info->network_placement_id, *revenue, type);
}

// Only a text that is an integer from start to end replaces the stored count; otherwise the
// earlier count stays.
void AdCenter::ClickTimes(const std::string& value, int) {
  int count = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (value.empty() || ec != std::errc() || p != value.data() + value.size()) return;
  AdReport::Get().click_times = count;
}

void AdCenter::OnADShow(const std::string& value) { AdminService::ReportAdShow(value); }

// --- interstitials ---

int AdCenter::GetInterCount() { return LocalData::GetInt(PrefKey::Inter(Player::Get().Date()), 0); }

void AdCenter::TryShowInter(bool isRandom) {
  AdCenterState& s = State();
  // A random call gives up about half the time; a call with isRandom false skips the draw.
  if (isRandom && Context::current().app().random().nextInt(0, 100) < 50) return;
  if (s.interShowIng) return;
  if (GetInterCount() < kInterDailyCount && ZBUtils::IsInterADReady()) {
    s.interShowIng = true;
    s.isFull = false;
    ZBUtils::PlayInterAD();
    LocalData::SetInt(PrefKey::Inter(Player::Get().Date()), GetInterCount() + 1);
  }
  if (GetInterCount() >= kInterDailyCount && ZBUtils::IsFullInterReady()) {
    s.isFull = true;
    s.interShowIng = true;
    ZBUtils::PlayFullInter();
  }
}

// --- native ad and banner ---

float AdCenter::GetPosY(float y) {
  // Measured from the centre, upwards positive: with a height of 1920, y = 480 gives 0.5 - 0.25 =
  // 0.25, a quarter of the way down. A height of zero or less yields the middle instead of a
  // division by zero.
  float height = Context::current().app().world().designSize().y;
  if (height <= 0) return 0.5f;
  return 0.5f - y / height;
}

void AdCenter::TryShowNative(float y) {
  AdCenterState& s = State();
  // When no ad is ready the flag stays false, so a later call can try again.
  if (s.nativePlayed || !ZBUtils::IsNativeReady()) return;
  s.nativePlayed = true;
  ZBUtils::PlayNativeAD(GetPosY(y));
}

void AdCenter::HideNative() {
  AdCenterState& s = State();
  // Destroys only what TryShowNative started, so repeated hides reach the bridge once.
  if (!s.nativePlayed) return;
  s.nativePlayed = false;
  ZBUtils::DestroyNativeAD();
}

void AdCenter::TryShowBanner() {
  AdCenterState& s = State();
  if (s.bannerDisplayerd) return;
  // Unlike the native ad there is no readiness check: the flag records that a load was requested,
  // and further calls do nothing until HideBanner clears it.
  s.bannerDisplayerd = true;
  ZBUtils::LoadBannerAD();
}

void AdCenter::HideBanner() {
  AdCenterState& s = State();
  if (!s.bannerDisplayerd) return;
  s.bannerDisplayerd = false;
  ZBUtils::DestroyBannerAD();
}

}  // namespace farm
