#include "tests/features/community/find/find_env.h"

#include <gtkmm/settings.h>

#include "app/app_container.h"
#include "core/async/launch.h"
#include "core/session/session.h"
#include "tests/support/standin_api.h"
#include "tests/ui/text/gtkmm_ready.h"

namespace findtest {

Json searchBoard(std::int64_t id, const std::string& name, const std::string& desc) {
  return {{"id", id}, {"name", name}, {"avatar", ""}, {"desc", desc}};
}

Json searchPost(std::int64_t id, const std::string& title, const std::string& content,
                const std::string& boardName) {
  return {{"id", id},
          {"baId", 1},
          {"title", title},
          {"content", content},
          {"contentType", 1},
          {"senderNickname", "林晓雨"},
          {"createTime", 1765000000},
          {"commentNum", 3},
          {"ba", {{"id", 1}, {"name", boardName}, {"avatar", ""}}}};
}

std::vector<Json> searchPosts(std::int64_t first, int count, const std::string& title) {
  std::vector<Json> out;
  for (int i = 0; i < count; ++i)
    out.push_back(searchPost(first + i, title + " " + std::to_string(first + i)));
  return out;
}

// All fields follow from n: 3 gives groupId "260003", chatId "c260003" and a headcount of 13.
Json boardGroup(int n, int alwaysAgree) {
  const std::string id = std::to_string(260000 + n);
  return {{"groupId", id},
          {"chatId", "c" + id},
          {"name", "群" + std::to_string(n)},
          {"avatarUrl", ""},
          {"headcount", 10 + n},
          {"introduction", "介绍" + std::to_string(n)},
          {"alwaysAgree", alwaysAgree}};
}

std::vector<Json> boardGroups(int count) {
  std::vector<Json> out;
  for (int n = 1; n <= count; ++n) out.push_back(boardGroup(n));
  return out;
}

void FindTest::SetUp() {
  // The skip returns from SetUp, but TearDown still runs, so everything there has to cope with
  // members that were never created.
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  uitest::initGtkmm();
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  service_ = std::make_unique<standin::StandinService>();
  testsupport::useStandinApi(*service_);
  find_ = std::make_unique<standin::CommunityFindStandin>(*service_);
  app::resetAppContainer();
  core::currentUser.Clear();
  core::currentUser.set_userid(kMe);
  prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
  core::setPreferencesStore(prefs_);
  toasts_ = std::make_unique<app::ToastOverlay>();
  window_ = std::make_unique<uitest::TestWindow>(1000, 700);
}

void FindTest::TearDown() {
  window_.reset();
  // Runs what the closed window left in the loop while the toasts and the container still exist.
  testsupport::drainLoop();
  toasts_.reset();
  app::resetAppContainer();
  core::currentUser.Clear();
  if (prefs_) core::blockOn(prefs_->flush());
  core::setPreferencesStore(nullptr);
  testsupport::drainLoop();
}

core::Container& FindTest::container() { return app::appContainer(); }

void FindTest::show(Gtk::Widget& page) {
  window_->setContent(page);
  settle();
}

void FindTest::settle() {
  testsupport::drainLoop();
  // Layout can queue new work, hence a drain on both sides of it.
  if (window_) testsupport::layoutNow(window_->window());
  testsupport::drainLoop();
}

std::vector<Json> FindTest::bodiesOf(const std::string& path) const {
  std::vector<Json> out;
  for (const auto& r : service_->requestsTo(path)) out.push_back(Json::parse(r.body));
  return out;
}

}  // namespace findtest
