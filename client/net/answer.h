#pragma once
// How the client reads the text of a server answer: once, and never deeper than the game's
// answers go, so that a hostile or broken answer gets a clear error instead of exhausting the
// stack in the code that copies, prints or masks the value.
#include <cstdint>
#include <string_view>

#include "engine/json/json.h"

namespace farm {

// Answers of both servers are a handful of levels deep; anything past this is refused.
constexpr int kMaxAnswerDepth = 64;

// The latest time, in Unix seconds, an answer may carry (the end of the year 9999): the game
// works in milliseconds, and a value past this would be no date at all, or overflow once scaled.
constexpr int64_t kMaxAnswerSeconds = 253402300799;
constexpr bool IsAnswerSeconds(int64_t seconds) { return seconds >= 0 && seconds <= kMaxAnswerSeconds; }

inline eng::Result<eng::Json> ParseAnswer(std::string_view text, std::string_view source) {
  return eng::parseJson(text, source, kMaxAnswerDepth);
}

}  // namespace farm
