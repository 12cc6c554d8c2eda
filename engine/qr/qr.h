#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/image/image.h"

namespace eng {

// Modules of a QR symbol, quiet zone included. Row 0 is the top row, as printed.
struct QrMatrix {
  int size = 0;
  std::vector<uint8_t> modules;  // size * size, 1 for dark
  bool dark(int col, int row) const { return modules[static_cast<size_t>(row) * size + col] != 0; }
};

// Byte mode, error correction level M, smallest version that fits. `quietZone` light modules
// are added on every side. Text too long for any version is an error.
Result<QrMatrix> qrEncode(std::string_view text, int quietZone = 0);

// A pixelSize x pixelSize opaque picture, dark modules black and light ones white. Each module
// is a whole number of pixels, as large as fits; the leftover margin is white and split
// evenly (the extra pixel of an odd margin on the right and bottom). Fails when the modules
// do not fit at one pixel each.
Result<Bitmap> renderQr(const QrMatrix& matrix, int pixelSize);

}  // namespace eng
