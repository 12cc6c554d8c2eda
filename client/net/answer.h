#pragma once
// How the client reads the text of a server answer: once, and never deeper than the game's
// answers go, so that a hostile or broken answer gets a clear error instead of exhausting the
// stack in the code that copies, prints or masks the value.
#include <string_view>

#include "engine/json/json.h"

namespace farm {

// Answers of both servers are a handful of levels deep; anything past this is refused.
constexpr int kMaxAnswerDepth = 64;

inline eng::Result<eng::Json> ParseAnswer(std::string_view text, std::string_view source) {
  return eng::parseJson(text, source, kMaxAnswerDepth);
}

}  // namespace farm
