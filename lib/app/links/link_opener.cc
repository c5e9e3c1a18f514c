#include "app/links/link_opener.h"

#include <glib.h>

#include "app/app_container.h"
#include "app/links/link_rules.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"

namespace app {

namespace {

constexpr const char* kUrlLauncherChannel = "url_launcher";
constexpr const char* kAppScheme = "liqiao://";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

const char* modeName(LaunchMode mode) {
  return mode == LaunchMode::externalApplication ? "externalApplication" : "platformDefault";
}

std::string escaped(const std::string& text) {
  gchar* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = out;
  g_free(out);
  return result;
}

core::Task<void> openExternal(std::string link, LaunchMode mode) {
  std::string address = externalAddress(link);
  co_await launchUrl(std::move(address), mode);
}

}  // namespace

const core::Provider<LinkOpener> linkOpenerProvider{
    "linkOpenerProvider", [](core::Container& c) { return core::makeHolder<LinkOpener>(c); }};

LinkOpener::LinkOpener(core::Container& container)
    : Notifier(false, "link opener disposed"), container_(container) {}

void LinkOpener::openLink(const std::string& link, LaunchMode mode) {
  if (startsWith(link, kAppScheme)) {
    spawn(handleAppSchemeLink(container_, link));
    return;
  }
  if (startsWith(link, "https://" + core::settings().shareLinkHost + "/share")) {
    openShareLinkUri(link);
    return;
  }
  spawn(openExternal(link, mode));
}

void openLink(const std::string& link, LaunchMode mode) {
  appContainer().get(linkOpenerProvider)->openLink(link, mode);
}

core::Task<void> handleAppSchemeLink(std::string link) {
  co_await handleAppSchemeLink(appContainer(), std::move(link));
}

core::Task<bool> launchUrl(std::string url, LaunchMode mode) {
  try {
    engine::ValueMap query;
    query["url"] = url;
    engine::Value canArgs(std::move(query));
    std::string channel = kUrlLauncherChannel;
    std::string canMethod = "canLaunch";
    engine::Value can = co_await core::invokePlatform(channel, canMethod, std::move(canArgs));
    if (!can.isBool() || !can.asBool()) co_return false;

    engine::ValueMap headers;
    if (isHttpsAddressOfHost(url, core::settings().activityHost)) {
      headers["token"] = core::sessionToken;
    }
    engine::ValueMap launch;
    launch["url"] = url;
    launch["mode"] = std::string(modeName(mode));
    launch["enableJavaScript"] = true;
    launch["enableDomStorage"] = true;
    launch["headers"] = std::move(headers);
    engine::Value launchArgs(std::move(launch));
    std::string launchMethod = "launch";
    engine::Value done =
        co_await core::invokePlatform(channel, launchMethod, std::move(launchArgs));
    co_return done.isBool() && done.asBool();
  } catch (const std::exception& e) {
    core::appLog(std::string("launchUrl failed: ") + e.what());
  }
  co_return false;
}

std::string webSiteUri(const std::string& path, const std::map<std::string, std::string>& query) {
  std::string uri = "https://" + core::settings().webSiteHost;
  if (!path.empty() && path[0] != '/') uri += '/';
  uri += path;
  char separator = '?';
  for (const auto& [key, value] : query) {
    uri += separator;
    uri += escaped(key) + "=" + escaped(value);
    separator = '&';
  }
  return uri;
}

}  // namespace app
