// The blocked authors pane on real widgets: paging by 20, unblocking through the confirm
// dialog, the author id sent as it is, and refused answers that keep the list.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "features/community/community_slots.h"
#include "features/community/install.h"
#include "features/community/views/blocked_authors_page.h"
#include "tests/features/community/my_lists/my_lists_env.h"
#include "tests/support/loop.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using mylists::Json;
using mylists::kMe;
using tabtest::person;

// Ids are strings with a leading zero, from "020000" for the first author to "020024" for the
// 25th. The zero would be lost if an id were turned into a number on the way.
Json authors(int count) {
  Json out = Json::array();
  for (int i = 0; i < count; ++i)
    out.push_back(person("0" + std::to_string(20000 + i), "用户" + std::to_string(i)));
  return out;
}

class BlockedAuthorsTest : public mylists::MyListsTest {
 protected:
  void SetUp() override {
    MyListsTest::SetUp();
    // A skip in the base SetUp returns just from that function, so it is checked again here before
    // widgets are made.
    if (IsSkipped()) return;
    community::install();
    window_ = std::make_unique<uitest::TestWindow>(700, 500);
  }
  // Builds the pane through the builder registered for it, as the community tab does. pane_ owns
  // the widget and page_ points into the same object, so page_ is valid no longer than pane_. The
  // wait for one request assumes that the test has not asked for the blocked list before.
  community::BlockedAuthorsPage& open() {
    const app::PageBuilder* build = community::communityPane(community::kCommunityBlockedAuthors);
    EXPECT_NE(build, nullptr);
    pane_ = (*build)(container());
    page_ = dynamic_cast<community::BlockedAuthorsPage*>(pane_.get());
    EXPECT_NE(page_, nullptr);
    show(*page_);
    waitLoaded(1);
    return *page_;
  }
  void TearDown() override {
    // The pane belongs to pane_, not to the window, so it leaves the window before it is
    // destroyed. window_ is null when the test was skipped.
    if (window_) window_->window().remove();
    pane_.reset();
    MyListsTest::TearDown();
  }
  // `count` is the total of list requests since the test began, not the number of new ones: 1
  // after open(), 2 after one more load. The count alone is met as soon as the request is sent,
  // and the idle header and footer alone would also be met before it starts, so both are checked.
  void waitLoaded(std::size_t count) {
    waitFor([&] {
      auto& c = page_->model().controller();
      return asked(standin::kBlockedAuthorListPath) >= count &&
             c.header() != ui::HeaderStatus::refreshing && c.footer() != ui::FooterStatus::loading;
    });
    settle();
  }
  void scrollToEnd() {
    auto adj = page_->scroller().get_vadjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
  }
  // "移除" of row `index`, then the dialog's button `answer`.
  void remove(int index, const std::string& answer) {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*page_->rowWidget(index), "移除"));
    ASSERT_NE(button, nullptr);
    button->clicked();
    settle();
    // The dialog is looked up from the page, and exactly one may be open: a dialog left over from
    // an earlier remove() fails here. An ASSERT in this helper leaves just the helper, and the
    // test goes on.
    auto dialogs = ui::openDialogs(*page_);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(uitest::findLabel(*dialogs.back()->content(), "是否从黑名单中移除？"), nullptr);
    // An empty answer closes the dialog without pressing a button.
    if (answer.empty()) {
      dialogs.back()->dismiss();
    } else {
      auto* choice = dynamic_cast<Gtk::Button*>(uitest::findButton(*dialogs.back()->content(), answer));
      ASSERT_NE(choice, nullptr);
      choice->clicked();
    }
    settle();
  }

  std::unique_ptr<Gtk::Widget> pane_;
  community::BlockedAuthorsPage* page_ = nullptr;
};

TEST_F(BlockedAuthorsTest, PagesOfTwentyAskTheNextAtTheEnd) {
  // 19 on the first page: page 2 is still asked at the end.
  community_->putBlockedAuthors(kMe, authors(19));
  open();
  ASSERT_EQ(page_->rowCount(), 19);
  // The stored list grows between the two requests. Page 2 then holds the 21st to the 25th author,
  // five rows, so 19 + 5 = 24 rows are shown; the 20th author falls between the two loads.
  community_->putBlockedAuthors(kMe, authors(25));
  scrollToEnd();
  waitLoaded(2);
  EXPECT_EQ(pagesAsked(standin::kBlockedAuthorListPath), (std::vector<int>{1, 2}));
  EXPECT_EQ(page_->rowCount(), 24);
  // Page 2 had fewer than 20: no page 3.
  scrollToEnd();
  scrollToEnd();
  EXPECT_EQ(asked(standin::kBlockedAuthorListPath), 2u);
}

TEST_F(BlockedAuthorsTest, UnblockingTheOnlyAuthorEndsInNoData) {
  community_->putBlockedAuthors(kMe, Json::array({person("007", "广告账号")}));
  open();
  ASSERT_EQ(page_->rowCount(), 1);
  // "关 闭" and a click outside send nothing.
  remove(0, "关 闭");
  remove(0, "");
  EXPECT_EQ(asked(standin::kCommunityBlackListPath), 0u);

  remove(0, "确 认");
  waitFor([&] { return asked(standin::kBlockedAuthorListPath) >= 2; });
  waitLoaded(2);
  // The id goes out as the string "007", with its zeros, and isAdd 0 asks for the removal.
  EXPECT_EQ(bodiesOf(standin::kCommunityBlackListPath),
            (std::vector<Json>{Json{{"isAdd", 0}, {"authorId", "007"}}}));
  // A successful removal asks page 1 again. That answer is empty, which is what brings up the
  // empty state.
  EXPECT_EQ(pagesAsked(standin::kBlockedAuthorListPath), (std::vector<int>{1, 1}));
  EXPECT_TRUE(page_->showsEmptyState());
  EXPECT_EQ(toasts(), (std::vector<std::string>{"移除成功"}));
}

TEST_F(BlockedAuthorsTest, RefusedAnswersKeepTheList) {
  community_->putBlockedAuthors(kMe, authors(3));
  open();
  ASSERT_EQ(page_->rowCount(), 3);
  // A refused refresh keeps the rows and shows its message.
  mine_->setCode(standin::kBlockedAuthorListPath, 0, "稍后再试");
  // false takes the refresh path, so a refusal ends in the header's failed status, checked below.
  // The detached load runs on by itself, and waitLoaded(2) waits for its answer.
  page_->loadPage(false).detach();
  waitLoaded(2);
  EXPECT_EQ(page_->rowCount(), 3);
  EXPECT_FALSE(page_->showsEmptyState());
  EXPECT_EQ(page_->model().controller().header(), ui::HeaderStatus::failed);
  EXPECT_EQ(toasts(), (std::vector<std::string>{"稍后再试"}));
  // A refused unblock shows its message and reloads nothing.
  mine_->setCode(standin::kBlockedAuthorListPath, 1, "");
  community_->setCode(standin::kCommunityBlackListPath, 0, "操作过于频繁");
  remove(1, "确 认");
  waitFor([&] { return asked(standin::kCommunityBlackListPath) >= 1; });
  // The request is recorded before its answer is handled, so the toast needs a wait of its own. It
  // is searched for among the toasts because the message of the refused refresh may still be
  // showing.
  waitFor([&] {
    const auto t = toasts();
    return std::find(t.begin(), t.end(), "操作过于频繁") != t.end();
  });
  // The two requests are the one of open() and the refused refresh; a third would mean that the
  // refused unblock had reloaded the list.
  EXPECT_EQ(asked(standin::kBlockedAuthorListPath), 2u);
  EXPECT_EQ(page_->rowCount(), 3);
}

}  // namespace
