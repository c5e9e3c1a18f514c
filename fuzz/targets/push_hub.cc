// Pushed frames through the dispatcher into the push hub and the handlers it calls: the
// conversation rows, the message lists, the chat information, the bot boards and the risk
// warnings of a signed-in session with three listed chats. The requests the hub starts get
// a connection failure (the list request its canned rows).
//
// Input: one flag byte (bits 0-1: the open chat, none / group / person / bot; bit 2: that
// chat's list shows older history), then frames, each a 2-byte little-endian length and a
// binary WSMessage.
//
// Whatever the frames: the rows keep valid counts and texts, a message list holds each
// message once, newest first, with its lists bounded and none of it taken for this device's
// own send, and the requests stay within a few per frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "app/neighbours/bot_boards.h"
#include "core/async/launch.h"
#include "core/proto/any_util.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/realtime.pb.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/ws/ws_frame.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_list.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/push_hub_internal.h"
#include "features/conversations/risk_warning.h"
#include "support/fuzz_support.h"
#include "support/no_network.h"
#include "support/text_check.h"

namespace {

constexpr char kMe[] = "u-me";
constexpr char kGroup[] = "g-1";
constexpr char kPerson[] = "u-ann";
constexpr char kBot[] = "b-1";
constexpr std::size_t kMaxFrames = 32;
// Requests a frame may start: a read mark, the chat information, a gap load, a list reload.
constexpr long kRequestsPerFrame = 6;

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::setUp();
  chat::installMessageListSlots();
  chat::installChatInfoSlots();
  proto::ConversationListResponse rows;
  auto add = [&rows](const char* id, proto::ChatType type, const char* name, int noNotify) {
    auto* row = rows.add_conversations();
    row->set_chatid(id);
    row->set_chattype(type);
    row->set_conversationname(name);
    row->set_conversationcontent("旧消息");
    row->set_unreadcount(2);
    row->set_nonotify(noNotify);
  };
  add(kGroup, proto::CT_GROUP, "群聊", 0);
  add(kPerson, proto::CT_P2P, "安妮", 0);
  add(kBot, proto::CT_BOT, "机器人", 1);
  rows.set_hash("h-1");
  fuzz::setCannedAnswer("v1/conversation/list", rows.SerializeAsString());
}

// The frames of the input, and the chats their pushes may have reached.
struct Frames {
  std::vector<std::string> frames;
  std::set<std::string> chatIds;
};

Frames framesOf(const std::string& input, std::size_t from) {
  Frames out;
  std::size_t at = from;
  while (at + 2 <= input.size() && out.frames.size() < kMaxFrames) {
    const std::size_t length = static_cast<unsigned char>(input[at]) |
                               (static_cast<std::size_t>(static_cast<unsigned char>(input[at + 1]))
                                << 8);
    at += 2;
    out.frames.push_back(input.substr(at, length));
    at += std::min(length, input.size() - at);
    proto::WSMessage message;
    proto::PushMessage push;
    if (message.ParseFromString(out.frames.back()) && message.data().UnpackTo(&push)) {
      out.chatIds.insert(push.chatid());
      out.chatIds.insert(push.sender().senderid());
    }
  }
  return out;
}

void checkRows(const conversations::ConversationListNotifier& list) {
  for (const auto& row : list.rows()) {
    fuzz::check(row->unreadCount >= 0, "a negative unread count");
    fuzz::check(row->isAt == 0 || row->isAt == 1, "a mention mark other than 0 or 1");
    fuzz::check(fuzz::textOk(row->conversationContent) && fuzz::textOk(row->conversationName),
                "a row's text is not valid UTF-8");
    for (const auto& record : row->atRecords) fuzz::checkTexts(record);
  }
}

void checkMessages(core::Container& container, const std::string& chatId) {
  auto list = container.get(chat::messageListProvider, chatId);
  std::set<std::string> seen;
  std::int64_t newer = INT64_MAX;
  for (const auto& item : list->messages()) {
    fuzz::check(seen.insert(item->msgId).second, "a message listed twice");
    fuzz::check(item->sequence <= newer, "a message list out of order");
    newer = item->sequence;
    fuzz::check(!list->sentFromThisDevice(item->msgId), "a pushed message taken for a send");
    const proto::Content& c = item->content;
    const int most = conversations::hub::kMaxListEntries;
    fuzz::check(c.at_size() <= most && c.liveinviteuserids_size() <= most &&
                    c.postimageurl_size() <= most,
                "a pushed message's list kept past the bound");
    fuzz::checkTexts(c);
  }
}

const char* openChatOf(std::uint8_t flags) {
  switch (flags & 3) {
    case 1:
      return kGroup;
    case 2:
      return kPerson;
    case 3:
      return kBot;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUpOnce();
  if (size == 0) return 0;
  const std::string input = fuzz::bytesOf(data, size);
  const auto flags = static_cast<std::uint8_t>(input[0]);
  core::sessionToken = "fuzz-session";
  core::currentUser.Clear();
  core::currentUser.set_userid(kMe);
  const std::int64_t generation = core::sessionGeneration;

  auto container = std::make_unique<core::Container>();
  auto list = container->get(conversations::conversationListProvider);
  core::blockOn(list->reloadConversations());
  fuzz::check(list->rows().size() == 3, "the canned rows did not load");
  if (const char* open = openChatOf(flags)) {
    container->get(conversations::currentChatProvider)->openChat(list->findRow(open));
    if (flags & 4) container->get(app::currentChatIdProvider)->set(open);
  }

  Frames frames = framesOf(input, 1);
  const long requestsBefore = fuzz::requestsMade();
  for (const std::string& bytes : frames.frames) {
    core::WsFrame frame;
    frame.binary = true;
    frame.data = bytes;
    core::onWsMessage(generation, frame);
    fuzz::drainMainLoop();
  }
  fuzz::drainMainLoop();

  checkRows(*list);
  frames.chatIds.insert({kGroup, kPerson, kBot});
  for (const auto& chatId : frames.chatIds) checkMessages(*container, chatId);
  const auto& warnings = container->get(conversations::riskWarningProvider)->state().warnings;
  fuzz::check(warnings.size() <= frames.frames.size(), "more risk warnings than frames");
  for (const auto& [chatId, text] : warnings) {
    fuzz::check(fuzz::textOk(chatId) && fuzz::textOk(text), "a risk warning is not valid UTF-8");
  }
  for (const char* chatId : {kGroup, kBot}) {
    const auto& boards = container->get(app::botBoardProvider, chatId)->get();
    fuzz::check(boards.boards.size() <= frames.frames.size(), "more bot boards than frames");
  }
  const long requests = fuzz::requestsMade() - requestsBefore;
  fuzz::check(requests <= kRequestsPerFrame * static_cast<long>(frames.frames.size()) + 1,
              "more requests than the frames ask for");

  // The hub's runs end with the list; what is still queued finds nothing to resume.
  container.reset();
  fuzz::drainMainLoop();
  return 0;
}
