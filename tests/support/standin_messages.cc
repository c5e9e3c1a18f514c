/*
 * Answers three message list requests out of per-chat vectors that stay sorted by ascending
 * sequence. The constructor binds the request paths to State member functions, while the public
 * methods edit that same State, so a change a test makes shows in the next answer. A request is
 * decoded, a start or end index is found in the sorted vector, and a slice of it is copied out in
 * reverse, which makes the reply newest first. Messages that were appended are also kept in a
 * second list, which update and remove must keep in step with the history.
 */
#include "tests/support/standin_messages.h"

#include <algorithm>
#include <map>
#include <optional>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// Each path is used twice: to register its handler and to pick the recorded requests for the
// accessors at the end of the file. Sharing the constant keeps the two in agreement.
constexpr char kBySeqPath[] = "v1/msg/list-message-by-seq";
constexpr char kOlderPath[] = "v1/msg/list-message";
constexpr char kAroundPath[] = "v1/msg/list-message-by-mid-seq";
constexpr int kMessagesPageSize = 30;

using History = std::vector<proto::MsgListResponseMsgItem>;

template <class Q>
Q parsed(const RecordedRequest& request) {
  Q q;
  q.ParseFromString(request.body);
  return q;
}

template <class R>
Reply answer(const R& response) {
  Reply reply;
  reply.contentType = kProtobuf;
  reply.body = response.SerializeAsString();
  return reply;
}

// [first, last) of an ascending history, newest first into `out`.
template <class Out>
void addNewestFirst(const History& h, std::size_t first, std::size_t last, Out* out) {
  // Counts down with i one past the element it copies, so the unsigned index never has to go below
  // zero. With first 2 and last 5 it copies indexes 4, 3 and 2; with first equal to last it adds
  // nothing.
  for (std::size_t i = last; i > first; --i) *out->add_msgs() = h[i - 1];
}

}  // namespace

struct MessagesStandin::State {
  std::map<std::string, History> histories;
  int pageSize = kMessagesPageSize;
  bool failing = false;
  // Optional, so that an override of 0 can be told from no override. Only bySeq reads it.
  std::optional<std::int64_t> totalOverride;
  std::vector<std::pair<std::string, proto::MsgListResponseMsgItem>> appended;

  // Creates an empty history for an unknown chat, so a request for one gets a successful, empty
  // answer. Lookups elsewhere must therefore allow for a chat that is present but has no messages.
  History& of(const std::string& chatId) { return histories[chatId]; }
  void sort(History& h) {
    // Stable, so messages with equal sequences keep their insertion order. The binary searches
    // below and nextSequence depend on this ascending order.
    std::stable_sort(h.begin(), h.end(),
                     [](const auto& a, const auto& b) { return a.sequence() < b.sequence(); });
  }
  std::size_t pageFor(int requested) const {
    return static_cast<std::size_t>(requested > 0 ? requested : pageSize);
  }
  // Index of the first message with a sequence above s.
  static std::size_t above(const History& h, std::int64_t s) {
    return std::upper_bound(h.begin(), h.end(), s,
                            [](std::int64_t v, const auto& m) { return v < m.sequence(); }) -
           h.begin();
  }
  // Sequences are integers, so "above s - 1" is the same as "at or above s". For sequences 3, 5, 8
  // and s = 5 it searches above 4 and gives index 1.
  static std::size_t atOrAbove(const History& h, std::int64_t s) { return above(h, s - 1); }

  Reply bySeq(const RecordedRequest& r) {
    const auto q = parsed<proto::MsgListBySeqRequest>(r);
    const History& h = of(q.chatid());
    // Zero or a negative sequence means the whole history, so counting starts at index 0.
    const std::size_t first = q.sequence() > 0 ? above(h, q.sequence()) : 0;
    const std::size_t page = pageFor(q.size());
    proto::MsgListBySeqResponse out;
    out.mutable_header()->set_code(proto::CS_SUCCESS);
    const std::size_t count = h.size() - first;
    // The page is cut from the newest end, not from the requested sequence, while the total still
    // counts everything above it. With sequences 1 to 50, a request above 10 and a page of 30, the
    // count is 40 and the rows run from 50 down to 21.
    addNewestFirst(h, h.size() - std::min(count, page), h.size(), &out);
    out.set_total(totalOverride ? *totalOverride : static_cast<std::int64_t>(count));
    return answer(out);
  }

  Reply older(const RecordedRequest& r) {
    const auto q = parsed<proto::MsgListRequest>(r);
    const History& h = of(q.chatid());
    proto::MsgListResponse out;
    out.mutable_header()->set_code(proto::CS_SUCCESS);
    auto it = std::find_if(h.begin(), h.end(),
                           [&q](const auto& m) { return m.msgid() == q.previousmsgid(); });
    if (it != h.end()) {
      // The named message's index serves as the exclusive end, so that message is not sent again.
      // For sequences 1 to 50, the message at sequence 11 and size 4, last is 10 and the rows are
      // 10, 9, 8, 7. An unknown id skips this block and still answers success, with no rows.
      const std::size_t last = it - h.begin();
      const std::size_t page = pageFor(q.size());
      addNewestFirst(h, last - std::min(last, page), last, &out);
    }
    return answer(out);
  }

  Reply around(const RecordedRequest& r) {
    const auto q = parsed<proto::MsgListBySeqRequest>(r);
    const History& h = of(q.chatid());
    proto::MsgListBySeqResponse out;
    out.mutable_header()->set_code(proto::CS_SUCCESS);
    std::size_t start = h.size();
    if (!q.msgid().empty()) {
      auto it =
          std::find_if(h.begin(), h.end(), [&q](const auto& m) { return m.msgid() == q.msgid(); });
      // An unknown id gives h.size() here, which the check below turns into an empty success
      // answer. A message id takes precedence over the sequence.
      start = it - h.begin();
    } else {
      start = atOrAbove(h, q.sequence());
    }
    if (start < h.size()) {
      const std::size_t before = static_cast<std::size_t>(std::max(0, q.beforesize()));
      const std::size_t after = static_cast<std::size_t>(std::max(0, q.aftersize()));
      // Both ends are clamped to the history, and the min before subtracting keeps the unsigned
      // value from wrapping. With start 1, 3 before and 2 after, first is 0 and last is 4 in a
      // longer history: one older row, the start itself and two newer ones.
      const std::size_t first = start - std::min(start, before);
      const std::size_t last = std::min(h.size(), start + after + 1);
      addNewestFirst(h, first, last, &out);
    }
    out.set_total(out.msgs_size());
    return answer(out);
  }
};

proto::MsgListResponseMsgItem messageEntry(const std::string& msgId, std::int64_t sequence,
                                           const std::string& text, const std::string& senderId) {
  proto::MsgListResponseMsgItem m;
  m.set_msgid(msgId);
  m.set_sequence(sequence);
  m.set_contenttype(proto::CONTENT_TYPE_TEXT);
  m.mutable_content()->set_text(text.empty() ? "消息 " + std::to_string(sequence) : text);
  m.set_position("left");
  // Derived from the sequence, so send times rise in the same order as the messages: sequence 12
  // gives 1700000012.
  m.set_sendtime(1700000000 + sequence);
  m.mutable_sender()->set_senderid(senderId);
  m.mutable_sender()->set_sendertype(proto::SENDER_TYPE_USER);
  m.mutable_sender()->set_sendernickname("对方");
  return m;
}

MessagesStandin::MessagesStandin(StandinService& service)
    : service_(service), state_(std::make_shared<State>()) {
  auto route = [this](const char* path, Reply (State::*handler)(const RecordedRequest&)) {
    // The handler holds only a weak reference, so a registered route does not keep the state
    // alive. Once the state is gone the route answers the same server error as when failing is
    // set.
    std::weak_ptr<State> weak = state_;
    service_.on("POST", path, [weak, handler](const RecordedRequest& r) {
      auto state = weak.lock();
      if (!state || state->failing) return Reply{kServerError, kProtobuf, ""};
      return ((*state).*handler)(r);
    });
  };
  route(kBySeqPath, &State::bySeq);
  route(kOlderPath, &State::older);
  route(kAroundPath, &State::around);
}

void MessagesStandin::setHistory(const std::string& chatId, History history) {
  History& h = state_->of(chatId);
  h = std::move(history);
  state_->sort(h);
}

void MessagesStandin::append(const std::string& chatId, proto::MsgListResponseMsgItem message) {
  // The log takes its copy first, because the message is moved into the history below. The log
  // keeps call order, whereas the history is sorted again, so a message with a low sequence may
  // land in the middle.
  state_->appended.emplace_back(chatId, message);
  History& h = state_->of(chatId);
  h.push_back(std::move(message));
  state_->sort(h);
}

const std::vector<std::pair<std::string, proto::MsgListResponseMsgItem>>&
MessagesStandin::appended() const {
  return state_->appended;
}

bool MessagesStandin::contains(const std::string& chatId, const std::string& msgId) const {
  auto it = state_->histories.find(chatId);
  if (it == state_->histories.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const auto& m) { return m.msgid() == msgId; });
}

std::vector<proto::MsgListResponseMsgItem> MessagesStandin::history(
    const std::string& chatId) const {
  auto it = state_->histories.find(chatId);
  return it == state_->histories.end() ? History{} : it->second;
}

std::int64_t MessagesStandin::nextSequence(const std::string& chatId) const {
  auto it = state_->histories.find(chatId);
  if (it == state_->histories.end() || it->second.empty()) return 1;
  // The sort order makes the last element the one with the highest sequence.
  return it->second.back().sequence() + 1;
}

void MessagesStandin::setNumberedHistory(const std::string& chatId, std::int64_t count,
                                         const std::string& prefix) {
  History h;
  for (std::int64_t s = 1; s <= count; ++s)
    h.push_back(messageEntry(prefix + std::to_string(s), s));
  setHistory(chatId, std::move(h));
}

proto::MsgListResponseMsgItem* MessagesStandin::find(const std::string& chatId,
                                                     const std::string& msgId) {
  auto it = state_->histories.find(chatId);
  if (it == state_->histories.end()) return nullptr;
  auto m = std::find_if(it->second.begin(), it->second.end(),
                        [&](const auto& item) { return item.msgid() == msgId; });
  return m == it->second.end() ? nullptr : &*m;
}

// Searches chats in id order and returns the first match, so an id present in two chats resolves
// to the lower chat id. The chatId output may be null and is left untouched when nothing matches.
proto::MsgListResponseMsgItem* MessagesStandin::findAnywhere(const std::string& msgId,
                                                             std::string* chatId) {
  for (auto& [id, history] : state_->histories) {
    for (auto& m : history) {
      if (m.msgid() != msgId) continue;
      if (chatId) *chatId = id;
      return &m;
    }
  }
  return nullptr;
}

// Runs the change once on the history's message and again on each matching logged copy, so it
// should give the same result every time it is called. Nothing is sorted afterwards, so the change
// must leave the sequence alone.
bool MessagesStandin::update(const std::string& chatId, const std::string& msgId,
                             const std::function<void(proto::MsgListResponseMsgItem&)>& change) {
  proto::MsgListResponseMsgItem* m = find(chatId, msgId);
  if (!m) return false;
  change(*m);
  for (auto& [id, kept] : state_->appended) {
    if (id == chatId && kept.msgid() == msgId) change(kept);
  }
  return true;
}

void MessagesStandin::forEachMessage(
    const std::function<void(const std::string&, const proto::MsgListResponseMsgItem&)>& visit)
    const {
  for (const auto& [chatId, history] : state_->histories) {
    for (const auto& m : history) visit(chatId, m);
  }
}

bool MessagesStandin::remove(const std::string& chatId, const std::string& msgId) {
  auto it = state_->histories.find(chatId);
  if (it == state_->histories.end()) return false;
  // Erases every message with this id in the chat, and the logged copies too, so that a removed
  // message does not linger in appended(). Only the history's count decides the result.
  const auto removed =
      std::erase_if(it->second, [&](const auto& item) { return item.msgid() == msgId; });
  std::erase_if(state_->appended, [&](const auto& entry) {
    return entry.first == chatId && entry.second.msgid() == msgId;
  });
  return removed > 0;
}

void MessagesStandin::setPageSize(int size) { state_->pageSize = size; }
void MessagesStandin::setFailing(bool failing) { state_->failing = failing; }
void MessagesStandin::setTotalOverride(std::int64_t total) { state_->totalOverride = total; }

// Decodes the service's recorded requests afresh on each call; the state here stores none of them.
std::vector<proto::MsgListBySeqRequest> MessagesStandin::bySeqRequests() const {
  std::vector<proto::MsgListBySeqRequest> out;
  for (const auto& r : service_.requestsTo(kBySeqPath)) {
    out.push_back(parsed<proto::MsgListBySeqRequest>(r));
  }
  return out;
}

std::vector<proto::MsgListRequest> MessagesStandin::olderRequests() const {
  std::vector<proto::MsgListRequest> out;
  for (const auto& r : service_.requestsTo(kOlderPath))
    out.push_back(parsed<proto::MsgListRequest>(r));
  return out;
}

std::vector<proto::MsgListBySeqRequest> MessagesStandin::aroundRequests() const {
  std::vector<proto::MsgListBySeqRequest> out;
  for (const auto& r : service_.requestsTo(kAroundPath)) {
    out.push_back(parsed<proto::MsgListBySeqRequest>(r));
  }
  return out;
}

}  // namespace standin
