/*
 * Plays a parsed script against the App, one command at a time, and stops at the first that fails.
 * Paths are turned into nodes by name, conditions are tested by one shared check, and input goes
 * through the App's pointer. Each input command keeps the same order: begin a pointer frame, queue
 * the moves and presses, then run the App's frame that sees them. Waiting commands advance through
 * step(), which may slow down to real time, while taps and drags run their frames directly at full
 * speed. Dumps and screenshots advance no frame, so they show the state the last command left.
 */
#include "hosts/automation/runner.h"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "engine/scene/describe.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace host {

using eng::Json;
using eng::Node;

// The App is held by reference and must outlive the Runner. The screenshot function and the hooks
// may be empty: each is tested before it is called, because calling an empty std::function throws.
Runner::Runner(eng::App& app, Screenshot screenshot, std::filesystem::path shotsDir, RunnerHooks hooks)
    : app_(app), screenshot_(std::move(screenshot)), shotsDir_(std::move(shotsDir)), hooks_(std::move(hooks)) {}

void Runner::step() {
  // Taken before the frame, so the sleep below covers only what is left of the 16.667 ms: a frame
  // that took 5 ms sleeps about 11.7 ms, one that took 20 ms not at all.
  auto start = std::chrono::steady_clock::now();
  // Work on the worker (a cache file read, a picture decoded) takes real time as a download does.
  bool waiting = app_.http().inFlight() > 0 || app_.jobs().pending() > 0 || app_.mainQueue().size() > 0;
  app_.pointer().beginFrame();
  app_.frame(kFrame);
  if (waiting) std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
}

// Splits at the first slash only: "LoginPanel/login/btn_login" searches the whole world for
// "LoginPanel" and then looks up "login/btn_login" below it.
eng::Result<Node*> Runner::resolve(const std::string& path) const {
  size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
  Node* found = nullptr;
  int count = 0;
  app_.world().visit([&](Node& n) {
    if (n.name() == first && !n.destroyed()) {
      // Keeps the first match but goes on counting, so that a name used twice is refused with its
      // count instead of quietly picking whichever node is visited first. Nodes already marked
      // destroyed do not count.
      if (!found) found = &n;
      ++count;
    }
  });
  if (!found) return eng::Error{"no node named '" + first + "'"};
  if (count > 1) return eng::Error{"the name '" + first + "' is not unique (" + std::to_string(count) + " nodes)"};
  Node* n = found->find(rest);
  if (!n) return eng::Error{"'" + first + "' has no '" + rest + "'"};
  return n;
}

// Tests the condition once, against the present state, without advancing a frame. Idle and panel
// conditions come first because they can be answered without a node; Missing comes before the
// common error exit because a failed lookup is what it hopes for.
bool Runner::check(const Condition& c, std::string& found) const {
  using K = Condition::Kind;
  if (c.kind == K::Idle) {
    // A finished job's continuation waits in the main queue until the next frame.
    size_t n = app_.http().inFlight(), jobs = app_.jobs().pending() + app_.mainQueue().size();
    found = std::to_string(n) + " request(s) in flight, " + std::to_string(jobs) + " background job(s)";
    return n == 0 && jobs == 0;
  }
  if (c.kind == K::PanelOpen || c.kind == K::PanelClosed) {
    // Three states: open, closed, or no answer. With no hook, or when the hook does not know the
    // name as a panel, the path is taken as a node and its activity in the hierarchy decides.
    std::optional<bool> open;
    if (hooks_.panelOpen) open = hooks_.panelOpen(c.path);
    if (!open) {
      // A panel of a scene not loaded yet is neither open nor closed.
      auto n = resolve(c.path);
      if (!n) {
        found = n.error().message;
        return false;
      }
      open = (*n)->activeInHierarchy();
    }
    found = *open ? "open" : "closed";
    // One comparison serves both kinds: for PanelClosed the right side is false, so a closed panel
    // gives false == false and the condition holds.
    return *open == (c.kind == K::PanelOpen);
  }
  auto n = resolve(c.path);
  if (c.kind == K::Missing) {
    found = n ? "it exists" : n.error().message;
    return !n;
  }
  if (!n) {
    found = n.error().message;
    return false;
  }
  Node* node = *n;
  switch (c.kind) {
    case K::Exists: found = "it exists"; return true;
    case K::Active: found = node->activeInHierarchy() ? "active" : "inactive"; return node->activeInHierarchy();
    case K::Inactive: found = node->activeInHierarchy() ? "active" : "inactive"; return !node->activeInHierarchy();
    case K::TextEquals:
    case K::TextContains: {
      auto* t = node->getComponent<eng::Text>();
      if (!t) {
        found = "no text on " + node->path();
        return false;
      }
      found = "\"" + t->text() + "\"";
      return c.kind == K::TextEquals ? t->text() == c.value : t->text().find(c.value) != std::string::npos;
    }
    default: return false;
  }
}

namespace {
// The readable class name without its namespace: "eng::Text" becomes "Text". __cxa_demangle
// returns a malloc'ed buffer, hence std::free as the deleter; if demangling fails the raw type
// name is used.
std::string className(const eng::Component& c) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status),
                                              std::free);
  std::string s = status == 0 && name ? name.get() : typeid(c).name();
  if (auto p = s.rfind("::"); p != std::string::npos) s = s.substr(p + 2);
  return s;
}

// Describes a node and, by recursion, everything below it. The "components" and "children" keys
// are left out when empty, so a reader of the dump must not expect them on each node.
Json nodeJson(const Node& n) {
  Json j;
  j["name"] = n.name();
  j["active"] = n.activeSelf();
  eng::Rect r = n.worldRect();
  j["rect"] = {r.x, r.y, r.w, r.h};
  Json comps = Json::array();
  for (auto& c : n.components())
    if (!c->destroyed()) {
      Json cj;
      cj["class"] = className(*c);
      if (auto* t = dynamic_cast<const eng::Text*>(c.get())) cj["text"] = t->text();
      if (auto* img = dynamic_cast<const eng::Image*>(c.get())) cj["sprite"] = img->sprite();
      // Runs after the text and sprite are set and writes into the same object, so a component can
      // add its own fields beside them.
      if (auto* d = dynamic_cast<const eng::Describable*>(c.get())) d->describe(cj);
      comps.push_back(cj);
    }
  if (!comps.empty()) j["components"] = comps;
  Json kids = Json::array();
  for (size_t i = 0; i < n.childCount(); ++i) kids.push_back(nodeJson(*n.child(i)));
  if (!kids.empty()) j["children"] = kids;
  return j;
}
}  // namespace

Json Runner::dumpTree() const {
  Json roots = Json::array();
  for (auto& r : app_.world().roots())
    if (!r->destroyed()) roots.push_back(nodeJson(*r));
  return roots;
}

// Expects the dump command's own arguments: args[0] is what was dumped and args[1], when given,
// the file. Without a file the JSON goes to stdout; a relative file name lands under the
// screenshots directory.
eng::Status Runner::writeJson(const Json& j, const std::vector<std::string>& args) {
  std::string text = eng::dumpJson(j, 2);
  if (args.size() < 2) {
    std::cout << text << "\n";
    return {};
  }
  std::filesystem::path p = args[1];
  if (p.is_relative()) p = shotsDir_ / p;
  // A bare file name has no parent, and create_directories must not be given an empty path.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p);
  if (!(out << text << "\n")) return eng::Error{"cannot write " + p.string()};
  return {};
}

// Press and release fall in two successive frames, so the UI sees the button down before it sees
// it up. The point is the node's centre, fixed before the first frame: x 100 and width 40 give
// 120, even if the press then moves the node.
eng::Status Runner::tapAt(Node* node) {
  eng::Rect r = node->worldRect();
  eng::Vec2 p{r.x + r.w / 2, r.y + r.h / 2};
  app_.pointer().beginFrame();
  app_.pointer().move(p);
  app_.pointer().press(p);
  app_.frame(kFrame);
  app_.pointer().beginFrame();
  app_.pointer().release(p);
  app_.frame(kFrame);
  return {};
}

// Indexes c.args without checking, relying on the parser to have enforced the argument count of
// each command. Paths are resolved before the pointer is touched, so a wrong path fails without
// leaving the button down.
eng::Status Runner::execute(const Command& c, bool& quit) {
  using K = Command::Kind;
  auto& ptr = app_.pointer();
  auto centre = [](Node* n) {
    eng::Rect r = n->worldRect();
    return eng::Vec2{r.x + r.w / 2, r.y + r.h / 2};
  };
  switch (c.kind) {
    case K::Tap: {
      auto n = resolve(c.args[0]);
      if (!n) return n.error();
      if (!(*n)->activeInHierarchy()) return eng::Error{"cannot tap " + c.args[0] + ": it is not active"};
      return tapAt(*n);
    }
    case K::Press:
    case K::Move: {
      auto n = resolve(c.args[0]);
      if (!n) return n.error();
      ptr.beginFrame();
      ptr.move(centre(*n));
      // Press leaves the button down when the command ends; later Move commands then drag, until
      // Release lets go at the pointer's last position.
      if (c.kind == K::Press) ptr.press(centre(*n));
      app_.frame(kFrame);
      return {};
    }
    case K::Wheel: {
      auto n = resolve(c.args[0]);
      if (!n) return n.error();
      ptr.beginFrame();
      ptr.move(centre(*n));
      // Positive steps turn the wheel towards the user: further down a list.
      ptr.wheel({0, -float(c.seconds)});
      app_.frame(kFrame);
      return {};
    }
    case K::Release:
      ptr.beginFrame();
      ptr.release(ptr.position());
      app_.frame(kFrame);
      return {};
    case K::Drag: {
      // All the nodes are looked up before the press, so a bad path further along cannot break off
      // a drag halfway.
      std::vector<Node*> nodes;
      for (auto& a : c.args) {
        auto n = resolve(a);
        if (!n) return n.error();
        nodes.push_back(*n);
      }
      ptr.beginFrame();
      ptr.move(centre(nodes[0]));
      ptr.press(centre(nodes[0]));
      app_.frame(kFrame);
      for (size_t i = 1; i < nodes.size(); ++i) {
        // Both ends are read anew for each leg, so a target that shifted during the earlier legs
        // is aimed at where it is now. A leg of 100 units is covered in four frames, at 25, 50, 75
        // and 100.
        eng::Vec2 from = ptr.position(), to = centre(nodes[i]);
        for (int k = 1; k <= 4; ++k) {
          ptr.beginFrame();
          ptr.move(from + (to - from) * (k / 4.f));
          app_.frame(kFrame);
        }
      }
      ptr.beginFrame();
      ptr.release(ptr.position());
      app_.frame(kFrame);
      return {};
    }
    case K::DragBy: {
      // A handle moved by the distance between two other nodes (a slider's knob dragged so that
      // what it moves lands on its goal), in small steps so per-frame followers keep up.
      std::vector<Node*> nodes;
      for (auto& a : c.args) {
        auto n = resolve(a);
        if (!n) return n.error();
        nodes.push_back(*n);
      }
      if (!nodes[0]->activeInHierarchy()) return eng::Error{"cannot drag " + c.args[0] + ": it is not active"};
      // The distance is measured once, before the press, because the node measured from may move
      // along with the handle. A handle at 50, FROM at 80 and TO at 200 give a shift of 120, so
      // the handle goes to 170 in six steps of 20.
      eng::Vec2 from = centre(nodes[0]), by = centre(nodes[2]) - centre(nodes[1]);
      ptr.beginFrame();
      ptr.move(from);
      ptr.press(from);
      app_.frame(kFrame);
      for (int k = 1; k <= 6; ++k) {
        ptr.beginFrame();
        ptr.move(from + by * (k / 6.f));
        app_.frame(kFrame);
      }
      ptr.beginFrame();
      ptr.release(ptr.position());
      app_.frame(kFrame);
      return {};
    }
    case K::Wait: {
      // Rounds up to whole frames: 0.01 s is 0.6 of a frame and waits one. The tiny subtraction
      // keeps a quotient that should be exactly 30 but comes out a hair above from costing a 31st
      // frame.
      long frames = std::lround(std::ceil(c.seconds / kFrame - 1e-9));
      for (long i = 0; i < frames; ++i) step();
      return {};
    }
    case K::WaitUntil: {
      double waited = 0;
      std::string found;
      // The check comes before the time limit, so a condition that already holds costs no frame
      // and a limit of 0 still gets one check. The limit counts simulated seconds.
      while (!check(c.condition, found)) {
        if (waited >= c.seconds)
          return eng::Error{"wait_until " + c.condition.describe() + " timed out after " +
                            std::to_string(int(c.seconds)) + " s; found " + found};
        step();
        waited += kFrame;
      }
      return {};
    }
    case K::Expect: {
      std::string found;
      if (!check(c.condition, found)) return eng::Error{"expect " + c.condition.describe() + " failed; found " + found};
      return {};
    }
    case K::Screenshot: {
      std::filesystem::path p = c.args[0];
      if (p.is_relative()) p = shotsDir_ / p;
      if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
      if (!screenshot_) return eng::Error{"screenshots need a renderer"};
      return screenshot_(p.string());
    }
    case K::Dump: {
      // The parser admits five words here, so the last branch can only be "requests". A hook that
      // is not set gives an empty object or array instead of an error.
      const std::string& what = c.args[0];
      Json j;
      if (what == "tree") j = dumpTree();
      else if (what == "player") j = hooks_.dumpPlayer ? hooks_.dumpPlayer() : Json::object();
      else if (what == "prefs") j = hooks_.dumpPrefs ? hooks_.dumpPrefs() : Json::object();
      else if (what == "android") j = hooks_.dumpAndroid ? hooks_.dumpAndroid() : Json::object();
      else j = hooks_.dumpRequests ? hooks_.dumpRequests() : Json::array();
      return writeJson(j, c.args);
    }
    case K::Android:
      if (!hooks_.android) return eng::Error{"this run has no Android side (use --platform android)"};
      hooks_.android(c.args[0]);
      // One frame runs after the message, so the game gets a turn before the next command; the ads
      // command below has no such frame.
      step();
      return {};
    case K::Ads:
      if (!hooks_.ads) return eng::Error{"this run has no ad SDK (use --platform android)"};
      hooks_.ads(c.args[0]);
      return {};
    case K::Key:
      if (c.args[0] != "F2") return eng::Error{"unknown key '" + c.args[0] + "'"};
      ptr.beginFrame();
      ptr.keyDown(eng::Key::F2);
      app_.frame(kFrame);
      return {};
    case K::ServerClock:
      if (!hooks_.serverClock) return eng::Error{"this run has no local game server to move"};
      // The cast loses nothing: the parser accepts only whole seconds for this command.
      return hooks_.serverClock(int64_t(c.seconds));
    case K::Log: std::cout << c.args[0] << std::endl; return {};
    case K::Mark:
      std::cout << "mark " << c.args[0] << " " << app_.clock().realTime() << " s" << std::endl;
      return {};
    case K::Quit: quit = true; return {};
  }
  return {};
}

// Quit is reported through a flag, not an error, so it skips the remaining commands and still
// returns 0.
int Runner::run(const Script& script) {
  for (const Command& c : script.commands) {
    bool quit = false;
    eng::Status s = execute(c, quit);
    if (!s) {
      std::cerr << "script line " << c.line << ": " << s.error().message << std::endl;
      return 1;
    }
    if (quit) break;
  }
  return 0;
}

}  // namespace host
