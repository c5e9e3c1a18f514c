// The screen source picker and its tiles against a scripted desktop capture on the engine
// channel, on the manual clock: when the list fills and refreshes, the tabs, selection by
// id, the buttons' results, the capture's events, and that nothing runs once it closed.
#include "features/calls/screen_source_picker.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <deque>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "engine/method_channel.h"
#include "features/calls/screen_source_tile.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/tap_area.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using namespace std::chrono_literals;
using calls::DesktopSourcePtr;
using calls::ScreenSourcePicker;
using calls::ScreenSourceTile;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

engine::Bytes png(guint32 rgba, int width = 64, int height = 36) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, width, height);
  pixbuf->fill(rgba);
  gchar* data = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &data, &size, "png", nullptr, nullptr);
  engine::Bytes out(reinterpret_cast<std::uint8_t*>(data),
                    reinterpret_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return out;
}

ValueMap source(const std::string& id, const std::string& name, const char* type,
                bool thumb = true) {
  ValueMap m{{"id", id}, {"name", name}, {"type", type}};
  if (thumb) m["thumbnail"] = png(0x3366CCFF);
  return m;
}

ValueList screens() {
  return {source("screen:0", "屏幕 1", "screen"), source("screen:1", "屏幕 2", "screen")};
}
ValueList windows() {
  return {source("window:11", "终端", "window"), source("window:12", "文本编辑器", "window"),
          source("window:13", "浏览器", "window", false), source("window:14", "文件", "window")};
}

// The desktop capture of the engine channel, answering from a script.
class FakeCapture {
 public:
  FakeCapture() {
    core::setPlatformMessenger(messenger_);
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          calls.push_back(call.method + " " + call.arguments["types"].debugString() +
                          call.arguments["trackId"].asString());
          if (call.method == "getDesktopSources") {
            const std::string type = call.arguments["types"].asList().at(0).asString();
            if (holdAnswers) return held.push_back(r);
            return r->success(type == "window" ? windows() : screens());
          }
          if (call.method == "mediaStreamTrackSwitchCamera") return r->success(true);
          r->success();
        });
  }
  ~FakeCapture() { core::setPlatformMessenger(nullptr); }
  void event(ValueMap e) {
    channel_.invokeMethod("onEvent", Value(std::move(e)));
    testsupport::drainLoop();
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  engine::MethodChannel channel_{messenger_, core::rtc::kWebRtcChannel, engine::Side::Platform};
  std::vector<std::string> calls;
  bool holdAnswers = false;
  std::vector<std::shared_ptr<engine::Responder>> held;
};

class PickerTest : public ::testing::Test {
 protected:
  // The tab pages switch at once rather than sliding in real time.
  void SetUp() override {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  }
  void open(calls::SwitchToCamera switchToCamera = {}) {
    route_ = calls::openScreenSourcePicker(*page_, std::move(switchToCamera),
                                           [this](DesktopSourcePtr r) {
                                             closed_ = true;
                                             result_ = std::move(r);
                                           });
    uitest::settle();
    picker_ = dynamic_cast<ScreenSourcePicker*>(uitest::findWidget(
        *route_->content(),
        [](Gtk::Widget& w) { return dynamic_cast<ScreenSourcePicker*>(&w) != nullptr; }));
    ASSERT_NE(picker_, nullptr);
  }
  void advance(std::chrono::milliseconds by) {
    clock_.advance(by);
    testsupport::drainLoop();
    uitest::settle();
  }
  // Every tile of the tab whose record has a thumbnail shows it (decoded off the loop).
  bool pictured(int tab) {
    const bool done = testsupport::runLoopUntil([&] {
      for (auto* t : picker_->tiles(tab)) {
        if (t->source()->thumbnail && !t->picture()) return false;
      }
      return true;
    });
    uitest::settle();
    return done;
  }
  std::vector<std::string> names(int tab) {
    std::vector<std::string> out;
    for (auto* t : picker_->tiles(tab)) out.push_back(t->nameLabel().get_text());
    return out;
  }
  void click(const std::string& label) {
    auto* b = uitest::findButton(*route_->content(), label);
    ASSERT_NE(b, nullptr) << label;
    uitest::clickMiddle(*b);
  }

  core::ScopedManualClock clock_;
  FakeCapture capture_;
  uitest::TestWindow win_{1040, 720};
  Gtk::Box* page_ = [this] {
    auto* box = Gtk::make_managed<Gtk::Box>();
    win_.setContent(*box);
    return box;
  }();
  std::shared_ptr<ui::DialogRoute> route_;
  ScreenSourcePicker* picker_ = nullptr;
  bool closed_ = false;
  DesktopSourcePtr result_;
};

TEST_F(PickerTest, FillsAfterOpeningSwitchesTabsLaterAndUpdatesWhileOpen) {
  open();
  // Opened: screens, nothing listed, nothing asked, no timer but the first refresh's.
  EXPECT_EQ(picker_->state().sourceKind, calls::SourceType::Screen);
  EXPECT_TRUE(picker_->state().sources.empty());
  EXPECT_FALSE(picker_->state().refreshTimer.pending());
  EXPECT_NE(uitest::findLabel(*route_->content(), "请选择"), nullptr);
  EXPECT_EQ(route_->content()->get_allocated_width(), calls::kPickerWidth);
  EXPECT_EQ(route_->content()->get_allocated_height(), calls::kPickerHeight);
  advance(99ms);
  EXPECT_EQ(capture_.count("getDesktopSources"), 0);
  advance(1ms);
  EXPECT_EQ(capture_.calls.at(0), "getDesktopSources [\"screen\"]");
  EXPECT_EQ(names(0), (std::vector<std::string>{"屏幕 1", "屏幕 2"}));
  int left = 0, top = 0;
  auto screenTiles = picker_->tiles(0);
  EXPECT_TRUE(screenTiles[1]->translate_coordinates(*screenTiles[0], 0, 0, left, top));
  EXPECT_GT(left, 0);  // two columns: the second screen beside the first
  EXPECT_EQ(top, 0);
  EXPECT_TRUE(picker_->state().refreshTimer.pending());
  ASSERT_TRUE(pictured(0));
  uitest::writeSnapshot(*route_->content(), "calls/screen_source_picker_screens", 0xFFFFFFFF);

  // The windows tab lists windows 300 ms after the tap, three to a row.
  uitest::clickMiddle(picker_->tabs().tabButton(1));
  advance(299ms);
  EXPECT_EQ(capture_.count("getDesktopSources"), 1);
  advance(1ms);
  EXPECT_EQ(capture_.calls.back(), "getDesktopSources [\"window\"]");
  ASSERT_EQ(names(1), (std::vector<std::string>{"终端", "文本编辑器", "浏览器", "文件"}));
  auto tiles = picker_->tiles(1);
  EXPECT_EQ(picker_->grid(1).child_property_left_attach(*tiles[2]).get_value(), 2);
  EXPECT_EQ(picker_->grid(1).child_property_top_attach(*tiles[3]).get_value(), 1);
  ASSERT_TRUE(pictured(1));
  uitest::writeSnapshot(*route_->content(), "calls/screen_source_picker_windows", 0xFFFFFFFF);

  // Every 3 s an update of the open kind; a window that closed goes, a new one comes.
  advance(3s);
  EXPECT_EQ(capture_.count("updateDesktopSources [\"window\"]"), 1);
  capture_.event({{"event", "desktopSourceRemoved"}, {"sourceId", "window:12"}});
  capture_.event(
      {{"event", "desktopSourceAdded"}, {"source", source("window:15", "新窗口", "window")}});
  EXPECT_EQ(names(1), (std::vector<std::string>{"终端", "浏览器", "文件", "新窗口"}));
  advance(3s);
  EXPECT_EQ(capture_.count("updateDesktopSources [\"window\"]"), 2);

  click("关闭");
  EXPECT_TRUE(closed_);
  EXPECT_EQ(result_, nullptr);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  const int before = static_cast<int>(capture_.calls.size());
  advance(10s);
  EXPECT_EQ(static_cast<int>(capture_.calls.size()), before);
}

TEST_F(PickerTest, SelectionIsKeptByIdAcrossARefreshAndIsWhatShareGives) {
  open();
  advance(100ms);
  auto first = picker_->tiles(0).at(1);
  uitest::clickMiddle(first->thumbnailArea());
  EXPECT_TRUE(first->selected());
  // A tap on the name chooses nothing; a tap on the chosen tile chooses it again.
  uitest::clickMiddle(picker_->tiles(0).at(0)->nameLabel());
  EXPECT_EQ(picker_->state().selectedSource->id, "screen:1");
  uitest::clickMiddle(first->thumbnailArea());
  EXPECT_TRUE(picker_->tiles(0).at(1)->selected());

  // Tapping the open tab again refreshes: new records, the same ids, the same choice.
  const DesktopSourcePtr tapped = picker_->state().selectedSource;
  uitest::clickMiddle(picker_->tabs().tabButton(0));
  advance(300ms);
  ASSERT_EQ(capture_.count("getDesktopSources"), 2);
  auto tiles = picker_->tiles(0);
  EXPECT_NE(tiles.at(1)->source(), tapped);
  EXPECT_TRUE(tiles.at(1)->selected());
  // The tile listens to the record it shows now; the old one is forgotten.
  EXPECT_EQ(tapped->nameChanges.listenerCount(), 0u);
  EXPECT_EQ(tiles.at(1)->source()->nameChanges.listenerCount(), 1u);
  capture_.event(
      {{"event", "desktopSourceNameChanged"}, {"sourceId", "screen:1"}, {"name", "主屏幕"}});
  EXPECT_EQ(tiles.at(1)->nameLabel().get_text(), "主屏幕");
  EXPECT_FALSE(tiles.at(0)->selected());
  EXPECT_EQ(uitest::pixelAt(tiles.at(1)->thumbnailArea(), 0, 10, 0xFFFFFFFF),
            calls::kSelectedFrameColor);
  ASSERT_TRUE(pictured(0));
  uitest::writeSnapshot(*route_->content(), "calls/screen_source_picker_chosen", 0xFFFFFFFF);
  click("分享");
  ASSERT_TRUE(closed_);
  ASSERT_NE(result_, nullptr);
  EXPECT_EQ(result_->id, "screen:1");
}

TEST_F(PickerTest, ShareWithoutAChoiceGivesNoneAndStopSharingSwitchesTheCamera) {
  open();
  advance(100ms);
  click("分享");
  EXPECT_TRUE(closed_);
  EXPECT_EQ(result_, nullptr);

  // The camera already the source: the manager's camera action asks the engine to switch.
  closed_ = false;
  auto camera = std::make_shared<core::rtc::MediaStreamTrack>("cam-1", "video", "camera", true);
  open([camera]() -> core::Task<void> { co_await camera->switchCamera(); });
  click("取消共享");
  testsupport::drainLoop();
  EXPECT_TRUE(closed_);
  EXPECT_EQ(result_, nullptr);
  EXPECT_EQ(capture_.count("mediaStreamTrackSwitchCamera nullcam-1"), 1);
}

TEST_F(PickerTest, NothingRunsAfterClosingWhateverWasPending) {
  // Closed within 100 ms of opening: the first refresh never runs.
  open();
  advance(50ms);
  route_->dismiss();
  testsupport::drainLoop();
  EXPECT_TRUE(closed_);
  advance(10s);
  EXPECT_EQ(capture_.calls.size(), 0u);
  EXPECT_EQ(clock_.pendingTimers(), 0u);

  // Closed while a refresh waits for its answer, and with a tab switch still to come: the
  // late answer starts no timer, the switch never happens, later events change nothing.
  closed_ = false;
  open();
  advance(100ms);
  capture_.holdAnswers = true;
  uitest::clickMiddle(picker_->tabs().tabButton(1));
  advance(300ms);
  ASSERT_EQ(capture_.held.size(), 1u);
  uitest::clickMiddle(picker_->tabs().tabButton(0));
  advance(100ms);
  click("关闭");
  capture_.held[0]->success(windows());
  testsupport::drainLoop();
  capture_.event(
      {{"event", "desktopSourceAdded"}, {"source", source("window:16", "晚到", "window")}});
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  const auto asked = capture_.calls.size();
  advance(10s);
  EXPECT_EQ(capture_.calls.size(), asked);
}

class TileTest : public ::testing::Test {
 protected:
  uitest::TestWindow win_{300, 260};
};

TEST_F(TileTest, ThumbnailNameAndSelectionFollowTheRecord) {
  auto record = std::make_shared<calls::DesktopSource>();
  record->id = "window:7";
  record->name = "编辑器";
  record->type = calls::SourceType::Window;
  std::vector<DesktopSourcePtr> taps;
  auto tile = std::make_unique<ScreenSourceTile>(
      record, true, [&](const DesktopSourcePtr& s) { taps.push_back(s); });
  tile->set_size_request(200, 160);
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->pack_start(*tile, Gtk::PACK_SHRINK);
  win_.setContent(*box);
  EXPECT_EQ(tile->subscriptionCount(), 2u);
  EXPECT_EQ(record->thumbnailChanges.listenerCount(), 1u);
  EXPECT_EQ(record->nameChanges.listenerCount(), 1u);

  // No thumbnail yet: an empty area that takes taps, framed since the tile is selected.
  EXPECT_FALSE(tile->picture());
  ui::TapArea& area = tile->thumbnailArea();
  EXPECT_GT(area.get_allocated_height(), 100);
  EXPECT_EQ(uitest::pixelAt(area, 0, area.get_allocated_height() / 2, 0xFFFFFFFF),
            calls::kSelectedFrameColor);
  EXPECT_EQ(uitest::pixelAt(area, area.get_allocated_width() / 2, area.get_allocated_height() / 2,
                            0xFFFFFFFF),
            0xFFFFFFFFu);
  uitest::clickMiddle(area);
  uitest::clickMiddle(area);
  uitest::clickMiddle(tile->nameLabel());
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0], record);

  // The first thumbnail arrives: the record is changed, then the event sent.
  record->thumbnail = png(0xFF0000FF);
  record->thumbnailChanges.add(*record->thumbnail);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return bool(tile->picture()); }));
  uitest::settle();
  EXPECT_EQ(uitest::pixelAt(area, area.get_allocated_width() / 2, area.get_allocated_height() / 2,
                            0xFFFFFFFF),
            0xFFFF0000u);

  // A long new name wraps, whole; bold while selected, regular when not.
  record->name = "一个很长很长的窗口名字，它放不进一行，所以折到下一行去显示完整";
  record->nameChanges.add(record->name);
  uitest::settle();
  EXPECT_EQ(tile->nameLabel().get_text(), record->name);
  EXPECT_GT(tile->nameLabel().get_layout()->get_line_count(), 1);
  EXPECT_TRUE(tile->nameLabel().get_style_context()->has_class("selected"));
  tile->setInputs(record, false, [](const DesktopSourcePtr&) {});
  EXPECT_FALSE(tile->nameLabel().get_style_context()->has_class("selected"));
  EXPECT_EQ(uitest::pixelAt(area, 0, area.get_allocated_height() / 2, 0xFFFFFFFF), 0xFFFFFFFFu);
  uitest::writeSnapshot(*box, "calls/screen_source_tile", 0xFFFFFFFF);

  // The tile gone, the record's events reach nobody.
  tile.reset();
  uitest::settle();
  EXPECT_EQ(record->nameChanges.listenerCount(), 0u);
  record->nameChanges.add("later");
}

}  // namespace
