#include "ui/share/qr_code.h"

#include <qrencode.h>

namespace ui {

QrMatrix encodeQr(const std::string& text) {
  QrMatrix m;
  QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (!code) return m;
  m.size = code->width;
  m.dark.resize(static_cast<size_t>(m.size * m.size));
  for (int i = 0; i < m.size * m.size; ++i) m.dark[static_cast<size_t>(i)] = code->data[i] & 1;
  QRcode_free(code);
  return m;
}

void paintQr(cairo_t* cr, const QrMatrix& qr, double x, double y, double side, int margin) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, x, y, side, side);
  cairo_fill(cr);
  if (qr.size > 0) {
    const double module = side / (qr.size + 2 * margin);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int r = 0; r < qr.size; ++r) {
      for (int c = 0; c < qr.size; ++c) {
        if (!qr.at(c, r)) continue;
        cairo_rectangle(cr, x + (c + margin) * module, y + (r + margin) * module, module, module);
      }
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace ui
