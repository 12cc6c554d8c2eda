/*
 * Plays the game with seeded random input while the server spoils requests, then checks that
 * client and server still agree. Monkey::run() switches the faults on, draws events until the
 * count is reached or a failure is recorded, switches the faults off, lets the game settle, and
 * compares the balance and then the ledger. Meanwhile an observer on the HTTP client files the
 * game server's requests under the action in progress, and the ledger rows are traced against that
 * log. Failures gather in one report, which printMonkeyReport() turns into text and an exit code.
 */
#include "hosts/monkey/monkey.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>

#include "client/account/player.h"
#include "client/core/records/json_interface.h"
#include "client/core/text/qstring.h"
#include "client/link/eliminate_attr.h"
#include "client/link/eliminate_controller.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/base_panel.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "hosts/automation/server_control.h"
#include "hosts/monkey/balance_check.h"
#include "hosts/monkey/ledger_trace.h"

namespace host {
namespace {

// Both limits are in simulated seconds, counted by seconds_, not in real time.
constexpr double kStuckSeconds = 60;
constexpr double kSettleSeconds = 120;
constexpr eng::Vec2 kCanvas{1080, 1920};

eng::Vec2 centre(const eng::Node* n) {
  eng::Rect r = n->worldRect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}

class Monkey {
 public:
  // The observer captures this, so the object must stay where it is while the observer is set:
  // copying is deleted and the destructor clears the observer.
  Monkey(eng::App& app, Runner& runner, const MonkeyOptions& o, const std::function<void(const std::string&)>& ads)
      : app_(app), runner_(runner), o_(o), ads_(ads), random_(o.seed), lossDraws_(o.seed ^ 0x5eed) {
    app_.http().setSendObserver([this](const eng::HttpRequest& r) { sent(r); });
  }
  ~Monkey() { app_.http().setSendObserver({}); }
  Monkey(const Monkey&) = delete;
  Monkey& operator=(const Monkey&) = delete;

  MonkeyReport run() {
    auto on = serverControl(o_.serverApi, "fault_rate", {{"rate", o_.faultRate}, {"seed", uint32_t(o_.seed)}});
    if (!on) return failed(on.error().message);
    faulting_ = true;
    // The first failure ends the run, so the report shows the state close to what caused it.
    for (long i = 0; i < o_.events && report_.failures.empty(); ++i) {
      event();
      frames(random_.nextInt(0, 4));
      // Progress is printed ten times in a long run: 20000 events give a line after each 2000. The
      // 10000 test comes first, so the remainder is never taken by zero when there are fewer than
      // ten events.
      if (o_.events >= 10000 && (i + 1) % (o_.events / 10) == 0)
        std::cerr << "monkey: " << i + 1 << " of " << o_.events << " events, " << long(seconds_) << " simulated s"
                  << std::endl;
    }
    // Requests sent while settling are still logged for the ledger check, but no more answer
    // losses are planted for them.
    faulting_ = false;
    // Clears the answer losses still planted as well as the random faults.
    if (auto off = serverControl(o_.serverApi, "reset", eng::Json::object()); !off) return failed(off.error().message);
    if (auto off = serverControl(o_.serverApi, "fault_rate", {{"rate", 0}}); !off) return failed(off.error().message);
    // The balance means something only once faults are off and the game is quiet, and the ledger
    // is compared only if the balance held.
    if (report_.failures.empty()) settleAndCheckBalance();
    if (report_.failures.empty()) checkLedger();
    report_.simulatedSeconds = seconds_;
    return report_;
  }

 private:
  MonkeyReport failed(const std::string& why) {
    report_.failures.push_back(why);
    report_.simulatedSeconds = seconds_;
    return report_;
  }

  // Time passes here through the runner, and in frameAfterInput() through the app itself. Both
  // must add to seconds_, which the stuck-panel watch and the report read.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      runner_.step();
      seconds_ += kFrame;
    }
  }

  // Moves, presses and releases the pointer along `points`, a few frames per leg.
  void gesture(const std::vector<eng::Vec2>& points) {
    // Needs at least one point. A single point is a tap of two frames, the press and the release;
    // two points take five frames, with three moves between.
    auto& ptr = app_.pointer();
    ptr.beginFrame();
    ptr.move(points[0]);
    ptr.press(points[0]);
    frameAfterInput();
    for (size_t i = 1; i < points.size(); ++i) {
      // The start of the leg is copied before the pointer moves, so the three steps are even: from
      // x 0 to x 90 they land on 30, 60 and 90.
      eng::Vec2 from = ptr.position(), to = points[i];
      for (int k = 1; k <= 3; ++k) {
        ptr.beginFrame();
        ptr.move(from + (to - from) * (k / 3.f));
        frameAfterInput();
      }
    }
    ptr.beginFrame();
    ptr.release(ptr.position());
    frameAfterInput();
  }

  void frameAfterInput() {
    app_.frame(kFrame);
    seconds_ += kFrame;
  }

  eng::Vec2 anywhere() { return {random_.nextFloat(0, kCanvas.x), random_.nextFloat(0, kCanvas.y)}; }

  // Buttons a tap at their centre would click.
  std::vector<eng::Node*> reachableButtons() const {
    std::vector<eng::Node*> out;
    app_.world().visit([&](eng::Node& n) {
      auto* b = n.getComponent<eng::Button>();
      if (!b || b->destroyed() || !b->interactable() || n.destroyed() || !n.activeInHierarchy()) return;
      // A node without area has no centre worth tapping.
      eng::Rect r = n.worldRect();
      if (r.w <= 0 || r.h <= 0) return;
      // The comparison is with the node that would take the click, not with the node hit, so a
      // button whose centre lies under something else drops out. The returned pointers are meant
      // for use before another frame runs, since a frame may change the scene.
      eng::Node* hit = app_.pointer().hit(centre(&n));
      if (hit && eng::pointerTarget(hit, eng::kPointerClick) == &n) out.push_back(&n);
    });
    return out;
  }

  farm::EliminateController* board() const {
    farm::EliminateController* found = nullptr;
    app_.world().visit([&](eng::Node& n) {
      auto* c = n.getComponent<farm::EliminateController>();
      if (c && !c->destroyed() && n.activeInHierarchy() && c->isInit) found = c;
    });
    return found;
  }

  std::string openPanels() const {
    std::string names;
    app_.world().visit([&](eng::Node& n) {
      auto* p = n.getComponent<farm::BasePanel>();
      if (p && !p->destroyed() && n.activeInHierarchy()) names += (names.empty() ? "" : ", ") + n.name();
    });
    return names;
  }

  // One roll from 0 to 99 picks the event: below 8 a video outcome, up to 69 a tap, up to 85 a
  // drag, up to 88 an F2 press, and the rest a wait. With no ads callback the rolls below 8 become
  // taps, which makes taps 70 in 100.
  void event() {
    int roll = random_.nextInt(0, 100);
    if (roll < 8 && ads_) {
      static const char* outcomes[] = {"complete", "abandon", "unavailable"};
      ads_(outcomes[random_.nextInt(0, 3)]);
      ++report_.adDraws;
      return;
    }
    std::vector<eng::Node*> buttons = reachableButtons();
    // Looked at before the roll is split up, so drags, key presses and waits also keep the watch
    // going, not only taps.
    watchForStuckPanel(buttons.empty());
    if (roll < 70) {
      if (buttons.empty()) {
        ++report_.misses;
        act("a tap on no button");
        gesture({anywhere()});
      } else {
        eng::Node* b = buttons[size_t(random_.nextInt(0, int32_t(buttons.size())))];
        ++report_.taps;
        ++report_.buttons[b->path()];
        // Named before the gesture, because requests go out during its frames and sent() files
        // them under the current action. The path is also read while the node is known to exist.
        act("a tap on " + b->path());
        gesture({centre(b)});
      }
    } else if (roll < 86) {
      dragAcrossBoard();
    } else if (roll < 89) {
      auto& ptr = app_.pointer();
      ptr.beginFrame();
      act("an F2 press");
      ptr.keyDown(eng::Key::F2);
      frameAfterInput();
      ++report_.keys;
    } else {
      ++report_.waits;
      // A wait starts no action, so requests sent during it stay filed under the one before.
      frames(random_.nextInt(6, 300));
    }
  }

  // A chain from a random cell through up to four neighbours (diagonals too), or a random
  // stroke when no board is shown.
  void dragAcrossBoard() {
    ++report_.drags;
    act("a drag");
    farm::EliminateController* c = board();
    if (!c) {
      gesture({anywhere(), anywhere()});
      return;
    }
    int x = random_.nextInt(0, farm::EliminateConfig::Width), y = random_.nextInt(0, farm::EliminateConfig::Height);
    std::vector<eng::Vec2> points;
    // The length is 2 to 5 points. A missing cell cuts the chain short, and a chain of one point
    // is played as a tap.
    for (int len = random_.nextInt(2, 6); int(points.size()) < len;) {
      farm::EliminateAttr* cell = c->Item(x, y);
      if (!cell || !cell->node()) break;
      points.push_back(centre(cell->node()));
      // The step is -1, 0 or 1 on each axis and is held inside the board, so a cell can repeat:
      // from (0, 0) a draw of (-1, -1) stays at (0, 0).
      x = std::clamp(x + random_.nextInt(-1, 2), 0, farm::EliminateConfig::Width - 1);
      y = std::clamp(y + random_.nextInt(-1, 2), 0, farm::EliminateConfig::Height - 1);
    }
    if (points.empty()) points.push_back(anywhere());
    ++report_.boardDrags;
    gesture(points);
  }

  // Follows one unbroken spell of an open panel with no reachable button. A reachable button or
  // the last panel closing sets noButtonSince_ back to -1, meaning no spell is running. A spell
  // that began at 100 s fails at the first look after 160 s.
  void watchForStuckPanel(bool noButton) {
    if (!noButton) {
      noButtonSince_ = -1;
      return;
    }
    std::string panels = openPanels();
    if (panels.empty()) {
      noButtonSince_ = -1;
      return;
    }
    if (noButtonSince_ < 0) noButtonSince_ = seconds_;
    if (seconds_ - noButtonSince_ > kStuckSeconds && report_.failures.empty())
      report_.failures.push_back("stuck panel: " + panels + " open for over " + std::to_string(int(kStuckSeconds)) +
                                 " s with no button to reach (at " + std::to_string(int(seconds_)) + " s)");
  }

  // Quiet means no request in flight, the top bar's number arrived at its target and nothing still
  // flying to it. A missing bar counts as settled here; settleAndCheckBalance() then reports it as
  // a failure.
  bool settled(farm::TopMenuBar* bar) const {
    if (app_.http().inFlight() > 0) return false;
    if (!bar || !bar->text_rp) return true;
    return bar->text_rp->current == bar->text_rp->target && (!bar->rb_fly || bar->rb_fly->InFlight() == 0);
  }

  void settleAndCheckBalance() {
    double quiet = 0;
    for (double waited = 0; waited < kSettleSeconds && quiet < 5; waited += kFrame) {
      frames(1);
      // Five quiet seconds in a row are needed: one unsettled frame starts the count again, so a
      // short gap between two requests does not pass for the end.
      quiet = settled(farm::TopMenuBar::Instance()) ? quiet + kFrame : 0;
    }
    if (quiet < 5) {
      report_.failures.push_back("the game did not settle within " + std::to_string(int(kSettleSeconds)) + " s");
      return;
    }
    farm::TopMenuBar* bar = farm::TopMenuBar::Instance();
    std::string user = farm::Player::Get().UserID();
    if (!bar || !bar->text_rp || !bar->text_rp->label || user.empty()) {
      report_.failures.push_back("no player reached the farm: the balance could not be checked (open: " +
                                 openPanels() + ")");
      return;
    }
    auto record = serverControl(o_.serverApi, "player?user=" + user);
    if (!record) {
      report_.failures.push_back(record.error().message);
      return;
    }
    auto land = farm::JsonInterface::FromJson<farm::LandGameBean>((*record)["land"]);
    auto balance = farm::JsonInterface::FromJson<farm::BalanceBean>((*record)["balance"]);
    if (!land || !balance) {
      report_.failures.push_back("the server's record of " + user + " does not read as a player");
      return;
    }
    const farm::Player& client = farm::Player::Get();
    std::string panels = openPanels();
    // With a panel open the client may be holding back a reward until it is tapped, so the top bar
    // is then measured from the client's own balance, not the server's.
    bool held = !panels.empty() && client.HoldsBalance();
    std::optional<int> chips = expectedTopBarChips(client, *balance, *land, !panels.empty());
    std::string shown = bar->text_rp->label->text();
    // No expected number can be given in this case, so it is reported as a failure with both
    // balances, not compared.
    if (!chips) {
      report_.balanceLine = "balance: the server holds " + std::to_string(balance->chips) + ", the client holds " +
                            std::to_string(client.BalanceCache().chips) + " aside for the reward on " + panels;
      report_.failures.push_back(report_.balanceLine);
      return;
    }
    std::string want = farm::QString::FormatValue(int64_t(*chips), "N0");
    // Only the printed sum uses this. With a base of 900 and 880 expected, the line reads "less 20
    // still growing".
    int64_t base = held ? int64_t(client.Balance().chips) : int64_t(balance->chips);
    report_.balanceLine = "balance: the top bar shows " + shown + ", the server holds " +
                          std::to_string(balance->chips) +
                          (held ? " (the reward on " + panels + " waits for its tap: " + std::to_string(base) +
                                      " before it)"
                                : "") +
                          " less " + std::to_string(base - *chips) + " still growing = " + want;
    // The texts are compared, so the number's formatting has to match as well as its value.
    if (shown != want) report_.failures.push_back(report_.balanceLine);
  }

  // A player action begins: what the client sends from now on is put down to it.
  void act(std::string what) {
    ++action_;
    actionText_ = "action " + std::to_string(action_) + ", " + std::move(what) + " at " +
                  std::to_string(long(seconds_)) + " s";
  }

  // Every request as the client sends it: the game server's are logged by signature, and a
  // share of them is set to be carried out and then lose its answer.
  void sent(const eng::HttpRequest& r) {
    if (!r.url.starts_with(o_.serverApi)) return;  // the attribution server's
    std::string path = r.url.substr(o_.serverApi.size());
    std::string signature;
    if (size_t q = path.find('?'); q != std::string::npos) {
      // The added ampersands let a single search find the parameter at either end. For
      // "player?user=7&signature=ab" the name is found at 7, the value starts 11 further on at 18,
      // and it ends before the closing ampersand, giving "ab".
      std::string query = "&" + path.substr(q + 1) + "&";
      if (size_t at = query.find("&signature="); at != std::string::npos) {
        size_t from = at + 11;
        signature = query.substr(from, query.find('&', from) - from);
      }
      path.resize(q);
    } else if (auto body = eng::parseJson(r.body, path); body && body->is_object()) {
      signature = body->value("signature", std::string());
    }
    ++report_.sends;
    // Path and signature together identify a request. A resend with the same pair finds the entry
    // already there: it raises the sends but keeps the action that first sent it, and is not
    // counted as a new request.
    auto [it, first] = sent_.try_emplace({path, signature}, SentRequest{action_, actionText_, 0});
    ++it->second.sends;
    if (first) ++report_.requests;
    if (signature.empty()) failureOnce("the client sent " + path + " without a signature");
    // Losses are drawn only while the faults are on, one draw per send, so a resend can lose its
    // answer too.
    if (!faulting_ || o_.lostAnswers <= 0 || lossDraws_.nextFloat(0, 1) >= o_.lostAnswers) return;
    // Planted before the request leaves: the observer runs inside send().
    auto planted = serverControl(o_.serverApi, "fault", {{"path", path}, {"count", 1}, {"drop", true}, {"apply", true}});
    if (!planted) {
      failureOnce(planted.error().message);
      return;
    }
    ++report_.answersLost;
    it->second.answerLost = true;
  }

  // Keeps a fault that comes back with many sends from filling the report with the same line.
  void failureOnce(const std::string& why) {
    if (std::find(report_.failures.begin(), report_.failures.end(), why) == report_.failures.end())
      report_.failures.push_back(why);
  }

  void checkLedger() {
    std::string user = farm::Player::Get().UserID();
    auto ledger = serverControl(o_.serverApi, "ledger?user=" + user);
    if (!ledger) {
      report_.failures.push_back(ledger.error().message);
      return;
    }
    // Needs the complete log of sends, so it runs last. If the rows name no request, the summary
    // line says so and makes no claim of a trace.
    LedgerTrace t = traceLedger((*ledger)["rows"], sent_);
    report_.ledgerLine = t.named ? "ledger: " + std::to_string(t.rows) + " rows of " + user + " checked against " +
                                       std::to_string(report_.requests) + " requests the client sent (" +
                                       std::to_string(report_.sends) + " sends, " +
                                       std::to_string(report_.answersLost) + " answers lost after the commit, " +
                                       std::to_string(t.rowsAfterLostAnswers) + " rows from such requests)"
                                 : "ledger: the server's rows name no request, so they were not traced";
    for (std::string& f : t.failures) report_.failures.push_back("ledger: " + f);
  }

  eng::App& app_;
  Runner& runner_;
  const MonkeyOptions& o_;
  const std::function<void(const std::string&)>& ads_;
  eng::Random random_;
  MonkeyReport report_;
  double seconds_ = 0;
  double noButtonSince_ = -1;
  eng::Random lossDraws_;  // apart from the events' draws, so the same seed taps the same way
  bool faulting_ = false;
  long action_ = 0;
  std::string actionText_ = "action 0, the launch";
  SentRequests sent_;
};

}  // namespace

MonkeyReport runMonkey(eng::App& app, Runner& runner, const MonkeyOptions& options,
                       const std::function<void(const std::string& outcome)>& ads) {
  return Monkey(app, runner, options, ads).run();
}

int printMonkeyReport(const MonkeyOptions& o, const MonkeyReport& r) {
  std::cout << "monkey: " << o.events << " events, seed " << o.seed << ", fault rate " << o.faultRate
            << ", answers lost " << o.lostAnswers << ": "
            << r.taps << " button taps, " << r.misses << " taps with no button to reach, " << r.drags << " drags ("
            << r.boardDrags << " across the link board), " << r.keys << " F2 presses, " << r.adDraws
            << " video outcomes drawn, " << r.waits << " waits; " << long(r.simulatedSeconds)
            << " simulated seconds; " << r.buttons.size() << " distinct buttons reached\n";
  // Count comes first in the pair, so sorting through reverse iterators puts the most tapped
  // button on top; equal counts fall in descending path order.
  std::vector<std::pair<long, std::string>> most;
  for (const auto& [path, n] : r.buttons) most.emplace_back(n, path);
  std::sort(most.rbegin(), most.rend());
  for (size_t i = 0; i < most.size(); ++i) std::cout << "  " << most[i].first << " x " << most[i].second << "\n";
  if (!r.balanceLine.empty()) std::cout << "monkey: " << r.balanceLine << "\n";
  if (!r.ledgerLine.empty()) std::cout << "monkey: " << r.ledgerLine << "\n";
  for (const std::string& f : r.failures) std::cout << "monkey: FAILED: " << f << "\n";
  if (r.failures.empty()) std::cout << "monkey: every check held\n";
  std::cout.flush();
  return r.failures.empty() ? 0 : 1;
}

}  // namespace host
