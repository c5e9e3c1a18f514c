// The pictures a bench's stand-in CDN serves, and waiting for a view's pictures to load.
#pragma once

#include <cairo.h>
#include <glib.h>

#include <cstddef>
#include <set>
#include <string>

#include "bench/support/frame_timing.h"
#include "tests/support/cairo_png.h"

namespace benchsupport {

// A 160 x 160 PNG in a colour of `n`.
inline std::string benchPng(int n) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 160);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, (n % 7) / 7.0, (n % 5) / 5.0, 0.6);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png = standin::pngOfSurface(s);
  cairo_surface_destroy(s);
  return png;
}

// Runs the loop until the CDN (whose requested paths are `seenPaths`) has seen no new
// request for a while.
inline void settlePictures(const std::set<std::string>& seenPaths) {
  std::size_t seen = 0;
  for (int quiet = 0; quiet < 40;) {
    pump();
    g_usleep(5000);
    if (seenPaths.size() == seen) {
      ++quiet;
    } else {
      seen = seenPaths.size();
      quiet = 0;
    }
  }
}

}  // namespace benchsupport
