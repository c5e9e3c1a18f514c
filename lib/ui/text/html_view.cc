/*
 * Shows HTML as a box of widgets, with images limited to http(s) and data:image/ sources. The
 * constructor sets up the render context, then parses a short text at once or hands a long one to
 * a worker; both ways end in showParsed(), which fills the box or shows the error widget, sets
 * ready_ and emits the signal. The shared flag alive_ links a view to its pending parse, so a
 * result that arrives after the view is gone is dropped.
 */
#include "ui/text/html_view.h"

#include <atk/atk.h>
#include <gdkmm/pixbufloader.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <cstring>

#include "core/async/worker.h"
#include "core/log/log.h"
#include "ui/images/cached_image.h"
#include "ui/text/block_selection.h"
#include "ui/text/lazy_blocks.h"
#include "ui/text/markdown_view.h"

namespace ui {

namespace {

constexpr const char* kDataImagePrefix = "data:image/";

// One builder for the whole process, created on first use. It is returned by reference so that the
// setter below can replace it; while empty, buildImage uses networkImage.
ImageBuilder& networkFactory() {
  static ImageBuilder f;
  return f;
}

bool startsWith(const std::string& s, const char* prefix) {
  return g_ascii_strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The caching image with the Referer header, drawn to fill its box.
Gtk::Widget* networkImage(const ImageInline& image) {
  CachedImageOptions o;
  o.url = image.src;
  o.fit = BoxFit::fill;
  o.width = image.width;
  o.height = image.height;
  o.filterQuality = FilterQuality::low;
  o.placeholder = [] {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    return spinner;
  };
  o.error = [] {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_BUTTON);
    return icon;
  };
  return Gtk::make_managed<CachedNetworkImage>(std::move(o));
}

}  // namespace

void setHtmlNetworkImageFactory(ImageBuilder factory) { networkFactory() = std::move(factory); }

// For "data:image/png;base64,AAEC" the bytes are 0, 1, 2. Returns false for another kind of
// source, a missing comma, another encoding or an empty picture.
bool HtmlWidgetFactory::decodeDataImage(const std::string& src, std::vector<unsigned char>& bytes) {
  if (!startsWith(src, kDataImagePrefix)) return false;
  const size_t comma = src.find(',');
  if (comma == std::string::npos) return false;
  const std::string meta = src.substr(0, comma);
  // The text before the comma must end in exactly ";base64", in lower case; data in any other
  // encoding is refused.
  if (meta.size() < 7 || meta.compare(meta.size() - 7, 7, ";base64") != 0) return false;
  gsize length = 0;
  guchar* data = g_base64_decode(src.c_str() + comma + 1, &length);
  if (!data) return false;
  bytes.assign(data, data + length);
  // The decoded buffer belongs to GLib's allocator, so it is copied into the vector and freed
  // here.
  g_free(data);
  return !bytes.empty();
}

Gtk::Widget* HtmlWidgetFactory::buildImage(const ImageInline& image) const {
  Gtk::Widget* widget = nullptr;
  if (startsWith(image.src, "http://") || startsWith(image.src, "https://")) {
    widget = networkFactory() ? networkFactory()(image) : networkImage(image);
  } else if (startsWith(image.src, kDataImagePrefix)) {
    std::vector<unsigned char> bytes;
    if (!decodeDataImage(image.src, bytes)) return nullptr;
    try {
      auto loader = Gdk::PixbufLoader::create();
      loader->write(bytes.data(), bytes.size());
      // Closing marks the data as complete; a picture that is cut short or cannot be decoded
      // raises a Glib::Error, which the catch turns into no widget.
      loader->close();
      Glib::RefPtr<Gdk::Pixbuf> pixbuf = loader->get_pixbuf();
      if (!pixbuf) return nullptr;
      if (image.width || image.height) {
        const double w = image.width.value_or(pixbuf->get_width() * *image.height /
                                              std::max(1, pixbuf->get_height()));
        const double h = image.height.value_or(pixbuf->get_height() * *image.width /
                                               std::max(1, pixbuf->get_width()));
        // A side of 0.4 would be cut to 0, and gdk-pixbuf needs sides of at least 1.
        pixbuf = pixbuf->scale_simple(std::max(1, static_cast<int>(w)),
                                      std::max(1, static_cast<int>(h)), Gdk::INTERP_BILINEAR);
      }
      widget = Gtk::make_managed<Gtk::Image>(pixbuf);
    } catch (const Glib::Error& e) {
      core::appLog("html image: " + std::string(e.what()));
      return nullptr;
    }
  }
  // file:, asset:, relative and any other source: nothing is loaded.
  if (!widget) return nullptr;
  // Screen readers get the alt text, or the title when there is no alt.
  const std::string label = !image.alt.empty() ? image.alt : image.title;
  if (!label.empty()) atk_object_set_name(gtk_widget_get_accessible(widget->gobj()), label.c_str());
  return widget;
}

Gtk::Widget* htmlErrorWidget(const std::string& error) {
  core::appLog("html解析：" + error);
  return Gtk::make_managed<Gtk::Label>("HTML解析错误.");
}

namespace {

// Text and config are taken by value because the coroutine goes on after its caller has returned.
// `done` may hold a pointer to the view, so it runs only after the flag has been checked.
core::Task<void> parseHtmlOffLoop(std::weak_ptr<bool> alive, std::string html,
                                  MarkdownConfig config,
                                  std::function<void(HtmlParseResult)> done) {
  HtmlParseResult parsed;
  // The job is a named local: a temporary in a co_await expression is not safe here.
  auto job = [html = std::move(html), config = std::move(config)] {
    return parseHtml(html, config);
  };
  try {
    core::Task<HtmlParseResult> parsing = core::runOnWorker(std::move(job));
    parsed = co_await std::move(parsing);
  } catch (const std::exception& e) {
    // An exception from the job becomes an ordinary failed result, so the view shows its error
    // widget and still becomes ready.
    parsed.ok = false;
    parsed.error = e.what();
  }
  // Checked after the await, since the view can be destroyed while the text is being parsed. The
  // lock fails once the flag is freed, and the value is false from the start of the destructor.
  auto live = alive.lock();
  if (live && *live) done(std::move(parsed));
}

}  // namespace

HtmlView::HtmlView(const std::string& html, bool dark, LinkHandler onTapUrl,
                   HtmlErrorBuilder onError)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      doc_(std::make_shared<RichDocument>()),
      selection_(std::make_unique<BlockSelection>()) {
  RichRenderContext ctx{.config = htmlConfig(dark)};
  ctx.onLink = [onTapUrl](const TextRun& link) {
    if (onTapUrl) {
      onTapUrl(link.link);
    } else {
      openLinkHook(link.link);
    }
  };
  ctx.image = [this](const ImageInline& image) { return factory_.buildImage(image); };
  ctx.selectable = true;
  ctx.codeWrapper = false;
  ctx.tableWrapper = true;
  Gtk::Box::show();
  // A short text is finished inside the constructor: the signal has fired before anyone can
  // connect to it, so callers must look at ready() first.
  if (html.size() < kLongRichTextBytes) {
    showParsed(parseHtml(html, ctx.config), ctx, onError, false);
    return;
  }
  // A copy, because the callback below captures ctx and still needs the config for drawing.
  MarkdownConfig config = ctx.config;
  parseHtmlOffLoop(alive_, html, std::move(config), [this, ctx, onError](HtmlParseResult parsed) {
    showParsed(std::move(parsed), ctx, onError, true);
  }).detach();
}

HtmlView::~HtmlView() {
  *alive_ = false;
  // The blocks go before the selection that watches their labels (unless GTK has
  // destroyed this box and its children already).
  if (gobj()) {
    // get_children() returns a list of its own, so destroying the children does not disturb the
    // loop.
    for (Gtk::Widget* child : get_children()) gtk_widget_destroy(child->gobj());
  }
}

void HtmlView::showParsed(HtmlParseResult parsed, const RichRenderContext& ctx,
                          const HtmlErrorBuilder& onError, bool lazy) {
  if (!parsed.ok) {
    failed_ = true;
    // Without a handler, or when it returns null, the box stays empty; failed_ tells this apart
    // from an empty document.
    if (onError) {
      if (Gtk::Widget* w = onError(parsed.error)) {
        pack_start(*w, Gtk::PACK_SHRINK);
        w->show_all();
      }
    }
  } else {
    doc_ = std::make_shared<RichDocument>(std::move(parsed.document));
    lazy_ = showRichDocument(*this, doc_, ctx, *selection_, lazy);
  }
  // Set before the signal, so handlers already see ready() as true.
  ready_ = true;
  ready_signal_.emit();
}

}  // namespace ui
