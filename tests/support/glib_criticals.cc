#include "tests/support/glib_criticals.h"

namespace testsupport {

// GLib gives back the handler it replaces but not its data: nothing here installs one that
// needs data, and GLib's own takes none.
GLibCriticals::GLibCriticals()
    : previous_(g_log_set_default_handler(&GLibCriticals::record, this)) {}

GLibCriticals::~GLibCriticals() { g_log_set_default_handler(previous_, nullptr); }

std::vector<std::string> GLibCriticals::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void GLibCriticals::record(const gchar* domain, GLogLevelFlags level, const gchar* message,
                           gpointer data) {
  auto* self = static_cast<GLibCriticals*>(data);
  const bool critical = (level & G_LOG_LEVEL_CRITICAL) != 0;
  if (critical || (level & G_LOG_LEVEL_WARNING) != 0) {
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back(std::string(domain ? domain : "") +
                           (critical ? "-CRITICAL: " : "-WARNING: ") + (message ? message : ""));
  }
  self->previous_(domain, level, message, nullptr);
}

}  // namespace testsupport
