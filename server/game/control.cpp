// Test control: faults, clock, ledger and state inspection. Loopback peers only; the host turns
// away what a web page could send (an Origin, a foreign Host, a body other than JSON).
#include "server/game/game_server.h"

namespace farm::server {
namespace {

// Answers requests under /control/. The body is parsed once, then a chain of tests on name and
// method picks a branch, which replies in JSON and returns. Branches that touch the store or the
// player cache hold mutex_ for their whole length, so the two change together. A query value is
// returned raw, without percent-decoding, and a missing name reads as an empty string.
std::string queryValue(const std::string& query, const std::string& name) {
  size_t start = 0;
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // The "=" belongs to the prefix, so "user" does not match "username=x". In "a=1&user=7" the
    // second pair starts at 4 and gives "7"; the first match wins.
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return {};
}

HttpResponse answer(int status, const eng::Json& body) {
  HttpResponse r;
  r.status = status;
  r.body = eng::dumpJson(body);
  return r;
}

HttpResponse error(int status, const std::string& message) { return answer(status, {{"error", message}}); }

}  // namespace

HttpResponse GameServer::control(const HttpRequest& req) {
  const std::string& a = req.remote_addr;
  if (a.rfind("127.", 0) != 0 && a != "::1" && a != "::ffff:127.0.0.1") return error(403, "loopback only");
  // The prefix is only counted off, not checked, and substr throws on a shorter path, so the
  // caller must route nothing but /control/ paths here.
  std::string what = req.path.substr(std::string("/control/").size());
  eng::Json body = eng::Json::object();
  if (!req.body.empty()) {
    auto j = eng::parseJson(req.body, "control");
    if (!j) return error(400, j.error().message);
    body = *j;
  }
  if (what == "fault" && req.method == "POST") {
    // Parsing ends before the first add, so one bad entry in a list leaves faults_ as it was. A
    // single object is treated as a list of one.
    std::vector<Fault> parsed;
    for (const eng::Json& f : body.is_array() ? body : eng::Json::array({body})) {
      auto r = parseFault(f);
      if (!r) return error(400, r.error().message);
      parsed.push_back(*r);
    }
    for (Fault& f : parsed) faults_.add(std::move(f));
    return answer(200, {{"ok", true}, {"faults", faults_.list()}});
  }
  if (what == "fault_rate" && req.method == "POST") {
    auto r = parseRandomFaults(body);
    if (!r) return error(400, r.error().message);
    faults_.setRandom(*r);
    return answer(200, {{"ok", true}, {"rate", r->rate}});
  }
  if (what == "faults" && req.method == "GET") return answer(200, {{"faults", faults_.list()}});
  if (what == "reset" && req.method == "POST") {
    faults_.clear();
    clock_offset_ = 0;
    if (body.is_object() && body.value("state", false)) {
      std::lock_guard lock(mutex_);
      // Rows and cached players go under one lock; a player left in cache_ would outlive the wiped
      // row.
      cache_.clear();
      if (auto st = store_.wipe(); !st) return error(500, st.error().message);
    }
    return answer(200, {{"ok", true}});
  }
  if (what == "clock" && req.method == "POST") {
    if (!body.is_object() || !body.contains("advance_s") || !body["advance_s"].is_number_integer())
      return error(400, "clock: {\"advance_s\": seconds} expected");
    // The range bounds a single step, backwards as well as forwards; advanceClock can still refuse
    // it, with the same message.
    auto shift = integerIn(body["advance_s"], -kMaxClockShift, kMaxClockShift);
    if (!shift || !advanceClock(*shift))
      return error(400, "clock: the clock may move at most " + std::to_string(kMaxClockShift) +
                            " seconds from the real time");
    return answer(200, {{"ok", true}, {"time", now()}});
  }
  if (what == "ledger" && req.method == "GET") {
    std::lock_guard lock(mutex_);
    auto l = store_.ledger(queryValue(req.query, "user"));
    if (!l) return error(500, l.error().message);
    return answer(200, *l);
  }
  if (what == "player" && req.method == "GET") {
    std::lock_guard lock(mutex_);
    auto p = loadPlayer(queryValue(req.query, "user"));
    if (!p) return error(404, p.error().message);
    return answer(200, loginJson(*p, rules_, "", logic::serverDate(now(), rules_), baseUrl(req)));
  }
  // The name's limit counts bytes: 85 Chinese characters of three bytes each (255) fit, 86 (258)
  // do not.
  if (what == "nickname" && req.method == "POST") {
    // Players pick their own WeChat names; tests need long ones the stand-in would not make up.
    if (!body.is_object() || !body.contains("user") || !body["user"].is_string() || !body.contains("nickname") ||
        !body["nickname"].is_string() || body["nickname"].get<std::string>().size() > 256)
      return error(400, "nickname needs {\"user\": text, \"nickname\": text of at most 256 bytes}");
    std::lock_guard lock(mutex_);
    auto p = loadPlayer(body["user"].get<std::string>());
    if (!p) return error(404, p.error().message);
    p->nickname = body["nickname"].get<std::string>();
    if (auto st = store_.begin(); !st) return error(500, st.error().message);
    if (auto st = store_.putPlayer(p->user_id, p->udid, p->wx_openid, storageText(*p)); !st) {
      // Otherwise the transaction would stay open, and SQLite refuses a BEGIN inside another.
      store_.rollback();
      return error(500, st.error().message);
    }
    if (auto st = store_.commit(); !st) return error(500, st.error().message);
    // Assigned after the commit, so this line puts no name in the cache that the database did not
    // take.
    cache_[p->user_id] = *p;
    return answer(200, {{"ok", true}});
  }
  // Sees what no branch above answered, with mutex_ not held; an empty result lets the chain go
  // on.
  if (auto r = inviteControl(what, req, body)) return *r;
  if (what == "reports" && req.method == "GET") {
    std::lock_guard lock(mutex_);
    auto r = store_.reports(queryValue(req.query, "path"));
    if (!r) return error(500, r.error().message);
    return answer(200, {{"reports", *r}});
  }
  // A known name with the wrong method, such as GET fault, ends here too.
  return error(404, "unknown control " + req.method + " " + what);
}

}  // namespace farm::server
