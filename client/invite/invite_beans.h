#pragma once
// The invitation records of the game server's answers, field names as the JSON keys. Money is
// yuan; the screens show commission as coins (yuan × 10000).
#include <optional>
#include <string>
#include <vector>

#include "client/account/beans.h"

namespace farm {

struct InviteFriendsBean {
  std::string user_id;
  int progress = 0;
  int target = 0;
  std::string nickname;
  std::string headimgurl;  // "" when there is none
  int active = 0;          // 1 activated
  int assist = 0;
  float reward_money = 0;
  float daily_reward_money = 0;
  bool not_register = false;  // set by the client: true for entries of invites_not_register
  std::string created_at;     // UTC "yyyy-MM-dd HH:mm:ss"
  FARM_FIELDS(user_id, progress, target, nickname, headimgurl, active, assist, reward_money, daily_reward_money,
              not_register, created_at)
};

struct CustomInviteBean {
  std::vector<InviteFriendsBean> invites;
  std::vector<InviteFriendsBean> invites_not_register;
  std::string invite_code;
  std::optional<std::string> invite_url;
  std::string invite_by;
  float invite_cash = 0;
  float invite_cash_today = 0;
  int invite_success = 0;
  int task_claim_large = 0;
  TextMap<int> redeem_chance;    // tier "1".."6" → withdrawals left
  TextMap<int> task_claim_small; // task "1".."4" → non-zero when claimed
  FARM_FIELDS(invites, invites_not_register, invite_code, invite_url, invite_by, invite_cash, invite_cash_today,
              invite_success, task_claim_large, redeem_chance, task_claim_small)
};

// The answer of the info, withdrawal and task-claim calls. A malformed answer may lack the
// whole invite state; the screens then show zeros and offer nothing to claim.
struct InviteInfoBean {
  std::optional<CustomInviteBean> custom_invite;
  FARM_FIELDS(custom_invite)
};

// One withdrawal of commission: status 3 credited, 4 failed, anything else in progress.
struct InviteRHistory {
  int cash_id = 0;
  int status = 0;
  float money = 0;
  std::string created_at;
  std::string updated_at;
  FARM_FIELDS(cash_id, status, money, created_at, updated_at)
};

struct InviteRHistoryBean {
  std::vector<InviteRHistory> custom_invite_redeem_history;
  FARM_FIELDS(custom_invite_redeem_history)
};

// One commission credit; only type "ad" is listed. `guest` is the friend's user_id.
struct InviteCHistory {
  std::string type;
  std::string guest;
  float amount = 0;
  std::string created_at;
  FARM_FIELDS(type, guest, amount, created_at)
};

struct InviteCHistoryBean {
  std::vector<InviteCHistory> custom_invite_cash_history;
  FARM_FIELDS(custom_invite_cash_history)
};

}  // namespace farm
