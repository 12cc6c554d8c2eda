/*
 * Turns source text into include edges, tests each edge against the floors and unit rules, and
 * searches the edges between client folders for cycles. Check takes each file's includes from
 * QuotedIncludes, names both ends with UnitOf and asks Refusal for a reason, where empty text
 * means allowed. The CMake targets go through the same Refusal and Cycles, with TargetGraph
 * supplying the edges. All of this works on a map of path to text, so a caller can add or change
 * files in memory; only ReadRepo touches the disk.
 */
#include "tests/layering/layering.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

namespace layering {

namespace {

// The client's floors, lowest first; a folder includes only folders of lower floors. The
// features share one floor and include none of each other: what several of them show lives on
// the play floor beneath them, and what one asks of another goes through an event or a hook
// that the app installs.
constexpr int kFeatureLevel = 6;
// Lower than every real floor, so Refusal must test for it before it compares floors: otherwise an
// unlisted folder would pass as one that everybody may include.
constexpr int kNoFloor = -1;
// Folders that share a number, such as net and ui or ads and widgets, may not include each other,
// because Refusal asks for a strictly lower floor.
int LevelOf(const std::string& folder) {
  static const std::map<std::string, int> kLevels = {
      {"core", 0},   {"net", 1},     {"ui", 1},   {"bridge", 2},  {"account", 3},
      {"ads", 4},    {"widgets", 4}, {"play", 5}, {"farm", 6},    {"link", 6},
      {"rewards", 6}, {"redeem", 6}, {"invite", 6}, {"app", 7}};
  auto it = kLevels.find(folder);
  return it == kLevels.end() ? kNoFloor : it->second;
}

// The Android side's interface: the bridge declares it, the Android side implements it, the
// host connects the two. Nobody else includes it.
constexpr const char* kAndroidInterface = "client/bridge/android_side.h";

bool IsClient(const std::string& unit) { return unit.starts_with("client/"); }
// Needs a unit that starts with "client/", since it cuts that many characters unseen: "client/net"
// gives "net".
std::string FolderOf(const std::string& unit) { return unit.substr(std::string("client/").size()); }

// Why `from` may not include `path` (of unit `to`), or "" when it may.
std::string Refusal(const std::string& from, const std::string& to, const std::string& path) {
  // Comes before the floor lookup, so files of one folder may include each other even while the
  // folder has no floor.
  if (from == to) return "";
  if (to.empty()) return "no product code includes tests or benchmarks";
  // Has to stand before the general rules. They would refuse android a client header, and would
  // let client/account (floor 3) include this one from the bridge (floor 2).
  if (path == kAndroidInterface) {
    if (from == "client/bridge" || from == "android" || from == "hosts") return "";
    return "only client/bridge talks to the Android side (use ZBUtils)";
  }
  if (from == "engine") return "the engine knows nothing of the game, servers or hosts";
  if (from == "common") return to == "engine" ? "" : "common holds contracts only on the engine";
  if (from == "server" || from == "tools")
    return to == "engine" || to == "common" ? "" : from + " is built from the wire format, not from the client";
  if (from == "android")
    return to == "engine" || to == "common" ? "" : "the Android side knows the game only through the bridge's interface";
  if (from == "hosts") return "";
  if (IsClient(from)) {
    if (to == "engine" || to == "common") return "";
    if (to == "android") return "no client folder includes android/: the bridge's interface stands for it";
    if (!IsClient(to)) return "the client includes no " + to + " code";
    int a = LevelOf(FolderOf(from)), b = LevelOf(FolderOf(to));
    // The includer is looked at first, so when neither folder has a floor the message names
    // `from`.
    if (a == kNoFloor) return from + " has no floor yet: give it one in the table of tests/layering";
    if (b == kNoFloor) return to + " has no floor yet: give it one in the table of tests/layering";
    if (b < a) return "";
    // Lower floors have already returned, so what is left is an equal or a higher one. This case
    // and the next only give a more telling reason than the general refusal below them.
    if (a == kFeatureLevel && b == kFeatureLevel)
      return "features sit side by side: " + from + " may not include " + to +
             " (share it through client/play, or ask through an event or a hook of client/app)";
    if (FolderOf(from) == "net")
      return "the transport (client/net) includes nothing above client/core";
    return "dependencies point down: " + from + " may not include " + to;
  }
  return "";
}

// Cycles of a directed graph, each reported once as "a -> b -> a" starting at its least node.
std::vector<std::string> Cycles(const std::map<std::string, std::set<std::string>>& graph) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  std::vector<std::string> stack;
  // A node not seen yet reads as 0, because operator[] creates it so. Nodes in state 2 are not
  // entered again, which keeps the search from repeating finished parts.
  std::map<std::string, int> state;  // 1 on the stack, 2 done
  std::function<void(const std::string&)> visit = [&](const std::string& n) {
    state[n] = 1;
    stack.push_back(n);
    auto it = graph.find(n);
    if (it != graph.end())
      for (const auto& m : it->second) {
        if (state[m] == 1) {
          // The cycle is the path from m to the top: with a, b, c on the stack and an edge from c
          // to b it is b, c.
          std::vector<std::string> cycle(std::find(stack.begin(), stack.end(), m), stack.end());
          // Puts the least name in front, so the text is the same wherever the search entered the
          // cycle, and `seen` can recognise a repeat.
          std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
          std::string text;
          for (const auto& c : cycle) text += c + " -> ";
          text += cycle.front();
          if (seen.insert(text).second) out.push_back(text);
        } else if (state[m] == 0) {
          visit(m);
        }
      }
    stack.pop_back();
    state[n] = 2;
  };
  for (const auto& [n, _] : graph)
    if (state[n] == 0) visit(n);
  return out;
}

bool IsSource(const std::filesystem::path& p) {
  auto ext = p.extension();
  return ext == ".h" || ext == ".cpp";
}

}  // namespace

// Only a path with a folder below client/ has a client unit: "client/net/api.h" gives
// "client/net", while "client/CMakeLists.txt" gives "".
std::string UnitOf(const std::string& path) {
  static const std::set<std::string> kTop = {"engine", "common", "android", "server", "hosts", "tools"};
  size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string top = path.substr(0, slash);
  if (kTop.count(top)) return top;
  if (top != "client") return "";
  size_t next = path.find('/', slash + 1);
  if (next == std::string::npos) return "";
  return path.substr(0, next);
}

// Works line by line without a preprocessor, so an include under an #if counts whatever its
// condition. Angle brackets, an empty name and a quote that is never closed are passed over.
std::vector<std::string> QuotedIncludes(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = line;
    auto skipSpace = [&l] {
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    };
    skipSpace();
    if (!l.starts_with('#')) continue;
    l.remove_prefix(1);
    skipSpace();
    if (!l.starts_with("include")) continue;
    l.remove_prefix(7);
    skipSpace();
    if (!l.starts_with('"')) continue;
    l.remove_prefix(1);
    size_t end = l.find('"');
    if (end != std::string_view::npos && end > 0) out.emplace_back(l.substr(0, end));
  }
  return out;
}

std::vector<Violation> Check(const Files& files) {
  std::vector<Violation> out;
  std::map<std::string, std::set<std::string>> folders;
  for (const auto& [path, text] : files) {
    // ReadRepo puts the CMakeLists.txt files into the same map; they hold no includes.
    if (!IsSource(path)) continue;
    std::string from = UnitOf(path);
    if (from.empty()) continue;
    for (const std::string& inc : QuotedIncludes(text)) {
      if (inc.find('/') == std::string::npos) continue;  // beside the file: its own folder
      std::string to = UnitOf(inc);
      std::string why = Refusal(from, to, inc);
      if (!why.empty()) out.push_back({path, inc, why});
      // Refused includes are recorded as well as allowed ones. In a cycle across floors at least
      // one edge points upward and is refused, so leaving those out would hide the cycle.
      if (IsClient(from) && IsClient(to) && from != to) folders[from].insert(to);
    }
  }
  for (const std::string& cycle : Cycles(folders)) out.push_back({"", "", "include cycle between client folders: " + cycle});
  return out;
}

namespace {

// The client's CMake targets and their client DEPS, from the farm_library lines.
std::map<std::string, std::set<std::string>> TargetGraph(const Files& files) {
  constexpr std::string_view kCall = "farm_library(";
  std::map<std::string, std::set<std::string>> graph;
  for (const auto& [path, text] : files) {
    if (!path.starts_with("client/") || !path.ends_with("CMakeLists.txt")) continue;
    for (size_t at = text.find(kCall); at != std::string::npos; at = text.find(kCall, at + 1)) {
      // The first ")" ends the call; without one the words run to the end of the text.
      size_t close = text.find(')', at);
      std::istringstream words(text.substr(at + kCall.size(), close == std::string::npos ? std::string::npos
                                                                                        : close - at - kCall.size()));
      std::string name, word;
      words >> name;
      // Creates the entry even for a target with no client DEPS.
      graph[name];
      bool deps = false;
      while (words >> word) {
        // SOURCES and DEPS switch the collecting off and on, and words split at line breaks too.
        // From "client_link SOURCES a.cpp DEPS client_play engine_app" only client_play is kept.
        if (word == "SOURCES") deps = false;
        else if (word == "DEPS") deps = true;
        else if (deps && word.starts_with("client_")) graph[name].insert(word);
      }
    }
  }
  return graph;
}

// "client_core_text" -> "client/core": a target's folder under client/ is its first word.
std::string FolderOfTarget(const std::string& target) {
  std::string rest = target.substr(std::string("client_").size());
  return "client/" + rest.substr(0, rest.find('_'));
}

}  // namespace

// Nodes are whole target names, so client_core and client_core_text stay apart here, while
// TargetRefusals sees both as client/core.
std::vector<std::string> TargetCycles(const Files& files) { return Cycles(TargetGraph(files)); }

std::vector<std::string> TargetRefusals(const Files& files) {
  std::vector<std::string> out;
  for (const auto& [name, deps] : TargetGraph(files)) {
    // FolderOfTarget cuts off the prefix without checking for it, so other names must stop here.
    if (!name.starts_with("client_")) continue;
    for (const std::string& dep : deps) {
      std::string why = Refusal(FolderOfTarget(name), FolderOfTarget(dep), "");
      if (!why.empty()) out.push_back(name + " depends on " + dep + ": " + why);
    }
  }
  return out;
}

Files ReadRepo(const std::string& root) {
  Files files;
  for (const char* top : {"engine", "common", "android", "server", "hosts", "tools", "client"}) {
    std::filesystem::path dir = std::filesystem::path(root) / top;
    // A root without one of these folders is no error, so a wrong root gives an empty map.
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const auto& p = entry.path();
      if (!IsSource(p) && p.filename() != "CMakeLists.txt") continue;
      std::ifstream in(p, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Keys are relative and use "/" on every platform, as UnitOf expects.
      files[std::filesystem::relative(p, root).generic_string()] = text.str();
    }
  }
  return files;
}

std::string Describe(const Violation& v) {
  if (v.file.empty()) return v.rule;
  return v.file + " includes " + v.include + ": " + v.rule;
}

}  // namespace layering
