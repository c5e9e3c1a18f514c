// Pictures of the history dialog with hits of every kind and a hovered row, and of the
// profile card loaded and loading, light and dark, for looking at.
#include "features/chat/chat_info.h"
#include "features/contacts/pages/own_profile_card.h"
#include "core/async/launch.h"
#include "tests/features/contacts/history/history_env.h"
#include "ui/theme/palette.h"

namespace historytest {
namespace {

using namespace std::chrono_literals;

// One pass of the screenshot loops: the palette to switch to, and the suffix that ends the
// picture's name, so the light pass writes chat_history_idle_light and the dark one
// chat_history_idle_dark.
struct ShotMode {
  ui::ChatThemeMode mode;
  const char* name;
};
constexpr ShotMode kShotModes[] = {{ui::ChatThemeMode::light, "light"},
                                   {ui::ChatThemeMode::dark, "dark"}};

class HistoryScreenshotTest : public HistoryTest {
 protected:
  // kShotModes ends with dark, so the light palette is put back after the pictures. The card is
  // closed while the fixture's window and container still stand, since the base teardown comes
  // last. Without a display neither step runs, but the base teardown still does.
  void TearDown() override {
    if (testsupport::haveDisplay()) {
      contacts::closeProfileCard();
      uitest::usePalette(ui::ChatThemeMode::light);
    }
    HistoryTest::TearDown();
  }
  // Waits until the open card stands at (x, y) of the window, laid out at its full height.
  void waitPlaced(int x, int y) {
    // Route and card are looked up afresh on each poll, so no widget pointer is kept across turns
    // of the main loop. A card that is not there yet counts as "not placed" and the wait goes on.
    auto placed = [&] {
      auto route = contacts::profileCardEntry();
      if (!route || !route->content()) return false;
      Gtk::Widget* card = uitest::findWidget(*route->content(), [](Gtk::Widget& w) {
        return dynamic_cast<contacts::ProfileCard*>(&w) != nullptr;
      });
      int cx = 0, cy = 0;
      if (!card || !card->translate_coordinates(window_->window(), 0, 0, cx, cy)) return false;
      // card, its box with the shadow's room, the viewport
      Gtk::Widget* box = card->get_parent();
      Gtk::Widget* viewport = box ? box->get_parent() : nullptr;
      // The position alone is not enough: the viewport must also be at least as tall as the card,
      // or the picture would show a card cut off at the bottom.
      return cx == x && cy == y && viewport &&
             viewport->get_allocated_height() >= card->get_allocated_height();
    };
    EXPECT_TRUE(testsupport::runLoopUntil(placed));
  }
  // Settles first, then draws the window's child over the current palette's background, so the
  // palette must already be switched when this is called.
  void snap(const std::string& name) {
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(), "contacts/" + name,
                          ui::palette().background);
  }
};

// Nine hits, newest first: the sequence falls from 9 to 1 and the time from 9000 to 1000. The
// third argument differs in every hit, and the content follows it: plain text, Markdown, a file
// name or JSON in a string.
std::vector<nlohmann::json> mixedHits() {
  using nlohmann::json;
  // One field of each of three types. The checkbox has nothing chosen, written as json::array()
  // because empty braces would become null instead of an empty list.
  const json form = {{"formJson",
                      {{"a", {{"type", "input"}, {"label", "姓名"}, {"value", "张三"}}},
                       {"b", {{"type", "switch"}, {"label", "用餐"}, {"value", true}}},
                       {"c", {{"type", "checkbox"}, {"label", "项目"}, {"selectValues", json::array()}}}}}};
  return {
      standin::chatSearchHit("m9", 9, 1, "下午三点在三楼会议室，别忘了带电脑。", 9000, "李明"),
      standin::chatSearchHit("m8", 8, 2, R"({"imageName":"p/1.png"})", 8000, "王芳"),
      standin::chatSearchHit("m7", 7, 4, "季度总结.pdf", 7000, "张伟"),
      standin::chatSearchHit("m6", 6, 5, form.dump(), 6000, "刘洋"),
      standin::chatSearchHit("m5", 5, 3, "## 今日要点\n\n- 完成接口联调\n- 修复 **3** 个问题", 5000, "陈静"),
      standin::chatSearchHit("m4", 4, 10, R"({"videoUrl":"v/1.mp4","videoDuration":75})", 4000, "杨帆"),
      standin::chatSearchHit("m3", 3, 11, R"({"audioUrl":"a/1.m4a","audioDuration":12})", 3000, "赵磊"),
      standin::chatSearchHit("m2", 2, 8, R"({"text":"<h3>系统公告</h3><p>本周六进行例行维护。</p>"})", 2000, "黄丽"),
      standin::chatSearchHit("m1", 1, 6,
                             R"({"postId":"5001","postTitle":"分享一篇读书笔记","postContent":"最近读完了《平凡的世界》","postContentType":"1"})",
                             1000, "周杰"),
  };
}

TEST_F(HistoryScreenshotTest, DialogWithMixedHitsAndAHoveredRow) {
  search_->setHits(kChat, mixedHits());
  for (const ShotMode& m : kShotModes) {
    uitest::usePalette(m.mode);
    // Opened after the palette switch, so each mode gets a dialog built under its own colours.
    ASSERT_NE(open(), nullptr);
    snap(std::string("chat_history_idle_") + m.name);
    searchFor("");
    // The assertion also guards the next line, which dereferences row(1).
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return page()->row(1) != nullptr; }));
    uitest::crossing(*page()->row(1), true);
    // The predicate is never true, so the loop simply runs for the whole 500 ms and the result is
    // ignored.
    testsupport::runLoopUntil([] { return false; }, 500ms);  // the pictures arrive
    snap(std::string("chat_history_results_") + m.name);
    // Closed by its own button before the next mode, so the next open() does not meet the dialog
    // of this pass.
    page()->closeButton().clicked();
    uitest::settle();
  }
}

TEST_F(HistoryScreenshotTest, ProfileCardLoadedAndLoading) {
  proto::User2 user;
  user.set_userid("u-me");
  user.set_nickname("演示用户");
  user.set_avatarurl(service_->baseUrl() + "cdn/image/me.png");
  user.set_isvip(1);
  user.set_onlineday(428);
  user.set_continuousonlineday(37);
  user.set_registertimetext("2023-09-12");
  user.set_country("浙江省 杭州市");
  for (const char* name : {"早鸟", "活跃用户", "内测用户", "社区之星"}) user.add_medals()->set_name(name);
  info_->putUser(user);
  for (const ShotMode& m : kShotModes) {
    uitest::usePalette(m.mode);
    // The card is placed from a screen point: read the origin once the window stands still
    // (on a busy machine the first reads can come before X has placed it).
    int ox = 0, oy = 0;
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      // Checked first because a window that is not realized yet has no GDK window to ask for an
      // origin.
      if (!window_->window().get_mapped()) return false;
      int x0 = 0, y0 = 0;
      window_->window().get_window()->get_origin(x0, y0);
      uitest::settle();
      // The origin is accepted once two reads with a settle between them agree. If the first gives
      // (0, 0) and the second (120, 80), the poll fails and both are read again.
      window_->window().get_window()->get_origin(ox, oy);
      return ox == x0 && oy == y0;
    }));
    // Drops the chat info that the previous pass loaded; otherwise the dark pass would find the
    // record ready and have no loading state to picture.
    container_->discard(chat::chatInfoProvider);
    // The card takes a screen point, so the window's origin is added: origin + 40 should land at
    // (40, 40) of the window, which is what waitPlaced checks.
    contacts::showProfileCard(*container_, *box_, "u-me", ox + 40, oy + 40);
    waitPlaced(40, 40);
    snap(std::string("profile_card_loading_") + m.name);
    auto notifier = container_->get(chat::chatInfoProvider, "u-me");
    // The loading picture is already written at this point; now the record is fetched to the end
    // so that the same open card can be pictured with its values.
    core::blockOn(notifier->loadChatInfo(proto::CT_P2P));
    testsupport::runLoopUntil([] { return false; }, 300ms);
    // Checked again because the loaded card can differ in height from the loading one.
    waitPlaced(40, 40);
    snap(std::string("profile_card_") + m.name);
    contacts::closeProfileCard();
    uitest::settle();
  }
}

}  // namespace
}  // namespace historytest
