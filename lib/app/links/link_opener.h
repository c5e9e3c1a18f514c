// The one entry point for links: the program's own "liqiao://" scheme navigates inside
// the application, share links resolve to a user, group or bot card, everything else goes
// to the desktop's URL launcher (http and https only). Main loop only.
#pragma once

#include <map>
#include <string>

#include "core/async/task.h"

namespace app {

// Passed through to the URL launcher unchanged.
enum class LaunchMode { platformDefault, externalApplication };

// Never fails visibly: an address the desktop cannot open has no effect.
void openLink(const std::string& link, LaunchMode mode = LaunchMode::platformDefault);

// "liqiao://post-detail?id=", "alley-detail", "ad", "chat-add"; anything else does nothing.
core::Task<void> handleAppSchemeLink(std::string link);

// A share link (or any address the desktop hands over): key/ts resolve through the
// service, ct/id open the card directly.
void openShareLinkUri(const std::string& uri);

// "1" user, "2" group, "3" bot (anything else: user); opens the add card on the root window.
void openChatByTypeCode(const std::string& chatTypeCode, const std::string& chatId);

// "https://" + web site host + path + query.
std::string webSiteUri(const std::string& path,
                       const std::map<std::string, std::string>& query = {});

// The launcher's canLaunch, then launch; false when it cannot.
core::Task<bool> launchUrl(std::string url, LaunchMode mode = LaunchMode::platformDefault);

}  // namespace app
