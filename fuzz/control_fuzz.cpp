// The control endpoint's parsing: the first byte picks the control and the method (0x80: GET),
// the rest is the body of a POST or the query of a GET. "@user" in it stands for the logged-in
// guest, so the player controls reach a real player. Every answer is a JSON object, and a
// control that succeeded leaves the game server answering.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/server_fixture.h"

namespace {

const std::vector<std::string> kControls = {
    "fault",  "fault_rate", "faults",        "reset",           "clock",             "ledger", "player",
    "nickname", "reports",  "invite_friend", "invite_activate", "invite_commission", "pages",  "unknown"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::Servers s;
  s.tick();
  if (size < 1) return 0;
  bool get = (data[0] & 0x80) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = fuzzing::withUser(text, s.user_id);

  farm::server::HttpRequest q;
  q.method = get ? "GET" : "POST";
  q.path = "/control/" + kControls[(data[0] & 0x7f) % kControls.size()];
  q.remote_addr = "127.0.0.1";
  q.host = "127.0.0.1:8080";
  q.content_type = "application/json";
  (get ? q.query : q.body) = text;
  farm::server::HttpResponse res = s.game->control(q);
  auto answer = eng::parseJson(res.body, "control answer");
  fuzzing::require(answer && answer->is_object());
  fuzzing::require(res.status == 200 || res.status == 400 || res.status == 403 || res.status == 404 || res.status == 500);
  // Planned faults stay in the control's table; they are dropped so the next input starts clean.
  farm::server::HttpRequest reset;
  reset.method = "POST";
  reset.path = "/control/reset";
  reset.remote_addr = "127.0.0.1";
  s.game->control(reset);
  return 0;
}
