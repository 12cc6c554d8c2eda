/*
 * Sends the invite requests through one helper that adds an optional order, decodes the answer
 * into the record type and reports failures with a toast. The public methods only choose the path,
 * the record type and whether an id goes along.
 */
#include "client/invite/invite_service.h"

#include <utility>

#include "client/net/game_call.h"
#include "client/ui/toast.h"

namespace farm {
namespace {

// Builds, decodes and sends one call; null once the API has gone (shutdown). An answer that
// does not read as its record is a failure like any other.
template <typename T>
std::shared_ptr<APIRequest> Call(const std::string& path, const std::string* order, InviteService::Action<T> action,
                                 InviteService::Failed failed) {
  auto request = GameCall::Post(path);
  // Here neither callback runs and no toast appears; the null result is the caller's only sign.
  if (!request) return nullptr;
  // A pointer keeps "no order" apart from an empty one: null leaves the parameter out, an empty id
  // is still sent.
  if (order) request->AddParam("order", *order);
  GameCall::Send<T>(
      request,
      [action = std::move(action)](T& record) {
        if (action) action(record);
      },
      [failed = std::move(failed)](int64_t, const std::string&) {
        // Shown before the caller's handler runs, so callers need no message of their own. The
        // error code and text are not passed on.
        Toast::Message("Server Error.", 1.2f);
        if (failed) failed();
      });
  return request;
}

}  // namespace

std::shared_ptr<APIRequest> InviteService::InviteInfo(Action<InviteInfoBean> action, Failed failed) {
  return Call<InviteInfoBean>("custom_invite/info", nullptr, std::move(action), std::move(failed));
}

// The id travels as the "order" parameter, as it does for the small task claim.
std::shared_ptr<APIRequest> InviteService::InviteRedeem(const std::string& id, Action<InviteInfoBean> action,
                                                        Failed failed) {
  return Call<InviteInfoBean>("custom_invite/redeem", &id, std::move(action), std::move(failed));
}

std::shared_ptr<APIRequest> InviteService::InviteSmallTask(const std::string& id, Action<InviteInfoBean> action,
                                                           Failed failed) {
  return Call<InviteInfoBean>("custom_invite/small_task_claim", &id, std::move(action), std::move(failed));
}

std::shared_ptr<APIRequest> InviteService::InviteLargeTask(Action<InviteInfoBean> action, Failed failed) {
  return Call<InviteInfoBean>("custom_invite/large_task_claim", nullptr, std::move(action), std::move(failed));
}

std::shared_ptr<APIRequest> InviteService::InviteRedeemHistory(Action<InviteRHistoryBean> action, Failed failed) {
  return Call<InviteRHistoryBean>("custom_invite/redeem_history", nullptr, std::move(action), std::move(failed));
}

std::shared_ptr<APIRequest> InviteService::InviteCashHistory(Action<InviteCHistoryBean> action, Failed failed) {
  return Call<InviteCHistoryBean>("custom_invite/cash_history", nullptr, std::move(action), std::move(failed));
}

}  // namespace farm
