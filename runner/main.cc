#include "runner/my_application.h"

namespace {

// GDK on X11 opens GLX when it picks its visuals (unless another GTK client left them on the
// root window), which maps Mesa and LLVM into the process for good. Nothing here draws with
// GL, so GDK starts without it; programs started from here get the user's setting back.
constexpr const char* kGdkGlEnv = "GDK_GL";
constexpr const char* kGdkGlOff = "disable";

bool gGlTurnedOff = false;

void restoreGlSetting(GApplication*, gpointer) {
  if (gGlTurnedOff) g_unsetenv(kGdkGlEnv);
  gGlTurnedOff = false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!g_getenv(kGdkGlEnv)) gGlTurnedOff = g_setenv(kGdkGlEnv, kGdkGlOff, FALSE);
  g_autoptr(MyApplication) app = my_application_new();
  // Runs after the class handler, which has opened the display by then.
  g_signal_connect(app, "startup", G_CALLBACK(restoreGlSetting), nullptr);
  return g_application_run(G_APPLICATION(app), argc, argv);
}
