// Records the critical and warning lines GLib's log writes (every domain: GLib, GTK, ATK, the
// accessibility bridge) while it exists; they are still printed as before.
#pragma once

#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class GLibCriticals {
 public:
  GLibCriticals();
  ~GLibCriticals();
  GLibCriticals(const GLibCriticals&) = delete;
  GLibCriticals& operator=(const GLibCriticals&) = delete;

  // "Domain-CRITICAL: message" or "Domain-WARNING: message", in order.
  std::vector<std::string> lines() const;

 private:
  static void record(const gchar* domain, GLogLevelFlags level, const gchar* message,
                     gpointer self);

  GLogFunc previous_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
