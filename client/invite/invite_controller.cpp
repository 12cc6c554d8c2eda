/*
 * Keeps the client's copy of the invitation state and answers the invite screens from it. Fetches,
 * withdrawals and task claims pass through OnFetchInfo, which replaces that copy, rebuilds the two
 * friend lists and calls the main screen's callback. Getters read the copy and give zero, null or
 * empty text while it is absent. Rewards, targets and rates come from a separate config copy that
 * UpdateConfig has to fill first. Service answers that arrive after the controller is gone are
 * dropped.
 */
#include "client/invite/invite_controller.h"

#include <charconv>
#include <cmath>

#include "client/account/gconfig.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/utils/shared_random.h"
#include "client/core/utils/utils.h"
#include "client/invite/invite_panels.h"
#include "client/invite/invite_service.h"
#include "client/invite/invite_share.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"

namespace farm {

// Only the first character of an entry is ever shown.
const std::array<std::string_view, 107> InviteController::names = {
    "拉", "马", "小", "张", "樊", "叶", "小", "广", "夏", "粉", "宝", "玉",
    "甲", "米", "丹", "元", "阿", "梅", "平", "馨", "帅", "星", "张", "幸",
    "吖", "为", "刘", "染", "悄", "夜", "秀", "大", "靖", "伦", "马", "十",
    "安", "郭", "然", "咕", "宏", "宁", "愚", "天", "哄", "杨", "我", "甜",
    "小", "龙", "立", "展", "化", "星", "柏", "小", "好", "小", "战", "依",
    "A", "宁", "小", "苏", "阳", "没", "陌", "r", "马", "熊", "静", "给",
    "香", "叶", "安", "荪", "快", "祖", "一", "帅", "吴", "站", "岁", "龙",
    "现", "星", "胡", "中", "倩", "微", "李", "现", "m", "玖", "许", "极",
    "幸", "小", "陈", "胡", "美", "往", "榴", "M", "陆", "挽", "李",
};

namespace {

// Takes exactly `digits` characters. from_chars stops early at a character that is not part of the
// number, so "5:" read as two digits fails the end check. `pos` moves only on success, but `out`
// may already be written on failure.
bool readNumber(std::string_view s, size_t& pos, size_t digits, int& out) {
  if (pos + digits > s.size()) return false;
  auto [end, ec] = std::from_chars(s.data() + pos, s.data() + pos + digits, out);
  if (ec != std::errc() || end != s.data() + pos + digits) return false;
  pos += digits;
  return true;
}

// Accepts one character out of the set `any`, and moves `pos` only when it matches.
bool expect(std::string_view s, size_t& pos, std::string_view any) {
  if (pos >= s.size() || any.find(s[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

// "yyyy-MM-dd HH:mm:ss" (or with "T", "/", fractions and a trailing "Z") as seconds since the
// epoch, reading the text as UTC.
std::optional<int64_t> parseUtc(std::string_view s) {
  size_t pos = 0;
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (!readNumber(s, pos, 4, y) || !expect(s, pos, "-/") || !readNumber(s, pos, 2, mo) || !expect(s, pos, "-/") ||
      !readNumber(s, pos, 2, d))
    return std::nullopt;
  // A date alone is valid and means midnight; once more text follows, hours and minutes are
  // required.
  if (pos < s.size()) {
    if (!expect(s, pos, " T") || !readNumber(s, pos, 2, h) || !expect(s, pos, ":") || !readNumber(s, pos, 2, mi))
      return std::nullopt;
    // The comma operator steps over the colon before the read. Seconds may be left out, but a
    // colon without two digits after it rejects the text.
    if (pos < s.size() && s[pos] == ':' && !(++pos, readNumber(s, pos, 2, sec))) return std::nullopt;
    // Fractions are skipped, not rounded.
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    if (pos < s.size() && s[pos] == 'Z') ++pos;
    // Leftover text rejects the whole string, so an offset such as "+08:00" gives no result
    // instead of a time that is hours off.
    if (pos != s.size()) return std::nullopt;
  }
  // Second 60 is let through for leap seconds and simply runs into the next minute. Month and day
  // are left to DaysFromCivil, which may return nothing.
  if (h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::optional<int64_t> days = Utils::DaysFromCivil(y, mo, d);
  if (!days) return std::nullopt;
  // "1970-01-02 01:00:05" gives 1 * 86400 + 3600 + 0 + 5 = 90005.
  return *days * 86400 + h * 3600 + mi * 60 + sec;
}

}  // namespace

// Callers must check for null: there may be no context, or no live controller in its slot.
InviteController* InviteController::Instance() {
  if (!Context::installed()) return nullptr;
  return Context::current().singleton<InstanceSlot<InviteController>>().get();
}

void InviteController::onCreate() {
  auto& slot = Context::current().singleton<InstanceSlot<InviteController>>();
  // Read before publish puts this controller in the slot. The newcomer wins and the older one is
  // destroyed.
  InviteController* older = slot.get();
  published_ = slot.publish(this, watch());
  if (older && older != this) older->destroy();
}

void InviteController::FetchInviteInfo(InfoCallback callback) {
  eng::LifeWatch alive = watch();
  InviteService::InviteInfo([this, alive](const InviteInfoBean& info) {
    if (alive.alive()) OnFetchInfo(info);
  });
  // Kept after the first answer: a later withdrawal or task claim also reaches it through
  // OnFetchInfo. Whatever it captures must stay valid that long, or be checked inside it. The next
  // fetch replaces it, even with an empty callback.
  main_ui_callback = std::move(callback);
  InviteRHistory();
  InviteCHistory();
}

void InviteController::OnFetchInfo(const InviteInfoBean& info) {
  data = info;
  // Cleared before the check below, so an answer without invite state leaves both lists empty
  // instead of showing old friends.
  invite_success.clear();
  invite_ing.clear();
  if (data->custom_invite) {
    for (InviteFriendsBean& f : data->custom_invite->invites) {
      if (f.active == 1) {
        invite_success.push_back(f);
      } else {
        // The flag is set before push_back, so that the listed entry carries it. Friends who have
        // registered but are not active come first in invite_ing, the unregistered ones after
        // them.
        f.not_register = false;
        invite_ing.push_back(f);
      }
    }
    for (InviteFriendsBean& f : data->custom_invite->invites_not_register) {
      f.not_register = true;
      invite_ing.push_back(f);
    }
  }
  if (main_ui_callback) {
    InfoCallback callback = main_ui_callback;  // a callback may fetch again and replace it
    callback(*data);
  }
}

void InviteController::InviteRedeem(int id, AmountCallback callback, Failed failed) {
  // The config map is keyed by text, so id 3 looks up "3"; the same key goes to the service.
  std::string key = std::to_string(id);
  eng::LifeWatch alive = watch();
  InviteService::InviteRedeem(
      key,
      [this, alive, key, callback](const InviteInfoBean& info) {
        if (!alive.alive()) return;
        // Stored before the callback runs, so getters called from it already see the state after
        // the withdrawal.
        OnFetchInfo(info);
        // The amount reported is the configured one for this tier, not a figure from the answer;
        // it is 0 when the config or the tier is missing.
        const float* amount = config ? config->redeem.find(key) : nullptr;
        if (callback) callback(amount ? *amount : 0.f);
      },
      std::move(failed));
}

// Follows the same path as InviteRedeem, but reports the configured reward of the task.
void InviteController::InviteSmallTask(int id, AmountCallback callback, Failed failed) {
  std::string key = std::to_string(id);
  eng::LifeWatch alive = watch();
  InviteService::InviteSmallTask(
      key,
      [this, alive, key, callback](const InviteInfoBean& info) {
        if (!alive.alive()) return;
        OnFetchInfo(info);
        const InviteTaskBean* task = GetSmallTaskConfigByKey(key);
        if (callback) callback(task ? task->reward : 0.f);
      },
      std::move(failed));
}

void InviteController::InviteLargeTask(AmountCallback callback, Failed failed) {
  eng::LifeWatch alive = watch();
  InviteService::InviteLargeTask(
      [this, alive, callback](const InviteInfoBean& info) {
        if (!alive.alive()) return;
        OnFetchInfo(info);
        // There is a single large task, so no key is needed; without a config the reported reward
        // is 0.
        if (callback) callback(config ? config->large_task.reward : 0.f);
      },
      std::move(failed));
}

void InviteController::InviteRHistory(std::function<void(const InviteRHistoryBean&)> callback) {
  eng::LifeWatch alive = watch();
  InviteService::InviteRedeemHistory([this, alive, callback](const InviteRHistoryBean& answer) {
    if (!alive.alive()) return;
    // The callback runs before the answer is stored: inside it GetInviteRHistories still returns
    // the previous history, so it should use its argument.
    if (callback) callback(answer);
    redeemHistory = answer;
  });
}

void InviteController::InviteCHistory(std::function<void(const InviteCHistoryBean&)> callback) {
  eng::LifeWatch alive = watch();
  InviteService::InviteCashHistory([this, alive, callback](const InviteCHistoryBean& answer) {
    if (!alive.alive()) return;
    // Same order as for withdrawals: the callback first, then the stored copy.
    if (callback) callback(answer);
    cashHistory = answer;
  });
}

void InviteController::FetchHistory() {
  InviteRHistory();
  InviteCHistory();
}

void InviteController::UpdateConfig() {
  const InviteConfigBean* c = GConfig::GetInviteConfig();
  // A copy, so later config changes show only after another call. A missing config clears the old
  // one, and the call ends the validity of pointers the config getters gave out.
  config = c ? std::optional<InviteConfigBean>(*c) : std::nullopt;
}

void InviteController::TryShowInviteTips() {
  InviteService::InviteInfo([](const InviteInfoBean& info) {
    // Looked up when the answer arrives instead of captured at the request, so it goes to
    // whichever controller is live by then.
    InviteController* c = Instance();
    if (!c) return;
    UICenter::ShowPanel("InviteTipsPanel", {});
    c->OnFetchInfo(info);
  });
}

void InviteController::SendImageInvite2Wx(int /*scence*/, const std::string& /*path*/) {
  if (Context::current().onAndroid && !ZBUtils::IsWxInstalled()) Toast::Message("请先安装微信!", 1.2f);
}

void InviteController::SendTextInvite2Wx(int /*scence*/, const std::string& /*str*/) {
  if (!ZBUtils::IsWxInstalled()) Toast::Message("请先安装微信!", 1.2f);
}

const InviteTaskBean* InviteController::GetSmallTaskConfigByKey(std::string_view key) const {
  return config ? config->small_task.find(key) : nullptr;
}

const InviteTaskBean* InviteController::GetLargeTaskConfig() const { return config ? &config->large_task : nullptr; }

const TextMap<float>* InviteController::GetRedeemConfig() const { return config ? &config->redeem : nullptr; }

// Points into `data`, which the next answer replaces, so callers should not keep it.
const TextMap<int>* InviteController::GetRedeemData() const {
  return data && data->custom_invite ? &data->custom_invite->redeem_chance : nullptr;
}

float InviteController::GetInviteMoney() const {
  return data && data->custom_invite ? data->custom_invite->invite_cash : 0.f;
}

float InviteController::GetTodayReward() const {
  return data && data->custom_invite ? data->custom_invite->invite_cash_today : 0.f;
}

int InviteController::GetLargeTaskStatus() const {
  return data && data->custom_invite ? data->custom_invite->task_claim_large : 0;
}

std::tuple<int, int, float> InviteController::GetLargeTaskProcess() const {
  int success = data && data->custom_invite ? data->custom_invite->invite_success : 0;
  // The success count is still reported without a config, but the target is then 0, so a caller
  // computing a ratio must check it first.
  if (!config) return {success, 0, 0.f};
  return {success, int(config->large_task.target), config->large_task.reward};
}

// The farm:: prefix is needed: inside the class, InviteRHistory names the method and hides the
// record type.
const std::vector<farm::InviteRHistory>* InviteController::GetInviteRHistories() const {
  return redeemHistory ? &redeemHistory->custom_invite_redeem_history : nullptr;
}

const std::vector<farm::InviteCHistory>* InviteController::GetInviteCHistories() const {
  return cashHistory ? &cashHistory->custom_invite_cash_history : nullptr;
}

std::string InviteController::GetInviteUrl() const {
  if (!data || !data->custom_invite || !data->custom_invite->invite_url) return "";
  return *data->custom_invite->invite_url;
}

// Searches only `invites`, so the id of an unregistered friend gives null. The pointer lasts until
// the next answer replaces `data`.
const InviteFriendsBean* InviteController::GetFriendsNameByID(std::string_view id) const {
  if (!data || !data->custom_invite) return nullptr;
  for (const InviteFriendsBean& f : data->custom_invite->invites)
    if (f.user_id == id) return &f;
  return nullptr;
}

float InviteController::GetFriendsConfig() const { return config ? config->cash_rate : 0.f; }

std::string InviteController::ConvertUtcTime2LocalTime(std::string_view timeStr) {
  if (timeStr.empty()) return "";
  std::optional<int64_t> seconds = parseUtc(timeStr);
  // Text that does not parse gives an empty string, the same as empty input.
  if (!seconds) return "";
  return Utils::GetTimestampFormat(*seconds, "yyyy-MM-dd HH:mm:ss");
}

std::string InviteController::GetOneUserName() const {
  // Relies on nextInt leaving out its upper bound: the last valid index is 106, and 107 would read
  // past the array.
  std::string_view entry = names[size_t(SharedRandom::Get().nextInt(0, int(names.size())))];
  // The first character, which may take several bytes of UTF-8.
  size_t len = 1;
  // The lead byte tells the length: "拉" starts with 0xE6 and takes 3 bytes, giving "拉xxx", while
  // "A" is 0x41 and takes 1. Cutting at a fixed byte count would split a character.
  unsigned char lead = static_cast<unsigned char>(entry[0]);
  if (lead >= 0xF0) len = 4;
  else if (lead >= 0xE0) len = 3;
  else if (lead >= 0xC0) len = 2;
  return std::string(entry.substr(0, len)) + "xxx";
}

void registerInviteComponents(eng::ComponentRegistry& registry) {
  registry.add<InviteController>("InviteController");
  registerInvitePanels(registry);
  registerInviteSharePanel(registry);
}

}  // namespace farm
