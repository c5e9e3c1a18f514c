#include "plugins/native_extensions_plugin.h"

#include <gtk/gtk.h>

namespace plugins {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void setImage(const engine::Bytes& png, const std::shared_ptr<engine::Responder>& r) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
                  gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    gtk_clipboard_set_image(clipboard(), pixbuf);
    r->success();
  } else {
    r->error("bad_image", error ? error->message : "not an image");
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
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
          setImage(bytes.asBytes(), r);
        } else {
          r->notImplemented();
        }
      });
}

void nativeExtensionsPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<NativeExtensionsPlugin>(registrar.messenger()));
}

}  // namespace plugins
