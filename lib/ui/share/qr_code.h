// QR codes for the share card, through libqrencode (error correction level M).
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace ui {

struct QrMatrix {
  int size = 0;            // modules per side; 0 when the text could not be encoded
  std::vector<bool> dark;  // size * size, row by row
  bool at(int x, int y) const { return dark[static_cast<size_t>(y * size + x)]; }
};

QrMatrix encodeQr(const std::string& text);

// Paints the code in black on white into the square (x, y, side), with a quiet zone of
// `margin` modules.
void paintQr(cairo_t* cr, const QrMatrix& qr, double x, double y, double side, int margin = 2);

}  // namespace ui
