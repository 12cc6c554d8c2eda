#pragma once
// Whether every row of the server's ledger comes from exactly one action of the player: the
// monkey's net for doubled money, which the balance check cannot see (after a doubled credit
// the top bar and the server agree on the wrong sum).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace host {

// A request the client sent to the game server. Its retries share its signature; two requests
// to different paths may share one too (the path is not signed), so both name a request.
struct SentRequest {
  long action = 0;      // the player action (tap, drag, key press) last made before it went out
  std::string actionText;
  int sends = 0;        // the first send and the transport's retries
  bool answerLost = false;  // the server was set to carry one of its sends out and lose the answer
};

struct LedgerTrace {
  bool named = false;  // the rows name their request ("request"); else nothing could be traced
  size_t rows = 0;
  size_t rowsAfterLostAnswers = 0;  // rows of requests whose answer was lost after the commit
  std::vector<std::string> failures;
};

// Checks the rows of /control/ledger (an array of objects with "id", "at", "path", "reason",
// "delta" and "request") against what the client sent:
// - every row names a request the client sent to the row's path;
// - a request's rows come from one commit: one run of consecutive rows with one time;
// - no player action has two different requests credit the same reason (growth aside, which
//   the server adds to whatever request touches a growing plot).
using SentRequests = std::map<std::pair<std::string, std::string>, SentRequest>;  // by path and signature
LedgerTrace traceLedger(const eng::Json& rows, const SentRequests& sent);

}  // namespace host
