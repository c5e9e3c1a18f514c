// The user card: where it is placed, the skeleton until the user is loaded, then the
// profile, and a picture of it.
#include <gtest/gtest.h>

#include "core/proto/user.pb.h"
#include "features/community/views/user_card.h"
#include "tests/features/community/post_detail/post_detail_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_chat_info.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using detailtest::PostDetailTest;

TEST(UserCardOriginTest, StaysInsideTheWindow) {
  struct Case {
    int x, y, width, height, cardHeight;
    community::CardOrigin origin;
  };
  const Case cases[] = {
      {100, 50, 1000, 800, 290, {100, 50}},   // room on the right
      {900, 50, 1000, 800, 290, {580, 50}},   // 100 from the right edge: 320 to the left
      {300, 50, 600, 800, 290, {0, 50}},      // 300 + 320 > 600 and 300 - 320 < 0
      {100, 700, 1000, 800, 290, {100, 510}},  // moved up to stay inside
      {100, 100, 1000, 200, 290, {100, 0}},    // taller than the window: at the top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(community::userCardOrigin(c.x, c.y, c.width, c.height, c.cardHeight), c.origin)
        << c.x << "," << c.y;
  }
}

TEST_F(PostDetailTest, TheUserCardShowsTheSkeletonThenTheProfile) {
  standin::ChatInfoStandin users(*service_);
  proto::User2 user;
  user.set_userid("10002");
  user.set_nickname("林晓雨");
  user.set_onlineday(120);
  user.set_continuousonlineday(7);
  user.set_registertimetext("2024-03-01");
  user.set_country("浙江");
  user.set_isvip(1);
  user.add_medals()->set_name("内测用户");
  user.add_medals()->set_name("优秀作者");
  users.putUser(user);
  users.setDelay(standin::InfoKind::user, std::chrono::milliseconds(150));
  auto* host = Gtk::make_managed<Gtk::Box>();
  host->set_size_request(1000, 700);
  window_->setContent(*host);
  auto route = community::showUserCard(container(), *host, 1180, 100, "10002");
  ASSERT_NE(route, nullptr);
  settle();
  auto* card = dynamic_cast<community::UserCard*>(
      uitest::findByClass(*route->content(), "user-card"));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->showingSkeleton());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !card->showingSkeleton(); }));
  settle();
  EXPECT_NE(uitest::findLabel(*card, "ID：10002"), nullptr);
  EXPECT_NE(uitest::findLabel(*card, "林晓雨"), nullptr);
  EXPECT_NE(uitest::findLabel(*card, "内测用户"), nullptr);
  EXPECT_NE(uitest::findLabel(*card, "浙江"), nullptr);
  // Placed 320 left of a press 100 from the window's right edge.
  int x = 0, y = 0;
  card->translate_coordinates(window_->window(), 0, 0, x, y);
  EXPECT_EQ(x, 1180 - community::kUserCardWidth);
  uitest::writeSnapshot(*window_->window().get_child(), "community/user_card_light",
                        ui::palette().background);
  route->dismiss();
  settle();
  EXPECT_FALSE(route->isOpen());
}

}  // namespace
