#include "ui/share/share_services.h"

#include "core/config/settings.h"
#include "core/session/session.h"
#include "ui/avatar/avatar.h"
#include "ui/share/share_api.h"

namespace ui {

namespace {

core::Task<bool> noForwardDialog(std::string, ShareChatType) { co_return false; }

ShareCardServices defaults() {
  ShareCardServices s;
  s.createShareLink = createShareLink;
  s.showLoading = [] {};
  s.dismissLoading = [] {};
  s.toast = [](const std::string&, std::chrono::milliseconds) {};
  s.removeAllToasts = [] {};
  s.openForwardDialog = noForwardDialog;
  s.avatar = [](const std::string& url, int size) { return buildAvatar(url, size); };
  s.userId = [] { return core::currentUser.userid(); };
  s.webSiteOrigin = [] { return core::settings().webSiteOrigin; };
  return s;
}

}  // namespace

ShareCardServices& shareCardServices() {
  static ShareCardServices services = defaults();
  return services;
}

}  // namespace ui
