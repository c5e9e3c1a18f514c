#include "runner/my_application.h"

#include "engine/engine.h"
#include "plugins/app_links_plugin.h"
#include "runner/plugin_registrant.h"
#include "runner/title_style.h"

namespace {
constexpr const char* kApplicationId = "com.qiaolink.app";
constexpr const char* kWindowTitle = "larkbay";
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  char** entry_arguments;
  GtkWindow* window;  // the one window, once built; weak
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // A later start of the program activates this instance: its window comes forward (also
  // from the tray) instead of a second one being built.
  if (self->window) {
    gtk_window_present(self->window);
    return;
  }
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  self->window = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&self->window));

  runner_set_up_title(window, runner_use_header_bar_for_screen(gtk_window_get_screen(window)),
                      kWindowTitle);

  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  gtk_widget_show(GTK_WIDGET(window));

  std::shared_ptr<engine::Project> project = engine::Project::create();
  std::vector<std::string> arguments;
  for (char** arg = self->entry_arguments; arg && *arg; ++arg) arguments.push_back(*arg);
  project->setEntryArguments(std::move(arguments));

  engine::View* view = engine::View::create(project);
  gtk_widget_show(view->widget());
  gtk_container_add(GTK_CONTAINER(window), view->widget());

  fl_register_plugins(view->registry());

  gtk_widget_grab_focus(view->widget());
  project.reset();
}

// A link opened while the program runs arrives here, handed over by the later start: the
// app gets it as an incoming link and the window comes forward.
static void my_application_open(GApplication* application, GFile** files, gint n_files,
                                const gchar*) {
  MyApplication* self = MY_APPLICATION(application);
  if (!self->window) g_application_activate(application);
  for (gint i = 0; i < n_files; ++i) {
    g_autofree gchar* uri = g_file_get_uri(files[i]);
    if (plugins::AppLinksPlugin::findAppLink({uri})) plugins::deliverAppLink(uri);
  }
  if (self->window) gtk_window_present(self->window);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name is not handed on.
  self->entry_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  if (g_application_get_is_remote(application)) {
    // Another instance runs: it gets our link (or just comes forward) and this one ends.
    std::vector<std::string> given;
    for (char** arg = self->entry_arguments; arg && *arg; ++arg) given.push_back(*arg);
    if (auto link = plugins::AppLinksPlugin::findAppLink(given)) {
      g_autoptr(GFile) file = g_file_new_for_uri(link->c_str());
      GFile* files[] = {file};
      g_application_open(application, files, 1, "");
    } else {
      g_application_activate(application);
    }
    *exit_status = 0;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->open = my_application_open;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) { self->window = nullptr; }

MyApplication* my_application_new() {
  // One instance per session: a later start hands its link over and exits.
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId,
                                     "flags", G_APPLICATION_HANDLES_OPEN, nullptr));
}
