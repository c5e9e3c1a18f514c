// Pictures of the column (pins, the selected row, badges, a mention, a muted row) in both
// palettes, written to the build's snapshots folder and to the screenshots folder.
#include <ctime>
#include <filesystem>

#include "core/async/manual_clock.h"
#include "tests/features/conversations/views/views_test_env.h"
#include "ui/images/cached_image.h"

namespace viewstest {
namespace {

constexpr char kScreenshotDir[] = "/work/screenshots/conversations";

// Builds one column with many kinds of row and pin, waits until its pictures and animations are at
// rest, then takes it once in each palette.
class ViewsScreenshotTest : public ViewsTest {
 protected:
  // Every picture of the column has loaded or failed.
  bool picturesSettled() {
    bool settled = true;
    // The search is used as a plain walk: the callback returns false for every widget, so it never
    // stops early and the result gathers in settled. A failed picture counts as settled, or one
    // missing file would hold up the wait; a column without pictures is settled too.
    uitest::findWidget(*view_, [&](Gtk::Widget& w) {
      if (auto* image = dynamic_cast<ui::CachedNetworkImage*>(&w)) {
        const auto phase = image->phase();
        settled = settled && (phase == ui::CachedNetworkImage::Phase::shown ||
                              phase == ui::CachedNetworkImage::Phase::failed);
      }
      return false;
    });
    return settled;
  }

  // The palette is switched first and the layout settled after it, so that the widgets and the
  // surface colour behind them belong to the same mode. The palette stays switched on return.
  void shoot(ui::ChatThemeMode mode, const std::string& name) {
    uitest::usePalette(mode);
    uitest::settle();
    const std::string written =
        uitest::writeSnapshot(*view_, "conversations/" + name, ui::palette().surface);
    std::filesystem::create_directories(kScreenshotDir);
    // Without overwrite_existing the copy would throw when a picture from an earlier run is
    // already there.
    std::filesystem::copy_file(written, std::string(kScreenshotDir) + "/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(ViewsScreenshotTest, ColumnInLightAndDark) {
  const std::string a = serveAvatar("a", 0x8B5CF6FF);
  const std::string b = serveAvatar("b", 0x10B981FF);
  const std::string c = serveAvatar("c", 0xF59E0BFF);
  const std::string d = serveAvatar("d", 0x3B82F6FF);
  // Message times count back from the real time, while the manual clock moves only when the test
  // advances it.
  auto now = static_cast<std::int64_t>(std::time(nullptr));
  core::ScopedManualClock clock;

  auto zhang = chat("100001", proto::CT_P2P, "张三", "晚上一起吃饭吗？我订了七点的位子", 2);
  zhang.set_avatarurl(a);
  zhang.set_isvip(1);
  zhang.set_certificationlevel(1);
  zhang.set_msgtime(now - 60);
  // The name and preview are long enough to test the cutting of text, and 128 unread is above 99,
  // so the badge reads 99+.
  auto group = chat("200001", proto::CT_GROUP, "产品讨论组（设计、研发与测试）",
                    "李四：明天上午十点在三楼会议室评审新版本的交互稿，请大家提前看一下文档", 128,
                    0, /*isAt=*/1);
  group.set_avatarurl(b);
  group.set_msgtime(now - 3600);
  auto muted = chat("200002", proto::CT_GROUP, "周末羽毛球", "王五：这周六照旧", 6, /*noNotify=*/1);
  muted.set_avatarurl(c);
  muted.set_certificationlevel(2);
  muted.set_msgtime(now - 86400 * 3);
  auto bot = chat("300001", proto::CT_BOT, "天气助手", "今天晴，最高 21 度", 0);
  bot.set_avatarurl(d);
  // A fixed time in 2020 sits beside ages of a minute, an hour and three days, so the time column
  // shows near and far dates; 100002 has no time set.
  bot.set_msgtime(1600000000);
  auto plain = chat("100002", proto::CT_P2P, "李四", "[图片]", 0);

  show({zhang, group, muted, bot, plain},
       {pinEntry(1, "100001", proto::CT_P2P, a, 1), pinEntry(2, "200001", proto::CT_GROUP, b),
        pinEntry(3, "200002", proto::CT_GROUP, c, 2), pinEntry(4, "100077", proto::CT_P2P)});
  // Moves the highlight from the first row, which opened by itself, to the fourth.
  leftClick(row("300001"));
  // Let the pictures arrive and fade in (the pin of 100077 has none and shows the fallback).
  ASSERT_TRUE(waitFor([&] { return picturesSettled(); }));
  // Advanced only after the pictures have settled, because a fade that began later would be caught
  // halfway.
  clock.advance(std::chrono::milliseconds(1500));
  uitest::settle();
  shoot(ui::ChatThemeMode::light, "column_light");
  shoot(ui::ChatThemeMode::dark, "column_dark");
  // The palette outlives this test, so the light one is put back for whatever runs next.
  uitest::usePalette(ui::ChatThemeMode::light);
  EXPECT_TRUE(std::filesystem::exists(std::string(kScreenshotDir) + "/column_dark.png"));
}

}  // namespace
}  // namespace viewstest
