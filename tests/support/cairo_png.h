// A cairo surface as PNG bytes, for the pictures the stand-in draws.
#pragma once

#include <cairo.h>

#include <string>

namespace standin {

inline std::string pngOfSurface(cairo_surface_t* surface) {
  std::string out;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

}  // namespace standin
