#pragma once
// What the automation language's `dump player`, `dump prefs` and `dump requests` print, with
// every credential masked: the login token, the WeChat code, keys and secrets.
#include "engine/json/json.h"

namespace farm {

// The player's state from the last answers, as records in their JSON form, with the server
// time, the chips the top bar shows and each plot's unseen growth ("lands"); the stored token
// appears masked under "authorization".
eng::Json DumpPlayer();
// Every stored preference by key; "user_auth" and any key naming a token, code, key or secret
// are masked.
eng::Json DumpPrefs();
// The game-server requests in flight, then the last finished ones: path, method, attempts and
// outcome.
eng::Json DumpRequests();

}  // namespace farm
