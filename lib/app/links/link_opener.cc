#include "app/links/link_opener.h"

namespace app {

// Declarations first so that the shell can build against them; the rules follow.
void openLink(const std::string&, LaunchMode) {}
core::Task<void> handleAppSchemeLink(std::string) { co_return; }
void openShareLinkUri(const std::string&) {}
void openChatByTypeCode(const std::string&, const std::string&) {}
std::string webSiteUri(const std::string&, const std::map<std::string, std::string>&) { return {}; }
core::Task<bool> launchUrl(std::string, LaunchMode) { co_return false; }

}  // namespace app
