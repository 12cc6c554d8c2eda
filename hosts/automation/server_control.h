#pragma once
#include <string>

#include "engine/base/result.h"
#include "engine/json/json.h"

namespace host {

// One call to the local game server's loopback control endpoint, which sits beside the game's
// "/api/" (`serverApi`); waits for the answer. `body` null: a GET.
eng::Result<eng::Json> serverControl(const std::string& serverApi, const std::string& what,
                                     const eng::Json& body = nullptr);

}  // namespace host
