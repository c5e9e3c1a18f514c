/*
 * Renders a widget into one PNG, drawing on the main loop and compressing on a worker.
 * saveShareImage picks the ratio, awaits captureSharePng and passes the bytes to ui::saveFile. The
 * capture awaits the previous band's job before it starts the next, so the shared PngBandWriter is
 * used by one job at a time and receives its rows from top to bottom. Errors thrown in worker jobs
 * travel through the awaited tasks to the catch in captureSharePng, which logs them and returns no
 * picture.
 */
#include "features/chat/share_image.h"

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "app/toast/toast.h"
#include "core/async/completer.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "features/chat/png_band_writer.h"
#include "ui/format/ids.h"
#include "ui/platform/file_saver.h"

namespace chat {

namespace {

constexpr auto kShareImageToast = std::chrono::seconds(2);

using SurfaceRef = std::shared_ptr<cairo_surface_t>;

// Holds the widget's object while the capture runs; the widget may still be destroyed.
struct WidgetRef {
  GtkWidget* widget;
  explicit WidgetRef(GtkWidget* w) : widget(GTK_WIDGET(g_object_ref(w))) {}
  ~WidgetRef() { g_object_unref(widget); }
  WidgetRef(const WidgetRef&) = delete;
  WidgetRef& operator=(const WidgetRef&) = delete;
};

// Resumes in a later loop turn, after what is pending (drawing included) has run.
core::Task<void> nextLoopTurn() {
  core::Completer<void> turn;
  auto next = turn.task();
  // The heap copy completes the task taken from `turn`, and the destroy notify deletes it when the
  // source is removed. The idle priority, 200, ranks behind GTK's redraw at 120, so a due frame is
  // drawn first.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer held) -> gboolean {
        static_cast<core::Completer<void>*>(held)->complete();
        return G_SOURCE_REMOVE;
      },
      new core::Completer<void>(turn),
      [](gpointer held) { delete static_cast<core::Completer<void>*>(held); });
  co_await std::move(next);
}

// One band: device rows [top, top + rows) of the widget at `ratio`.
SurfaceRef drawBand(GtkWidget* widget, int pixelWidth, int top, int rows, int ratio,
                    ui::Argb background) {
  // A change queued since the last frame is laid out first: GTK draws nothing of a widget
  // whose allocation is pending.
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (gtk_widget_is_toplevel(window) && GTK_IS_CONTAINER(window)) {
    gtk_container_check_resize(GTK_CONTAINER(window));
  }
  SurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, rows),
                     cairo_surface_destroy);
  // Cairo reports failure through an error surface rather than null. The null returned here
  // becomes an exception in captureSharePng.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  // The background is painted first because the PNG writer drops alpha, so see-through parts need
  // a colour beneath them. The channels are scaled to 0..1: 0x336699 gives 0.2, 0.4, 0.6.
  cairo_set_source_rgb(cr, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                       (background & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_scale(cr, ratio, ratio);
  // This follows the scale, so the offset is in widget units: top 2048 at ratio 4 moves up by 512.
  // At ratio 3 it is 682.67, and dropping the fraction would misalign the bands.
  cairo_translate(cr, 0, -static_cast<double>(top) / ratio);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // Pending drawing must reach the pixel memory before the worker reads it directly.
  cairo_surface_flush(surface.get());
  return surface;
}

// Completes `done` when `job` ends: starts a worker job at once, awaited later.
core::Task<void> relayTo(core::Task<void> job, core::Completer<void> done) {
  try {
    co_await std::move(job);
    done.complete();
  } catch (...) {
    done.fail(std::current_exception());
  }
}

// The job's captures keep the writer and the surface alive until the worker has finished. relayTo
// is detached, so compression runs while the caller draws on; a failure is held until the returned
// task is awaited.
core::Task<void> startEncoding(std::shared_ptr<PngBandWriter> writer, SurfaceRef band) {
  core::Completer<void> done;
  auto encoded = done.task();
  auto job = [writer, band = std::move(band)] {
    writer->writeRows(cairo_image_surface_get_data(band.get()),
                      cairo_image_surface_get_stride(band.get()),
                      cairo_image_surface_get_height(band.get()));
  };
  relayTo(core::runOnWorker(std::move(job)), done).detach();
  return encoded;
}

}  // namespace

int shareImageRatio(int height) {
  if (height <= 0) return 0;
  for (int ratio = kShareImageRatio; ratio >= 1; --ratio) {
    // For a height of 10000, ratio 4 gives 40000, which is too tall, and 3 gives 30000, which
    // fits. The product is taken in 64 bits so that a huge height cannot overflow int.
    if (static_cast<std::int64_t>(height) * ratio <= kMaxShareImageHeight) return ratio;
  }
  return 0;
}

core::Task<std::optional<std::vector<std::uint8_t>>> captureSharePng(Gtk::Widget& boundary,
                                                                     int ratio,
                                                                     ui::Argb background) {
  // The reference keeps the GtkWidget's memory valid across the awaits below. `boundary` is not
  // touched after this line, since its wrapper may be destroyed meanwhile.
  auto ref = std::make_shared<WidgetRef>(boundary.gobj());
  const int width = gtk_widget_get_allocated_width(ref->widget);
  const int height = gtk_widget_get_allocated_height(ref->widget);
  // GTK reports a size of 1 by 1 for a widget not yet allocated, hence the comparison with 1 and
  // not 0.
  if (width <= 1 || height <= 1 || ratio < 1 || !gtk_widget_is_drawable(ref->widget)) {
    core::appLog("分享图片生成失败: 预览未显示");
    co_return std::nullopt;
  }
  const int pixelWidth = width * ratio;
  const int pixelHeight = height * ratio;
  try {
    auto begin = [pixelWidth, pixelHeight] {
      return std::make_shared<PngBandWriter>(pixelWidth, pixelHeight);
    };
    std::shared_ptr<PngBandWriter> writer = co_await core::runOnWorker(std::move(begin));
    std::optional<core::Task<void>> encoding;
    for (int top = 0; top < pixelHeight; top += kShareImageBandRows) {
      // Checked again for each band, because the preview can be closed while this coroutine is
      // suspended.
      if (!gtk_widget_is_drawable(ref->widget)) {
        core::appLog("分享图片生成失败: 预览已关闭");
        if (encoding) co_await std::move(*encoding);
        co_return std::nullopt;
      }
      // The last band takes what is left: 5000 rows are split into 2048, 2048 and 904.
      const int rows = std::min(kShareImageBandRows, pixelHeight - top);
      SurfaceRef band = drawBand(ref->widget, pixelWidth, top, rows, ratio, background);
      // The band before this one is compressed by now or soon: at most two in memory.
      if (encoding) co_await std::move(*encoding);
      encoding.reset();
      // Tested after the await, so no compression job is still running when this throws.
      if (!band) throw PngWriteError("cannot create a band of the picture");
      encoding.emplace(startEncoding(writer, std::move(band)));
      auto turn = nextLoopTurn();
      co_await std::move(turn);
    }
    // The last band must be written before finish(), which throws unless the row count equals the
    // picture's height.
    if (encoding) co_await std::move(*encoding);
    auto finish = [writer] { return writer->finish(); };
    std::vector<std::uint8_t> png = co_await core::runOnWorker(std::move(finish));
    co_return png;
  } catch (const std::exception& e) {
    core::appLog(std::string("分享图片生成失败: ") + e.what());
  }
  co_return std::nullopt;
}

core::Task<void> saveShareImage(Gtk::Widget& boundary) {
  const int ratio = shareImageRatio(boundary.get_allocated_height());
  if (ratio == 0) {
    core::appLog("分享图片过高: " + std::to_string(boundary.get_allocated_height()));
    app::showToast(kShareImageFileError, kShareImageToast);
    co_return;
  }
  auto capture = captureSharePng(boundary, ratio, ui::palette().dialogSurface);
  std::optional<std::vector<std::uint8_t>> png = co_await std::move(capture);
  if (!png) {
    app::showToast(kShareImageFileError, kShareImageToast);
    co_return;
  }
  auto saving = ui::saveFile(ui::compactUuid(), std::move(*png), "png", "image/png");
  const ui::SaveResult result = co_await std::move(saving);
  if (!result.ok) core::appLog("分享图片保存失败: " + result.error);
  app::showToast(result.ok ? kShareImageSaved : kShareImageFileError, kShareImageToast);
}

}  // namespace chat
