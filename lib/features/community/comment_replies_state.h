// The state of the replies sheet of one top-level comment: the replies loaded so far (10 a
// page through a ListPager, starting from the comment's embedded replies), the viewer's
// admin level of the last answer, the reply being answered, and the sheet's actions. Each
// change is told through onChange; answers that arrive after the state is gone change
// nothing. A failed, refused or cancelled page is asked again at the next end of the list.
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/list_pager.h"
#include "features/community/records.h"

namespace community {

inline constexpr int kReplyPageSize = 10;

enum class RepliesChange {
  replaced,  // a first page came
  appended,  // `index` .. `index + count - 1` came at the end
  changed,   // the reply at `index`
  removed,   // the reply that was at `index`
  target,    // the reply being answered
  paging,    // has-more or loading changed
};

struct RepliesChangeEvent {
  RepliesChange kind;
  int index = 0;
  int count = 0;
};

class CommentRepliesState : public std::enable_shared_from_this<CommentRepliesState> {
 public:
  // `me`: the signed-in user's id.
  CommentRepliesState(CommunityComment comment, std::int64_t postId, std::string me);

  // The first page, not awaited.
  void start();
  // Page 1 again, paging reopened (pull down, after a send).
  void refreshReplies();
  // The next page; nothing while one is on its way or none is left.
  void loadMoreReplies();
  bool canLoadMore() const { return !pager.loading(); }
  bool hasMore() const { return pager.hasMore(); }

  // The sender's own replies, and every reply for a viewer whose admin level is above 0.
  bool canDelete(const CommunityComment& reply) const;
  void setReplyTarget(std::optional<CommunityComment> reply);
  // Sends `text` (not trimmed; empty sends nothing) to the comment, with the target's prefix
  // when one is set; true when the service took it.
  core::Task<bool> sendReply(std::string text);
  void likeReply(std::int64_t replyId);
  // Removes the reply of that id wherever it is when the answer comes.
  void deleteReply(std::int64_t replyId);
  std::optional<std::size_t> replyIndex(std::int64_t replyId) const;

  const CommunityComment comment;
  const std::int64_t postId;
  std::vector<CommunityComment> replies;
  std::int64_t isAdmin = 0;
  std::optional<CommunityComment> replyTarget;
  ListPager pager{kReplyPageSize};

  std::function<void(const RepliesChangeEvent&)> onChange;

 private:
  core::Task<void> loadReplies(ListPager::Ticket ticket);
  core::Task<void> runLike(std::int64_t replyId);
  core::Task<void> runDelete(std::int64_t replyId);
  void changed(RepliesChange kind, int index = 0, int count = 0);

  std::string me_;
  std::set<std::int64_t> likeBusy_;
};

}  // namespace community
