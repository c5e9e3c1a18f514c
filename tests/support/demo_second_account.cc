// The second demo account's own data, so that `make run` can show an account switch: its
// conversation list, address book, pins, chat information and histories. The list endpoints
// answer its requests (by their token) from these records and everyone else's as before;
// its chats have ids of their own, so nothing of the first account's chats is shared.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pins.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::int64_t kSecondMinute = 60;
// Messages per chat. It must stay at or below the 53 slots that secondHistory gives each chat, or
// the send times of neighbouring chats would overlap.
constexpr int kSecondHistoryLength = 24;
constexpr std::int64_t kSecondFirstSendTime = 1735000000;  // late December 2024
constexpr std::int64_t kSecondMessageGap = 611;

// One row feeds the conversation list, the address book, the chat information and the history of a
// chat, which keeps names and avatars alike in all of them. The pointers refer to literals.
struct SecondChat {
  const char* id;
  proto::ChatType type;
  const char* name;
  const char* preview;
  int unread;
  int minutesAgo;
};

// The order matters in two ways: secondHistory picks group members by the positions 1 and 3, and
// installSecondAccountDemo seeds the histories by position. Rows run from the most recent chat to
// the oldest, so minutesAgo should keep rising.
const std::vector<SecondChat>& secondChats() {
  static const std::vector<SecondChat> chats = {
      {"210001", proto::CT_GROUP, "城市骑行队", "陆川: 周六早上七点锦城绿道集合", 4, 2},
      {"110001", proto::CT_P2P, "苏晴", "面包烤好了，明天带给你", 1, 8},
      {"310001", proto::CT_BOT, "健身教练", "今天的训练计划：深蹲 4 组", 1, 25},
      {"110002", proto::CT_P2P, "陆川", "车胎补好了", 0, 64},
      {"210002", proto::CT_GROUP, "烘焙小分队", "叶知秋: 这次的戚风没塌！", 0, 190},
      {"110003", proto::CT_P2P, "叶知秋", "下次教我做可颂", 0, 600},
  };
  return chats;
}

// Shared by all the histories, which walk through it in a circle; its length can change freely as
// long as it is not empty.
const std::vector<const char*>& secondTexts() {
  static const std::vector<const char*> texts = {"周末天气不错，出去骑一圈？",
                                                 "好呀，几点出发？",
                                                 "七点吧，避开人多的时候。",
                                                 "我带两瓶水。",
                                                 "记得戴头盔！",
                                                 "今天烤了全麦面包，味道还行。",
                                                 "配方发我一份？",
                                                 "马上发你。",
                                                 "路线我画好了，大概四十公里。",
                                                 "收到，明天见。"};
  return texts;
}

// Looks the name up by id so that the same person gets the same avatar address in rows, records
// and messages. An id that is neither the account's nor in the table uses the id itself as the
// name.
std::string secondAvatar(const std::string& id) {
  if (id == kSecondDemoUserId) return demoAvatarUrl(id, kSecondDemoUserName);
  for (const SecondChat& c : secondChats()) {
    if (c.id == id) return demoAvatarUrl(id, c.name);
  }
  return demoAvatarUrl(id, id);
}

// Times are counted back from the moment of the call, so the rows look recent at every start:
// minutesAgo = 2 gives now - 120 seconds.
std::vector<ConversationEntry> secondConversations() {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<ConversationEntry> entries;
  for (const SecondChat& c : secondChats()) {
    ConversationEntry e = conversationEntry(c.id, c.type, c.name, c.preview, c.unread);
    e.set_msgtime(now - c.minutesAgo * kSecondMinute);
    e.set_avatarurl(secondAvatar(c.id));
    entries.push_back(std::move(e));
  }
  return entries;
}

// Called once per chat type; the entries keep the table's order.
std::vector<BookEntry> secondBookEntries(proto::ChatType type) {
  std::vector<BookEntry> entries;
  for (const SecondChat& c : secondChats()) {
    if (c.type == type) entries.push_back({c.id, c.name});
  }
  return entries;
}

void putSecondChatInfo(ChatInfoStandin& info) {
  for (const SecondChat& c : secondChats()) {
    if (c.type == proto::CT_P2P) {
      proto::User2 user;
      user.set_userid(c.id);
      user.set_nickname(c.name);
      user.set_avatarurl(secondAvatar(c.id));
      user.set_country("中国");
      info.putUser(user);
    } else if (c.type == proto::CT_GROUP) {
      proto::Group group;
      group.set_groupid(c.id);
      group.set_name(c.name);
      group.set_avatarurl(secondAvatar(c.id));
      group.set_headcount(12);
      group.set_createby(kSecondDemoUserId);
      group.set_masterid(kSecondDemoUserId);
      info.putGroup(group);
    } else {
      // Reached by each type other than P2P and group; in the present table that is only the bot.
      proto::Bot bot;
      bot.set_botid(c.id);
      bot.set_botname(c.name);
      bot.set_botavatar(secondAvatar(c.id));
      bot.set_botdescription(std::string("我是") + c.name + "，每天陪你练一练。");
      bot.set_type(proto::BOT_TYPE_NORMAL);
      info.putBot(bot);
    }
  }
}

// Texts between the chat's peer (or a group's members) and the second account.
std::vector<proto::MsgListResponseMsgItem> secondHistory(const SecondChat& chat, int seed) {
  std::vector<proto::MsgListResponseMsgItem> out;
  const auto& texts = secondTexts();
  for (int i = 0; i < kSecondHistoryLength; ++i) {
    // Every third message is the account's own, starting with the second: i = 1, 4, 7 and so on, 8
    // of the 24.
    const bool mine = i % 3 == 1;
    std::string sender = mine ? kSecondDemoUserId : chat.id;
    std::string nickname = mine ? kSecondDemoUserName : chat.name;
    if (!mine && chat.type == proto::CT_GROUP) {
      // Even i gives index 1 and odd i index 3, both P2P rows of the table. Reordering secondChats
      // would put another chat's name here.
      const SecondChat& member = secondChats()[1 + (i % 2) * 2];  // 苏晴 or 陆川
      sender = member.id;
      nickname = member.name;
    }
    // Ids and numbers count from 1, as in "second-210001-1". The seed shifts the starting text, so
    // with seed 1 the first message is the second text and each following chat begins one text
    // later.
    proto::MsgListResponseMsgItem m =
        messageEntry("second-" + std::string(chat.id) + "-" + std::to_string(i + 1), i + 1,
                     texts[(seed + i) % texts.size()], sender);
    // Each seed owns a block of 53 slots, 611 seconds apart. Seed 1 uses slots 53 to 76 and starts
    // at 1735000000 + 53 * 611 = 1735032383; seed 2 starts at slot 106, so no two chats overlap.
    m.set_sendtime(kSecondFirstSendTime + (seed * 53 + i) * kSecondMessageGap);
    m.set_position(mine ? "right" : "left");
    proto::Sender& s = *m.mutable_sender();
    s.set_sendertype(chat.type == proto::CT_BOT && !mine ? proto::SENDER_TYPE_BOT
                                                         : proto::SENDER_TYPE_USER);
    s.set_sendernickname(nickname);
    s.set_senderavatarurl(secondAvatar(sender));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

bool isSecondDemoToken(const std::string& token) {
  AccountStandin* accounts = demoAccounts();
  return accounts && !token.empty() && accounts->userIdOfToken(token) == kSecondDemoUserId;
}

void installSecondAccountDemo(StandinService& service) {
  service.setHandlerScope(
      [](const RecordedRequest& request) { return isSecondDemoToken(request.header("token")); });
  DemoAccount& account = demoAccount(kSecondDemoUserId);
  std::vector<ConversationEntry> rows = secondConversations();
  for (const auto& e : rows) account.catalog[e.chatid()] = e;
  account.conversations = std::make_unique<ConversationsStandin>(service, std::move(rows));
  ContactsStandin contacts(service);  // the book stays with the endpoint
  contacts.setAddressBook(addressBookOf(secondBookEntries(proto::CT_P2P),
                                        secondBookEntries(proto::CT_GROUP),
                                        secondBookEntries(proto::CT_BOT)));
  // The pins receive a raw pointer to the conversations, which therefore have to be created first
  // and live as long as the pins do.
  account.pins = std::make_unique<PinsStandin>(service, account.conversations.get());
  account.pins->setPins({pinEntry(601, "210001", proto::CT_GROUP, secondAvatar("210001"))});
  account.info = std::make_unique<ChatInfoStandin>(service);
  putSecondChatInfo(*account.info);
  account.histories = std::make_unique<MessagesStandin>(service);
  // Raised before use, so the chats get seeds 1 to 6 in table order.
  int seed = 0;
  for (const SecondChat& c : secondChats()) {
    account.histories->setHistory(c.id, secondHistory(c, ++seed));
  }
  // Comes after the histories, since sending takes a pointer to them to record accepted messages.
  installDemoSending(service, account, kSecondDemoUserName);
  service.setHandlerScope({});
}

}  // namespace standin
