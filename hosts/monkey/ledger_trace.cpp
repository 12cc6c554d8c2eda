/*
 * Walks the ledger rows in order, looking each one up among the sent requests and keeping two
 * maps: the first row seen of each request, and the first request to pay each action and reason. A
 * request that comes back outside its first commit, or a second request paying the same action for
 * the same reason, becomes a failure text in the returned trace.
 */
#include "hosts/monkey/ledger_trace.h"

#include <utility>

namespace host {
namespace {

constexpr size_t kFailuresShown = 12;

std::string describe(const eng::Json& row) {
  auto text = [&](const char* name) { return row.contains(name) ? eng::dumpJson(row[name]) : std::string("?"); };
  return "row " + text("id") + " (" + text("path") + " " + text("reason") + " " + text("delta") + ")";
}

std::string shortSig(const std::string& s) { return s.substr(0, 10); }

}  // namespace

LedgerTrace traceLedger(const eng::Json& rows, const SentRequests& sent) {
  LedgerTrace t;
  if (!rows.is_array()) {
    t.failures.push_back("the ledger is not a list of rows");
    return t;
  }
  t.rows = rows.size();
  // One row with "request" is enough to have them all traced; after that, a row without it is a
  // failure.
  for (const eng::Json& row : rows) t.named |= row.is_object() && row.contains("request");
  if (!t.named) return t;

  size_t hidden = 0;
  auto fail = [&](std::string why) {
    if (t.failures.size() < kFailuresShown) t.failures.push_back(std::move(why));
    else ++hidden;
  };
  struct Run {
    std::string firstRow;
    eng::Json at;
  };
  std::map<std::string, Run> runs;  // by path and request
  // (action, reason) → the first request paying it and its row
  std::map<std::pair<long, std::string>, std::pair<std::string, std::string>> credits;
  std::string previous;
  for (size_t i = 0; i < rows.size(); ++i) {
    const eng::Json& row = rows[i];
    std::string request = row.is_object() && row.contains("request") && row["request"].is_string()
                              ? row["request"].get<std::string>()
                              : std::string();
    std::string path = row.value("path", std::string());
    std::string reason = row.value("reason", std::string());
    if (request.empty()) {
      fail(describe(row) + " names no request");
      // A row without a request breaks the run: the request before it may not go on after it.
      previous.clear();
      continue;
    }
    auto s = sent.find({path, request});
    if (s == sent.end()) fail(describe(row) + " names request " + shortSig(request) + ", which the client never sent");
    else if (s->second.answerLost) ++t.rowsAfterLostAnswers;
    request = path + " " + request;
    auto [run, first] = runs.try_emplace(request, Run{describe(row), row.value("at", eng::Json())});
    if (!first) {
      // Both must hold: for rows A, B, A with one time, the last A fails because `previous` is B.
      bool sameCommit = previous == request && run->second.at == row.value("at", eng::Json());
      if (!sameCommit)
        fail("request " + shortSig(request.substr(path.size() + 1)) + " (" + path +
             ") was carried out twice: " + run->second.firstRow + " and " + describe(row));
    }
    previous = request;
    if (s == sent.end() || reason == "grow") continue;
    // One request may pay a reason in several rows; requests 1 and 2 both paying it for action 7
    // fail.
    auto [credit, fresh] = credits.try_emplace({s->second.action, reason}, request, describe(row));
    if (!fresh && credit->second.first != request)
      fail("one player action (" + s->second.actionText + ") was paid " + reason + " by two requests: " +
           credit->second.second + " and " + describe(row));
  }
  // With 15 findings, 12 are listed and this entry reads "and 3 more ledger findings".
  if (hidden) t.failures.push_back("and " + std::to_string(hidden) + " more ledger findings");
  return t;
}

}  // namespace host
