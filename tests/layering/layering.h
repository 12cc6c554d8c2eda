#pragma once
// The floors of the repository as data, and the check that the source files keep to them: who
// may include whom, read from the files' own #include lines, and no cycle between the client's
// folders or their CMake targets.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layering {

// Repo-relative path -> file text.
using Files = std::map<std::string, std::string>;

// The unit a path belongs to: "engine", "common", "android", "server", "hosts", "tools",
// "client/<folder>", or "" for what the check leaves alone (tests, benchmarks, docs).
std::string UnitOf(const std::string& path);

// The repo-relative paths this file includes with quotes ("client/net/api.h").
std::vector<std::string> QuotedIncludes(const std::string& text);

// One broken rule, as "client/net/api.cpp includes client/account/player.h: <why>".
struct Violation {
  std::string file;
  std::string include;
  std::string rule;
};

// Every forbidden include of `files`, then every cycle between client folders (file empty).
std::vector<Violation> Check(const Files& files);

// The dependency cycles of the client's CMake targets, read from the farm_library lines of
// the CMakeLists.txt files in `files` ("client_a -> client_b -> client_a").
std::vector<std::string> TargetCycles(const Files& files);
// The DEPS of the client's CMake targets that break the floors of the includes
// ("client_link depends on client_farm: <why>").
std::vector<std::string> TargetRefusals(const Files& files);

// The source and CMake files under the repo root, as the check reads them.
Files ReadRepo(const std::string& root);

std::string Describe(const Violation& v);

}  // namespace layering
