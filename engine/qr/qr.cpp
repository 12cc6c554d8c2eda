/*
 * Turns text into a grid of modules with libqrencode and paints such a grid as a bitmap.
 * qrEncode() copies the library's symbol into the middle of a light border, and renderQr()
 * enlarges the grid by a whole factor and centres it on white. Between the two, the quiet zone
 * counts as ordinary light modules.
 */
#include "engine/qr/qr.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>
#include <string>

namespace eng {

Result<QrMatrix> qrEncode(std::string_view text, int quietZone) {
  if (text.empty()) return Error{"QR: nothing to encode"};
  if (quietZone < 0 || quietZone > 64) return Error{"QR: quiet zone out of range"};
  if (text.size() > 8192) return Error{"QR: text too long (" + std::to_string(text.size()) + " bytes)"};
  // The library reports oversized input through errno, so a stale ERANGE from an earlier call
  // would give the wrong message.
  errno = 0;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      QRcode_free);
  if (!code) {
    if (errno == ERANGE) return Error{"QR: text too long (" + std::to_string(text.size()) + " bytes)"};
    return Error{"QR: encoding failed"};
  }
  QrMatrix m;
  const int inner = code->width;
  // A symbol 21 modules wide with a quiet zone of 4 gives size 29, and its first module lands at
  // index 4 * 29 + 4 = 120.
  m.size = inner + 2 * quietZone;
  m.modules.assign(static_cast<size_t>(m.size) * m.size, 0);
  for (int row = 0; row < inner; ++row)
    for (int col = 0; col < inner; ++col) {
      // Bit 0 of each byte is the module colour; the other bits describe its role.
      uint8_t dark = code->data[row * inner + col] & 1;
      m.modules[static_cast<size_t>(row + quietZone) * m.size + col + quietZone] = dark;
    }
  return m;
}

Result<Bitmap> renderQr(const QrMatrix& matrix, int pixelSize) {
  // dark() indexes without a check, so the vector must match the size before the loops run.
  if (matrix.size <= 0 || matrix.modules.size() != static_cast<size_t>(matrix.size) * matrix.size) {
    return Error{"QR: empty matrix"};
  }
  if (pixelSize < matrix.size) {
    return Error{"QR: " + std::to_string(matrix.size) + " modules do not fit in " + std::to_string(pixelSize) +
                 " pixels"};
  }
  const Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
  // For 29 modules in 100 pixels each module gets 3, using 87; of the 13 left over, 6 go to the
  // left and top.
  const int module = pixelSize / matrix.size;
  const int margin = (pixelSize - module * matrix.size) / 2;
  Bitmap img(pixelSize, pixelSize, white);
  // Bitmap rows count upwards, so matrix row 0 ends up at the top.
  const int top = pixelSize - 1 - margin;
  for (int row = 0; row < matrix.size; ++row)
    for (int col = 0; col < matrix.size; ++col) {
      if (!matrix.dark(col, row)) continue;
      for (int dy = 0; dy < module; ++dy)
        for (int dx = 0; dx < module; ++dx) img.setPixel(margin + col * module + dx, top - row * module - dy, black);
    }
  return img;
}

}  // namespace eng
