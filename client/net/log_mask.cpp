#include "client/net/log_mask.h"

#include <algorithm>
#include <cctype>

namespace farm {

namespace {

bool isCredentialName(std::string_view name) {
  constexpr std::string_view kName = "authorization";
  return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

std::string maskedValue(const eng::Json& value) {
  if (value.is_string()) return MaskSecret(value.get_ref<const std::string&>());
  return MaskSecret(eng::dumpJson(value));
}

void maskInPlace(eng::Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isCredentialName(it.key()) && !it.value().is_null())
        it.value() = maskedValue(it.value());
      else
        maskInPlace(it.value());
    }
  } else if (value.is_array()) {
    for (auto& item : value) maskInPlace(item);
  }
}

}  // namespace

std::string MaskSecret(std::string_view secret) { return "***(" + std::to_string(secret.size()) + " chars)"; }

eng::Json MaskCredentials(const eng::Json& value) {
  eng::Json copy = value;
  maskInPlace(copy);
  return copy;
}

std::string MaskCredentialsText(std::string_view text) {
  auto parsed = eng::parseJson(text, "log");
  if (!parsed) return std::string(text);
  return eng::dumpJson(MaskCredentials(*parsed));
}

}  // namespace farm
