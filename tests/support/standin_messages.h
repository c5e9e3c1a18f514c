// The message list endpoints of the stand-in service over a per-chat history that tests
// script: v1/msg/list-message-by-seq, v1/msg/list-message and v1/msg/list-message-by-mid-seq
// (Protocol Buffers). Answers are newest first.
// - by sequence: from 0 the newest page, total = the whole history; from s > 0 the newest
//   page of the messages above s, total = how many there are above s;
// - older: `size` messages below `previousMsgId` (none for an unknown id);
// - around: from the message `msgId` (sequence -1) or from `sequence`: beforeSize below it,
//   the start itself and afterSize above it.
// A request's `size` caps the page; otherwise pageSize() does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/message.pb.h"
#include "core/proto/message_call.pb.h"

namespace standin {

class StandinService;

// A listed message: a text from `senderId` (position "left") at `sequence`.
proto::MsgListResponseMsgItem messageEntry(const std::string& msgId, std::int64_t sequence,
                                           const std::string& text = "",
                                           const std::string& senderId = "u-peer");

class MessagesStandin {
 public:
  explicit MessagesStandin(StandinService& service);

  // The chat's history, in any order (kept by ascending sequence).
  void setHistory(const std::string& chatId, std::vector<proto::MsgListResponseMsgItem> history);
  void append(const std::string& chatId, proto::MsgListResponseMsgItem message);
  // Every message append() added, oldest first, with its chat id (what a demo keeps
  // between runs; setHistory's messages are not in it).
  const std::vector<std::pair<std::string, proto::MsgListResponseMsgItem>>& appended() const;
  bool contains(const std::string& chatId, const std::string& msgId) const;
  // The chat's history by ascending sequence (empty for an unknown chat).
  std::vector<proto::MsgListResponseMsgItem> history(const std::string& chatId) const;
  // One above the chat's highest sequence (1 for an empty history).
  std::int64_t nextSequence(const std::string& chatId) const;
  // Messages 1..count of a chat, msgIds "<prefix><sequence>".
  void setNumberedHistory(const std::string& chatId, std::int64_t count,
                          const std::string& prefix = "m");
  void setPageSize(int size);
  // While set, every list endpoint answers 500.
  void setFailing(bool failing);
  // While set, by-sequence answers report this total instead of the counted one.
  void setTotalOverride(std::int64_t total);

  // The message of a chat, or null; valid until the history next changes.
  proto::MsgListResponseMsgItem* find(const std::string& chatId, const std::string& msgId);
  // The chat that holds the message and the message, or null for neither.
  proto::MsgListResponseMsgItem* findAnywhere(const std::string& msgId, std::string* chatId);
  // Changes the message (and what append() kept of it); false when it is not there.
  bool update(const std::string& chatId, const std::string& msgId,
              const std::function<void(proto::MsgListResponseMsgItem&)>& change);
  // Every message of every chat, chats in id order, each oldest first.
  void forEachMessage(
      const std::function<void(const std::string& chatId, const proto::MsgListResponseMsgItem&)>&
          visit) const;
  // Drops the message from its chat; false when it is not there.
  bool remove(const std::string& chatId, const std::string& msgId);

  // The decoded requests that arrived, in order.
  std::vector<proto::MsgListBySeqRequest> bySeqRequests() const;
  std::vector<proto::MsgListRequest> olderRequests() const;
  std::vector<proto::MsgListBySeqRequest> aroundRequests() const;

  struct State;

 private:
  StandinService& service_;
  std::shared_ptr<State> state_;
};

}  // namespace standin

namespace standin {

// The demo histories of `make run`: a few thousand messages of every content type over the
// demo chats (one-to-one, groups and bots), with quotes, recalls and edits.
void installMessageHistoriesDemo(StandinService& service);
// The histories it set up (null before), for the other demo parts that add messages.
MessagesStandin* demoMessageHistories();

}  // namespace standin
