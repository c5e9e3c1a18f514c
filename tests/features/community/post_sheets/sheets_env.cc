#include "tests/features/community/post_sheets/sheets_env.h"

#include <gtkmm/adjustment.h>

#include <algorithm>

#include "features/community/lazy_list_paging.h"

#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace sheetstest {

namespace {
// How far scrollRepliesToEnd() goes back before it goes to the end.
constexpr double kReplyScrollBack = 20.0;
}  // namespace

Json replyMap(std::int64_t id, const std::string& senderId, const std::string& content) {
  Json reply = detailtest::commentMap(id, kPost, senderId);
  reply["content"] = content;
  reply["senderNickname"] = senderId == detailtest::kMe ? "演示用户" : "林晓雨";
  return reply;
}

void SheetsTest::SetUp() {
  PostDetailTest::SetUp();
  if (IsSkipped()) return;
  community_->addPosts(detailtest::kBoardB,
                       {detailtest::postMap(kPost, detailtest::kBoardB, detailtest::kOther, 1, "正文")});
}

void SheetsTest::TearDown() {
  if (route_) route_->pop();
  route_.reset();
  replies_ = nullptr;
  PostDetailTest::TearDown();
}

Gtk::Widget& SheetsTest::host() {
  if (!host_) {
    host_ = Gtk::make_managed<Gtk::Box>();
    window_->setContent(*host_);
  }
  return *host_;
}

void SheetsTest::putThread(const Json& embedded, const Json& served) {
  comment_ = detailtest::commentMap(kComment, kPost, detailtest::kOther,
                                    static_cast<int>(served.size()));
  Json stored = comment_;
  stored["replies"] = served;
  comment_["replies"] = embedded;
  community_->putComments(kPost, Json::array({stored}));
}

community::CommentRepliesPage& SheetsTest::openReplies(bool wait) {
  route_ = community::openCommentRepliesSheet(container(), host(),
                                              community::CommunityComment(comment_), kPost);
  settle();
  replies_ = dynamic_cast<community::CommentRepliesPage*>(
      uitest::findByClass(*route_->content(), "comment-replies"));
  EXPECT_NE(replies_, nullptr);
  if (wait) {
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return replies_->state().pager.page() >= 1 && !replies_->state().pager.loading(); }));
    settle();
  }
  return *replies_;
}

void SheetsTest::scrollRepliesToEnd() {
  auto adj = replies_->scroller().get_vadjustment();
  const auto scroll = [&] {
    // Away from the end first (farther than the end test's slack), so that a list already at
    // its end is left and reached again, as the user's scroll back after a failed page.
    adj->set_value(std::max(0.0, adj->get_upper() - adj->get_page_size() - kReplyScrollBack));
    adj->set_value(adj->get_upper() - adj->get_page_size());
  };
  // Rows measured on the way change the extent: scroll again until a page is asked (on its
  // way, or taken by the service) or, with none left to ask, a few times.
  const std::size_t before = replyPagesAsked().size();
  const auto asked = [&] {
    return replies_->state().pager.loading() || replyPagesAsked().size() != before;
  };
  for (int i = 0; i < 10 && !asked(); ++i) {
    settle();
    scroll();
    settle();
  }
}

std::vector<int> SheetsTest::replyPagesAsked() const {
  std::vector<int> pages;
  for (const Json& body : bodiesOf(standin::kCommunityReplyListPath))
    pages.push_back(body.value("page", 0));
  return pages;
}

int SheetsTest::openDialogCount() { return static_cast<int>(ui::openDialogs(host()).size()); }

}  // namespace sheetstest
