#pragma once
// The claim of a red envelope that pays chips, shared by the link game's and the farm's timed
// envelopes: the answer's balance is held aside until the envelopes land, and the chips go to
// the continuation. The answer is logged under `logPrefix`.
#include <functional>

#include "client/net/game_call.h"

namespace farm {

// `failed` (optional) runs when the claim is refused or its outcome stays unknown.
void ClaimRedBag(const char* path, WithAd ad, const char* logPrefix, std::function<void(int chips)> action,
                 std::function<void()> failed);

}  // namespace farm
