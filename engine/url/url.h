#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"

namespace eng {

// Checks that `url` is absolute, its scheme (compared case-insensitively) is in `allowedSchemes`,
// it holds no control characters or spaces (they must arrive escaped) and, for http and https,
// that it names a host. Everything else is passed on untouched. A valid address starts with a
// letter, so a program receiving it can never take it for an option.
Status validateUrl(std::string_view url, const std::vector<std::string>& allowedSchemes);

// Starts argv[0] (looked up on PATH) with exactly these arguments: no shell is involved.
// Returns once the program has started; it is reaped in the background.
Status spawnDetached(const std::vector<std::string>& argv);

// Hands addresses to the desktop ("xdg-open <url>"). Addresses from outside, such as an update
// link sent by the server, are safe to pass: they are validated first and never reach a shell.
class UrlOpener {
 public:
  using Launcher = std::function<Status(const std::vector<std::string>& argv)>;

  UrlOpener();  // launches with spawnDetached
  explicit UrlOpener(Launcher launcher);

  // Headless openers validate and record each address but start nothing.
  void setHeadless(bool headless) { headless_ = headless; }
  bool headless() const { return headless_; }

  Status open(std::string_view url, const std::vector<std::string>& allowedSchemes);
  // Every address that passed validation, in order, whether launched or not.
  const std::vector<std::string>& recorded() const { return recorded_; }

 private:
  Launcher launcher_;
  bool headless_ = false;
  std::vector<std::string> recorded_;
};

}  // namespace eng
