#pragma once
// Credentials never reach a log line: a login token or a one-time code is written as
// "***(N chars)", whatever logger the line goes through. Callers mask only when the line is
// really written (Debuger::EnableLog()), so a release build pays nothing.
#include <string>
#include <string_view>

#include "engine/json/json.h"

namespace farm {

// "***(32 chars)".
std::string MaskSecret(std::string_view secret);
// The names whose values are masked: "authorization" (the login token) and "app_key" (the
// attribution app key), compared without letter case.
bool IsCredentialName(std::string_view name);
// A copy with the value of every credential member masked, at any depth (names compared
// without letter case, so an "Authorization" header is masked too). Walks the value with its
// own stack: the depth of the value never reaches the call stack.
eng::Json MaskCredentials(const eng::Json& value);
// Masks in place, without a copy.
void MaskCredentialsInPlace(eng::Json& value);
// A URL with the values of its credential query parameters masked.
std::string MaskedUrl(std::string_view url);
// The compact text of `value` with its credentials masked.
std::string MaskedText(const eng::Json& value);
// JSON text with its credentials masked. Text that is not JSON (an HTML error page) is
// returned unchanged; text that looks like JSON but cannot be read as an answer (malformed,
// or nested deeper than answers go) is replaced by a note, since it may hold a credential.
std::string MaskCredentialsText(std::string_view text);

}  // namespace farm
