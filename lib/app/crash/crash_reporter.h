// The crash reporter: sends events to the crash-report server over the Sentry envelope
// protocol. With no (or a malformed) address it sends nothing.
//
//   co_await CrashReporter::instance().init(options, [] { runRootApp(); });
//   CrashReporter::instance().setUser(userId);
//   co_await CrashReporter::instance().captureMessage("DEBUG ...");
//
// init() runs the application inside its error zone: an exception that escapes it is
// reported; a termination by an uncaught exception writes its report to a file in the
// data folder, which the next start sends. Reports never carry the session token (it is
// filtered out of every text), passwords or message texts. Main loop only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/crash/crash_event.h"
#include "app/crash/dsn.h"
#include "core/async/task.h"

namespace app {

struct CrashReportOptions {
  std::string dsn;
  double tracesSampleRate = 0;
  bool sendDefaultPii = false;
  std::string release;
  std::string environment = "production";
};

// The options of the start-up: the configured address, every transaction traced, default
// personal data on.
CrashReportOptions configureCrashReporting();

class CrashReporter {
 public:
  static CrashReporter& instance();

  core::Task<void> init(CrashReportOptions options, std::function<void()> app);
  const CrashReportOptions& options() const { return options_; }
  bool enabled() const { return dsn_.has_value(); }

  void setUser(std::string userId);
  const std::string& userId() const { return userId_; }

  // Each completes with whether the server took the report (false when disabled).
  core::Task<bool> captureMessage(std::string text, std::string level = "info");
  core::Task<bool> captureException(std::exception_ptr error, std::string level = "error");

  // Runs fn; an exception that escapes it is reported, not rethrown.
  void runGuarded(const std::function<void()>& fn);

  // Where a report of a fatal termination waits for the next start.
  static std::string pendingReportPath();

 private:
  CrashReporter() = default;
  ReportContext context() const;
  std::string envelopeFor(const CrashEvent& event) const;
  core::Task<bool> send(std::string envelope);
  core::Task<void> sendPendingReport();
  static void onTerminate();

  CrashReportOptions options_;
  std::optional<Dsn> dsn_;
  std::string userId_;
};

// The developer page's check that reports arrive: "DEBUG 页面测试消息" and the local time.
void sendDeveloperTestMessage();
// "1999-01-02 03:04:05.678901" for the given local time in microseconds since the epoch.
std::string developerMessageTime(std::int64_t unixMicroseconds);

}  // namespace app
