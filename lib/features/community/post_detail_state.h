// The post page's state, one per opened post: the post, its board, source group and
// recommended groups, the loaded comments (10 a page, through a ListPager), the comment
// being answered, and every action of the page on them. Widgets show it and forward input;
// each change is told through onChange. Answers that arrive after the state is gone change
// nothing. A toggle (post like, post collect, comment like) ignores clicks while its own
// request runs, so the local value cannot drift from the server's. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/list_pager.h"
#include "features/community/records.h"

namespace core {
class Container;
}

namespace community {

inline constexpr int kCommentPageSize = 10;

// The entries of the post menus; which entry carries which value differs between menus.
enum class PostMenuItem { itemOne, itemTwo, itemThree, itemFour, itemFive, itemSix };

enum class PostMenuAction { copy, edit, remove, move, pin, report, block };

struct PostMenuEntry {
  std::string title;
  PostMenuItem item;
  PostMenuAction action;
};

// The author's menu when `isAuthor`, else the others' menu, in display order.
std::vector<PostMenuEntry> postMenuEntries(bool isAuthor, std::int64_t isAdmin,
                                           bool boardCreatedByMe, bool isSticky);

// What "QQ" and "微信" copy: the server's share text, else the prefix, title and link.
std::string postShareText(const std::string& shareLink, const std::string& title,
                          const std::string& link);
// The post's web address.
std::string postWebLink(std::int64_t postId);

enum class DetailChange {
  post,              // post, board, group, admin level or share link
  groups,            // the recommended groups
  notFound,          // the page shows only "文章不存在"
  commentsReplaced,  // a first page came
  commentsAppended,  // `index` .. `index + count - 1` came at the end
  commentChanged,    // the comment at `index`
  commentRemoved,    // the comment that was at `index`
  replyTo,           // the comment being answered
};

struct DetailChangeEvent {
  DetailChange kind;
  int index = 0;
  int count = 0;
};

class PostDetailState : public std::enable_shared_from_this<PostDetailState> {
 public:
  explicit PostDetailState(core::Container& container);

  // loadPostDetail, then the first comment page.
  void start();
  void loadPostDetail();
  // The next comment page (a first page while none was applied).
  void loadMoreComments();
  // Page 1 again, paging reopened.
  void reloadComments();

  // The cover's post id (0 when missing or not an integer).
  std::int64_t coverPostId() const;
  std::string me() const;
  bool isAuthor() const;
  bool boardCreatedByMe() const;
  // The composer is shown when the board lets everybody comment or its creator looks.
  bool commentingAllowed() const;
  // Delete rights of a comment row.
  bool canDeleteComment(const CommunityComment& comment) const;
  std::vector<PostMenuEntry> menuEntries() const;

  // Sends the text (not trimmed; empty sends nothing) as a comment or as a reply; true
  // when it was accepted (the input is then cleared).
  core::Task<bool> sendComment(std::string text);
  void setReplyTo(std::optional<CommunityComment> comment);

  void likePost();
  void collectPost();
  void likeComment(std::int64_t commentId);
  void deleteComment(std::int64_t commentId);
  void rewardedPost(std::int64_t amount);
  void rewardedComment(std::int64_t commentId, std::int64_t amount);
  bool likePending() const { return likeBusy_; }
  bool collectPending() const { return collectBusy_; }

  // The menu actions behind the confirm dialogs.
  void copyContent();
  void editPost();
  core::Task<void> deletePost();
  core::Task<void> togglePin();
  core::Task<void> blockAuthor();
  // "QQ" / "微信" of the share panel.
  void copyShareText();
  // The side column's board card: the board becomes current in the community tab.
  core::Task<void> openPostBoard();
  core::Task<void> applyToJoinGroup(std::string groupId);
  core::Task<void> requestAuthorFriend();
  void closeCover();

  // Index of the loaded comment of that id.
  std::optional<std::size_t> commentIndex(std::int64_t id) const;

  CommunityPost post;
  CommunityBoard board;
  nlohmann::json group = nlohmann::json::object();
  nlohmann::json groups = nlohmann::json::array();
  std::vector<CommunityComment> comments;
  std::optional<CommunityComment> replyTo;
  std::int64_t isAdmin = 0;
  std::string shareLink;
  bool notFound = false;
  ListPager pager{kCommentPageSize};

  std::function<void(const DetailChangeEvent&)> onChange;

 private:
  core::Task<void> loadDetail(std::int64_t postId);
  core::Task<void> loadGroups(std::int64_t postId);
  core::Task<void> loadComments(ListPager::Ticket ticket);
  core::Task<void> runPostToggle(bool& busy, core::Task<std::string> (*send)(std::int64_t),
                                 CommunityPost (CommunityPost::*toggled)() const);
  core::Task<void> runLikeComment(std::int64_t commentId);
  core::Task<void> runDeleteComment(std::int64_t commentId);
  void changed(DetailChange kind, int index = 0, int count = 0);
  void markNotFound(const std::string& msg);

  core::Container& container_;
  bool likeBusy_ = false;
  bool collectBusy_ = false;
  std::set<std::int64_t> commentLikeBusy_;
};

}  // namespace community
