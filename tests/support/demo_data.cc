#include "tests/support/demo_data.h"

#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_expressions.h"
#include "tests/support/standin_files.h"
#include "tests/support/standin_group_tags.h"
#include "tests/support/standin_live_room.h"
#include "tests/support/standin_media_menus.h"
#include "tests/support/standin_service.h"

namespace standin {

void installDemoData(StandinService& service) {
  resetDemoAccounts();
  // Has to precede the CDN addresses handed out below and the avatar addresses that the installers
  // build.
  setDemoMediaBase(service);
  service.onJson("GET", "v1/misc/setting",
                 {{"imageSizeLimitNormal", 40},
                  {"imageSizeLimitVip", 50},
                  {"fileSizeLimitNormal", 40},
                  {"fileeSizeLimitVip", 1024},
                  {"videoSizeLimitNormal", 40},
                  {"videoSizeLimitVip", 200}});
  // The WebSocket address is asked of the service itself, so a client that follows this answer
  // connects back to the same process.
  service.onJson("GET", "v1/misc/configure-distribution",
                 {{"fileUrl", demoCdnBase("file")},
                  {"imageUrl", demoCdnBase("image")},
                  {"videoUrl", demoCdnBase("video")},
                  {"audioUrl", demoCdnBase("audio")},
                  {"websocketUrl", service.websocketUrl()}});
  service.onJson("GET", "v1/misc/gray-status", {{"status", 0}});
  installShellDemo(service);
  installLinksDemo(service);
  installAccountDemo(service);
  installCaptchaDemo(service);
  installProfileDemo(service);
  installBindDemo(service);
  installContactsDemo(service);
  installConversationsDemo(service);
  installChatDemo(service);
  installPinsDemo(service);
  installGroupMembersDemo(service);
  // Must stay ahead of the next three calls, which work over the lists it puts in place.
  installComposerListsDemo(service);
  installBotBoardsDemo(service);
  installBotConsoleListsDemo(service);
  installGroupBotsDemo(service);
  installSendDemo(service);
  installChatPageDemo(service);
  installAgentCardsDemo(service);
  installAgentChartsDemo(service);
  installExpressionsDemo(service);
  serveDefaultAvatar(service);
  installDemoMedia(service);
  installFilesDemo(service);
  installMediaMenusDemo(service);
  installStickersDemo(service);
  installNeighboursDemo(service);
  installAddFriendDemo(service);
  installBotsDemo(service);
  installBotForwardDemo(service);
  installWebdavMountsDemo(service);
  installDiskDemo(service);
  installBotDiscoveryDemo(service);
  installChatInfoActionsDemo(service);  // after the bot console, whose edits it follows
  installGroupSettingsDemo(service);
  installGroupTagsDemo(service);
  installMeDemo(service);
  installCommunityDemo(service);
  installRecordsDemo(service);
  installSecondAccountDemo(service);
  installChatSearchDemo(service);
  installPeerSignalDemo(service);
  installFileTransferDemo(service);
  installLiveCallsDemo(service);
  installLiveRoomDemo(service);
  installCallFriendDemo(service);
  // Left to the end so that both accounts already hold what the installers above stored in them.
  linkDemoAccount(demoAccount(kDemoUserId));
  linkDemoAccount(demoAccount(kSecondDemoUserId));
}

}  // namespace standin
