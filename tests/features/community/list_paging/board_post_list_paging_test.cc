// The board post list's paging on a real ui::LazyList: the end test, a list whose rows do
// not fill its view, pull to refresh, the refresh through communityPageKey and the toast
// of a refused page.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "features/community/board_post_list_state.h"
#include "features/community/board_posts.h"
#include "tests/features/community/board_state/board_env.h"
#include "tests/ui/text/gtkmm_ready.h"
#include "ui/lists/lazy_list.h"

namespace {

using boardtest::BoardTest;
using boardtest::kBoardA;

constexpr int kPagingRowHeight = 30;
constexpr int kPagingViewport = 800;

// The rows of the shown board's posts, told to the list as the notifier changes.
class PostRows : public ui::LazyListModel {
 public:
  int rowCount() const override { return static_cast<int>(posts.size()); }
  Gtk::Widget* createRow(int) override {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_size_request(-1, kPagingRowHeight);
    return label;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    static_cast<Gtk::Label&>(row).set_text(posts[static_cast<std::size_t>(index)].title());
  }
  community::PostList posts;
};

class BoardPostListPagingTest : public BoardTest {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    BoardTest::SetUp();
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    toasts_ = std::make_unique<app::ToastOverlay>();
  }
  void TearDown() override {
    state_.reset();
    window_.reset();
    toasts_.reset();
    BoardTest::TearDown();
  }

  void showBoard(std::int64_t id) {
    container().get(community::currentBoardProvider)->setCurrentBoard(community::initBoardInfo(id));
  }
  void mount() {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(300, kPagingViewport);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    list_ = Gtk::make_managed<ui::LazyList>(rows_);
    scroller_->add(*list_);
    window_->add(*scroller_);
    auto notifier = container().get(community::boardPostListProvider);
    follow_ = notifier->listen([this](const community::BoardPostListState& s) {
      const int before = static_cast<int>(rows_.posts.size());
      rows_.posts = s.posts;
      const int now = static_cast<int>(s.posts.size());
      if (s.replaced) {
        list_->reset();
      } else if (now > before) {
        list_->inserted(before, now - before);
      }
    });
    window_->show_all();
    state_ = community::BoardPostListPageState::mount(container(), *scroller_, *list_);
  }
  // Every page sent, failed and refused ones too.
  std::vector<int> asked() {
    std::vector<int> out;
    for (const auto& r : service_->requestsTo(standin::kCommunityPostListPath))
      out.push_back(nlohmann::json::parse(r.body)["page"].get<int>());
    return out;
  }
  bool settled() { return !container().get(community::boardPostListProvider)->state().loading; }
  void settle() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return settled(); }));
    testsupport::layoutNow(*window_);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return settled(); }));
    testsupport::layoutNow(*window_);
  }
  void scrollToEnd() {
    auto adj = scroller_->get_vadjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size());
  }

  std::unique_ptr<app::ToastOverlay> toasts_;
  PostRows rows_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  core::Subscription follow_;
  std::shared_ptr<community::BoardPostListPageState> state_;
};

TEST(ListEndTest, TheEndAllowsOnePixel) {
  EXPECT_TRUE(community::isAtListEnd(100, 100));
  EXPECT_TRUE(community::isAtListEnd(99, 100));
  EXPECT_TRUE(community::isAtListEnd(99.4, 100));
  EXPECT_FALSE(community::isAtListEnd(98.5, 100));
  // Rows that do not fill the view: no extent, so at the end.
  EXPECT_TRUE(community::isAtListEnd(0, 0));
}

TEST_F(BoardPostListPagingTest, RowsThatDoNotFillTheViewAskTheNextPageUnscrolled) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 45, kBoardA));
  showBoard(kBoardA);
  mount();
  // 20 rows of 30 px in 800 px: page 2 without a scroll; 40 rows fill the view.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked().size() >= 2 && settled(); }));
  settle();
  EXPECT_EQ(asked(), (std::vector<int>{1, 2}));
  EXPECT_EQ(list_->offset(), 0);
  EXPECT_EQ(rows_.posts.size(), 40u);

  scrollToEnd();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked().size() == 3 && settled(); }));
  settle();
  EXPECT_EQ(rows_.posts.size(), 45u);
  EXPECT_EQ(state_->paging().controller().footer(), ui::FooterStatus::noMore);
  // At the end of a complete list nothing more is asked.
  scrollToEnd();
  testsupport::layoutNow(*window_);
  EXPECT_EQ(asked(), (std::vector<int>{1, 2, 3}));
}

TEST_F(BoardPostListPagingTest, WithoutABoardNothingIsAsked) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 45, kBoardA));
  mount();
  testsupport::layoutNow(*window_);
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo(standin::kCommunityPostListPath).empty());
}

TEST_F(BoardPostListPagingTest, RefreshScrollsToTheTopAndReloadsPageOne) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 100, kBoardA));
  showBoard(kBoardA);
  mount();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked().size() == 2 && settled(); }));
  settle();
  auto adj = scroller_->get_vadjustment();
  adj->set_value(300);
  testsupport::layoutNow(*window_);
  ASSERT_GT(list_->offset(), 0);

  // Opening a board reaches the mounted page through the key.
  ASSERT_EQ(community::communityPageKey().currentState(), state_);
  community::refreshBoardPage();
  EXPECT_TRUE(state_->paging().scrollingToTop());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !state_->paging().scrollingToTop() && list_->offset() == 0 && settled(); }));
  EXPECT_EQ(asked().at(2), 1);
  // Back at the top with 20 rows, the view is not filled: page 2 follows unscrolled.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return rows_.posts.size() == 40u; }));
  EXPECT_EQ(asked(), (std::vector<int>{1, 2, 1, 2}));

  // Pull to refresh: page 1 again, and the header is done at once.
  const std::size_t before = asked().size();
  state_->paging().pullToRefresh();
  EXPECT_EQ(state_->paging().controller().header(), ui::HeaderStatus::completed);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked().size() > before && settled(); }));
  EXPECT_EQ(asked().at(before), 1);

  // Unmounted: the key is empty.
  state_.reset();
  EXPECT_EQ(community::communityPageKey().currentState(), nullptr);
}

TEST_F(BoardPostListPagingTest, ARefusedPageShowsItsMessage) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 5, kBoardA));
  community_->setCode(standin::kCommunityPostListPath, 0, "板块已关闭");
  showBoard(kBoardA);
  mount();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !asked().empty() && settled(); }));
  // The empty list is still at its end, but only a scroll asks again.
  testsupport::layoutNow(*window_);
  testsupport::drainLoop();
  EXPECT_EQ(asked().size(), 1u);
  EXPECT_EQ(toasts_->toastTexts(), std::vector<std::string>{"板块已关闭"});
  EXPECT_TRUE(rows_.posts.empty());
  EXPECT_EQ(state_->paging().controller().footer(), ui::FooterStatus::failed);
}

}  // namespace
