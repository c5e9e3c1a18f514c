#include "app/root/toolkit_setup.h"

#include <glib.h>

#include <clocale>

#include "core/log/log.h"

namespace app {

namespace {
constexpr const char* kLanguage = "zh_CN";
// Used when zh_CN.UTF-8 is not generated on this system: texts still come from the zh_CN
// catalogues through LANGUAGE, which needs a locale other than C.
constexpr const char* kFallbackLocale = "C.UTF-8";
}  // namespace

void configureToolkit() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!g_get_application_name() || std::string(g_get_application_name()) != kApplicationName) {
    g_set_application_name(kApplicationName);
  }
  g_setenv("LANGUAGE", kLanguage, TRUE);
  if (!std::setlocale(LC_ALL, kLocale)) {
    core::appLog(std::string("locale ") + kLocale + " is not installed");
    std::setlocale(LC_ALL, kFallbackLocale);
  }
  // Numbers in files and protocols are written with '.', whatever the locale.
  std::setlocale(LC_NUMERIC, "C");
}

std::string messagesLocale() {
  const char* current = std::setlocale(LC_MESSAGES, nullptr);
  return current ? current : "";
}

}  // namespace app
