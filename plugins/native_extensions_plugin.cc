#include "plugins/native_extensions_plugin.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plugins {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The picture the clipboard offers while this process owns it: its PNG bytes under
// "image/png" alone, and its file name (ICCCM's FILE_NAME) for programs that ask for one.
struct HeldImage {
  // Shared with a thread that copies it out for a paste in this process.
  std::shared_ptr<std::string> png = std::make_shared<std::string>();
  std::string name;
};

// The picture this process's clipboard holds now, if any.
const HeldImage* gHeldImage = nullptr;

constexpr guint kImagePngInfo = 1;
constexpr guint kImageNameInfo = 2;

void giveHeldImage(GtkClipboard*, GtkSelectionData* data, guint info, gpointer p) {
  const auto* held = static_cast<const HeldImage*>(p);
  const std::string& bytes = info == kImageNameInfo ? held->name : *held->png;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void dropHeldImage(GtkClipboard*, gpointer p) {
  if (gHeldImage == p) gHeldImage = nullptr;
  delete static_cast<HeldImage*>(p);
}

bool isPng(const engine::Bytes& bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

void setImage(const engine::Bytes& bytes, const std::string& name,
              const std::shared_ptr<engine::Responder>& r) {
  // Decoded first: bytes that are no picture never reach the clipboard.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
                  gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  auto held = std::make_unique<HeldImage>();
  held->name = name;
  if (pixbuf && isPng(bytes)) {
    held->png->assign(bytes.begin(), bytes.end());
  } else if (pixbuf) {
    gchar* buffer = nullptr;
    gsize size = 0;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
      held->png->assign(buffer, size);
    }
    g_free(buffer);
  }
  if (held->png->empty()) {
    r->error("bad_image", error ? error->message : "not an image");
  } else {
    std::vector<GtkTargetEntry> targets = {{const_cast<gchar*>("image/png"), 0, kImagePngInfo}};
    if (!held->name.empty()) {
      targets.push_back({const_cast<gchar*>("FILE_NAME"), 0, kImageNameInfo});
    }
    const auto count = static_cast<guint>(targets.size());
    if (gtk_clipboard_set_with_data(clipboard(), targets.data(), count, &giveHeldImage,
                                    &dropHeldImage, held.get())) {
      gHeldImage = held.release();  // the clipboard frees it when it is replaced
      gtk_clipboard_set_can_store(clipboard(), targets.data(), count);
      r->success();
    } else {
      r->error("clipboard", "the clipboard refused the picture");
    }
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
}

// The clipboard formats an app may ask for, in the order it tries them.
constexpr std::array<const char*, 5> kClipboardFormats = {"text/uri-list", "text/plain",
                                                          "image/gif", "image/png", "image/jpeg"};

// Targets read as plain text, in the order tried.
constexpr std::array<const char*, 6> kTextTargets = {
    "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT", "COMPOUND_TEXT"};

// Their bytes are UTF-8 as they stand; plain "text/plain" too, since the programs that offer
// it write UTF-8 there while GTK would read it as ASCII and drop any Chinese.
bool rawUtf8Target(const std::string& target) {
  return target == "text/plain;charset=utf-8" || target == "UTF8_STRING" || target == "text/plain";
}

using Held = std::shared_ptr<engine::Responder>;

std::vector<std::string> targetNames(GdkAtom* atoms, gint count) {
  std::vector<std::string> names;
  for (gint i = 0; i < count; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    if (name) names.emplace_back(name);
    g_free(name);
  }
  return names;
}

bool offers(const std::vector<std::string>& names, const char* target) {
  return std::find(names.begin(), names.end(), target) != names.end();
}

// Which of the formats the clipboard's owner offers, in their order.
void answerFormats(GdkAtom* atoms, gint count, const Held& r) {
  const std::vector<std::string> names = targetNames(atoms, count);
  engine::ValueList formats;
  for (const char* format : kClipboardFormats) {
    const bool offered = std::strcmp(format, "text/plain") == 0
                             ? gtk_targets_include_text(atoms, count) != FALSE
                             : offers(names, format);
    if (offered) formats.emplace_back(std::string(format));
  }
  r->success(std::move(formats));
}

std::string textOf(GtkSelectionData* data) {
  if (gtk_selection_data_get_length(data) < 0) return {};
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  const bool raw = target && rawUtf8Target(target);
  // The text/plain targets carry CRLF line ends (GTK owners write them so); the text is
  // read with LF, as GTK's own reading gives it.
  const bool crlf = target && std::strncmp(target, "text/plain", 10) == 0;
  g_free(target);
  if (raw) {
    const guchar* bytes = gtk_selection_data_get_data(data);
    if (!bytes) return {};
    std::string text(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(gtk_selection_data_get_length(data)));
    // Some owners count the closing NUL.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (crlf) {
      std::string lf;
      lf.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i];
      }
      text = std::move(lf);
    }
    return text;
  }
  guchar* converted = gtk_selection_data_get_text(data);
  std::string text(converted ? reinterpret_cast<const char*>(converted) : "");
  g_free(converted);
  return text;
}

// The clipboard's plain text (null when it offers none) through the first text target it
// offers.
void answerText(GdkAtom* atoms, gint count, const Held& r) {
  const std::vector<std::string> names = targetNames(atoms, count);
  auto pick = std::find_if(kTextTargets.begin(), kTextTargets.end(),
                           [&](const char* t) { return offers(names, t); });
  if (pick == kTextTargets.end()) {
    r->success();
    return;
  }
  gtk_clipboard_request_contents(
      clipboard(), gdk_atom_intern(*pick, FALSE),
      [](GtkClipboard*, GtkSelectionData* data, gpointer p) {
        auto* held = static_cast<Held*>(p);
        if (gtk_selection_data_get_length(data) < 0) {
          (*held)->success();
        } else {
          (*held)->success(textOf(data));
        }
        delete held;
      },
      new Held(r));
}

std::string suggestedNameOf(const std::string& format) {
  if (format == "image/gif") return "clipboard.gif";
  if (format == "image/png") return "clipboard.png";
  if (format == "image/jpeg") return "clipboard.jpg";
  return "";
}

// The answer to a data request: {bytes, suggestedName (image formats)}.
engine::Value dataItem(engine::Bytes bytes, const std::string& format) {
  engine::ValueMap item;
  item.emplace("bytes", engine::Value(std::move(bytes)));
  const std::string name = suggestedNameOf(format);
  if (!name.empty()) item.emplace("suggestedName", name);
  return item;
}

// One target of another program's clipboard, read through the X selection protocol here
// rather than through gtk_clipboard_request_contents: GTK gathers a large transfer into one
// buffer that it frees as its callback returns, so a 30 MB picture would be copied out within
// one UI-loop turn. Here the pieces are kept as they arrive (X sends such data in steps of at
// most 256 KiB, each its own turn) and joined on a thread of their own.
class DataRequest {
 public:
  static void start(const std::string& format, const Held& r) {
    auto* request = new DataRequest(format, r);
    GdkWindow* window = gtk_widget_get_window(request->widget_);
    gdk_selection_convert(window, GDK_SELECTION_CLIPBOARD, gdk_atom_intern(format.c_str(), FALSE),
                          GDK_CURRENT_TIME);
  }

 private:
  // GTK's own limit for an owner that stops sending.
  static constexpr gint64 kIdleAbortUs = 30 * G_USEC_PER_SEC;

  DataRequest(std::string format, Held r) : format_(std::move(format)), responder_(std::move(r)) {
    widget_ = gtk_invisible_new();
    g_object_ref_sink(widget_);
    gtk_widget_realize(widget_);
    gtk_widget_add_events(widget_, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(widget_, "selection-notify-event", G_CALLBACK(&DataRequest::onNotify), this);
    g_signal_connect(widget_, "property-notify-event", G_CALLBACK(&DataRequest::onProperty), this);
    lastActivity_ = g_get_monotonic_time();
    idleCheck_ = g_timeout_add_seconds(1, &DataRequest::onIdleCheck, this);
  }
  ~DataRequest() {
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }

  static gboolean onNotify(GtkWidget*, GdkEventSelection* event, gpointer p) {
    auto* self = static_cast<DataRequest*>(p);
    if (event->selection != GDK_SELECTION_CLIPBOARD) return FALSE;
    self->lastActivity_ = g_get_monotonic_time();
    guchar* data = nullptr;
    GdkAtom type = GDK_NONE;
    gint format = 0;
    const gint length = event->property == GDK_NONE
                            ? -1
                            : gdk_selection_property_get(gtk_widget_get_window(self->widget_),
                                                         &data, &type, &format);
    if (!data || length < 0) {
      g_free(data);
      self->finish(false);
      return TRUE;
    }
    // Deleting the property tells the owner to go on (for a transfer in steps) or that the
    // data was taken.
    gdk_property_delete(gtk_widget_get_window(self->widget_), event->property);
    if (type == gdk_atom_intern_static_string("INCR")) {
      g_free(data);
      self->stepped_ = true;
      return TRUE;
    }
    self->keep(data, length);
    self->finish(true);
    return TRUE;
  }

  static gboolean onProperty(GtkWidget*, GdkEventProperty* event, gpointer p) {
    auto* self = static_cast<DataRequest*>(p);
    if (!self->stepped_ || event->state != GDK_PROPERTY_NEW_VALUE ||
        event->atom != gdk_atom_intern_static_string("GDK_SELECTION")) {
      return FALSE;
    }
    self->lastActivity_ = g_get_monotonic_time();
    guchar* data = nullptr;
    GdkAtom type = GDK_NONE;
    gint format = 0;
    const gint length =
        gdk_selection_property_get(gtk_widget_get_window(self->widget_), &data, &type, &format);
    gdk_property_delete(gtk_widget_get_window(self->widget_), event->atom);
    if (length <= 0 || type == GDK_NONE) {
      // The empty step ends the transfer.
      g_free(data);
      self->finish(true);
      return TRUE;
    }
    self->keep(data, length);
    return TRUE;
  }

  static gboolean onIdleCheck(gpointer p) {
    auto* self = static_cast<DataRequest*>(p);
    if (g_get_monotonic_time() - self->lastActivity_ < kIdleAbortUs) return G_SOURCE_CONTINUE;
    self->finish(false);
    return G_SOURCE_REMOVE;
  }

  void keep(guchar* data, gint length) {
    pieces_.emplace_back(data, &g_free);
    lengths_.push_back(static_cast<std::size_t>(length));
  }

  // Answers {bytes, suggestedName (image formats)}, or null when the owner gave none; then
  // goes, in a later turn (it may be inside its widget's signal now).
  void finish(bool gotData) {
    g_source_remove(idleCheck_);
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, this,
        [](gpointer p) { delete static_cast<DataRequest*>(p); });
    if (!gotData) {
      responder_->success();
    } else {
      std::thread([pieces = std::move(pieces_), lengths = std::move(lengths_), format = format_,
                   r = std::move(responder_)] {
        std::size_t total = 0;
        for (std::size_t n : lengths) total += n;
        engine::Bytes bytes;
        bytes.reserve(total);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          bytes.insert(bytes.end(), pieces[i].get(), pieces[i].get() + lengths[i]);
        }
        r->success(dataItem(std::move(bytes), format));
      }).detach();
    }
  }

  std::string format_;
  Held responder_;
  GtkWidget* widget_ = nullptr;
  guint idleCheck_ = 0;
  gint64 lastActivity_ = 0;
  bool stepped_ = false;
  std::vector<std::unique_ptr<guchar, decltype(&g_free)>> pieces_;
  std::vector<std::size_t> lengths_;
};

struct OwnDataRequest {
  Held responder;
  std::string format;
};

// The bytes of one format: {bytes, suggestedName (image formats)}, null when the owner
// gives none.
void requestData(const std::string& format, const Held& r) {
  if (!gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD)) {
    DataRequest::start(format, r);
    return;
  }
  // This process owns the clipboard. Its own picture is copied out on a thread; other data
  // comes through GTK, without the X transfer (which would stall here, its owner's side
  // waiting for events that reach the reading window).
  if (gHeldImage && format == "image/png") {
    std::thread([png = gHeldImage->png, format, r] {
      r->success(dataItem(engine::Bytes(png->begin(), png->end()), format));
    }).detach();
    return;
  }
  gtk_clipboard_request_contents(
      clipboard(), gdk_atom_intern(format.c_str(), FALSE),
      [](GtkClipboard*, GtkSelectionData* data, gpointer p) {
        auto* request = static_cast<OwnDataRequest*>(p);
        const gint length = gtk_selection_data_get_length(data);
        const guchar* bytes = gtk_selection_data_get_data(data);
        if (length < 0 || (!bytes && length > 0)) {
          request->responder->success();
        } else {
          request->responder->success(
              dataItem(engine::Bytes(bytes, bytes + length), request->format));
        }
        delete request;
      },
      new OwnDataRequest{r, format});
}

bool knownFormat(const std::string& format) {
  return std::any_of(kClipboardFormats.begin(), kClipboardFormats.end(),
                     [&](const char* f) { return format == f; });
}

}  // namespace

NativeExtensionsPlugin::NativeExtensionsPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kNativeExtensionsChannel, engine::Side::Platform) {
  channel_.setMethodCallHandler(
      [](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method == "setClipboardText") {
          const engine::Value& text = call.arguments["text"];
          if (!text.isString()) {
            r->error("bad_arguments", "setClipboardText needs text");
            return;
          }
          gtk_clipboard_set_text(clipboard(), text.asString().data(),
                                 static_cast<gint>(text.asString().size()));
          gtk_clipboard_store(clipboard());
          r->success();
        } else if (call.method == "getClipboardText") {
          auto* held = new std::shared_ptr<engine::Responder>(std::move(r));
          gtk_clipboard_request_text(
              clipboard(),
              [](GtkClipboard*, const gchar* text, gpointer data) {
                auto* responder = static_cast<std::shared_ptr<engine::Responder>*>(data);
                (*responder)->success(std::string(text ? text : ""));
                delete responder;
              },
              held);
        } else if (call.method == "setClipboardImage") {
          const engine::Value& bytes = call.arguments["bytes"];
          if (!bytes.isBytes()) {
            r->error("bad_arguments", "setClipboardImage needs bytes");
            return;
          }
          const engine::Value& name = call.arguments["name"];
          setImage(bytes.asBytes(), name.isString() ? name.asString() : std::string(), r);
        } else if (call.method == "getClipboardFormats") {
          gtk_clipboard_request_targets(
              clipboard(),
              [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer p) {
                auto* held = static_cast<Held*>(p);
                answerFormats(atoms, atoms ? count : 0, *held);
                delete held;
              },
              new Held(std::move(r)));
        } else if (call.method == "getClipboardData") {
          const engine::Value& format = call.arguments["format"];
          if (!format.isString() || !knownFormat(format.asString())) {
            r->error("bad_arguments", "getClipboardData needs one of the clipboard formats");
            return;
          }
          if (format.asString() == "text/plain") {
            gtk_clipboard_request_targets(
                clipboard(),
                [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer p) {
                  auto* held = static_cast<Held*>(p);
                  answerText(atoms, atoms ? count : 0, *held);
                  delete held;
                },
                new Held(std::move(r)));
          } else {
            requestData(format.asString(), r);
          }
        } else {
          r->notImplemented();
        }
      });
}

void nativeExtensionsPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<NativeExtensionsPlugin>(registrar.messenger()));
}

}  // namespace plugins
