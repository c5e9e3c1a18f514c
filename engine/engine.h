// Our embedding layer: a Project names the application library and its entry arguments,
// a View is the GtkWidget the application draws into, and the view's PluginRegistry hands
// out Registrars through which the native plugins attach their method channels.
// When the view is created, the engine loads the application library in a later main-loop
// turn (after the runner has registered the plugins) and calls its one exported entry.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/method_channel.h"

namespace engine {

// What the application's entry receives. The application copies what it keeps.
struct EntryContext {
  int abiVersion;
  std::vector<std::string> arguments;
  std::shared_ptr<Messenger> messenger;
  GtkWidget* view;  // a GtkBin that the application fills with its one child
};

inline constexpr int kEntryAbiVersion = 1;
inline constexpr const char* kEntrySymbol = "larkbay_app_entry";
using EntryFunction = void (*)(const EntryContext*);

// Environment variable naming another application library (used by tests).
inline constexpr const char* kAppLibraryEnv = "LARKBAY_APP_LIBRARY";

class Project {
 public:
  // The library is $LARKBAY_APP_LIBRARY when set, else lib/libappcore.so next to the program.
  static std::shared_ptr<Project> create();

  void setEntryArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  const std::vector<std::string>& entryArguments() const { return arguments_; }
  const std::string& libraryPath() const { return libraryPath_; }
  void setLibraryPath(std::string path) { libraryPath_ = std::move(path); }

 private:
  std::string libraryPath_;
  std::vector<std::string> arguments_;
};

class View;

class Registrar {
 public:
  Registrar(View& view, std::string pluginName);
  const std::string& pluginName() const { return pluginName_; }
  std::shared_ptr<Messenger> messenger() const;
  GtkWidget* view() const;
  // The top-level window that holds the view (null before the view is placed in one).
  GtkWindow* window() const;
  // Keeps a plugin object alive as long as the view.
  void keepAlive(std::shared_ptr<void> plugin);

 private:
  View& view_;
  std::string pluginName_;
};

class PluginRegistry {
 public:
  explicit PluginRegistry(View& view) : view_(view) {}
  std::unique_ptr<Registrar> getRegistrarForPlugin(const std::string& pluginName);
  // Names in the order registrars were asked for.
  const std::vector<std::string>& pluginNames() const { return names_; }

 private:
  View& view_;
  std::vector<std::string> names_;
};

class View {
 public:
  // The view belongs to its widget and is destroyed with it.
  static View* create(std::shared_ptr<Project> project);
  static View* fromWidget(GtkWidget* widget);

  GtkWidget* widget() const { return widget_; }
  PluginRegistry& registry() { return registry_; }
  std::shared_ptr<Messenger> messenger() const { return messenger_; }
  const Project& project() const { return *project_; }

 private:
  friend class Registrar;
  explicit View(std::shared_ptr<Project> project);
  ~View();
  static void onDestroy(GtkWidget* widget, gpointer self);
  static gboolean startApplication(gpointer self);

  std::shared_ptr<Project> project_;
  std::shared_ptr<Messenger> messenger_;
  PluginRegistry registry_;
  GtkWidget* widget_ = nullptr;
  std::vector<std::shared_ptr<void>> plugins_;
  guint startSource_ = 0;
};

}  // namespace engine
