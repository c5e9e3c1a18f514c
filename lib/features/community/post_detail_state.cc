/*
 * Fetches an opened post with its groups and comments, applies the viewer's actions to that local
 * copy and reports each change through onChange. The usual path is a coroutine that holds the
 * state through shared_from_this, awaits a service call, decodes the answer and stops early unless
 * its code is 1. The state must therefore be owned by a shared_ptr. The id to load comes from the
 * cover args, which have to be set before start(). Other parts of the app are steered through
 * container providers and bus events.
 */
#include "features/community/post_detail_state.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/app_container.h"
#include "app/links/link_opener.h"
#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/toast/toast.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/board_info.h"
#include "features/community/board_posts.h"
#include "features/community/community_page_key.h"
#include "features/contacts/friend_apply.h"
#include "ui/platform/clipboard.h"

namespace community {

namespace {

constexpr int kDetailSuccess = 1;
constexpr char kDetailLoadError[] = "文章加载出错，请重试";
constexpr char kSharePrefix[] = "【栎桥社区】";
constexpr char kSharePath[] = "/c/p/";

using DetailEnvelope = CommunityAnswer;

DetailEnvelope decodeDetail(const std::string& text) { return decodeCommunityAnswer(text); }

void toastMsg(const std::string& msg) {
  if (!msg.empty()) app::showToast(msg);
}

// Reads an integer field without throwing: a non-object, a missing key or another type gives 0, so
// {"isAdmin": "2"} counts as 0.
std::int64_t detailIntOf(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return 0;
  auto it = map.find(key);
  return it != map.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Takes both strings by value because the coroutine may run on after the caller's temporaries are
// gone; the toast waits for the copy to finish.
core::Task<void> copyAndToast(std::string text, std::string toast) {
  auto copy = ui::copyText(std::move(text));
  co_await std::move(copy);
  app::showToast(toast);
}

}  // namespace

// An author who does not moderate gets copy, edit, delete and move. On someone else's post,
// isAdmin 1 adds delete and pin, and 2 adds move as well; having created the board counts like
// level 1. The item alone does not identify an action: itemOne is delete in the author's menu but
// report in the other.
std::vector<PostMenuEntry> postMenuEntries(bool isAuthor, std::int64_t isAdmin,
                                           bool boardCreatedByMe, bool isSticky) {
  const std::string pinTitle = isSticky ? "取消置顶" : "置顶文章";
  const bool moderates = isAdmin >= 1 || boardCreatedByMe;
  std::vector<PostMenuEntry> out;
  out.push_back({"复制原文", PostMenuItem::itemSix, PostMenuAction::copy});
  if (isAuthor) {
    out.push_back({"编辑", PostMenuItem::itemTwo, PostMenuAction::edit});
    out.push_back({"删除", PostMenuItem::itemOne, PostMenuAction::remove});
    out.push_back({"移动文章", PostMenuItem::itemThree, PostMenuAction::move});
    if (moderates) out.push_back({pinTitle, PostMenuItem::itemFour, PostMenuAction::pin});
    return out;
  }
  out.push_back({"举报", PostMenuItem::itemOne, PostMenuAction::report});
  out.push_back({"屏蔽该作者", PostMenuItem::itemTwo, PostMenuAction::block});
  if (moderates) out.push_back({"删除", PostMenuItem::itemThree, PostMenuAction::remove});
  if (isAdmin >= 2) out.push_back({"移动文章", PostMenuItem::itemFour, PostMenuAction::move});
  if (moderates) out.push_back({pinTitle, PostMenuItem::itemFive, PostMenuAction::pin});
  return out;
}

std::string postWebLink(std::int64_t postId) {
  return app::webSiteUri(kSharePath + std::to_string(postId), {});
}

std::string postShareText(const std::string& shareLink, const std::string& title,
                          const std::string& link) {
  if (!shareLink.empty()) return shareLink;
  return std::string(kSharePrefix) + title + " " + link;
}

PostDetailState::PostDetailState(core::Container& container) : container_(container) {}

void PostDetailState::changed(DetailChange kind, int index, int count) {
  if (onChange) onChange(DetailChangeEvent{kind, index, count});
}

// Read afresh from the cover args on each call, so it becomes 0 once closeCover has emptied them,
// and reloadComments and loadMoreComments then do nothing.
std::int64_t PostDetailState::coverPostId() const {
  return detailIntOf(container_.get(app::homeCoverArgsProvider)->get(), "postId");
}

std::string PostDetailState::me() const { return core::currentUser.userid(); }

// Without the check on me(), an empty user id would match a post whose sender is empty too.
bool PostDetailState::isAuthor() const { return !me().empty() && post.senderId() == me(); }

bool PostDetailState::boardCreatedByMe() const {
  return !me().empty() && board.createBy() == me();
}

// Levels below 2 let everyone comment; from 2 upward only the board's creator may.
bool PostDetailState::commentingAllowed() const {
  return board.publishAuthority() < 2 || boardCreatedByMe();
}

bool PostDetailState::canDeleteComment(const CommunityComment& comment) const {
  return isAuthor() || (!me().empty() && comment.senderId() == me()) || isAdmin >= 1;
}

std::vector<PostMenuEntry> PostDetailState::menuEntries() const {
  return postMenuEntries(isAuthor(), isAdmin, boardCreatedByMe(), post.isSticky());
}

// Linear search over the loaded comments. An index holds only until the list next changes, so the
// coroutines here call this after their wait, not before.
std::optional<std::size_t> PostDetailState::commentIndex(std::int64_t id) const {
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (comments[i].id() == id) return i;
  }
  return std::nullopt;
}

void PostDetailState::start() {
  loadPostDetail();
  reloadComments();
}

void PostDetailState::loadPostDetail() {
  const std::int64_t postId = coverPostId();
  if (postId == 0) {
    app::showToast(kDetailLoadError);
    return;
  }
  // Both go out at once; each answer is applied when it comes, in either order.
  loadDetail(postId).detach();
  loadGroups(postId).detach();
}

// Reached from a refused detail or groups answer. The flag is set before the event so that a
// listener reading it sees the new value.
void PostDetailState::markNotFound(const std::string& msg) {
  notFound = true;
  changed(DetailChange::notFound);
  toastMsg(msg);
}

// Sets the post, board, group, admin level and share link together and sends one event once all
// are in place. Code 1 is not enough: without an object in data the post counts as not found too.
core::Task<void> PostDetailState::loadDetail(std::int64_t postId) {
  auto self = shared_from_this();
  auto request = getPostDetail(postId);
  const std::string text = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(text);
  if (answer.code != kDetailSuccess || !answer.data.is_object()) {
    markNotFound(answer.msg);
    co_return;
  }
  isAdmin = detailIntOf(answer.data, "isAdmin");
  post = CommunityPost(answer.data.value("post", nlohmann::json::object()));
  board = CommunityBoard(answer.data.value("ba", nlohmann::json::object()));
  group = post.group();
  auto link = answer.data.find("shareLink");
  shareLink = link != answer.data.end() && link->is_string() ? link->get<std::string>() : "";
  changed(DetailChange::post);
}

core::Task<void> PostDetailState::loadGroups(std::int64_t postId) {
  auto self = shared_from_this();
  auto request = getPostGroups(postId);
  const std::string text = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(text);
  if (answer.code != kDetailSuccess) {
    markNotFound(answer.msg);
    co_return;
  }
  // The object check must come first, since value() on any other JSON type throws; whatever is not
  // an array ends as an empty one.
  nlohmann::json list = answer.data.is_object() ? answer.data.value("groups", nlohmann::json())
                                                : nlohmann::json();
  groups = list.is_array() ? std::move(list) : nlohmann::json::array();
  changed(DetailChange::groups);
}

void PostDetailState::reloadComments() {
  if (coverPostId() == 0) return;
  loadComments(pager.beginReload()).detach();
}

void PostDetailState::loadMoreComments() {
  if (coverPostId() == 0) return;
  if (auto ticket = pager.beginLoadMore()) loadComments(*ticket).detach();
}

// A refusal and a thrown request both reach pager.failed, so the page can be asked for again. An
// answer the pager no longer accepts is dropped before it is decoded and shows no toast.
core::Task<void> PostDetailState::loadComments(ListPager::Ticket ticket) {
  auto self = shared_from_this();
  std::string text;
  try {
    auto request = getComments(coverPostId(), ticket.page);
    text = co_await std::move(request);
  } catch (...) {
    pager.failed(ticket);
    throw;
  }
  if (!pager.accepts(ticket)) co_return;
  DetailEnvelope answer = decodeDetail(text);
  if (answer.code != kDetailSuccess) {
    pager.failed(ticket);
    toastMsg(answer.msg);
    co_return;
  }
  std::vector<CommunityComment> page = recordsOf<CommunityComment>(
      answer.data.is_object() ? answer.data.value("comments", nlohmann::json()) : nlohmann::json());
  const std::size_t rows = page.size();
  // Any applied page ends a pending reply, a later page as much as the first; hadTarget remembers
  // whether listeners must hear of it, after the list's own event.
  const bool hadTarget = replyTo.has_value();
  replyTo.reset();
  if (ticket.page == 1) {
    comments = std::move(page);
    pager.applied(ticket, rows);
    changed(DetailChange::commentsReplaced);
  } else {
    // Where the new rows start, taken before the insert: with 10 comments held and 7 arriving, the
    // event says index 10, count 7, meaning rows 10 to 16. An empty page sends no such event but
    // is still reported to the pager.
    const int at = static_cast<int>(comments.size());
    comments.insert(comments.end(), std::make_move_iterator(page.begin()),
                    std::make_move_iterator(page.end()));
    pager.applied(ticket, rows);
    if (rows > 0) changed(DetailChange::commentsAppended, at, static_cast<int>(rows));
  }
  if (hadTarget) changed(DetailChange::replyTo);
}

void PostDetailState::setReplyTo(std::optional<CommunityComment> comment) {
  replyTo = std::move(comment);
  changed(DetailChange::replyTo);
}

// A plain comment reloads page 1 to show itself, while a reply only updates the answered comment
// in place and ends the reply. A refusal leaves the reply target set, so the user can send again.
core::Task<bool> PostDetailState::sendComment(std::string text) {
  if (text.empty()) co_return false;
  auto self = shared_from_this();
  // Fixed before the wait, because a page load or a click may change replyTo meanwhile; 0 stands
  // for a plain comment.
  const std::int64_t targetId = replyTo ? replyTo->id() : 0;
  auto request = addComment(coverPostId(), targetId, std::move(text));
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code != kDetailSuccess) {
    toastMsg(answer.msg);
    co_return false;
  }
  app::showToast("回复成功");
  if (targetId == 0) {
    reloadComments();
  } else {
    // The answered comment wherever it now is; the list is not reloaded.
    if (auto i = commentIndex(targetId)) {
      comments[*i] = comments[*i].withReplyAdded();
      changed(DetailChange::commentChanged, static_cast<int>(*i));
    }
    setReplyTo(std::nullopt);
  }
  co_return true;
}

// Ignored while a like is under way or while the post has no id. The function is written
// community::likePost because the plain name would find this method.
void PostDetailState::likePost() {
  if (likeBusy_ || post.id() == 0) return;
  runPostToggle(likeBusy_, &community::likePost, &CommunityPost::withLikeToggled).detach();
}

void PostDetailState::collectPost() {
  if (collectBusy_ || post.id() == 0) return;
  runPostToggle(collectBusy_, &community::collectPost, &CommunityPost::withCollectToggled)
      .detach();
}

// Like and collect: one request at a time each; the post changes only once the service
// accepted.
core::Task<void> PostDetailState::runPostToggle(bool& busy,
                                                core::Task<std::string> (*send)(std::int64_t),
                                                CommunityPost (CommunityPost::*toggled)() const) {
  // Keeps the state alive, and with it the member that busy refers to, until the answer has come.
  auto self = shared_from_this();
  busy = true;
  std::string body;
  try {
    auto request = send(post.id());
    body = co_await std::move(request);
  } catch (...) {
    // Released on failure too, otherwise the toggle would ignore clicks from then on.
    busy = false;
    throw;
  }
  busy = false;
  if (decodeDetail(body).code != kDetailSuccess) co_return;
  post = (post.*toggled)();
  changed(DetailChange::post);
}

void PostDetailState::likeComment(std::int64_t commentId) {
  if (commentLikeBusy_.count(commentId)) return;
  runLikeComment(commentId).detach();
}

// Same scheme as runPostToggle, but the busy mark is a set of ids, so likes of different comments
// may overlap while a second click on the same one is ignored.
core::Task<void> PostDetailState::runLikeComment(std::int64_t commentId) {
  auto self = shared_from_this();
  commentLikeBusy_.insert(commentId);
  std::string body;
  try {
    auto request = community::likeComment(commentId);
    body = co_await std::move(request);
  } catch (...) {
    commentLikeBusy_.erase(commentId);
    throw;
  }
  commentLikeBusy_.erase(commentId);
  if (decodeDetail(body).code != kDetailSuccess) co_return;
  // The comment may have moved or gone during the wait, hence the fresh lookup; if it is gone, the
  // accepted like has nothing to update.
  if (auto i = commentIndex(commentId)) {
    comments[*i] = comments[*i].withLikeToggled();
    changed(DetailChange::commentChanged, static_cast<int>(*i));
  }
}

void PostDetailState::deleteComment(std::int64_t commentId) {
  runDeleteComment(commentId).detach();
}

core::Task<void> PostDetailState::runDeleteComment(std::int64_t commentId) {
  auto self = shared_from_this();
  auto request = community::deleteComment(commentId);
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code != kDetailSuccess) {
    toastMsg(answer.msg);
    co_return;
  }
  app::showToast("删除成功");
  // The comment of that id wherever it now is (a reload or another delete may have moved
  // it); nothing when it is gone already.
  if (auto i = commentIndex(commentId)) {
    comments.erase(comments.begin() + static_cast<std::ptrdiff_t>(*i));
    // The target goes with its comment, so that no reply is aimed at a deleted id. The
    // commentRemoved event follows, with the index the comment had before the erase.
    if (replyTo && replyTo->id() == commentId) setReplyTo(std::nullopt);
    changed(DetailChange::commentRemoved, static_cast<int>(*i));
  }
}

void PostDetailState::rewardedPost(std::int64_t amount) {
  post = post.withReward(amount);
  changed(DetailChange::post);
}

void PostDetailState::rewardedComment(std::int64_t commentId, std::int64_t amount) {
  if (auto i = commentIndex(commentId)) {
    comments[*i] = comments[*i].withReward(amount);
    changed(DetailChange::commentChanged, static_cast<int>(*i));
  }
}

void PostDetailState::copyContent() {
  const std::string text = post.content();
  if (text.empty()) {
    app::showToast("文章内容为空");
    return;
  }
  copyAndToast(text, "原文已复制到粘贴板").detach();
}

void PostDetailState::copyShareText() {
  app::closeAllToasts();
  copyAndToast(postShareText(shareLink, post.title(), postWebLink(post.id())), "🔗链接已复制")
      .detach();
}

// The args go in before the cover changes, so they are ready when the editor opens. They carry
// "id", not the "postId" that coverPostId reads.
void PostDetailState::editPost() {
  container_.get(app::homeCoverArgsProvider)
      ->set(nlohmann::json{{"id", post.id()},
                           {"content", post.content()},
                           {"title", post.title()},
                           {"contentType", post.contentType()}});
  container_.get(app::homeCoverProvider)->set(app::HomeCover::postEdit);
}

// The cover goes first, so that the page is no longer the selected cover when its args are
// emptied.
void PostDetailState::closeCover() {
  container_.get(app::homeCoverProvider)->set(app::HomeCover::none);
  container_.get(app::homeCoverArgsProvider)->set(nlohmann::json::object());
}

core::Task<void> PostDetailState::deletePost() {
  auto self = shared_from_this();
  // Both ids are copied before the wait, as a detail answer could replace post in the meantime.
  const std::int64_t postId = post.id();
  const std::int64_t boardId = post.baId();
  auto request = community::deletePost(postId);
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code != kDetailSuccess) {
    toastMsg(answer.msg);
    co_return;
  }
  app::showToast("删除成功");
  core::fireEvent(core::kEventPostDelete);
  // The row is taken out only when the post's own board is the current one; otherwise the board
  // list is left alone.
  if (container_.get(currentBoardProvider)->state().id == boardId)
    container_.get(boardPostListProvider)->removeBoardPost(postId);
  closeCover();
}

core::Task<void> PostDetailState::togglePin() {
  auto self = shared_from_this();
  // The toast follows the value read before the request; the post is not changed.
  const bool wasSticky = post.isSticky();
  auto request = togglePostSticky(post.id());
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code != kDetailSuccess) {
    toastMsg(answer.msg);
    co_return;
  }
  app::showToast(wasSticky ? "取消成功" : "置顶成功");
  core::fireEvent(core::kEventPostCreate);
  closeCover();
}

// Only a toast tells the outcome: the post, its comments and the open cover stay as they are.
core::Task<void> PostDetailState::blockAuthor() {
  auto self = shared_from_this();
  auto request = setAuthorBlocked(true, post.senderId());
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code == kDetailSuccess) {
    app::showToast("屏蔽成功");
  } else {
    toastMsg(answer.msg);
  }
}

// Switches the community tab to this post's board. The board info is awaited first, so that
// setCurrentBoard gets the state after loading; the tab is selected last, when the view, search
// and list have been set. A board id of 0 does nothing.
core::Task<void> PostDetailState::openPostBoard() {
  auto self = shared_from_this();
  const std::int64_t boardId = board.id();
  if (boardId == 0) co_return;
  std::shared_ptr<BoardInfoNotifier> info = container_.get(boardInfoProvider, boardId);
  auto load = info->loadBoardInfo();
  co_await std::move(load);
  container_.get(currentBoardProvider)->setCurrentBoard(info->state());
  container_.get(app::communityViewProvider)->set(app::kCommunityBoardPage);
  container_.get(communitySearchOpenProvider)->set(false);
  core::fireEvent(core::AppEvent{core::AppEvent::kBaOnChoice, std::to_string(boardId)});
  // A mounted board list still shows the previous board's posts: reload it.
  refreshBoardPage();
  closeCover();
  container_.get(app::selectTabProvider)->set(app::SelectTab::alley);
}

// Shares sendFriendApply with requestAuthorFriend; CT_GROUP here against CT_P2P there tells a
// group id from a user id.
core::Task<void> PostDetailState::applyToJoinGroup(std::string groupId) {
  auto self = shared_from_this();
  auto request = contacts::sendFriendApply(std::move(groupId), proto::CT_GROUP, "");
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code == kDetailSuccess) {
    app::showToast("申请发送成功，等待通过");
  } else {
    toastMsg(answer.msg);
  }
}

core::Task<void> PostDetailState::requestAuthorFriend() {
  auto self = shared_from_this();
  auto request = contacts::sendFriendApply(post.senderId(), proto::CT_P2P, "");
  const std::string body = co_await std::move(request);
  DetailEnvelope answer = decodeDetail(body);
  if (answer.code == kDetailSuccess) {
    app::showToast("请求已发送");
  } else {
    toastMsg(answer.msg);
  }
}

}  // namespace community
