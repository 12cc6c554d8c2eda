// Picture decoding over any bytes, within the limits the avatars are read with: an error or a
// picture inside the limits, never a crash or an allocation the header alone asked for; what
// decodes encodes as a PNG that decodes to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr eng::DecodeLimits kLimits{2048, 1024 * 1024};
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto picture = eng::Bitmap::decode(bytes, "fuzz", kLimits);
  if (!picture) return 0;
  if (picture->empty() || picture->width() > kLimits.maxSide || picture->height() > kLimits.maxSide ||
      int64_t(picture->width()) * picture->height() > kLimits.maxPixels)
    std::abort();
  auto png = picture->encodePng();
  if (!png) std::abort();
  auto back = eng::Bitmap::decode(*png, "again", kLimits);
  if (!back || back->width() != picture->width() || back->height() != picture->height() ||
      std::memcmp(back->data(), picture->data(), size_t(picture->width()) * picture->height() * 4) != 0)
    std::abort();
  return 0;
}
