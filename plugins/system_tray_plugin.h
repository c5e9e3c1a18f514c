// System tray: a StatusNotifierItem on the session bus with its menu exported through
// dbusmenu. Channel "system_tray":
//   create                      -> claims a bus name and exports the item (not yet shown)
//   setIcon {path}              -> the icon from a PNG file
//   setToolTip {text}
//   setMenu {items: [{id, label, type: "normal"|"separator"}]}
//   show / hide                 -> status Active / Passive; show registers with the watchers
//   isVisible                   -> bool
//   destroy                     -> unexports everything
// Events to the app on the same channel: "onIconEvent" {kind: 0 click, 1 right click,
// 2 double click} and "onMenuItemClicked" {id}.
#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace plugins {

inline constexpr const char* kSystemTrayChannel = "system_tray";
inline constexpr const char* kStatusNotifierItemPath = "/StatusNotifierItem";
inline constexpr const char* kTrayMenuPath = "/MenuBar";

class SystemTrayPlugin {
 public:
  explicit SystemTrayPlugin(std::shared_ptr<engine::Messenger> messenger);
  ~SystemTrayPlugin();
  SystemTrayPlugin(const SystemTrayPlugin&) = delete;
  SystemTrayPlugin& operator=(const SystemTrayPlugin&) = delete;

  // The bus name the item owns ("" before create).
  const std::string& busName() const { return busName_; }

 private:
  void handle(const engine::MethodCall& call, std::shared_ptr<engine::Responder> r);
  bool create(std::string& error);
  void destroy();
  bool loadIcon(const std::string& path);
  void setMenu(const engine::ValueList& items);
  void setStatus(const char* status);
  void registerWithWatchers();
  void registerWithWatcher(const std::string& watcher);
  void emitSignal(const char* name, GVariant* args);
  void emitIconEvent(int kind);

  static void onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                           gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char* property, GError**, gpointer self);
  static void onWatcherAppeared(GDBusConnection*, const char* name, const char*, gpointer self);
  static void onWatcherVanished(GDBusConnection*, const char* name, gpointer self);
  static void onMenuItemActivated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

  engine::MethodChannel channel_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* introspection_ = nullptr;
  guint registration_ = 0;
  guint nameOwner_ = 0;
  std::vector<guint> watcherWatches_;
  std::vector<std::string> presentWatchers_;  // the watchers on the bus now
  std::string busName_;
  std::string status_ = "Passive";
  std::string tooltip_;
  GVariant* iconPixmap_ = nullptr;  // a(iiay)
  DbusmenuServer* menuServer_ = nullptr;
  DbusmenuMenuitem* menuRoot_ = nullptr;
  std::map<DbusmenuMenuitem*, std::int64_t> itemIds_;
  gint64 lastActivate_ = 0;
};

void systemTrayPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
