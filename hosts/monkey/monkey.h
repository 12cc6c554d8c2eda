#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hosts/automation/runner.h"

namespace host {

struct MonkeyOptions {
  long events = 0;
  int32_t seed = 0;
  double faultRate = 0.05;    // the share of requests the local server spoils meanwhile
  double lostAnswers = 0.02;  // and the share it carries out and then loses the answer of
  std::string serverApi;      // the game server's ".../api/"; its control endpoint sits beside it
};

// What the monkey run found.
struct MonkeyReport {
  long taps = 0, misses = 0, drags = 0, boardDrags = 0, keys = 0, waits = 0, adDraws = 0;
  double simulatedSeconds = 0;
  std::map<std::string, long> buttons;  // taps per button path
  std::string balanceLine;              // the final check, as printed
  std::string ledgerLine;               // the ledger check, as printed
  long requests = 0, sends = 0, answersLost = 0;
  std::vector<std::string> failures;
};

// Random taps on the buttons a player could reach (active, interactable, not covered), drags
// across the link board when it is shown, F2 presses and rewarded-video outcomes, while the
// local server spoils requests at random. Then the faults stop, the game settles, and the
// chips the top bar shows must equal the server's balance less the growth not yet paid out,
// and every ledger row of the player must trace back to one request the client sent and one
// player action (ledger_trace.h). Meanwhile a share of the requests is carried out by the
// server and its answer lost, as a connection dropped after the commit would.
// A panel left open for over 60 simulated seconds with no button reachable counts as stuck.
// `ads` draws the next rewarded-video outcome; it may be empty (no Android side).
MonkeyReport runMonkey(eng::App& app, Runner& runner, const MonkeyOptions& options,
                       const std::function<void(const std::string& outcome)>& ads);

// Prints the report; 0 when every check held, 1 otherwise.
int printMonkeyReport(const MonkeyOptions& options, const MonkeyReport& report);

}  // namespace host
