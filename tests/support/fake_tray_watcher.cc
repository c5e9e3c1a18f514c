#include "tests/support/fake_tray_watcher.h"

#include <stdexcept>

namespace testsupport {

namespace {

std::string introspection(const std::string& interface) {
  return "<node><interface name='" + interface +
         "'>"
         "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' "
         "direction='in'/></method>"
         "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' "
         "direction='in'/></method>"
         "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
         "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
         "<property name='ProtocolVersion' type='i' access='read'/>"
         "</interface></node>";
}

}  // namespace

FakeTrayWatcher::FakeTrayWatcher(std::string busName, bool hostRegistered)
    : busName_(std::move(busName)), hostRegistered_(hostRegistered) {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) throw std::runtime_error("no session bus (run the tests under dbus-run-session)");
  info_ = g_dbus_node_info_new_for_xml(introspection(busName_).c_str(), nullptr);
  static const GDBusInterfaceVTable vtable = {
      &FakeTrayWatcher::onMethodCall, &FakeTrayWatcher::onGetProperty, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr, nullptr);
  owner_ = g_bus_own_name_on_connection(
      bus_, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<FakeTrayWatcher*>(self)->owned_ = true;
      },
      nullptr, this, nullptr);
}

FakeTrayWatcher::~FakeTrayWatcher() {
  if (owner_) g_bus_unown_name(owner_);
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (info_) g_dbus_node_info_unref(info_);
  if (bus_) g_object_unref(bus_);
}

void FakeTrayWatcher::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                   const char* method, GVariant* params,
                                   GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakeTrayWatcher*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const char* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    self->items_.push_back(std::string(service) + "/StatusNotifierItem");
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeTrayWatcher::onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                         const char* property, GError**, gpointer data) {
  auto* self = static_cast<FakeTrayWatcher*>(data);
  if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& item : self->items_) g_variant_builder_add(&b, "s", item.c_str());
    return g_variant_builder_end(&b);
  }
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
    return g_variant_new_boolean(self->hostRegistered_);
  }
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return nullptr;
}

}  // namespace testsupport
