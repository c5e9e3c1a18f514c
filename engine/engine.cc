#include "engine/engine.h"

#include <dlfcn.h>

#include <cstdlib>

namespace engine {

namespace {

std::string executableDir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return ".";
  gchar* dir = g_path_get_dirname(exe);
  std::string result = dir;
  g_free(dir);
  g_free(exe);
  return result;
}

}  // namespace

std::shared_ptr<Project> Project::create() {
  auto project = std::make_shared<Project>();
  const char* overridden = g_getenv(kAppLibraryEnv);
  project->libraryPath_ = (overridden && *overridden) ? std::string(overridden)
                                                      : executableDir() + "/lib/libappcore.so";
  return project;
}

Registrar::Registrar(View& view, std::string pluginName)
    : view_(view), pluginName_(std::move(pluginName)) {}

std::shared_ptr<Messenger> Registrar::messenger() const { return view_.messenger(); }

GtkWidget* Registrar::view() const { return view_.widget(); }

GtkWindow* Registrar::window() const {
  GtkWidget* top = gtk_widget_get_toplevel(view_.widget());
  return (top && GTK_IS_WINDOW(top)) ? GTK_WINDOW(top) : nullptr;
}

void Registrar::keepAlive(std::shared_ptr<void> plugin) {
  view_.plugins_.push_back(std::move(plugin));
}

std::unique_ptr<Registrar> PluginRegistry::getRegistrarForPlugin(const std::string& pluginName) {
  names_.push_back(pluginName);
  return std::make_unique<Registrar>(view_, pluginName);
}

View::View(std::shared_ptr<Project> project)
    : project_(std::move(project)), messenger_(Messenger::create()), registry_(*this) {
  widget_ = gtk_event_box_new();
  gtk_widget_set_can_focus(widget_, TRUE);
  g_object_set_data(G_OBJECT(widget_), "engine-view", this);
  g_signal_connect(widget_, "destroy", G_CALLBACK(&View::onDestroy), this);
  startSource_ = g_idle_add(&View::startApplication, this);
}

View::~View() {
  if (startSource_) g_source_remove(startSource_);
  // Plugins go first, in reverse order of registration, while the widget still exists.
  while (!plugins_.empty()) plugins_.pop_back();
}

View* View::create(std::shared_ptr<Project> project) { return new View(std::move(project)); }

View* View::fromWidget(GtkWidget* widget) {
  return static_cast<View*>(g_object_get_data(G_OBJECT(widget), "engine-view"));
}

void View::onDestroy(GtkWidget* widget, gpointer self) {
  g_object_set_data(G_OBJECT(widget), "engine-view", nullptr);
  delete static_cast<View*>(self);
}

gboolean View::startApplication(gpointer data) {
  auto* self = static_cast<View*>(data);
  self->startSource_ = 0;
  const std::string& path = self->project_->libraryPath();
  // The library stays loaded for the life of the process.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    g_printerr("larkbay: cannot load the application library %s: %s\n", path.c_str(), dlerror());
    std::exit(1);
  }
  auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, kEntrySymbol));
  if (!entry) {
    g_printerr("larkbay: the application library %s has no entry %s\n", path.c_str(), kEntrySymbol);
    std::exit(1);
  }
  EntryContext context{kEntryAbiVersion, self->project_->entryArguments(), self->messenger_,
                       self->widget_};
  entry(&context);
  return G_SOURCE_REMOVE;
}

}  // namespace engine
