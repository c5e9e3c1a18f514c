/*
 * Holds the demo accounts in one process-wide table and turns them into JSON and back. Installers
 * fill an account's parts, and linkDemoAccount then joins them with callbacks, so that a sent
 * message or a mute change also reaches the conversation row or the chat record. Saving gathers
 * each account's rows, pins and appended messages, with the timeline position and live tokens,
 * into one object. Loading lays that object over accounts that are already installed, so the
 * installation has to come first.
 */
#include "tests/support/demo_state.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/standin_account.h"

namespace standin {

namespace {

// Written into each saved state and compared on restoring; raise it when the layout changes so
// that older files are refused.
constexpr int kStateFormat = 1;
constexpr int kStateFileMode = 0600;

// A std::map keeps its elements in place as others are added, so the references returned by
// demoAccount and the pointers taken in linkDemoAccount stay valid until the table is cleared.
std::map<std::string, DemoAccount>& accountTable() {
  static std::map<std::string, DemoAccount> table;
  return table;
}

// Serialized protobuf is arbitrary bytes, while JSON strings must be UTF-8 for dump() to accept
// them, hence base64. GLib allocates the text, which is copied and then freed.
std::string toBase64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// The length is passed on explicitly because the decoded bytes may contain zeros.
std::string fromBase64(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return out;
}

// A part that is not installed leaves its array empty, so the three keys are present for each
// account.
nlohmann::json accountJson(const DemoAccount& account) {
  nlohmann::json out = {{"conversations", nlohmann::json::array()},
                        {"pins", nlohmann::json::array()},
                        {"messages", nlohmann::json::array()}};
  if (account.conversations) {
    for (const auto& e : account.conversations->conversations()) {
      out["conversations"].push_back(toBase64(e.SerializeAsString()));
    }
  }
  if (account.pins) out["pins"] = account.pins->pins();
  if (account.histories) {
    // Only what the histories report as appended is saved; the histories set at installation are
    // expected to be there again after a restart.
    for (const auto& [chatId, message] : account.histories->appended()) {
      out["messages"].push_back(
          {{"chatId", chatId}, {"message", toBase64(message.SerializeAsString())}});
    }
  }
  return out;
}

// Works in two steps: the rows and messages are all decoded first, and only then is the account
// changed, so an entry that does not decode leaves this account as it was. Parts that are not
// installed are skipped.
bool restoreAccount(DemoAccount& account, const nlohmann::json& saved, std::string* error) {
  std::vector<ConversationEntry> rows;
  for (const auto& text : saved.value("conversations", nlohmann::json::array())) {
    ConversationEntry e;
    if (!text.is_string() || !e.ParseFromString(fromBase64(text.get<std::string>()))) {
      *error = "a conversation of " + account.userId + " does not decode";
      return false;
    }
    rows.push_back(std::move(e));
  }
  std::vector<std::pair<std::string, proto::MsgListResponseMsgItem>> messages;
  for (const auto& entry : saved.value("messages", nlohmann::json::array())) {
    proto::MsgListResponseMsgItem m;
    if (!entry.is_object() || !entry.value("message", nlohmann::json()).is_string() ||
        !m.ParseFromString(fromBase64(entry["message"].get<std::string>()))) {
      *error = "a message of " + account.userId + " does not decode";
      return false;
    }
    messages.emplace_back(entry.value("chatId", ""), std::move(m));
  }
  if (account.conversations) {
    if (account.info) {
      // The mute flags are copied to the chat records while the rows are still here; the next call
      // moves them away.
      for (const auto& e : rows) account.info->setNoNotify(e.chatid(), e.nonotify());
    }
    account.conversations->setConversations(std::move(rows));
  }
  // Without a "pins" array the pins from the installation stay.
  if (account.pins && saved.contains("pins") && saved["pins"].is_array()) {
    account.pins->setPins(saved["pins"].get<std::vector<nlohmann::json>>());
  }
  if (account.histories) {
    for (auto& [chatId, m] : messages) {
      // Installation may already have appended some of the saved messages, such as the demo's own
      // records; checking the id keeps them from showing twice.
      if (!account.histories->contains(chatId, m.msgid())) {
        account.histories->append(chatId, std::move(m));
      }
    }
  }
  return true;
}

}  // namespace

// The lookup creates a missing entry, so asking for an unknown id adds an account to the table and
// to the next saved state.
DemoAccount& demoAccount(const std::string& userId) {
  DemoAccount& account = accountTable()[userId];
  account.userId = userId;
  return account;
}

// Destroys the accounts with all their parts; references from demoAccount must not be used
// afterwards.
void resetDemoAccounts() { accountTable().clear(); }

// The callbacks hold raw pointers to the parts present now. If info or conversations is replaced
// later, the account must be linked again. Missing parts are passed over, so calling this too
// early leaves the connections out.
void linkDemoAccount(DemoAccount& account) {
  ChatInfoStandin* info = account.info.get();
  if (account.pins && info) {
    account.pins->onNoNotify(
        [info](const std::string& chatId, int noNotify) { info->setNoNotify(chatId, noNotify); });
  }
  ConversationsStandin* conversations = account.conversations.get();
  if (!account.send || !conversations) return;
  // A pointer rather than a copy, so rows added to the catalog after linking are found too.
  const std::map<std::string, ConversationEntry>* catalog = &account.catalog;
  account.send->onAccepted([conversations, catalog](const proto::MsgSendRequest& request,
                                                    std::int64_t sequence, std::int64_t sendTime) {
    // demoPreview takes a history item, so the request's type and content, the two fields it
    // reads, are put into one.
    proto::MsgListResponseMsgItem sent;
    sent.set_contenttype(request.contenttype());
    *sent.mutable_content() = request.content();
    // The starting row goes along so that a chat removed from the list can be put back; a chat
    // outside the catalog passes null.
    auto row = catalog->find(request.chatid());
    conversations->recordMessage({.chatId = request.chatid(),
                                  .preview = demoPreview(sent),
                                  .time = sendTime,
                                  .fromOthers = false,
                                  .mentionedBy = std::string(),
                                  .sequence = sequence},
                                 row == catalog->end() ? nullptr : &row->second);
  });
}

std::string demoPreview(const proto::MsgListResponseMsgItem& message) {
  const proto::Content& c = message.content();
  switch (message.contenttype()) {
    case proto::CONTENT_TYPE_TEXT:
      return c.text();
    case proto::CONTENT_TYPE_TIP:
      // A tip without its own text falls back to the ordinary text field.
      return c.tip().empty() ? c.text() : c.tip();
    case proto::CONTENT_TYPE_IMAGE:
      return "图片消息";
    case proto::CONTENT_TYPE_MARKDOWN:
      return "Markdown消息";
    case proto::CONTENT_TYPE_FILE:
      return "文件消息";
    case proto::CONTENT_TYPE_FORM:
      return "表单消息";
    case proto::CONTENT_TYPE_POST:
      return "文章消息";
    case proto::CONTENT_TYPE_EXPRESSION:
      return "表情消息";
    case proto::CONTENT_TYPE_HTML:
      return "HTML消息";
    case proto::CONTENT_TYPE_VIDEO:
      return "视频消息";
    case proto::CONTENT_TYPE_AUDIO:
      return "语音消息";
    case proto::CONTENT_TYPE_LIVE_VIDEO:
      return "视频通话消息";
    case proto::CONTENT_TYPE_LIVE_AUDIO:
      return "语音通话消息";
    default:
      return "非文本消息";
  }
}

// History and row are updated independently, each only if installed. In a group the sender's name
// leads the preview, as in "王芳: 图片消息"; in other chats the preview stands alone.
void recordIncomingDemoMessage(DemoAccount& account, const std::string& chatId,
                               proto::ChatType chatType,
                               const proto::MsgListResponseMsgItem& message, bool mentionsUser) {
  if (account.histories) account.histories->append(chatId, message);
  if (!account.conversations) return;
  const std::string& who = message.sender().sendernickname();
  std::string preview = demoPreview(message);
  if (chatType == proto::CT_GROUP) preview = who + ": " + preview;
  auto row = account.catalog.find(chatId);
  account.conversations->recordMessage({.chatId = chatId,
                                        .preview = preview,
                                        .time = message.sendtime(),
                                        .fromOthers = true,
                                        .mentionedBy = mentionsUser ? who : std::string(),
                                        .sequence = message.sequence()},
                                       row == account.catalog.end() ? nullptr : &row->second);
}

nlohmann::json demoStateJson() {
  nlohmann::json state = {{"format", kStateFormat}, {"accounts", nlohmann::json::object()}};
  for (const auto& [userId, account] : accountTable()) {
    state["accounts"][userId] = accountJson(account);
  }
  state["timeline"] = {{"next", demoTimelineNext()}};
  nlohmann::json tokens = nlohmann::json::object();
  if (AccountStandin* accounts = demoAccounts()) {
    for (const auto& [token, userId] : accounts->liveTokens()) tokens[token] = userId;
  }
  state["tokens"] = tokens;
  return state;
}

// The error pointer is written to on failure without a check, so it must not be null. A state
// without "format" reads as 0 and is refused, since the current format is 1.
bool restoreDemoState(const nlohmann::json& state, std::string* error) {
  if (!state.is_object() || state.value("format", 0) != kStateFormat) {
    *error = "not a demo state of format " + std::to_string(kStateFormat);
    return false;
  }
  const nlohmann::json accounts = state.value("accounts", nlohmann::json::object());
  if (!accounts.is_object()) {
    *error = "no accounts";
    return false;
  }
  for (const auto& [userId, saved] : accounts.items()) {
    // The count comes before the subscript below, which would otherwise create an account for an
    // unknown id.
    if (!accountTable().count(userId) || !saved.is_object()) continue;  // not a demo account
    if (!restoreAccount(accountTable()[userId], saved, error)) return false;
  }
  const nlohmann::json timeline = state.value("timeline", nlohmann::json::object());
  // A timeline without "next" starts again from 0.
  if (timeline.is_object()) setDemoTimelineNext(timeline.value("next", 0));
  if (AccountStandin* known = demoAccounts()) {
    const nlohmann::json tokens = state.value("tokens", nlohmann::json::object());
    for (const auto& [token, userId] : tokens.items()) {
      if (userId.is_string()) known->restoreToken(token, userId.get<std::string>());
    }
  }
  return true;
}

bool saveDemoState(const std::string& path, std::string* error) {
  const std::string text = demoStateJson().dump();
  // Written to a temporary file beside it and renamed over the old one; readable by the
  // user only, as it holds the signed-in tokens.
  GError* failure = nullptr;
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, kStateFileMode, &failure)) {
    *error = failure->message;
    g_error_free(failure);
    return false;
  }
  return true;
}

bool loadDemoState(const std::string& path, std::string* error) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Exceptions are off, so broken text comes back as a discarded value and is reported through the
  // error string.
  const nlohmann::json state = nlohmann::json::parse(text.str(), nullptr, false);
  if (state.is_discarded()) {
    *error = path + " is not JSON";
    return false;
  }
  return restoreDemoState(state, error);
}

}  // namespace standin
