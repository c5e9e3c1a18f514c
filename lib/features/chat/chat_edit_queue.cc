/*
 * Runs a chat's edits strictly one after another. push() wraps an edit into a job, appends it to
 * pending_ and waits on a completer; drain() takes jobs from the front, and each job answers its
 * own completer, so a failed request stays with its own caller. running_ keeps a single drain()
 * going.
 */
#include "features/chat/chat_edit_queue.h"

#include <exception>
#include <memory>

#include "core/async/completer.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"

namespace chat {

const core::FamilyProvider<ChatEditQueue> chatEditQueueProvider{
    "chatEditQueueProvider", [](core::Container& c, const std::string& chatId) {
      return core::makeHolder<ChatEditQueue>(c, chatId);
    }};

ChatEditQueue::ChatEditQueue(core::Container& container, std::string chatId)
    : container_(container), chatId_(std::move(chatId)) {}

ChatEditQueue::~ChatEditQueue() = default;

void ChatEditQueue::disposeImpl() {
  pending_.clear();
  tasks_.cancelAll();
}

core::Task<proto::common::ThinResponse> ChatEditQueue::push(ChatEdit edit) {
  core::Completer<proto::common::ThinResponse> done;
  auto answer = done.task();
  pending_.push_back([this, edit = std::move(edit), done]() -> core::Task<void> {
    // The record as the previous edit left it.
    const ChatInfo latest = container_.get(chatInfoProvider, chatId_)->state();
    try {
      auto call = edit.send(latest);
      proto::common::ThinResponse response = co_await std::move(call);
      if (edit.applied) edit.applied(response);
      done.complete(std::move(response));
    } catch (...) {
      done.fail(std::current_exception());
    }
  });
  if (!running_ && !disposed()) {
    // Of two quick pushes the first starts drain() and the second only queues. Set before the
    // spawn, so it holds even if drain() finishes at once.
    running_ = true;
    tasks_.spawn(drain());
  }
  co_return co_await std::move(answer);
}

core::Task<void> ChatEditQueue::drain() {
  while (!pending_.empty()) {
    // The job stays in this frame while its coroutine runs: the lambda's captures live in the job,
    // not in the coroutine.
    auto job = std::move(pending_.front());
    pending_.pop_front();
    auto run = job();
    co_await std::move(run);
  }
  running_ = false;
}

core::Task<proto::common::ThinResponse> queueChatEdit(core::Container& container,
                                                      const std::string& chatId, ChatEdit edit) {
  auto queue = container.get(chatEditQueueProvider, chatId);
  auto pushed = queue->push(std::move(edit));
  co_return co_await std::move(pushed);
}

}  // namespace chat
