// The one entry point for links: the program's own "liqiao://" scheme navigates inside
// the application, share links resolve to a user, group or bot card, everything else goes
// to the desktop's URL launcher (http and https only). Main loop only.
//
//   app::openLink("https://example.com/a");                 // the desktop's browser
//   app::openLink("liqiao://chat-add?id=5&type=user");      // the add card of user 5
//
// The free functions act on the application's container; LinkOpener does the same on the
// container it was made for.
#pragma once

#include <map>
#include <string>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace app {

// Passed through to the URL launcher unchanged.
enum class LaunchMode { platformDefault, externalApplication };

// Holds the container whose navigation holders the links write; its state is always false.
class LinkOpener : public core::Notifier<bool> {
 public:
  explicit LinkOpener(core::Container& container);
  core::Container& container() { return container_; }
  // Never fails visibly: an address the desktop cannot open has no effect.
  void openLink(const std::string& link, LaunchMode mode = LaunchMode::platformDefault);

 private:
  core::Container& container_;
};

extern const core::Provider<LinkOpener> linkOpenerProvider;

void openLink(const std::string& link, LaunchMode mode = LaunchMode::platformDefault);

// "liqiao://post-detail?id=", "alley-detail", "ad", "chat-add"; anything else, and ids
// that are not decimal, do nothing.
core::Task<void> handleAppSchemeLink(std::string link);
core::Task<void> handleAppSchemeLink(core::Container& container, std::string link);

// A share link (or any address the desktop hands over): key/ts resolve through the
// service, else ct/id open the card directly, else nothing.
void openShareLinkUri(const std::string& uri);

// Loading indicator, POST v1/share/info, then the card (code 1) or "分享链接有误".
core::Task<void> resolveShareKey(std::string key, std::string ts);

// "1" user, "2" group, "3" bot (anything else: user); the add card as a modal dialog on the
// root navigator's window. Without a navigator nothing happens.
void openChatByTypeCode(const std::string& chatTypeCode, const std::string& chatId);

// "https://" + web site host + path + query (values escaped). A path not starting with "/"
// gets one, so the host is always the web site's.
std::string webSiteUri(const std::string& path,
                       const std::map<std::string, std::string>& query = {});
inline std::string webSiteLink(const std::string& path,
                               const std::map<std::string, std::string>& query = {}) {
  return webSiteUri(path, query);
}

// The launcher's canLaunch, then launch; false when it cannot. An https address of the
// activity site carries the session token as the "token" header; no other address does.
core::Task<bool> launchUrl(std::string url, LaunchMode mode = LaunchMode::platformDefault);

}  // namespace app
