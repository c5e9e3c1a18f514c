/*
 * Runs the replies sheet: it loads pages, sends, likes and deletes, and reports each step through
 * changed. Pages are guarded by the pager's tickets, while likes and deletes find their row by id
 * once the answer is in. A sent reply is not inserted locally but comes with the reload that
 * follows. Every coroutine holds the state through shared_from_this, so a shared_ptr must own it
 * before start is called.
 */
#include "features/community/comment_replies_state.h"

#include <algorithm>

#include "app/toast/toast.h"
#include "features/community/api.h"
#include "features/community/comment_replies_prefix.h"
#include "features/community/community_answer.h"

namespace community {

namespace {

constexpr char kReplySent[] = "回复成功";
constexpr char kReplyDeleted[] = "删除成功";

void toastRepliesMsg(const std::string& msg) {
  if (!msg.empty()) app::showToast(msg);
}

// A missing or non-integer level gives 0, which grants no rights over others' replies.
std::int64_t repliesAdminOf(const nlohmann::json& data) {
  if (!data.is_object()) return 0;
  auto it = data.find("isAdmin");
  return it != data.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

CommentRepliesState::CommentRepliesState(CommunityComment comment, std::int64_t postId,
                                         std::string me)
    : comment(std::move(comment)), postId(postId), me_(std::move(me)) {
  // The parameter hides the member and has been moved from, so the member is named through this.
  replies = this->comment.replies();
}

void CommentRepliesState::start() { refreshReplies(); }

void CommentRepliesState::refreshReplies() { loadReplies(pager.beginReload()).detach(); }

void CommentRepliesState::loadMoreReplies() {
  if (auto ticket = pager.beginLoadMore()) loadReplies(*ticket).detach();
}

// Loads the page of `ticket`, which the caller has already taken from the pager, so the first
// paging event shows that state.
core::Task<void> CommentRepliesState::loadReplies(ListPager::Ticket ticket) {
  auto self = shared_from_this();
  changed(RepliesChange::paging);
  std::string text;
  try {
    auto request = getCommentReplies(comment.id(), ticket.page);
    text = co_await std::move(request);
  } catch (...) {
    // The guard opens again and the page stays, so the next end asks it again.
    pager.failed(ticket);
    changed(RepliesChange::paging);
    throw;
  }
  // A reload begun during the wait has made this ticket outdated; its own answer will bring the
  // rows.
  if (!pager.accepts(ticket)) co_return;
  CommunityAnswer answer = decodeCommunityAnswer(text);
  if (!answer.ok()) {
    pager.failed(ticket);
    changed(RepliesChange::paging);
    toastRepliesMsg(answer.msg);
    co_return;
  }
  // Set before the rows are announced, so a listener that asks canDelete while building them gets
  // the new level.
  isAdmin = repliesAdminOf(answer.data);
  std::vector<CommunityComment> page = recordsOf<CommunityComment>(
      answer.data.is_object() ? answer.data.value("comments", nlohmann::json()) : nlohmann::json());
  // Counted now, because both branches below move the rows out of page.
  const std::size_t rows = page.size();
  // The first page also replaces the replies embedded in the comment.
  if (ticket.page == 1) {
    replies = std::move(page);
    pager.applied(ticket, rows);
    changed(RepliesChange::replaced);
  } else {
    // The old size is the index of the first new row: with 10 replies shown and 4 received, the
    // event says index 10, count 4.
    const int at = static_cast<int>(replies.size());
    replies.insert(replies.end(), std::make_move_iterator(page.begin()),
                   std::make_move_iterator(page.end()));
    pager.applied(ticket, rows);
    // An empty page appends nothing, so only the paging event below is sent.
    if (rows > 0) changed(RepliesChange::appended, at, static_cast<int>(rows));
  }
  changed(RepliesChange::paging);
}

bool CommentRepliesState::canDelete(const CommunityComment& reply) const {
  // Without the check for an empty me_, a reply with an empty sender id would count as the
  // viewer's own.
  return (!me_.empty() && reply.senderId() == me_) || isAdmin > 0;
}

void CommentRepliesState::setReplyTarget(std::optional<CommunityComment> reply) {
  replyTarget = std::move(reply);
  changed(RepliesChange::target);
}

// The content is built before the wait, so changing the target meanwhile does not alter it. For a
// target with sender id 7 and nickname Ann, the text "hi" goes out as "回复 @[7:Ann]：hi".
core::Task<bool> CommentRepliesState::sendReply(std::string text) {
  if (text.empty()) co_return false;
  auto self = shared_from_this();
  // Only the answered reply's sender is named: its own prefix is not carried over.
  std::string content =
      replyTarget ? formatReplyPrefix(replyTarget->senderId(), replyTarget->senderNickname()) + text
                  : text;
  auto request = addComment(postId, comment.id(), std::move(content));
  const std::string body = co_await std::move(request);
  CommunityAnswer answer = decodeCommunityAnswer(body);
  // A refusal keeps the reply target, so the next attempt answers the same reply.
  if (!answer.ok()) {
    toastRepliesMsg(answer.msg);
    co_return false;
  }
  app::showToast(kReplySent);
  setReplyTarget(std::nullopt);
  refreshReplies();
  co_return true;
}

// A second tap on the same reply is ignored until the first is answered, so its like toggles once
// per answer; other replies are not held up.
void CommentRepliesState::likeReply(std::int64_t replyId) {
  if (likeBusy_.count(replyId)) return;
  runLike(replyId).detach();
}

core::Task<void> CommentRepliesState::runLike(std::int64_t replyId) {
  auto self = shared_from_this();
  likeBusy_.insert(replyId);
  std::string body;
  try {
    auto request = likeComment(replyId);
    body = co_await std::move(request);
  } catch (...) {
    // Without this a failed request would block likes of this reply for as long as the state
    // lives.
    likeBusy_.erase(replyId);
    throw;
  }
  likeBusy_.erase(replyId);
  // A refused like changes nothing and shows no message.
  if (!decodeCommunityAnswer(body).ok()) co_return;
  if (auto i = replyIndex(replyId)) {
    replies[*i] = replies[*i].withLikeToggled();
    changed(RepliesChange::changed, static_cast<int>(*i));
  }
}

void CommentRepliesState::deleteReply(std::int64_t replyId) { runDelete(replyId).detach(); }

core::Task<void> CommentRepliesState::runDelete(std::int64_t replyId) {
  auto self = shared_from_this();
  auto request = deleteComment(replyId);
  const std::string body = co_await std::move(request);
  CommunityAnswer answer = decodeCommunityAnswer(body);
  if (!answer.ok()) {
    toastRepliesMsg(answer.msg);
    co_return;
  }
  app::showToast(kReplyDeleted);
  // A reload or another delete may have moved it, or taken it already.
  if (auto i = replyIndex(replyId)) {
    replies.erase(replies.begin() + static_cast<std::ptrdiff_t>(*i));
    // The index is the one the reply had before the erase: removing the third of five reports 2.
    changed(RepliesChange::removed, static_cast<int>(*i));
  }
}

std::optional<std::size_t> CommentRepliesState::replyIndex(std::int64_t replyId) const {
  auto it = std::find_if(replies.begin(), replies.end(),
                         [replyId](const CommunityComment& r) { return r.id() == replyId; });
  if (it == replies.end()) return std::nullopt;
  return static_cast<std::size_t>(it - replies.begin());
}

// Called after the fields are updated, so the listener can read the new values from the state.
void CommentRepliesState::changed(RepliesChange kind, int index, int count) {
  if (onChange) onChange(RepliesChangeEvent{kind, index, count});
}

}  // namespace community
