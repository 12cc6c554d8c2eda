#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::crypto {

// Lower-case hex digests of the bytes of `data` (UTF-8 text is hashed as it stands).
std::string sha1Hex(std::string_view data);
std::string md5Hex(std::string_view data);

std::string base64Encode(std::string_view bytes);
// Empty optional on malformed input (bad characters or length).
std::optional<std::string> base64Decode(std::string_view text);

// Percent-encoding of the UTF-8 bytes: letters, digits and ( ) * - . _ ~ stay as they are,
// a space becomes "%20", every other byte "%XX" (upper-case hex).
std::string urlEncode(std::string_view text);
// "+" stays "+"; a malformed escape is kept literally.
std::string urlDecode(std::string_view text);

// Whole comparison in constant time, for secrets and digests: the time of a refusal must not
// tell how many leading bytes were right.
bool sameSecret(std::string_view a, std::string_view b);

// Bytes from the operating system's entropy source.
void randomBytes(uint8_t* out, size_t n);

}  // namespace eng::crypto
