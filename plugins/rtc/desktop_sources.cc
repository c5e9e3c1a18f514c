/*
 * Lists the screens and windows that can be shared, remembers them by kind and turns a source id
 * into a capture target. A request starts in run() on the main thread, which copies what GDK knows
 * into a Job; the single worker reads the X server through an X11Grab and posts the result back.
 * answer() then stores it through apply(), which sends the events of an update, and replies.
 * Without X11 the portal supplies the list and joins the same path at answer(). known_ is used on
 * the main thread alone and so has no lock.
 */
#include "plugins/rtc/desktop_sources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plugins/rtc/desktop_portal.h"
#include "plugins/rtc/media.h"

namespace plugins::rtc {

namespace {

constexpr char kScreen[] = "screen";
constexpr char kWindow[] = "window";
constexpr char kScreenPrefix[] = "screen:";
constexpr char kWindowPrefix[] = "window:";
constexpr std::uint32_t kMaxClientWindows = 4096;
// In bytes; property() divides it by 4 because the request counts 32-bit units, so a longer name
// is cut at 4096 bytes.
constexpr std::uint32_t kMaxNameBytes = 4096;

bool wants(const std::vector<std::string>& types, const char* type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The monitors in device pixels, read on the main thread.
std::vector<CaptureTarget> monitors() {
  // A monitor's index here is the number in its "screen:" id, so targetOf() has to read the
  // monitors through this same function. GDK geometry is in scaled units: at scale factor 2 a
  // monitor at x 1920 of 1920x1080 becomes x 3840 of 3840x2160 device pixels, which is what
  // GetImage works in.
  std::vector<CaptureTarget> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    out.push_back({g.x * scale, g.y * scale, g.width * scale, g.height * scale, 0});
  }
  return out;
}

bool onX11() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

// ---------------------------------------------------------------------------------------
// Worker side: one XCB connection per enumeration.

class X11Grab {
 public:
  explicit X11Grab(const std::string& displayName) {
    // xcb_connect fills in the screen the display name asks for, and the loop below steps to it.
    // When there are fewer roots than that, screen_ stays null and ok() reports it.
    int screenNumber = 0;
    c_ = xcb_connect(displayName.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_)) return;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    screen_ = it.data;
    lsbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
      if (f.data->depth == 24 || f.data->depth == 32)
        bitsPerPixel_[f.data->depth] = f.data->bits_per_pixel;
    }
    clientList_ = atom("_NET_CLIENT_LIST");
    netWmName_ = atom("_NET_WM_NAME");
    utf8_ = atom("UTF8_STRING");
  }
  ~X11Grab() {
    if (c_) xcb_disconnect(c_);
  }
  bool ok() const { return c_ && !xcb_connection_has_error(c_) && screen_; }

  std::vector<xcb_window_t> clientWindows() {
    std::vector<xcb_window_t> out;
    auto* reply = xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 0, screen_->root, clientList_, XCB_ATOM_WINDOW, 0, kMaxClientWindows),
        nullptr);
    if (!reply) return out;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    const int n = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_window_t));
    out.assign(ids, ids + std::max(n, 0));
    std::free(reply);
    return out;
  }

  std::string name(xcb_window_t window) {
    // The type UTF8_STRING makes a property of another type come back empty, and then the older
    // WM_NAME is read with whatever type it has. The worker leaves out a window for which both are
    // empty.
    std::string text = property(window, netWmName_, utf8_);
    return text.empty() ? property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) : text;
  }

  // A thumbnail of the window's part that is on the screen; empty when none shows.
  engine::Bytes windowThumbnail(xcb_window_t window) {
    // The window may be destroyed between two requests; a null reply then ends in an empty
    // thumbnail, and free(nullptr) does nothing.
    auto* attributes =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return {};
    auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    auto* at = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, window, screen_->root, 0, 0), nullptr);
    engine::Bytes out;
    if (geometry && at) {
      // The screen clips what GetImage may read of a window.
      const int left = std::max(0, -int(at->dst_x));
      const int top = std::max(0, -int(at->dst_y));
      // These are window coordinates, with dst_x and dst_y the window's origin on the root. A
      // window 800 wide at x -100 on a 1920 wide screen gives left 100 and right min(800, 2020) =
      // 800, so 700 columns are read.
      const int right = std::min(int(geometry->width), int(screen_->width_in_pixels) - at->dst_x);
      const int bottom =
          std::min(int(geometry->height), int(screen_->height_in_pixels) - at->dst_y);
      if (right > left && bottom > top) out = grab(window, left, top, right - left, bottom - top);
    }
    std::free(geometry);
    std::free(at);
    return out;
  }

  engine::Bytes areaThumbnail(const CaptureTarget& t) {
    return grab(screen_->root, t.x, t.y, t.width, t.height);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = XCB_ATOM_NONE;
    if (reply) a = reply->atom;
    std::free(reply);
    return a;
  }

  std::string property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, property, type, 0, kMaxNameBytes / 4), nullptr);
    if (!reply) return "";
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply), 0)));
    std::free(reply);
    return text;
  }

  // The image of a rectangle of `drawable`, scaled to fit the thumbnail size and PNG-encoded.
  engine::Bytes grab(xcb_drawable_t drawable, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    auto* image = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    if (!image) return {};
    // Any depth but 32 looks up the entry for 24. An image with fewer bytes per pixel, such as
    // depth 16, is turned away by the length check below, since width * height * 2 is less than
    // need.
    const int bpp = bitsPerPixel_[image->depth == 32 ? 32 : 24];
    const std::uint8_t* src = xcb_get_image_data(image);
    const std::size_t need = std::size_t(width) * height * 4;
    engine::Bytes out;
    if (bpp == 32 && std::size_t(xcb_get_image_data_length(image)) >= need) {
      GdkPixbuf* full = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
      const int stride = gdk_pixbuf_get_rowstride(full);
      guchar* dst = gdk_pixbuf_get_pixels(full);
      for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + std::size_t(row) * width * 4;
        guchar* d = dst + std::size_t(row) * stride;
        // Least significant byte first, a pixel lies in memory as B, G, R, unused; the other way
        // round as unused, R, G, B. The unused byte is skipped, since the pixbuf has no alpha.
        for (int col = 0; col < width; ++col, s += 4, d += 3) {
          // 0x00RRGGBB pixels, in the server's byte order.
          d[0] = lsbFirst_ ? s[2] : s[1];
          d[1] = lsbFirst_ ? s[1] : s[2];
          d[2] = lsbFirst_ ? s[0] : s[3];
        }
      }
      // Keeps the proportions and never enlarges: 640x720 gives min(1, 0.5, 0.25) = 0.25 and so
      // 160x180. Very flat areas would round to 0, hence the minimum of 1: 2000x2 gives scale 0.16
      // and 320x1.
      const double scale =
          std::min({1.0, double(kThumbnailWidth) / width, double(kThumbnailHeight) / height});
      const int w = std::max(1, int(width * scale));
      const int h = std::max(1, int(height * scale));
      GdkPixbuf* small = gdk_pixbuf_scale_simple(full, w, h, GDK_INTERP_BILINEAR);
      gchar* png = nullptr;
      gsize size = 0;
      if (small && gdk_pixbuf_save_to_buffer(small, &png, &size, "png", nullptr, "compression", "1",
                                             nullptr)) {
        out.assign(reinterpret_cast<std::uint8_t*>(png),
                   reinterpret_cast<std::uint8_t*>(png) + size);
        g_free(png);
      }
      if (small) g_object_unref(small);
      g_object_unref(full);
    }
    std::free(image);
    return out;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  bool lsbFirst_ = true;
  int bitsPerPixel_[33] = {};
  xcb_atom_t clientList_ = XCB_ATOM_NONE, netWmName_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE;
};

}  // namespace

engine::Value DesktopSourceInfo::toValue() const {
  engine::ValueMap m{{"id", id}, {"name", name}, {"type", type}};
  if (!thumbnail.empty()) m["thumbnail"] = thumbnail;
  return m;
}

// What the worker needs, copied from the main thread; the answer goes back to it.
struct DesktopSources::Job {
  std::string displayName;
  std::vector<std::string> types;
  std::vector<CaptureTarget> screens;
  bool update = false;
  Reply reply;
  std::weak_ptr<Shared> shared;
};

// Owned by DesktopSources and reached weakly from its jobs, so that an answer posted before the
// owner went can tell, when it runs later, that it must not call into it.
struct DesktopSources::Shared {
  DesktopSources* owner = nullptr;  // null once the plugin is gone; main thread only
};

DesktopSources::DesktopSources(EventSink events)
    : events_(std::move(events)),
      shared_(std::make_shared<Shared>()),
      portal_(std::make_unique<DesktopPortal>()) {
  shared_->owner = this;
  // One worker: enumerations run in the order they were asked for.
  pool_ = g_thread_pool_new_full(
      [](gpointer data, gpointer) {
        // Takes ownership at once, because the posted answer shares the job and may outlive this
        // call. The free function given to the pool below is for jobs that are dropped before they
        // start.
        std::shared_ptr<Job> job(static_cast<Job*>(data));
        std::vector<DesktopSourceInfo> found;
        X11Grab x(job->displayName);
        const bool ok = x.ok();
        if (ok && wants(job->types, kScreen)) {
          for (std::size_t i = 0; i < job->screens.size(); ++i) {
            found.push_back({kScreenPrefix + std::to_string(i), "屏幕 " + std::to_string(i + 1),
                             kScreen, x.areaThumbnail(job->screens[i])});
          }
        }
        if (ok && wants(job->types, kWindow)) {
          for (xcb_window_t w : x.clientWindows()) {
            std::string name = x.name(w);
            if (name.empty()) continue;
            found.push_back({kWindowPrefix + std::to_string(w), std::move(name), kWindow,
                             x.windowThumbnail(w)});
          }
        }
        postToMain([job, found = std::move(found), ok]() mutable {
          auto shared = job->shared.lock();
          if (!shared || !shared->owner) return job->reply(false, {}, "the engine is gone");
          if (!ok) return job->reply(false, {}, "the X display cannot be read");
          shared->owner->answer(job->types, std::move(found), job->update, job->reply);
        });
      },
      nullptr, [](gpointer data) { delete static_cast<Job*>(data); }, 1, FALSE, nullptr);
}

DesktopSources::~DesktopSources() {
  // Cleared first, so that no posted answer can reach this object any more. The pool is then freed
  // at once: jobs not yet started are dropped without a reply, while the running one is waited
  // for.
  shared_->owner = nullptr;
  g_thread_pool_free(pool_, TRUE, TRUE);
}

void DesktopSources::get(std::vector<std::string> types, Reply reply) {
  run(std::move(types), false, std::move(reply));
}

void DesktopSources::update(std::vector<std::string> types, Reply reply) {
  run(std::move(types), true, std::move(reply));
}

void DesktopSources::run(std::vector<std::string> types, bool update, Reply reply) {
  if (!onX11()) {
    // The portal's answer is dropped once it is gone, and it goes with this object.
    return portal_->sources(
        types, [this, types, update, reply = std::move(reply)](
                   bool ok, std::vector<DesktopSourceInfo> found, std::string why) {
          if (!ok) return reply(false, {}, "desktop capture needs an X11 display or " + why);
          answer(types, std::move(found), update, reply);
        });
  }
  // Everything GDK has to tell is read here, on the main thread. The pool takes the job over and
  // deletes it, so it is not touched after the push.
  auto* job = new Job{gdk_display_get_name(gdk_display_get_default()),
                      std::move(types),
                      monitors(),
                      update,
                      std::move(reply),
                      shared_};
  g_thread_pool_push(pool_, job, nullptr);
}

void DesktopSources::answer(const std::vector<std::string>& types,
                            std::vector<DesktopSourceInfo> found, bool update, const Reply& reply) {
  engine::ValueList list;
  // The list is built before found is moved into apply(). An update carries no list in its reply,
  // as its events have gone out by then.
  if (!update) {
    for (const auto& s : found) list.push_back(s.toValue());
  }
  apply(types, std::move(found), update);
  reply(true, update ? engine::Value() : engine::Value(std::move(list)), "");
}

void DesktopSources::apply(const std::vector<std::string>& types,
                           std::vector<DesktopSourceInfo> found, bool update) {
  // Only kinds that were asked for are compared and replaced; updating "window" leaves the known
  // screens as they were.
  for (const std::string& type : {std::string(kScreen), std::string(kWindow)}) {
    if (!wants(types, type.c_str())) continue;
    std::vector<DesktopSourceInfo> now;
    for (const auto& s : found) {
      if (s.type == type) now.push_back(s);
    }
    // Starts out empty, so an update with no earlier get() reports each source found as added.
    std::vector<DesktopSourceInfo>& before = known_[type];
    if (update) {
      auto find = [](const std::vector<DesktopSourceInfo>& in, const std::string& id) {
        return std::find_if(in.begin(), in.end(),
                            [&](const DesktopSourceInfo& s) { return s.id == id; });
      };
      for (const auto& old : before) {
        if (find(now, old.id) == now.end()) {
          events_({{"event", "desktopSourceRemoved"}, {"sourceId", old.id}});
        }
      }
      for (const auto& s : now) {
        auto old = find(before, s.id);
        if (old == before.end()) {
          events_({{"event", "desktopSourceAdded"}, {"source", s.toValue()}});
          continue;
        }
        if (old->name != s.name) {
          events_({{"event", "desktopSourceNameChanged"}, {"sourceId", s.id}, {"name", s.name}});
        }
        // A window that cannot be read just now, such as an unmapped one, sends no event but is
        // stored without a picture; when it shows again, the empty thumbnail differs from the new
        // one and the event goes out.
        if (old->thumbnail != s.thumbnail && !s.thumbnail.empty()) {
          events_({{"event", "desktopSourceThumbnailChanged"},
                   {"sourceId", s.id},
                   {"thumbnail", s.thumbnail}});
        }
      }
    }
    // Comes after the comparison, which needs the old list; a plain get() sets the list for later
    // updates here too.
    before = std::move(now);
  }
}

bool DesktopSources::isPortalSource(const std::string& id) {
  return DesktopPortal::isPortalSource(id);
}

void DesktopSources::openCast(
    const std::string& id,
    std::function<void(std::shared_ptr<PortalCast>, std::string why)> opened) {
  // Under X11 the portal's sources are not offered.
  if (onX11() || !isPortalSource(id)) return opened(nullptr, "no desktop source with that id");
  portal_->open(id, std::move(opened));
}

bool DesktopSources::targetOf(const std::string& id, CaptureTarget& target, std::string& why) {
  // Takes decimal digits alone, so signs and spaces are refused, where strtoul would let them
  // through. Ten digits are enough for the largest window id, 4294967295. "window:4194307" gives n
  // = 4194307, and "window:" fails for having no digits.
  auto number = [&](const char* prefix, unsigned long& n) {
    const std::size_t len = std::strlen(prefix);
    if (id.compare(0, len, prefix) != 0 || id.size() == len || id.size() > len + 10) return false;
    for (std::size_t i = len; i < id.size(); ++i) {
      if (id[i] < '0' || id[i] > '9') return false;
    }
    n = std::strtoul(id.c_str() + len, nullptr, 10);
    return true;
  };
  unsigned long n = 0;
  if (!onX11()) {
    why = "desktop capture needs an X11 display";
    return false;
  }
  if (number(kScreenPrefix, n)) {
    const auto screens = monitors();
    if (n < screens.size()) {
      target = screens[n];
      return true;
    }
  } else if (number(kWindowPrefix, n) && n > 0 && n <= 0xFFFFFFFFul) {
    target = CaptureTarget{};
    target.window = static_cast<unsigned>(n);
    return true;
  }
  why = "no desktop source with that id";
  return false;
}

}  // namespace plugins::rtc
