/*
 * Keeps a process-wide set of secret strings and replaces them in text with a fixed mask. The
 * first hideInLogs call that has a secret also installs a GLib log handler for the listed domains,
 * which masks a message and passes it on to the default handler. One mutex guards both the set and
 * the one-time install, as log lines may come from other threads.
 */
#include "plugins/webrtc/secret_log.h"

#include <glib.h>

#include <mutex>
#include <set>

namespace plugins::webrtc {

namespace {

constexpr const char* kMask = "******";
// Log domains of the libraries under webrtcbin that may print a TURN credential.
constexpr const char* kMaskedDomains[] = {"libnice", "libnice-stun"};

std::mutex& secretsMutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& secrets() {
  static std::set<std::string> s;
  return s;
}

void maskingHandler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  const std::string masked = withSecretsHidden(message ? message : "");
  g_log_default_handler(domain, level, masked.c_str(), nullptr);
}

}  // namespace

void hideInLogs(const std::string& secret) {
  // An empty string is found at every position, so the replace loop in withSecretsHidden would not
  // end.
  if (secret.empty()) return;
  std::lock_guard lock(secretsMutex());
  static bool installed = false;
  if (!installed) {
    installed = true;
    for (const char* domain : kMaskedDomains) {
      g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                        maskingHandler, nullptr);
    }
  }
  secrets().insert(secret);
}

std::string withSecretsHidden(std::string text) {
  std::lock_guard lock(secretsMutex());
  for (const std::string& secret : secrets()) {
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), kMask);
    }
  }
  return text;
}

}  // namespace plugins::webrtc
