#include "tests/features/community/tab/tab_env.h"

#include <gtkmm/settings.h>

#include "app/app_container.h"
#include "core/session/session.h"
#include "features/community/board_info.h"
#include "features/community/board_open.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/ui/text/gtkmm_ready.h"

namespace tabtest {

// The name follows from the id, so id 2 gives "板块2". The counts are fixed, and tests compare the
// shown row texts with them.
Json listBoard(std::int64_t id, const std::string& createBy, int isAdmin, int publishAuthority) {
  return {{"id", id},           {"name", "板块" + std::to_string(id)},
          {"avatar", ""},       {"createBy", createBy},
          {"isAdmin", isAdmin}, {"memberNum", 3},
          {"postNum", 12},      {"groupNum", 0},
          {"visibleRange", 0},  {"publishAuthority", publishAuthority}};
}

// memberNum defaults to 7 here against 3 in listBoard, so a shown count tells which answer it came
// from.
Json infoBoard(std::int64_t id, const std::string& name, const std::string& createBy,
               int publishAuthority, int memberNum) {
  return {{"id", id},
          {"name", name},
          {"avatar", ""},
          {"desc", ""},
          {"createBy", createBy},
          {"memberNum", memberNum},
          {"groupNum", 1},
          {"visibleRange", 0},
          {"publishAuthority", publishAuthority},
          {"lastActive", 1765000000},
          {"needCoin", 3}};
}

Json person(const std::string& id, const std::string& nickname) {
  return {{"user_id", id}, {"nickname", nickname}, {"avatar_url", ""}};
}

Json post(std::int64_t id, std::int64_t boardId, int contentType, const std::string& content,
          Json group) {
  return {{"id", id},
          {"baId", boardId},
          {"title", "帖子 " + std::to_string(id)},
          {"content", content},
          {"contentType", contentType},
          {"senderId", kOther},
          {"senderNickname", "林晓雨"},
          {"senderAvatar", ""},
          {"isVip", 1},
          {"createTimeText", "3小时前"},
          {"likeNum", 4},
          {"isLiked", 0},
          {"collectNum", 2},
          {"isCollected", 0},
          {"amountNum", 0},
          {"isReward", 0},
          {"isSticky", 0},
          {"commentNum", 9},
          {"group", group}};
}

void TabTest::SetUp() {
  // GTEST_SKIP returns from SetUp, but TearDown still runs, then with the smart pointers empty.
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  uitest::initGtkmm();
  // Without animations a settled layout is the final one and not a moment in a transition.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  service_ = std::make_unique<standin::StandinService>();
  testsupport::useStandinApi(*service_);
  community_ = std::make_unique<standin::CommunityStandin>(*service_);
  community_->setViewerOf([](const standin::RecordedRequest&) { return std::string(kMe); });
  lists_ = std::make_unique<standin::BoardListStandin>(*service_);
  app::resetAppContainer();
  core::currentUser.Clear();
  core::currentUser.set_userid(kMe);
  toasts_ = std::make_unique<app::ToastOverlay>();
  window_ = std::make_unique<uitest::TestWindow>(1280, 800);
}

// The window goes first, while the container its pages use still exists. Draining then lets work
// already queued run before the container is reset.
void TabTest::TearDown() {
  window_.reset();
  testsupport::drainLoop();
  toasts_.reset();
  app::resetAppContainer();
  core::currentUser.Clear();
  testsupport::drainLoop();
}

core::Container& TabTest::container() { return app::appContainer(); }

void TabTest::show(Gtk::Widget& page) {
  window_->setContent(page);
  settle();
}

// The first drain runs pending updates, the layout places what they changed, and the second drain
// runs what the layout queued in turn.
void TabTest::settle() {
  testsupport::drainLoop();
  if (window_) testsupport::layoutNow(window_->window());
  testsupport::drainLoop();
}

std::size_t TabTest::asked(const std::string& path) const {
  return service_->requestsTo(path).size();
}

std::vector<Json> TabTest::bodiesOf(const std::string& path) const {
  std::vector<Json> out;
  for (const auto& r : service_->requestsTo(path)) out.push_back(Json::parse(r.body));
  return out;
}

void TabTest::openBoardAndWait(std::int64_t id) {
  bool done = false;
  // The container, id and flag go in as parameters because a coroutine's frame keeps its
  // parameters, but not the captures of the lambda it came from.
  auto open = [](core::Container& c, std::int64_t boardId, bool& flag) -> core::Task<void> {
    co_await community::openBoard(c, boardId);
    flag = true;
  };
  open(container(), id, done).detach();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return done; }));
  settle();
}

}  // namespace tabtest
