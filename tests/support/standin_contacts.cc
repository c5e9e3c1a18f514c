/*
 * Answers address book requests by content hash: a request whose hash equals the stored one gets
 * the hash back without the list, and one with a different hash gets the whole list. The book and
 * its hash sit together in the shared State, so a method that changes the book has to work out the
 * hash again at its end; otherwise a client with the old hash would not receive the change.
 */
#include "tests/support/standin_contacts.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/proto/conversation.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct ContactsStandin::State {
  proto::AddressBookResponse book;
  bool offline = false;
  std::chrono::milliseconds delay{0};
  std::vector<std::string> sentHashes;
  // Counts the answers that carried the list, so a test can tell whether a matching hash spared
  // it.
  int fullAnswers = 0;
};

namespace {

// FNV-1a over the serialized items, as hex: equal content, equal hash.
std::string hashOf(const proto::AddressBookResponse& book) {
  constexpr std::uint64_t kOffset = 14695981039346656037ull;
  constexpr std::uint64_t kPrime = 1099511628211ull;
  // Only the list is hashed. With the whole book, the previous hash would go into the next one,
  // and equal lists could get different hashes.
  proto::AddressBookResponse items;
  *items.mutable_list() = book.list();
  std::uint64_t h = kOffset;
  // unsigned char keeps bytes above 127 from being sign-extended before the xor; the product wraps
  // at 64 bits, as the hash needs.
  for (unsigned char c : items.SerializeAsString()) h = (h ^ c) * kPrime;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace

ContactsStandin::ContactsStandin(StandinService& service) : state_(std::make_shared<State>()) {
  // Gives the empty book a hash from the start: no bytes are hashed, so it is the offset itself,
  // cbf29ce484222325. A first request with an empty hash thus differs and counts as a full answer.
  setAddressBook({});
  service.on("POST", kAddressBookPath, [state = state_](const RecordedRequest& request) {
    proto::AddressBookRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    state->sentHashes.push_back(sent.hash());
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    proto::AddressBookResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    answer.set_hash(state->book.hash());
    if (sent.hash() != state->book.hash()) {
      *answer.mutable_list() = state->book.list();
      ++state->fullAnswers;
    }
    return Reply{.contentType = "application/x-protobuf",
                 .body = answer.SerializeAsString(),
                 .delay = state->delay};
  });
}

ContactsStandin::~ContactsStandin() = default;

void ContactsStandin::setAddressBook(std::vector<BookItem> items) {
  proto::AddressBookResponse book;
  for (auto& item : items) {
    auto* out = book.add_list();
    out->set_title(item.title);
    out->set_chattype(static_cast<proto::ChatType>(item.chatType));
    for (auto& entry : item.entries) {
      auto* info = out->add_list();
      info->set_id(entry.id);
      info->set_name(entry.name);
      info->set_avatarurl("");
    }
  }
  book.set_hash(hashOf(book));
  state_->book = std::move(book);
}

void ContactsStandin::setDelay(std::chrono::milliseconds delay) { state_->delay = delay; }

std::string ContactsStandin::currentHash() const { return state_->book.hash(); }

void ContactsStandin::setOffline(bool offline) { state_->offline = offline; }

std::vector<std::string> ContactsStandin::sentHashes() const { return state_->sentHashes; }

int ContactsStandin::fullAnswers() const { return state_->fullAnswers; }

std::vector<BookItem> addressBookOf(std::vector<BookEntry> friends, std::vector<BookEntry> groups,
                                    std::vector<BookEntry> bots) {
  return {{kFriendsTitle, proto::CT_P2P, std::move(friends)},
          {kGroupsTitle, proto::CT_GROUP, std::move(groups)},
          {kBotsTitle, proto::CT_BOT, std::move(bots)}};
}

void ContactsStandin::addEntry(int chatType, BookEntry entry) {
  proto::AddressBookResponse& book = state_->book;
  proto::AddressBookItem* item = nullptr;
  for (auto& it : *book.mutable_list()) {
    // The loop goes on after a match, so with several items of one chat type the last takes the
    // entry.
    if (it.chattype() == chatType) item = &it;
  }
  if (!item) {
    item = book.add_list();
    item->set_chattype(static_cast<proto::ChatType>(chatType));
  }
  auto* info = item->add_list();
  info->set_id(entry.id);
  info->set_name(entry.name);
  info->set_avatarurl("");
  book.set_hash(hashOf(book));
}

void ContactsStandin::removeEntry(const std::string& id) {
  proto::AddressBookResponse& book = state_->book;
  for (auto& item : *book.mutable_list()) {
    auto* list = item.mutable_list();
    // Runs backwards because a deletion moves later entries down: with a, x, x it deletes 2 and
    // then 1, where counting up would skip one x. An emptied item stays in the book.
    for (int i = list->size() - 1; i >= 0; --i) {
      if (list->Get(i).id() == id) list->DeleteSubrange(i, 1);
    }
  }
  book.set_hash(hashOf(book));
}

void ContactsStandin::setIsMine(const std::string& id, int isMine) {
  proto::AddressBookResponse& book = state_->book;
  for (auto& item : *book.mutable_list()) {
    for (auto& info : *item.mutable_list()) {
      if (info.id() == id) info.set_ismine(isMine);
    }
  }
  // When no entry has this id, the content and so the hash stay the same, and clients are not sent
  // the list again.
  book.set_hash(hashOf(book));
}

}  // namespace standin

namespace standin {

void ContactsStandin::setEntryDetails(const std::string& id, const std::string& nickname,
                                      int typ) {
  proto::AddressBookResponse& book = state_->book;
  for (auto& item : *book.mutable_list()) {
    for (auto& info : *item.mutable_list()) {
      if (info.id() != id) continue;
      info.set_nickname(nickname);
      info.set_typ(typ);
    }
  }
  book.set_hash(hashOf(book));
}

}  // namespace standin
