/*
 * Replaces credential values in JSON, URLs and text with their length, for logging.
 * MaskCredentials and MaskedText work on a copy and MaskCredentialsText on freshly parsed text,
 * and all of them end in MaskCredentialsInPlace. That walk and MaskedUrl share IsCredentialName
 * for the choice and MaskSecret for the replacement.
 */
#include "client/net/log_mask.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "client/net/answer.h"

namespace farm {

namespace {

// Only the first name is folded, so the second must be given in lower case. The cast matters
// because tolower is undefined for negative char values.
bool sameName(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

bool IsCredentialName(std::string_view name) {
  // The login token, and the attribution app key that every attribution report carries.
  return sameName(name, "authorization") || sameName(name, "app_key");
}

namespace {

// A string counts its own characters without quotes; anything else counts its JSON text, so the
// number 12345 becomes "***(5 chars)".
std::string maskedValue(const eng::Json& value) {
  if (value.is_string()) return MaskSecret(value.get_ref<const std::string&>());
  return MaskSecret(eng::dumpJson(value));
}

bool looksLikeJson(std::string_view text) {
  size_t at = text.find_first_not_of(" \t\r\n");
  return at != std::string_view::npos && (text[at] == '{' || text[at] == '[');
}

}  // namespace

std::string MaskSecret(std::string_view secret) { return "***(" + std::to_string(secret.size()) + " chars)"; }

void MaskCredentialsInPlace(eng::Json& value) {
  std::vector<eng::Json*> pending{&value};
  while (!pending.empty()) {
    eng::Json* v = pending.back();
    pending.pop_back();
    if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        // A credential that is an object or array is replaced whole and not walked. A null one
        // stays null, which shows in the log that it was absent.
        if (IsCredentialName(it.key()) && !it.value().is_null())
          it.value() = maskedValue(it.value());
        else if (it.value().is_structured())
          pending.push_back(&it.value());
      }
    } else if (v->is_array()) {
      for (auto& item : *v)
        if (item.is_structured()) pending.push_back(&item);
    }
  }
}

eng::Json MaskCredentials(const eng::Json& value) {
  eng::Json copy = value;
  MaskCredentialsInPlace(copy);
  return copy;
}

std::string MaskedText(const eng::Json& value) { return eng::dumpJson(MaskCredentials(value)); }

// For example, "u?a=1&app_key=abcd" becomes "u?a=1&app_key=***(4 chars)". Parameters without '='
// are copied as they are.
std::string MaskedUrl(std::string_view url) {
  size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, query + 1));
  std::string_view rest = url.substr(query + 1);
  bool first = true;
  while (true) {
    size_t amp = rest.find('&');
    // For the last pair amp is npos, and substr then takes all that remains.
    std::string_view pair = rest.substr(0, amp);
    if (!first) out += '&';
    first = false;
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && IsCredentialName(pair.substr(0, eq)))
      out += std::string(pair.substr(0, eq + 1)) + MaskSecret(pair.substr(eq + 1));
    else
      out += pair;
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

std::string MaskCredentialsText(std::string_view text) {
  if (!looksLikeJson(text)) return std::string(text);
  auto parsed = ParseAnswer(text, "log");
  if (!parsed) return "(" + std::to_string(text.size()) + " chars not logged: " + parsed.error().message + ")";
  MaskCredentialsInPlace(*parsed);
  return eng::dumpJson(*parsed);
}

}  // namespace farm
