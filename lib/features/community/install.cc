#include "features/community/install.h"

#include <cstdint>
#include <exception>
#include <memory>

#include "app/app_container.h"
#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/forward_dialog.h"
#include "features/chat/user_boards.h"
#include "features/community/api.h"
#include "features/community/board_info.h"
#include "features/community/board_open.h"
#include "features/community/board_posts.h"
#include "features/community/community_page_key.h"
#include "features/community/community_slots.h"
#include "features/community/post_detail_slots.h"
#include "features/community/views/board_picker_page.h"
#include "features/community/views/community_home_page.h"
#include "features/community/views/comment_replies_page.h"
#include "features/community/views/community_report_dialog.h"
#include "features/community/views/post_detail_page.h"
#include "features/community/views/reward_sheet_dialog.h"
#include "features/community/views/post_edit_page.h"
#include "features/community/views/post_editor_page.h"
#include "features/community/views/board_form_page.h"
#include "features/community/views/board_members_page.h"
#include "features/community/views/board_settings_page.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/community/views/board_groups_page.h"
#include "features/community/views/community_search_page.h"
#include "features/community/views/group_posts_page.h"
#include "features/community/community_slots.h"
#include "features/community/my_post_list.h"
#include "features/community/views/blocked_authors_page.h"
#include "features/community/views/my_post_list_page.h"
#include "features/community/views/reward_lists.h"
#include "features/me/reward_lists.h"
#include "features/me/views/coin_records_page.h"

namespace community {

namespace {

// The board a link is opening, between the shell's load and make-current steps.
struct LinkBoard {
  std::int64_t id = 0;
  std::uint64_t ticket = 0;
  bool loaded = false;
};

LinkBoard& linkBoard() {
  static LinkBoard board;
  return board;
}

core::Task<bool> loadLinkBoard(std::int64_t boardId) {
  const std::uint64_t ticket = boardOpenCounter().raise();
  linkBoard() = LinkBoard{boardId, ticket, false};
  std::shared_ptr<BoardInfoNotifier> board = app::appContainer().get(boardInfoProvider, boardId);
  std::exception_ptr failure;
  try {
    co_await board->loadBoardInfo();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::appLog("打开板块失败: " + core::describeError(failure));
    co_return false;
  }
  if (linkBoard().ticket == ticket) linkBoard().loaded = true;
  co_return true;
}

// Only the board the link loaded, and only while no later opening began.
void makeLinkBoardCurrent() {
  const LinkBoard& link = linkBoard();
  if (!link.loaded || !boardOpenCounter().isLatest(link.ticket)) return;
  core::Container& container = app::appContainer();
  const BoardInfo board = container.get(boardInfoProvider, link.id)->state();
  container.get(currentBoardProvider)->setCurrentBoard(board);
}

// "文章打赏" of the coin records page.
constexpr int kCoinRecordsPostRewardTab = 1;

void resetBoards(core::Container& c) {
  linkBoard() = LinkBoard{};
  c.discard({boardInfoProvider.name(), currentBoardProvider.name(), boardPostListProvider.name(),
             app::communityViewProvider.name(), communitySearchOpenProvider.name()});
}

}  // namespace

void install() {
  auto& slots = app::shellSlots();
  slots.loadBoardInfo = &loadLinkBoard;
  slots.setCurrentBoard = &makeLinkBoardCurrent;
  slots.refreshBoardPage = [] { refreshBoardPage(); };
  // The post page, opened by post cards, post links and the board lists.
  app::registerCoverPage(app::HomeCover::post, [](core::Container& c) {
    return std::make_unique<PostDetailPage>(c);
  });
  // The community tab (teen mode shows the messages page in its place).
  app::registerTabPage(app::TabPage::community, [](core::Container& c) {
    return std::make_unique<CommunityHomePage>(c);
  });
  // "移动文章" of the post menus.
  postDetailSlots().openMovePostPicker = [](Gtk::Widget& context, std::int64_t postId,
                                            std::int64_t mode) {
    openBoardPicker(context, postId, mode);
  };
  // The editor of a new post or draft (发文章, draft rows) and the edit page of a post (编辑).
  app::registerCoverPage(app::HomeCover::postCreate, [](core::Container& c) {
    return std::make_unique<PostEditorPage>(c);
  });
  app::registerCoverPage(app::HomeCover::postEdit, [](core::Container& c) {
    return std::make_unique<PostEditPage>(c);
  });
  // "栎桥" of the post's share panel: the forward dialog with only the post set.
  postDetailSlots().openForwardDialog = [](Gtk::Widget& context, std::int64_t postId) {
    return chat::showForwardDialog(context, app::appContainer(), chat::ForwardArgs{.postId = postId});
  };
  // The replies sheet, the reward sheets and the report dialog of the post page.
  auto& detail = postDetailSlots();
  detail.openCommentReplies = [](Gtk::Widget& context, const CommunityComment& comment,
                                 std::int64_t postId) {
    openCommentRepliesSheet(app::appContainer(), context, comment, postId);
  };
  detail.openPostRewardSheet = [](Gtk::Widget& context, std::int64_t postId,
                                  const std::string& receiverId,
                                  std::function<void(std::int64_t)> rewarded) {
    openPostRewardSheet(context, postId, receiverId, std::move(rewarded));
  };
  detail.openCommentRewardSheet = [](Gtk::Widget& context, std::int64_t postId,
                                     std::int64_t commentId, const std::string& receiverId,
                                     std::function<void(std::int64_t)> rewarded) {
    openCommentRewardSheet(context, postId, commentId, receiverId, std::move(rewarded));
  };
  detail.openReportDialog = [](Gtk::Widget& context, const std::string& subject, int typ,
                               std::int64_t id) { openCommunityReportDialog(context, subject, typ, id); };
  // The sender card's boards come from the community's list by creator.
  chat::boardsByCreatorSlot() = [](std::string userId) {
    return getBoardsByCreator(std::move(userId));
  };
  // The next account must not see this one's board, posts or pane.
  app::addSessionResetStep(app::SessionResetStage::boards, &resetBoards);
  // The board form ("创建板块"), the board settings ("管理") and the followers.
  auto& boardDialogs = communitySlots();
  boardDialogs.createBoardForm = [](Gtk::Widget& context) {
    return showBoardForm(context, std::nullopt);
  };
  boardDialogs.boardSettings = [](Gtk::Widget& context, BoardHolder board) {
    return showBoardSettings(context, std::move(board));
  };
  boardDialogs.boardMembers = [](Gtk::Widget& context, nlohmann::json board) {
    pushBoardMembers(context, std::move(board));
  };
  // The search over the tab's pane, the current board's groups in the tab's drawer and the
  // open group's posts in the chat page's drawer.
  app::registerOverlay(kCommunitySearchOverlay, [](core::Container& c) {
    return std::make_unique<CommunitySearchPage>(c, [&c](nlohmann::json board) {
      const auto id = board.find("id");
      if (id == board.end() || !id->is_number_integer()) return;
      openBoard(c, id->get<std::int64_t>()).detach();
    });
  });
  app::registerEndDrawerPage(kBoardGroupsDrawer, [](core::Container& c) {
    return std::make_unique<BoardGroupsPage>(c, c.get(currentBoardProvider)->state().id);
  });
  chat::chatPageSlots().groupPostsDrawer = [](core::Container& c, const chat::ChatRef& chat) {
    return Gtk::make_managed<GroupPostsPage>(c, chat.chatId);
  };
  // The panes behind "其他功能" of the "我的" tab: each is made afresh when the pane shows it.
  registerCommunityPane(kCommunityMyPosts, [](core::Container& c) {
    return std::make_unique<MyPostListPage>(c, kMyPostsKind);
  });
  registerCommunityPane(kCommunityCollectedPosts, [](core::Container& c) {
    return std::make_unique<MyPostListPage>(c, kCollectedPostsKind);
  });
  registerCommunityPane(kCommunityRewardRecords, [](core::Container&) {
    return std::make_unique<me::CoinRecordsPage>(me::kCoinRecordsEmbedded, kCoinRecordsPostRewardTab);
  });
  registerCommunityPane(kCommunityBlockedAuthors,
                        [](core::Container&) { return std::make_unique<BlockedAuthorsPage>(); });
  // The reward tabs of the coin records page, in its dialog and in the pane.
  me::rewardListSlots().postRewardList = [](int mode) -> Gtk::Widget* {
    return Gtk::make_managed<PostRewardList>(app::appContainer(), mode);
  };
  me::rewardListSlots().commentRewardList = [](int mode) -> Gtk::Widget* {
    return Gtk::make_managed<CommentRewardList>(app::appContainer(), mode);
  };
}

}  // namespace community
