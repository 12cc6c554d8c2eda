#pragma once
#include <any>
#include <string>
#include <utility>
#include <vector>

namespace farm {

// The loosely typed argument list a panel is shown with (UICenter::Show<T>(args...)).
using PanelArgs = std::vector<std::any>;

// Text literals travel as std::string, so every reader sees one text type.
inline std::any PanelArg(const char* s) { return std::string(s ? s : ""); }
template <typename T>
std::any PanelArg(T&& v) {
  return std::any(std::forward<T>(v));
}

template <typename... A>
PanelArgs MakePanelArgs(A&&... args) {
  PanelArgs out;
  out.reserve(sizeof...(A));
  (out.emplace_back(PanelArg(std::forward<A>(args))), ...);
  return out;
}

// An argument as text, the way the value prints: integers in decimal, floats in their shortest
// form ("3", "2.5"), bools as "True"/"False", text as is. An empty or unknown value gives "".
std::string PanelArgText(const std::any& arg);
// The decimal integer that the argument's text holds (surrounding blanks allowed), or
// `fallback` when the text is not one: "5" and 5 give 5, "2.5", "abc" and "" give fallback.
int PanelArgInt(const std::any& arg, int fallback = 0);

}  // namespace farm
