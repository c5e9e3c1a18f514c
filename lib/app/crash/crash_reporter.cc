#include "app/crash/crash_reporter.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/async/completer.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"

namespace app {

namespace {

constexpr const char* kSdkName = "larkbay.native";
constexpr const char* kEnvelopeType = "application/x-sentry-envelope";
constexpr const char* kPendingFile = "crash-pending.envelope";
constexpr double kTraceEverything = 1.0;
constexpr int kHttpOk = 200;
constexpr int kHttpLastSuccess = 299;

SoupSession* session() {
  static SoupSession* s = soup_session_new();
  return s;
}

std::string typeName(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? readable.get() : typeid(e).name();
}

CrashEvent eventOf(std::exception_ptr error, const std::string& level) {
  CrashEvent event;
  event.level = level;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    event.exceptionType = typeName(e);
    event.exceptionValue = e.what();
  } catch (...) {
    event.exceptionType = "unknown";
  }
  return event;
}

std::terminate_handler gPreviousTerminate = nullptr;

}  // namespace

CrashReportOptions configureCrashReporting() {
  CrashReportOptions o;
  o.dsn = core::settings().crashReportDsn;
  o.tracesSampleRate = kTraceEverything;
  o.sendDefaultPii = true;
  o.release = "larkbay@" + core::packageVersion();
  return o;
}

CrashReporter& CrashReporter::instance() {
  static CrashReporter* reporter = new CrashReporter();
  return *reporter;
}

std::string CrashReporter::pendingReportPath() {
  return core::dataDirectory() + "/" + kPendingFile;
}

core::Task<void> CrashReporter::init(CrashReportOptions options, std::function<void()> app) {
  options_ = std::move(options);
  dsn_ = parseDsn(options_.dsn);
  if (!options_.dsn.empty() && !dsn_) core::appLog("crash reporting: the address is not valid");
  if (dsn_) {
    if (!gPreviousTerminate) gPreviousTerminate = std::set_terminate(onTerminate);
    sendPendingReport().detach();
  }
  if (app) runGuarded(app);
  co_return;
}

void CrashReporter::setUser(std::string userId) { userId_ = std::move(userId); }

ReportContext CrashReporter::context() const {
  ReportContext c;
  c.release = options_.release;
  c.environment = options_.environment;
  c.userId = userId_;
  c.sendDefaultPii = options_.sendDefaultPii;
  if (c.sendDefaultPii) c.hostName = g_get_host_name();
  c.secrets = {core::sessionToken};
  return c;
}

std::string CrashReporter::envelopeFor(const CrashEvent& event) const {
  const std::string now = utcTimestamp();
  auto json = buildEventJson(event, context(), newEventId(), now);
  return buildEnvelope(json, *dsn_, kSdkName, core::packageVersion(), now);
}

core::Task<bool> CrashReporter::captureMessage(std::string text, std::string level) {
  if (!dsn_) co_return false;
  CrashEvent event;
  event.level = std::move(level);
  event.message = std::move(text);
  std::string envelope = envelopeFor(event);
  co_return co_await send(std::move(envelope));
}

core::Task<bool> CrashReporter::captureException(std::exception_ptr error, std::string level) {
  if (!dsn_) co_return false;
  std::string envelope = envelopeFor(eventOf(std::move(error), level));
  co_return co_await send(std::move(envelope));
}

void CrashReporter::runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    core::appLog("crash reporting: the application raised an error");
    captureException(std::current_exception()).detach();
  }
}

namespace {

struct Post {
  core::Completer<bool> done;
  SoupMessage* message;
};

void onPosted(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Post> post(static_cast<Post*>(data));
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  bool ok = false;
  if (body) {
    const unsigned status = soup_message_get_status(post->message);
    ok = status >= kHttpOk && status <= kHttpLastSuccess;
    g_bytes_unref(body);
  } else {
    g_error_free(error);
  }
  g_object_unref(post->message);
  post->done.complete(ok);
}

}  // namespace

core::Task<bool> CrashReporter::send(std::string envelope) {
  SoupMessage* message = soup_message_new("POST", dsn_->envelopeUrl().c_str());
  if (!message) co_return false;
  const std::string auth = dsn_->authHeader(std::string(kSdkName) + "/" + core::packageVersion());
  soup_message_headers_replace(soup_message_get_request_headers(message), "X-Sentry-Auth",
                               auth.c_str());
  GBytes* bytes = g_bytes_new(envelope.data(), envelope.size());
  soup_message_set_request_body_from_bytes(message, kEnvelopeType, bytes);
  g_bytes_unref(bytes);
  auto* post = new Post{core::Completer<bool>(), message};
  core::Task<bool> answer = post->done.task();
  soup_session_send_and_read_async(session(), message, G_PRIORITY_DEFAULT, nullptr, onPosted, post);
  co_return co_await std::move(answer);
}

core::Task<void> CrashReporter::sendPendingReport() {
  const std::string path = pendingReportPath();
  std::ifstream in(path, std::ios::binary);
  if (!in) co_return;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::remove(path.c_str());
  std::string envelope = text.str();
  if (!envelope.empty()) co_await send(std::move(envelope));
}

void CrashReporter::onTerminate() {
  // The process ends after this; the report waits in a file for the next start.
  CrashReporter& self = instance();
  if (self.dsn_) {
    const std::string envelope = self.envelopeFor(eventOf(std::current_exception(), "fatal"));
    const std::string path = pendingReportPath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      const char* p = envelope.data();
      std::size_t left = envelope.size();
      while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::fsync(fd);
      ::close(fd);
    }
  }
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

std::string developerMessageTime(std::int64_t unixMicroseconds) {
  constexpr std::int64_t kMicrosPerSecond = 1000000;
  std::int64_t seconds = unixMicroseconds / kMicrosPerSecond;
  std::int64_t micro = unixMicroseconds % kMicrosPerSecond;
  if (micro < 0) {
    micro += kMicrosPerSecond;
    --seconds;
  }
  GDateTime* t = g_date_time_new_from_unix_local(seconds);
  if (!t) return "";
  std::unique_ptr<char, decltype(&g_free)> text(g_date_time_format(t, "%Y-%m-%d %H:%M:%S"), g_free);
  g_date_time_unref(t);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micro));
  return std::string(text ? text.get() : "") + fraction;
}

void sendDeveloperTestMessage() {
  std::string text = "DEBUG 页面测试消息" + developerMessageTime(g_get_real_time());
  CrashReporter::instance().captureMessage(std::move(text)).detach();
}

}  // namespace app
