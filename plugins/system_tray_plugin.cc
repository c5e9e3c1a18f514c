#include "plugins/system_tray_plugin.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <algorithm>

namespace plugins {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Desktops run one or the other watcher, some both: the item registers with each present.
constexpr const char* kWatcherNames[] = {"org.kde.StatusNotifierWatcher",
                                         "com.canonical.StatusNotifierWatcher"};
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr gint64 kDoubleClickUs = 400 * 1000;

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

int gItemCount = 0;

GVariant* emptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

SystemTrayPlugin::SystemTrayPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kSystemTrayChannel, engine::Side::Platform) {
  channel_.setMethodCallHandler([this](const engine::MethodCall& call,
                                       std::shared_ptr<engine::Responder> r) { handle(call, r); });
}

SystemTrayPlugin::~SystemTrayPlugin() { destroy(); }

void SystemTrayPlugin::handle(const engine::MethodCall& call,
                              std::shared_ptr<engine::Responder> r) {
  const std::string& m = call.method;
  if (m == "create") {
    std::string error;
    if (create(error)) {
      r->success();
    } else {
      r->error("unavailable", error);
    }
    return;
  }
  if (m == "destroy") {
    destroy();
    r->success();
    return;
  }
  if (!bus_) {
    r->error("not_created", "the tray icon does not exist");
    return;
  }
  if (m == "setIcon") {
    if (loadIcon(call.arguments["path"].asString())) {
      r->success();
    } else {
      r->error("icon_load_failed", "cannot load " + call.arguments["path"].asString());
    }
  } else if (m == "setToolTip") {
    tooltip_ = call.arguments["text"].asString();
    emitSignal("NewToolTip", nullptr);
    r->success();
  } else if (m == "setMenu") {
    setMenu(call.arguments["items"].asList());
    r->success();
  } else if (m == "show") {
    setStatus("Active");
    registerWithWatchers();
    r->success();
  } else if (m == "hide") {
    setStatus("Passive");
    r->success();
  } else if (m == "isVisible") {
    r->success(status_ == "Active");
  } else {
    r->notImplemented();
  }
}

bool SystemTrayPlugin::create(std::string& error) {
  if (bus_) return true;
  GError* err = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus_) {
    error = err ? err->message : "no session bus";
    g_clear_error(&err);
    return false;
  }
  introspection_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {
      &SystemTrayPlugin::onMethodCall, &SystemTrayPlugin::onGetProperty, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      bus_, kStatusNotifierItemPath, introspection_->interfaces[0], &vtable, this, nullptr, &err);
  if (!registration_) {
    error = err ? err->message : "cannot export the tray item";
    g_clear_error(&err);
    destroy();
    return false;
  }
  busName_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++gItemCount);
  nameOwner_ = g_bus_own_name_on_connection(bus_, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                            nullptr, nullptr, nullptr, nullptr);
  menuServer_ = dbusmenu_server_new(kTrayMenuPath);
  // A watcher that starts later (or restarts) must learn about the item again.
  for (const char* name : kWatcherNames) {
    watcherWatches_.push_back(g_bus_watch_name_on_connection(
        bus_, name, G_BUS_NAME_WATCHER_FLAGS_NONE, &SystemTrayPlugin::onWatcherAppeared,
        &SystemTrayPlugin::onWatcherVanished, this, nullptr));
  }
  return true;
}

void SystemTrayPlugin::destroy() {
  for (guint watch : watcherWatches_) g_bus_unwatch_name(watch);
  watcherWatches_.clear();
  presentWatchers_.clear();
  for (auto& [item, id] : itemIds_) g_signal_handlers_disconnect_by_data(item, this);
  itemIds_.clear();
  if (menuServer_) g_object_unref(menuServer_);
  menuServer_ = nullptr;
  if (menuRoot_) g_object_unref(menuRoot_);
  menuRoot_ = nullptr;
  if (nameOwner_) g_bus_unown_name(nameOwner_);
  nameOwner_ = 0;
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  registration_ = 0;
  if (introspection_) g_dbus_node_info_unref(introspection_);
  introspection_ = nullptr;
  if (iconPixmap_) g_variant_unref(iconPixmap_);
  iconPixmap_ = nullptr;
  if (bus_) g_object_unref(bus_);
  bus_ = nullptr;
  busName_.clear();
  status_ = "Passive";
}

bool SystemTrayPlugin::loadIcon(const std::string& path) {
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!loaded) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_has_alpha(loaded)
                          ? g_object_ref(loaded)
                          : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // The item protocol wants ARGB32 in network byte order; the pixbuf holds RGBA.
  std::vector<guchar> argb(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      guchar* q = argb.data() + (static_cast<size_t>(y) * width + x) * 4;
      q[0] = p[3];
      q[1] = p[0];
      q[2] = p[1];
      q[3] = p[2];
    }
  }
  g_object_unref(pixbuf);
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add(&builder, "(ii@ay)", width, height, bytes);
  if (iconPixmap_) g_variant_unref(iconPixmap_);
  iconPixmap_ = g_variant_ref_sink(g_variant_builder_end(&builder));
  emitSignal("NewIcon", nullptr);
  return true;
}

void SystemTrayPlugin::setMenu(const engine::ValueList& items) {
  for (auto& [item, id] : itemIds_) g_signal_handlers_disconnect_by_data(item, this);
  itemIds_.clear();
  if (menuRoot_) g_object_unref(menuRoot_);
  menuRoot_ = dbusmenu_menuitem_new();
  for (const engine::Value& entry : items) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (entry["type"].asString() == "separator") {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     entry["label"].asString().c_str());
      itemIds_[item] = entry["id"].asInt();
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(&SystemTrayPlugin::onMenuItemActivated), this);
    }
    dbusmenu_menuitem_child_append(menuRoot_, item);
    g_object_unref(item);  // the root holds it
  }
  dbusmenu_server_set_root(menuServer_, menuRoot_);
}

void SystemTrayPlugin::setStatus(const char* status) {
  if (status_ == status) return;
  status_ = status;
  emitSignal("NewStatus", g_variant_new("(s)", status));
}

void SystemTrayPlugin::registerWithWatchers() {
  for (const std::string& watcher : presentWatchers_) registerWithWatcher(watcher);
}

void SystemTrayPlugin::registerWithWatcher(const std::string& watcher) {
  if (!bus_ || status_ != "Active") return;
  // Each watcher answers on the interface named after itself.
  g_dbus_connection_call(bus_, watcher.c_str(), kWatcherPath, watcher.c_str(),
                         "RegisterStatusNotifierItem", g_variant_new("(s)", busName_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

void SystemTrayPlugin::emitSignal(const char* name, GVariant* args) {
  if (!bus_) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return;
  }
  g_dbus_connection_emit_signal(bus_, nullptr, kStatusNotifierItemPath, kItemInterface, name, args,
                                nullptr);
}

void SystemTrayPlugin::emitIconEvent(int kind) {
  channel_.invokeMethod("onIconEvent", engine::ValueMap{{"kind", kind}});
}

void SystemTrayPlugin::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                    const char* method, GVariant*,
                                    GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SystemTrayPlugin*>(data);
  const std::string m = method;
  if (m == "Activate") {
    const gint64 now = g_get_monotonic_time();
    const bool isDouble = now - self->lastActivate_ < kDoubleClickUs;
    self->lastActivate_ = isDouble ? 0 : now;
    self->emitIconEvent(isDouble ? 2 : 0);
  } else if (m == "ContextMenu") {
    self->emitIconEvent(1);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* SystemTrayPlugin::onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                          const char* property, GError**, gpointer data) {
  auto* self = static_cast<SystemTrayPlugin*>(data);
  const std::string p = property;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string("larkbay");
  if (p == "Title") return g_variant_new_string(self->tooltip_.c_str());
  if (p == "Status") return g_variant_new_string(self->status_.c_str());
  if (p == "IconName") return g_variant_new_string("");
  if (p == "IconPixmap")
    return self->iconPixmap_ ? g_variant_ref(self->iconPixmap_) : emptyPixmaps();
  if (p == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), self->tooltip_.c_str(), "");
  }
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path(kTrayMenuPath);
  return nullptr;
}

void SystemTrayPlugin::onWatcherAppeared(GDBusConnection*, const char* name, const char*,
                                         gpointer data) {
  auto* self = static_cast<SystemTrayPlugin*>(data);
  auto& present = self->presentWatchers_;
  if (std::find(present.begin(), present.end(), name) == present.end()) present.push_back(name);
  // A watcher that starts later (or restarts) learns about the item again.
  self->registerWithWatcher(name);
}

void SystemTrayPlugin::onWatcherVanished(GDBusConnection*, const char* name, gpointer data) {
  std::erase(static_cast<SystemTrayPlugin*>(data)->presentWatchers_, std::string(name));
}

void SystemTrayPlugin::onMenuItemActivated(DbusmenuMenuitem* item, guint, gpointer data) {
  auto* self = static_cast<SystemTrayPlugin*>(data);
  auto it = self->itemIds_.find(item);
  if (it == self->itemIds_.end()) return;
  self->channel_.invokeMethod("onMenuItemClicked", engine::ValueMap{{"id", it->second}});
}

void systemTrayPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<SystemTrayPlugin>(registrar.messenger()));
}

}  // namespace plugins
