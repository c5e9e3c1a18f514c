// The demo answers the stand-in service gives when it runs on its own (`make run`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

class StandinService;

class AccountStandin;

// The first demo account (the phone user) and the demo weather bot.
inline constexpr char kDemoUserId[] = "10001";
inline constexpr char kDemoUserName[] = "演示用户";
inline constexpr char kWeatherBot[] = "300001";
// The second demo account: signs in by e-mail and password and has chats, contacts and
// pins of its own (ids 110001.., 210001.., 310001..), none of the first account's.
inline constexpr char kSecondDemoUserId[] = "10002";
inline constexpr char kSecondDemoUserName[] = "林晓雨";
inline constexpr char kSecondDemoEmail[] = "demo@larkbay.test";
inline constexpr char kSecondDemoPassword[] = "demo1234";
// The friend who takes the demo user's calls and calls back when asked (demo_call_friend.cc).
inline constexpr char kDemoCallFriendId[] = "100088";
inline constexpr char kDemoCallFriendName[] = "演示好友";
inline constexpr char kDemoCallBackText[] = "给我打电话";

void installDemoData(StandinService& service);

// Each area's part of the demo, in its own demo_<area>.cc.
void installShellDemo(StandinService& service);
// The program only: the version check answers with a newer version.
void installNewVersionDemo(StandinService& service);
void installLinksDemo(StandinService& service);
void installAccountDemo(StandinService& service);
void installCaptchaDemo(StandinService& service);
void installProfileDemo(StandinService& service);
void installBindDemo(StandinService& service);
// Peer signalling: candidates relayed over the link, call joins recorded.
void installPeerSignalDemo(StandinService& service);
// Online clients from the WebSocket logins and the transfer signalling relayed between them.
void installFileTransferDemo(StandinService& service);
// The call endpoints and the open rooms of the badminton group (standin_live_calls.cc).
void installLiveCallsDemo(StandinService& service);
// The friend "演示好友" and its calls (after the sending, signalling and call demos).
void installCallFriendDemo(StandinService& service);
void installContactsDemo(StandinService& service);
void installConversationsDemo(StandinService& service);
void installChatDemo(StandinService& service);
void installPinsDemo(StandinService& service);
// The demo groups' members, listed when a mention is typed.
void installGroupMembersDemo(StandinService& service);
// After the chat demo: bot messages with buttons and a message pushed now and then.
void installChatPageDemo(StandinService& service);
// The agent card bot chat and its streamed card (demo_agent_cards.cc).
void installAgentCardsDemo(StandinService& service);
// The texts of that chat's cards, oldest first, then the streamed one.
std::vector<std::string> agentDemoCardTexts();
// After it: the chart and drawing cards of the same chat (demo_agent_charts.cc).
void installAgentChartsDemo(StandinService& service);
// The instruction, menu and LLM-parameter lists of the demo bots and groups.
void installComposerListsDemo(StandinService& service);
// The bot boards of the product group and the code assistant, with scripted pushes, and the
// group's LLM bots (after the composer lists; demo_bot_boards.cc).
void installBotBoardsDemo(StandinService& service);
// The bot console's JSON instruction and menu lists over the composer's, after them.
void installBotConsoleListsDemo(StandinService& service);
// The owned group's bot list, bot permissions and instruction order, over the composer's
// lists (demo_group_bots.cc).
void installGroupBotsDemo(StandinService& service);
// Message sending (after the chat demo, whose histories it adds to).
void installSendDemo(StandinService& service);
// The first account's bot console (after the conversations, contacts and chat records).
void installBotsDemo(StandinService& service);
// The bots to forward and the printing test event receiver (demo_bot_forward.cc).
void installBotForwardDemo(StandinService& service);
// The WebDAV mounts of the owned and a member group, on the stand-in's own tree.
void installWebdavMountsDemo(StandinService& service);
// The cloud disks of the owned and a member group (after the demo media; demo_disk.cc).
void installDiskDemo(StandinService& service);
// The me tab's coin records, exchange orders, membership plans and benefits (demo_me.cc).
void installMeDemo(StandinService& service);
// The community: boards, posts, comments and the rest (demo_community.cc).
void installCommunityDemo(StandinService& service);
// The sticker packs (after the chat and media demos; demo_stickers.cc).
void installStickersDemo(StandinService& service);
// The form, call record, voice and card-sender messages of the first demo group (after the
// chat demo; demo_records.cc).
void installRecordsDemo(StandinService& service);
// Last: the second account's lists, answered to its requests only.
void installSecondAccountDemo(StandinService& service);
// The chat-history search and each account's own record (after the second account).
void installChatSearchDemo(StandinService& service);
// Each demo account's friend requests, and the friend apply, bot button report and share
// link endpoints (demo_neighbours.cc; the pictures and files are in demo_media.h).
void installNeighboursDemo(StandinService& service);
// Adding by ID, the header search and group creation (after the neighbours, whose friend
// application it answers in full; before the second account).
void installAddFriendDemo(StandinService& service);
// The bot tab, the bots' detail pages and the assistant bot's users and groups
// (demo_bot_discovery.cc; after the neighbours, which answer the friend application).
void installBotDiscoveryDemo(StandinService& service);
// The group settings and contact remarks (demo_group_settings.cc).
void installGroupSettingsDemo(StandinService& service);
// The key of a share link the demo made for a chat; share/info resolves it.
std::string demoShareKey(int chatType, const std::string& chatId);
// The realtime timeline: how many of its entries were pushed, for a restarted demo.
int demoTimelineNext();
void setDemoTimelineNext(int next);
// Runs the timeline's due entries now (the timer does so every second); `now` in seconds.
void runDemoTimeline(std::int64_t now);
// The timeline's entries, each at seconds after the first account's first realtime link.
struct DemoTimelineEntry {
  int atSeconds;
  const char* chatId;
  int chatType;  // proto::ChatType
  const char* senderId;
  const char* nickname;
  const char* text;
  bool mentionsUser;
  bool botButtons;
};
const std::vector<DemoTimelineEntry>& demoTimeline();
// The demo's accounts (null before installAccountDemo).
AccountStandin* demoAccounts();
// How often a demo account has entered the daily raffle (the me demo keeps the count).
int demoRaffleTimes(const std::string& userId);
// The chat the raffle posts its results into, one of the first account's groups.
inline constexpr char kDemoRaffleChat[] = "62518108";
// Whether a token was handed out to the second demo account.
bool isSecondDemoToken(const std::string& token);

}  // namespace standin
