/*
 * Reads loosely typed panel arguments as text or as an integer. PanelArgInt parses the result of
 * PanelArgText, so a number and its written form are read alike.
 */
#include "client/ui/panel_args.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "engine/base/number_text.h"

namespace farm {
namespace {

template <typename F>
std::string shortest(F v) {
  return eng::shortestText(v);
}

}  // namespace

// any_cast matches the exact type and converts nothing, so each supported type needs its own line.
// A short, for example, falls through to "".
std::string PanelArgText(const std::any& arg) {
  if (!arg.has_value()) return "";
  if (auto* s = std::any_cast<std::string>(&arg)) return *s;
  if (auto* s = std::any_cast<std::string_view>(&arg)) return std::string(*s);
  if (auto* s = std::any_cast<const char*>(&arg)) return *s ? *s : "";
  if (auto* b = std::any_cast<bool>(&arg)) return *b ? "True" : "False";
  if (auto* v = std::any_cast<int>(&arg)) return std::to_string(*v);
  if (auto* v = std::any_cast<unsigned>(&arg)) return std::to_string(*v);
  if (auto* v = std::any_cast<long>(&arg)) return std::to_string(*v);
  if (auto* v = std::any_cast<long long>(&arg)) return std::to_string(*v);
  if (auto* v = std::any_cast<unsigned long>(&arg)) return std::to_string(*v);
  if (auto* v = std::any_cast<unsigned long long>(&arg)) return std::to_string(*v);
  if (auto* v = std::any_cast<float>(&arg)) return shortest(*v);
  if (auto* v = std::any_cast<double>(&arg)) return shortest(*v);
  return "";
}

int PanelArgInt(const std::any& arg, int fallback) {
  std::string text = PanelArgText(arg);
  // s only views text, which must therefore outlive it.
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // from_chars accepts a minus sign but no plus, so "+5" has to lose its sign first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be used up: "2.5" stops at the point and gives fallback, as does
  // "3000000000", which overflows a 32-bit int.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return fallback;
  return value;
}

}  // namespace farm
