/*
 * Serves the list, dismissal and sort-change requests from one shared State, which the handlers
 * and the object both hold. Setters and handlers edit the same rows, so a test's change shows in
 * the next answer. Each path that edits the rows ends in changed(), which derives the hash anew;
 * the list handler compares that hash with the one sent to decide whether rows go out. Requests
 * are logged before a scripted failure is applied, so failed attempts can be counted too.
 */
#include "tests/support/standin_conversations.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "tests/support/standin_http.h"

namespace standin {

namespace {

constexpr const char* kListPath = "v1/conversation/list";
constexpr const char* kDismissPath = "v1/conversation/dismiss-notification";
constexpr const char* kSortPath = "v1/conversation/sort-change";

// Parses without exceptions: a malformed body, a body that is not an object, and a missing or
// non-text field all give an empty string.
std::string textField(const std::string& body, const char* name) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains(name) || !json[name].is_string()) return "";
  return json[name].get<std::string>();
}

}  // namespace

struct ConversationsStandin::State {
  std::vector<ConversationEntry> list;
  std::string hash;
  int version = 0;
  bool listFails = false;
  bool sortFails = false;
  std::vector<std::string> sorts;
  std::vector<std::string> dismissed;
  std::vector<std::string> hashes;

  // Must run after every edit of the list, or clients holding the old hash would be told that
  // nothing changed. The digest covers the serialized rows in order, so a move alone changes it,
  // while equal rows in equal order give the same hash again. An empty list still gets a non-empty
  // hash, the prefix plus the digest of no bytes.
  void changed() {
    ++version;
    std::string rows;
    for (const auto& e : list) rows += e.SerializeAsString();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(rows.data()), rows.size(), digest);
    hash = "conversations-";
    // Room for two digits and the terminating zero; the padding keeps byte 0x0a as "0a".
    char hex[3];
    for (unsigned char byte : digest) {
      std::snprintf(hex, sizeof hex, "%02x", byte);
      hash += hex;
    }
  }
  // Points into the vector, so use the result before rows are inserted, moved or replaced. Null
  // when the chat has no row.
  ConversationEntry* find(const std::string& chatId) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ConversationEntry& e) { return e.chatid() == chatId; });
    return it == list.end() ? nullptr : &*it;
  }
};

ConversationEntry conversationEntry(const std::string& chatId, proto::ChatType type,
                                    const std::string& name, const std::string& preview,
                                    int unread) {
  ConversationEntry e;
  e.set_chatid(chatId);
  e.set_chattype(type);
  e.set_conversationname(name);
  e.set_chatname(name);
  e.set_conversationcontent(preview);
  e.set_unreadcount(unread);
  return e;
}

ConversationsStandin::ConversationsStandin(StandinService& service,
                                           std::vector<ConversationEntry> conversations)
    : state_(std::make_shared<State>()) {
  state_->list = std::move(conversations);
  // Gives even an empty starting list its hash before the first request can arrive.
  state_->changed();
  auto state = state_;

  service.on("POST", kListPath, [state](const RecordedRequest& request) {
    proto::ConversationListRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    state->hashes.push_back(sent.hash());
    if (state->listFails) return Reply{.status = kServerError, .body = ""};
    proto::ConversationListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    answer.set_hash(state->hash);
    // An unchanged list is answered with no rows.
    if (sent.hash() != state->hash) {
      for (const auto& e : state->list) *answer.add_conversations() = e;
    }
    // Counts the rows held, not the rows sent: an unchanged list of 5 answers no rows and a total
    // of 5.
    answer.set_conversationstotal(static_cast<std::int64_t>(state->list.size()));
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
  });

  service.on("POST", kDismissPath, [state](const RecordedRequest& request) {
    const std::string chatId = textField(request.body, "chatId");
    // Logged before the lookup, so a chat without a row is listed as well; it also gets the
    // success answer.
    state->dismissed.push_back(chatId);
    if (ConversationEntry* e = state->find(chatId)) {
      e->set_unreadcount(0);
      e->set_isat(0);
      state->changed();
    }
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  service.on("POST", kSortPath, [state](const RecordedRequest& request) {
    // This endpoint carries the chat id in the field "userId", unlike the dismissal's "chatId".
    const std::string chatId = textField(request.body, "userId");
    state->sorts.push_back(chatId);
    if (state->sortFails) return Reply{.status = kServerError, .body = ""};
    auto it = std::find_if(state->list.begin(), state->list.end(),
                           [&](const ConversationEntry& e) { return e.chatid() == chatId; });
    if (it != state->list.end()) {
      // Moves one row to the front and keeps the order of the others: A, B, C with C asked becomes
      // C, A, B.
      std::rotate(state->list.begin(), it, it + 1);
      state->changed();
    }
    return Reply{.body = jsonEnvelope(nullptr)};
  });
}

void ConversationsStandin::recordMessage(const NewMessage& message,
                                         const ConversationEntry* absentRow) {
  auto& list = state_->list;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const ConversationEntry& e) { return e.chatid() == message.chatId; });
  if (it == list.end()) {
    if (!absentRow) return;
    // Back as a fresh row: nothing of what was read or seen before it went.
    ConversationEntry fresh = *absentRow;
    fresh.set_unreadcount(0);
    fresh.set_isat(0);
    fresh.clear_atrecords();
    list.insert(list.begin(), std::move(fresh));
  } else {
    std::rotate(list.begin(), it, it + 1);
  }
  // Both branches above leave the chat's row at the front, so the list cannot be empty here.
  ConversationEntry& row = list.front();
  row.set_conversationcontent(message.preview);
  row.set_msgtime(message.time);
  if (message.fromOthers) row.set_unreadcount(row.unreadcount() + 1);
  if (!message.mentionedBy.empty()) {
    row.set_isat(1);
    proto::AtRecord* at = row.add_atrecords();
    at->set_chatid(message.chatId);
    at->set_sourcenickname(message.mentionedBy);
    at->set_sequence(message.sequence);
  }
  state_->changed();
}

void ConversationsStandin::setConversations(std::vector<ConversationEntry> conversations) {
  state_->list = std::move(conversations);
  state_->changed();
}

std::vector<ConversationEntry> ConversationsStandin::conversations() const { return state_->list; }

const std::string& ConversationsStandin::hash() const { return state_->hash; }

void ConversationsStandin::setListFails(bool fails) { state_->listFails = fails; }

void ConversationsStandin::setSortChangeFails(bool fails) { state_->sortFails = fails; }

std::vector<std::string> ConversationsStandin::sortChanges() const { return state_->sorts; }

std::vector<std::string> ConversationsStandin::dismissals() const { return state_->dismissed; }

std::vector<std::string> ConversationsStandin::listHashes() const { return state_->hashes; }

}  // namespace standin
