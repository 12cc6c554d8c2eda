#pragma once
// The one way the game's services call the game server. A call is an authorised POST (or the
// unauthorised upgrade GET) with the common parameters, the ad report when it follows a
// rewarded video, and a ten-second time-out. Its answer's records are read before anything is
// applied: an answer that does not read is refused like one that is no JSON (CodeNoAnswer),
// and the state it would have changed keeps its old values. When the outcome is unknown (no
// answer, a garbled one, a time-out after the request left) the call is sent again as it was
// (same signature), and the server answers that repeat with its first answer, so that the
// screen ends as the server decided and a claim is never paid, nor refused, twice.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/core/records/json_interface.h"
#include "client/net/api.h"
#include "client/net/api_request.h"

namespace farm {

enum class WithAd { No, Yes };

class GameCall {
 public:
  using Failed = std::function<void(int64_t code, const std::string& text)>;

  // An authorised POST of `path`, made by `api` (the process API when none is given); none
  // once the API has gone (shutdown). The caller adds its parameters, then sends it below.
  static std::shared_ptr<APIRequest> Post(const std::string& path, WithAd ad = WithAd::No, API* api = nullptr);
  // The unauthorised GET of the upgrade check.
  static std::shared_ptr<APIRequest> Get(const std::string& path, API* api = nullptr);

  // Sends `request`; its answer's "data" is read as the record T (ReadBean) before the time,
  // the notifications or `done` are taken, and `done` gets the record. `failed` gets every
  // final failure, after the resends of an unknown outcome. A null request does nothing.
  template <typename T>
  static void Send(const std::shared_ptr<APIRequest>& request, std::function<void(T& answer)> done,
                   Failed failed = {}) {
    if (!request) return;
    auto slot = std::make_shared<std::optional<T>>();
    request->SetAnswerCheck([slot](const JsonValue& data) -> eng::Status {
      auto read = ReadBean<T>(data);
      if (!read) return read.error();
      *slot = std::move(*read);
      return {};
    });
    request->AddSuccessedHandler([slot, done = std::move(done)](const JsonValue&) {
      if (*slot && done) done(**slot);
      slot->reset();
    });
    if (failed) request->AddFailedHandler(std::move(failed));
    request->Send(kTimeout);
  }
  // A call whose answer nothing reads.
  static void Send(const std::shared_ptr<APIRequest>& request, Failed failed = {});

  static constexpr int kTimeout = 10;
};

}  // namespace farm
