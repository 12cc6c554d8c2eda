#pragma once
// Credentials never reach a log line: a login token or a one-time code is written as
// "***(N chars)", whatever logger the line goes through.
#include <string>
#include <string_view>

#include "engine/json/json.h"

namespace farm {

// "***(32 chars)".
std::string MaskSecret(std::string_view secret);
// A copy with the value of every "authorization" member masked, at any depth (names compared
// without letter case, so an "Authorization" header is masked too).
eng::Json MaskCredentials(const eng::Json& value);
// JSON text with its credentials masked; text that is not JSON is returned unchanged.
std::string MaskCredentialsText(std::string_view text);

}  // namespace farm
