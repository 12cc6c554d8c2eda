// The monkey's ledger check: every row traced to one request the client sent and one action.
#include "hosts/monkey/ledger_trace.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Every row carries balance 0 although the deltas differ, so the outcomes expected below do not
// depend on a running total.
eng::Json row(int id, int at, const std::string& path, const std::string& reason, int delta, const std::string& request) {
  return {{"id", id}, {"at", at}, {"path", path}, {"reason", reason}, {"delta", delta}, {"balance", 0}, {"request", request}};
}

// Requests "a" to "e": a and b come from action 1, c from action 2, d (a second request to the
// path of a, under a's signature: the path is not signed) from action 3, e from action 4.
SentRequests sent() {
  // The key is the pair of path and signature, which is why "a" can stand here twice, once for
  // land/claim and once for configs. Only b sets the last field, the mark of a request whose
  // answer was lost.
  return {{{"land/claim", "a"}, {1, "action 1", 1}},  {{"bubble/claim", "b"}, {1, "action 1", 2, true}},
          {{"bubble/claim", "c"}, {2, "action 2", 1}}, {{"configs", "a"}, {3, "action 3", 1}},
          {{"bubble/claim", "e"}, {4, "action 4", 1}}};
}

TEST(LedgerTrace, EveryRowComesFromOneRequestTheClientSentAndOneAction) {
  struct Case {
    const char* name;
    eng::Json rows;
    const char* finding;  // a part of the one finding, or "" for none
  };
  // Each faulty case breaks one rule, so that exactly one finding is due. The clean case shows
  // what is allowed: a pays harvest twice at time 10 in one commit, a and b both pay grow for
  // action 1, and b and c both pay bubble because they belong to actions 1 and 2.
  std::vector<Case> cases = {
      {"one commit of several rows per request, growth from any of them",
       {row(1, 10, "land/claim", "harvest", 30, "a"), row(2, 10, "land/claim", "grow", 5, "a"),
        row(3, 10, "land/claim", "harvest", 30, "a"), row(4, 11, "bubble/claim", "bubble", 9, "b"),
        row(5, 11, "bubble/claim", "grow", 5, "b"), row(6, 12, "bubble/claim", "bubble", 9, "c")},
       ""},
      {"a row of a request never sent", {row(1, 10, "land/claim", "harvest", 30, "zz")}, "which the client never sent"},
      {"a signature the client sent, but to another path",
       {row(1, 10, "bubble/claim", "bubble", 9, "a")}, "which the client never sent"},
      {"a row naming no request", {row(1, 10, "land/claim", "harvest", 30, "")}, "names no request"},
      {"one request carried out again after another",
       {row(1, 10, "bubble/claim", "bubble", 9, "c"), row(2, 11, "bubble/claim", "bubble", 9, "e"),
        row(3, 12, "bubble/claim", "bubble", 9, "c")},
       "was carried out twice"},
      {"one request carried out twice in a row, at two times",
       {row(1, 10, "bubble/claim", "bubble", 9, "c"), row(2, 13, "bubble/claim", "bubble", 9, "c")},
       "was carried out twice"},
      {"one action paid one reward by two requests",
       {row(1, 10, "land/claim", "bubble", 9, "a"), row(2, 11, "bubble/claim", "bubble", 9, "b")},
       "one player action (action 1) was paid bubble by two requests"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LedgerTrace t = traceLedger(c.rows, sent());
    // The trace counts as named even in the case whose request is "": the row still has the key,
    // unlike the old row in the next test.
    EXPECT_TRUE(t.named);
    EXPECT_EQ(t.rows, c.rows.size());
    if (std::string(c.name).starts_with("one commit")) {
      // Rows 4 and 5 of that case, both paid by b.
      EXPECT_EQ(t.rowsAfterLostAnswers, 2u);  // b's, whose answer was lost
    }
    if (std::string(c.finding).empty()) {
      EXPECT_TRUE(t.failures.empty()) << t.failures.front();
    } else {
      // The message is built only when the count is not one, so a list that is not empty then
      // holds at least two findings and index 1 exists.
      ASSERT_EQ(t.failures.size(), 1u) << (t.failures.empty() ? "" : t.failures[1]);
      EXPECT_NE(t.failures[0].find(c.finding), std::string::npos) << t.failures[0];
    }
  }
}

TEST(LedgerTrace, RowsThatNameNoRequestAtAllAreNotTracedAndFindingsAreCapped) {
  // This row has no request key at all, so there is nothing to trace and no finding either.
  LedgerTrace old = traceLedger({{{"id", 1}, {"path", "land/claim"}, {"reason", "harvest"}, {"delta", 3}}}, sent());
  EXPECT_FALSE(old.named);
  EXPECT_TRUE(old.failures.empty());
  // A ledger that is an object instead of an array of rows must be reported, not taken for an
  // empty one.
  EXPECT_FALSE(traceLedger(eng::Json::object(), sent()).failures.empty());

  // A hundred rows from a hundred unknown requests would give a finding each. The list must stay
  // under 20, with its last entry standing for the rest.
  eng::Json strangers = eng::Json::array();
  for (int i = 0; i < 100; ++i) strangers.push_back(row(i, i, "land/claim", "harvest", 1, "x" + std::to_string(i)));
  LedgerTrace t = traceLedger(strangers, sent());
  ASSERT_LT(t.failures.size(), 20u);
  EXPECT_NE(t.failures.back().find("more ledger findings"), std::string::npos);
}

}  // namespace
}  // namespace host
