/*
 * Builds the JSON body of a forward request and posts it. sendForward checks the ticked targets,
 * then sends one request after another for the board, post and message its arguments name, or the
 * chat card when they name none. The request functions differ in path and identifying fields;
 * receiveList and postForward do the shared work. Answer text is passed on unread, so judging
 * success is left to the callback.
 */
#include "features/chat/forwarding.h"

#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"

namespace chat {

namespace {

constexpr char kShareCardPath[] = "/v1/friend/share";
constexpr char kForwardMessagePath[] = "/v1/msg/msg-forward";
constexpr char kForwardPostPath[] = "/v1/community/posts/post-forward";
constexpr char kForwardBoardPath[] = "/v1/community/ba/forward";
constexpr char kForwardDeviceIdHeader[] = "Device-Id";
constexpr char kBigChatId[] = "big";
constexpr int kBigChatTypeCode = 4;

// The device id is awaited first, then set as a default header, so it stays on the shared JSON
// client for later requests too. The path and body are taken by value because the coroutine frame
// must own them across that wait.
core::Task<std::string> postForward(std::string path, nlohmann::ordered_json body) {
  std::string deviceId = co_await core::getDeviceId();
  auto& client = core::ApiClient::instance().json();
  client.setDefaultHeader(kForwardDeviceIdHeader, deviceId);
  auto request = client.postJson(std::move(path), std::move(body));
  std::string answer = co_await std::move(request);
  co_return answer;
}

}  // namespace

// The id is tested before the type, so "big" with CT_GROUP gives 4, not 2. CT_UNKNOWN ends at 0,
// which sendForward refuses for a message.
int forwardChatTypeCode(const std::string& chatId, proto::ChatType chatType) {
  if (chatId == kBigChatId) return kBigChatTypeCode;
  switch (chatType) {
    case proto::CT_P2P:
    case proto::CT_GROUP:
    case proto::CT_BOT:
      return static_cast<int>(chatType);
    default:
      return 0;
  }
}

nlohmann::ordered_json receiveList(const std::vector<ForwardTarget>& targets) {
  // Starts as an explicit array so that no targets serialise as [] and not as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& t : targets) {
    nlohmann::ordered_json entry;
    entry["chatId"] = t.chatId;
    entry["chatType"] = t.chatType;
    list.push_back(std::move(entry));
  }
  return list;
}

core::Task<std::string> shareChatCard(std::string chatId, int chatType,
                                      std::vector<ForwardTarget> receive) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["chatType"] = chatType;
  body["receive"] = receiveList(receive);
  auto post = postForward(kShareCardPath, std::move(body));
  co_return co_await std::move(post);
}

core::Task<std::string> forwardMessage(std::string msgId, int chatTypeCode,
                                       std::vector<ForwardTarget> receive) {
  nlohmann::ordered_json body;
  body["msgId"] = msgId;
  body["chatType"] = chatTypeCode;
  body["receive"] = receiveList(receive);
  auto post = postForward(kForwardMessagePath, std::move(body));
  co_return co_await std::move(post);
}

core::Task<std::string> forwardPost(std::int64_t postId, std::vector<ForwardTarget> receive) {
  nlohmann::ordered_json body;
  body["postId"] = postId;
  body["receive"] = receiveList(receive);
  auto post = postForward(kForwardPostPath, std::move(body));
  co_return co_await std::move(post);
}

core::Task<std::string> forwardBoard(std::int64_t baId, std::vector<ForwardTarget> receive) {
  nlohmann::ordered_json body;
  body["baId"] = baId;
  body["receive"] = receiveList(receive);
  auto post = postForward(kForwardBoardPath, std::move(body));
  co_return co_await std::move(post);
}

core::Task<void> sendForward(ForwardArgs args, std::vector<ForwardTarget> selection,
                             ForwardAnswer onAnswer) {
  if (selection.empty()) {
    app::showToast(kForwardNoTarget);
    co_return;
  }
  if (selection.size() > kMaxForwardTargets) {
    app::showToast(kForwardTooMany);
    co_return;
  }
  // The reference to onAnswer holds because the parameter lives in this coroutine's frame. An
  // empty callback is skipped.
  auto answer = [&onAnswer](ForwardKind kind, const std::string& body) {
    if (onAnswer) onAnswer(kind, body);
  };
  // Separate ifs, not a chain: with both baId and postId set, the board is sent and answered
  // before the post goes out, and an exception from the first leaves the second unsent.
  if (args.baId != 0) {
    auto request = forwardBoard(args.baId, selection);
    std::string body = co_await std::move(request);
    answer(ForwardKind::board, body);
  }
  if (args.postId != 0) {
    auto request = forwardPost(args.postId, selection);
    std::string body = co_await std::move(request);
    answer(ForwardKind::post, body);
  }
  if (!args.msgId.empty()) {
    if (args.chatTypeCode == 0) {
      app::showToast(kForwardNoChatType);
      co_return;
    }
    auto request = forwardMessage(args.msgId, args.chatTypeCode, selection);
    std::string body = co_await std::move(request);
    answer(ForwardKind::message, body);
  }
  // The blocks above fall through after sending; without this test a forwarded post would also
  // share a card.
  if (args.baId == 0 && args.postId == 0 && args.msgId.empty()) {
    auto request = shareChatCard(args.chatId, static_cast<int>(args.chatType), selection);
    std::string body = co_await std::move(request);
    answer(ForwardKind::chatCard, body);
  }
}

}  // namespace chat
