#pragma once
// The invitation calls of the game server. Every call is an authorised POST sent with a
// 10-second time-out; a failed or refused one shows "Server Error." for 1.2 s and runs no
// action (nor the success), then the optional `failed` continuation, which the screens use to
// leave a busy state. A missing action is allowed: the answer is decoded and dropped.
#include <functional>
#include <memory>
#include <string>

#include "client/invite/invite_beans.h"
#include "client/net/api_request.h"

namespace farm {

class InviteService {
 public:
  template <typename T>
  using Action = std::function<void(const T&)>;
  using Failed = std::function<void()>;

  static std::shared_ptr<APIRequest> InviteInfo(Action<InviteInfoBean> action, Failed failed = {});
  // `id`: the withdrawal tier in decimal ("1" … "6"), sent as "order".
  static std::shared_ptr<APIRequest> InviteRedeem(const std::string& id, Action<InviteInfoBean> action,
                                                  Failed failed = {});
  // `id`: the small task in decimal ("1" … "4"), sent as "order".
  static std::shared_ptr<APIRequest> InviteSmallTask(const std::string& id, Action<InviteInfoBean> action,
                                                     Failed failed = {});
  static std::shared_ptr<APIRequest> InviteLargeTask(Action<InviteInfoBean> action, Failed failed = {});
  static std::shared_ptr<APIRequest> InviteRedeemHistory(Action<InviteRHistoryBean> action, Failed failed = {});
  static std::shared_ptr<APIRequest> InviteCashHistory(Action<InviteCHistoryBean> action, Failed failed = {});
};

}  // namespace farm
