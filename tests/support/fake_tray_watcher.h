// A minimal StatusNotifierWatcher (with a host) on the session bus, for tray tests.
// Owns `busName` (org.kde.StatusNotifierWatcher or com.canonical.StatusNotifierWatcher)
// and exports /StatusNotifierWatcher with RegisterStatusNotifierItem and the properties
// RegisteredStatusNotifierItems and IsStatusNotifierHostRegistered.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace testsupport {

class FakeTrayWatcher {
 public:
  explicit FakeTrayWatcher(std::string busName = "org.kde.StatusNotifierWatcher",
                           bool hostRegistered = true);
  ~FakeTrayWatcher();
  FakeTrayWatcher(const FakeTrayWatcher&) = delete;
  FakeTrayWatcher& operator=(const FakeTrayWatcher&) = delete;

  // True once the bus name is owned.
  bool ready() const { return owned_; }
  const std::vector<std::string>& items() const { return items_; }
  // Adds an item text as another process would register it.
  void addItem(const std::string& item) { items_.push_back(item); }
  void removeItem(const std::string& item) { std::erase(items_, item); }
  void setHostRegistered(bool registered) { hostRegistered_ = registered; }

 private:
  static void onMethodCall(GDBusConnection*, const char* sender, const char*, const char*,
                           const char* method, GVariant* params, GDBusMethodInvocation*, gpointer);
  static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char* property, GError**, gpointer);

  std::string busName_;
  bool hostRegistered_;
  bool owned_ = false;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  std::vector<std::string> items_;
};

}  // namespace testsupport
