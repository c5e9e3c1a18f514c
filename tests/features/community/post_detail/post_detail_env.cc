#include "tests/features/community/post_detail/post_detail_env.h"

#include <gio/gio.h>
#include <gtkmm/settings.h>

#include "app/app_container.h"
#include "app/nav/nav_state.h"
#include "core/channels/platform_channel.h"
#include "core/session/session.h"
#include "engine/method_channel.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/ui/text/gtkmm_ready.h"

namespace detailtest {

// The creator and the publish authority are parameters because the post menu and the composer
// depend on them; the other fields are the same for each board.
Json boardMap(std::int64_t id, const std::string& name, const std::string& createBy,
              int publishAuthority) {
  return {{"id", id},          {"name", name},           {"avatar", ""},
          {"createBy", createBy}, {"memberNum", 7},       {"groupNum", 1},
          {"visibleRange", 0}, {"publishAuthority", publishAuthority}, {"lastActive", 1765000000},
          {"needCoin", 0}};
}

// The title contains a line break, which the share text test expects to come through unchanged.
// The like count starts at 4, so tests expect 5 after one like.
Json postMap(std::int64_t id, std::int64_t boardId, const std::string& senderId, int contentType,
             const std::string& content) {
  return {{"id", id},
          {"baId", boardId},
          {"title", "帖子\n" + std::to_string(id)},
          {"content", content},
          {"contentType", contentType},
          {"senderId", senderId},
          {"senderNickname", senderId == kMe ? "演示用户" : "林晓雨"},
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
          {"group", nullptr}};
}

// The liked flag is the string "0" here but a number in postMap(), so the client has to read both
// forms. The like count starts at 1.
Json commentMap(std::int64_t id, std::int64_t postId, const std::string& senderId,
                int repliesNum) {
  return {{"id", id},
          {"postId", postId},
          {"content", "评论 " + std::to_string(id)},
          {"senderId", senderId},
          {"senderNickname", "评论者" + std::to_string(id)},
          {"senderAvatar", ""},
          {"isVip", 0},
          {"createTime", 1765000000},
          {"likeNum", 1},
          {"isLiked", "0"},
          {"amountNum", 0},
          {"isReward", 0},
          {"repliesNum", repliesNum}};
}

// Ids run upwards from firstId: commentMaps(100, 3, 5) gives 100, 101 and 102, all by the other
// user and without replies.
std::vector<Json> commentMaps(std::int64_t firstId, int count, std::int64_t postId) {
  std::vector<Json> out;
  for (int i = 0; i < count; ++i) out.push_back(commentMap(firstId + i, postId, kOther));
  return out;
}

void PostDetailTest::SetUp() {
  // Returns before anything is created. gtest still calls TearDown after a skip, so TearDown has
  // to work with null members.
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  uitest::initGtkmm();
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  service_ = std::make_unique<standin::StandinService>();
  testsupport::useStandinApi(*service_);
  community_ = std::make_unique<standin::CommunityStandin>(*service_);
  // Each request counts as sent by the signed-in user, whatever it carries, so rights on the
  // server side match those of the client.
  community_->setViewerOf([](const standin::RecordedRequest&) { return std::string(kMe); });
  community_->putBoard(boardMap(kBoardA, "摄影分享", kMe), nullptr, nullptr);
  community_->putBoard(boardMap(kBoardB, "读书会", kOther), nullptr, nullptr);
  app::resetAppContainer();
  core::currentUser.Clear();
  core::currentUser.set_userid(kMe);
  toasts_ = std::make_unique<app::ToastOverlay>();
  // The plugin and the client's channels share this one messenger; that is how a copy made in the
  // page reaches the plugin.
  messenger_ = engine::Messenger::create();
  clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
  core::setPlatformMessenger(messenger_);
  window_ = std::make_unique<uitest::TestWindow>(1280, 800);
}

void PostDetailTest::TearDown() {
  // The page is a managed child of the window and was built on the container, so the window has to
  // go before the container is reset. page_ would dangle afterwards and is cleared.
  window_.reset();
  page_ = nullptr;
  testsupport::drainLoop();
  core::setPlatformMessenger(nullptr);
  clipboard_.reset();
  toasts_.reset();
  app::resetAppContainer();
  core::currentUser.Clear();
  testsupport::drainLoop();
}

core::Container& PostDetailTest::container() { return app::appContainer(); }

community::PostDetailPage& PostDetailTest::open(std::int64_t postId, bool wait) {
  // The arguments are written before the cover, so that code reacting to the cover change already
  // finds the new post id.
  container().get(app::homeCoverArgsProvider)->set(Json{{"postId", postId}});
  container().get(app::homeCoverProvider)->set(app::HomeCover::post);
  page_ = Gtk::make_managed<community::PostDetailPage>(container());
  window_->setContent(*page_);
  if (wait) {
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      // "Not loading" is also true before the first load starts, so the page number must have
      // reached 1 as well. A post that cannot load may never meet this, and such tests pass wait =
      // false.
      return state().post.id() == postId && !state().pager.loading() && state().pager.page() >= 1;
    }));
    settle();
  }
  return *page_;
}

std::size_t PostDetailTest::asked(const std::string& path) const {
  return service_->requestsTo(path).size();
}

std::vector<Json> PostDetailTest::bodiesOf(const std::string& path) const {
  std::vector<Json> out;
  for (const auto& r : service_->requestsTo(path)) out.push_back(Json::parse(r.body));
  return out;
}

// Layout can queue new work, such as a list asking for more rows, so the loop is drained both
// before and after it.
void PostDetailTest::settle() {
  testsupport::drainLoop();
  if (window_) testsupport::layoutNow(window_->window());
  testsupport::drainLoop();
}

std::string PostDetailTest::clipboardByXclip() {
  // xclip asks the X server, which asks this process: the loop must run meanwhile.
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "xclip",
                                        "-selection", "clipboard", "-o", nullptr);
  if (!child) {
    ADD_FAILURE() << "xclip: " << (error ? error->message : "");
    if (error) g_error_free(error);
    return {};
  }
  struct Out {
    bool done = false;
    std::string text;
  } out;
  // A lambda without captures converts to the C callback type, so the result travels through the
  // data pointer to `out` on this stack frame.
  g_subprocess_communicate_utf8_async(
      child, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        char* text = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &text, nullptr,
                                                 nullptr) &&
            text)
          o->text = text;
        // The finish call hands the text over to the caller; it has been copied by now, and g_free
        // accepts null.
        g_free(text);
        o->done = true;
      },
      &out);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return out.done; }));
  g_object_unref(child);
  return out.text;
}

}  // namespace detailtest
