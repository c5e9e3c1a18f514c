/*
 * Asks two tray watchers on the session bus whether they have a host and an item owned by this
 * process. A private connection is opened, both watchers get a property query, and each usable
 * reply turns into a walk over item owners whose process ids are compared with our own. All
 * callbacks share one Check, and each walk reports to it exactly once, which is what brings the
 * count down to an answer. The awaiting coroutine then marks the check inactive and closes the
 * connection, so remaining callbacks wind down without new calls.
 */
#include "app/tray/status_notifier_host.h"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/completer.h"
#include "core/async/race.h"

namespace app {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kWatcherCount = 2;

// One check: its client, the watchers still outstanding and the overall answer. Every
// callback holds a reference, so late answers find it alive and see it inactive.
struct Check {
  GDBusConnection* bus = nullptr;
  bool active = true;
  int outstanding = kWatcherCount;
  core::Completer<bool> answer;

  ~Check() {
    if (bus) g_object_unref(bus);
  }
  // True settles the check at once, while false counts only from the last watcher: two false
  // answers take outstanding from 2 to 1, then to 0, and only the second completes it.
  void watcherAnswered(bool value) {
    --outstanding;
    if (value || outstanding == 0) answer.complete(value);
  }
};

// The items of one watcher, resolved to their owners one by one.
struct ItemWalk {
  std::shared_ptr<Check> check;
  std::vector<std::string> owners;
  std::size_t next = 0;
};

void resolveNext(std::unique_ptr<ItemWalk> walk);

void onPid(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ItemWalk> walk(static_cast<ItemWalk*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply) {
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    if (walk->check->active && pid == static_cast<guint32>(getpid())) {
      walk->check->watcherAnswered(true);
      return;
    }
  }
  // An owner that cannot be resolved is skipped.
  resolveNext(std::move(walk));
}

void resolveNext(std::unique_ptr<ItemWalk> walk) {
  if (!walk->check->active || walk->next >= walk->owners.size()) {
    walk->check->watcherAnswered(false);
    return;
  }
  // The index moves on before the call, so onPid can simply come back here. Owner and bus are read
  // out first because walk.release() in the argument list empties the pointer, and the order in
  // which arguments are evaluated is unspecified.
  const std::string owner = walk->owners[walk->next++];
  GDBusConnection* bus = walk->check->bus;
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                         g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &onPid, walk.release());
}

// The owners named by the registered items ("owner/path" or a bare bus name).
bool readWatcher(GVariant* properties, std::vector<std::string>& owners) {
  GVariant* props = nullptr;
  g_variant_get(properties, "(@a{sv})", &props);
  GVariant* host = g_variant_lookup_value(props, "IsStatusNotifierHostRegistered", nullptr);
  GVariant* items = g_variant_lookup_value(props, "RegisteredStatusNotifierItems", nullptr);
  // Property values are variants of any type, so the type is checked before the boolean is read; a
  // missing property comes back null and counts as not shown.
  const bool hostShown =
      host && g_variant_is_of_type(host, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(host);
  const bool itemsOk = items && g_variant_is_of_type(items, G_VARIANT_TYPE_ARRAY);
  if (hostShown && itemsOk) {
    GVariantIter iter;
    g_variant_iter_init(&iter, items);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
      if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING)) {
        const std::string item = g_variant_get_string(child, nullptr);
        // ":1.42/Item" gives ":1.42"; without a slash find returns npos and the whole name is
        // kept; "/Item" gives an empty owner, which is skipped.
        const std::string owner = item.substr(0, item.find('/'));
        if (!owner.empty()) owners.push_back(owner);
      }
      g_variant_unref(child);
    }
  }
  if (host) g_variant_unref(host);
  if (items) g_variant_unref(items);
  g_variant_unref(props);
  return hostShown && itemsOk;
}

void onWatcherProperties(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ItemWalk> walk(static_cast<ItemWalk*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply || !walk->check->active) {
    if (reply) g_variant_unref(reply);
    walk->check->watcherAnswered(false);
    return;
  }
  const bool shown = readWatcher(reply, walk->owners);
  g_variant_unref(reply);
  if (!shown) {
    walk->check->watcherAnswered(false);
    return;
  }
  resolveNext(std::move(walk));
}

void askWatcher(const std::shared_ptr<Check>& check, const char* watcher) {
  auto walk = std::make_unique<ItemWalk>();
  walk->check = check;
  g_dbus_connection_call(check->bus, watcher, kWatcherPath, "org.freedesktop.DBus.Properties",
                         "GetAll", g_variant_new("(s)", watcher), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &onWatcherProperties,
                         walk.release());
}

struct Opening {
  std::shared_ptr<Check> check;
};

void onBusOpened(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
  auto& check = opening->check;
  check->bus = g_dbus_connection_new_for_address_finish(result, nullptr);
  // If the caller has already given up, it saw no connection to close, so this late one is closed
  // here. No watcher has been asked yet, so the answer is completed directly instead of counted
  // down.
  if (!check->bus || !check->active) {
    if (check->bus) g_dbus_connection_close(check->bus, nullptr, nullptr, nullptr);
    check->answer.complete(false);
    return;
  }
  // The number of calls here must equal kWatcherCount, or the countdown would end too early or not
  // at all.
  askWatcher(check, kKdeWatcher);
  askWatcher(check, kCanonicalWatcher);
}

core::Task<bool> awaitAnswer(std::shared_ptr<Check> check) {
  auto answer = check->answer.task();
  auto limited = core::withTimeout(std::move(answer), kStatusNotifierCheckLimit);
  co_return co_await std::move(limited);
}

}  // namespace

core::Task<bool> isStatusNotifierHostRegistered() {
  auto check = std::make_shared<Check>();
  bool registered = false;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address) {
    // A client of its own, so that closing it cannot disturb the shared connection.
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &onBusOpened, new Opening{check});
    g_free(address);
    try {
      auto wait = awaitAnswer(check);
      registered = co_await std::move(wait);
    } catch (const std::exception&) {
      registered = false;
    }
  }
  // Cleared before closing, so calls that end because of the close find the check inactive and
  // stop. If the connection is still opening, bus is null and onBusOpened closes it.
  check->active = false;
  if (check->bus) g_dbus_connection_close(check->bus, nullptr, nullptr, nullptr);
  co_return registered;
}

}  // namespace app
