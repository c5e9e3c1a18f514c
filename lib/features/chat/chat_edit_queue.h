// One chat's group and bot edits, one at a time. Every edit request rewrites all of the
// chat's properties, so two sent together would each carry the other's old value: the queue
// builds each request from the chat's record as it is when the request starts, after the
// previous edit's answer was applied.
//
//   auto edit = chat::queueChatEdit(container, chatId, {
//       .send = [](const chat::ChatInfo& latest) { return chat::editGroup(...latest...); },
//       .applied = [&](const proto::common::ThinResponse& r) { ...set the field... }});
//   proto::common::ThinResponse answer = co_await std::move(edit);
//
// A failed request reaches the awaiter and the next edit starts all the same. The queues
// belong to one sign-in. Main loop only.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/common.pb.h"
#include "core/state/holder.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace chat {

struct ChatInfo;

struct ChatEdit {
  std::function<core::Task<proto::common::ThinResponse>(const ChatInfo& latest)> send;
  // Runs with the answer before the next edit of the chat starts.
  std::function<void(const proto::common::ThinResponse&)> applied;
};

class ChatEditQueue : public core::HolderBase {
 public:
  ChatEditQueue(core::Container& container, std::string chatId);
  ~ChatEditQueue() override;

  core::Task<proto::common::ThinResponse> push(ChatEdit edit);
  bool busy() const { return running_; }

 protected:
  void disposeImpl() override;

 private:
  core::Task<void> drain();

  core::Container& container_;
  std::string chatId_;
  std::deque<std::function<core::Task<void>()>> pending_;
  bool running_ = false;
  core::TaskScope tasks_;
};

extern const core::FamilyProvider<ChatEditQueue> chatEditQueueProvider;

core::Task<proto::common::ThinResponse> queueChatEdit(core::Container& container,
                                                      const std::string& chatId, ChatEdit edit);

}  // namespace chat
