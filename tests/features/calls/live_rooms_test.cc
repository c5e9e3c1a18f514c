// The group rooms list: loading a group's rooms, the title's indicator, the rooms dialog
// with its open times and buttons, and the push-stream settings with the hidden key.
#include <nlohmann/json.hpp>

#include "features/calls/live_rooms.h"
#include "features/composer/candidate_holders.h"
#include "features/calls/push_stream_info.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/views/chat_page_slots.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/features/calls/call_controller_test_env.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_live_calls.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Fixture for the group rooms tests. It adds a clipboard plugin to the controller environment, and
// its helpers answer the rooms request, read the stored list and open the dialog. Tests serve
// rooms first and then act, because the page is filled from the answer to that request.
class LiveRoomsTest : public callstest::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be checked again
    // before messenger_ is used.
    if (IsSkipped()) return;
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, so without a display it leaves before touching
    // window_.
    if (!testsupport::haveDisplay()) return;
    for (auto& route : ui::openDialogs(window_->window())) route->pop();
    // Lets the closing work of the popped dialogs finish while the base fixture's window and
    // container still exist.
    testsupport::drainLoop();
    ControllerTest::TearDown();
    clipboard_.reset();
  }

  // Sets the answer for the rooms path. A later call replaces it, which lets one test go from no
  // rooms to two.
  void serveRooms(const json& rooms) {
    service_->onJson("POST", "v1/group/live-room", {{"rooms", rooms}});
  }
  std::size_t roomCount(const std::string& groupId) {
    return container_->get(chat::groupLiveRoomsProvider, groupId)->get().size();
  }
  // Needs a non-empty list served beforehand, since an empty answer gives a toast and no dialog.
  // Returns null when no dialog appeared in time or the top one holds another page, so callers
  // assert on the result.
  calls::LiveRoomListPage* openList() {
    chat::chatPageSlots().openGroupLiveRooms(*container_, "g1");
    testsupport::runLoopUntil([&] { return !ui::openDialogs(window_->window()).empty(); });
    window_->settle();
    auto dialogs = ui::openDialogs(window_->window());
    return dialogs.empty() ? nullptr
                           : dynamic_cast<calls::LiveRoomListPage*>(dialogs.back()->content());
  }

  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
};

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The two rooms differ on purpose: r1 has an empty title and a numeric count, r2 has a title and
// its count as a string. The ages of 59 and 4503 seconds are taken from the clock at the moment of
// the call.
json twoRooms() {
  return json::array(
    {{{"roomId", "r1"}, {"chatId", "g1"}, {"title", ""}, {"nickname", "小李"},
      {"avatarUrl", ""}, {"count", 3}, {"createTime", nowSeconds() - 59}},
     {{"roomId", "r2"}, {"chatId", "g1"}, {"title", "周会"}, {"nickname", "小王"},
      {"avatarUrl", ""}, {"count", "12"}, {"createTime", nowSeconds() - 4503}}});
}

TEST(LiveRoomText, OpenTimesAndTitles) {
  struct Case {
    std::int64_t elapsed;
    std::string shown;
  };
  // Minutes are not carried into hours: 4503 is 75 * 60 + 3 and shows as 75:03, and 36000 shows as
  // 600:00. A negative age is held at 0:00.
  for (const Case& c : {Case{0, "0:00"}, Case{59, "0:59"}, Case{60, "1:00"}, Case{4503, "75:03"},
                       Case{36000, "600:00"}, Case{-5, "0:00"} /* server clock ahead */}) {
    // The first argument is the current time and the second the creation time, so an elapsed value
    // of -5 means a room created five seconds in the future.
    EXPECT_EQ(calls::roomOpenTime(1700000000, 1700000000 - c.elapsed), c.shown) << c.elapsed;
  }
  // An empty title falls back to the nickname with a suffix; a title that is set is used as it
  // stands.
  EXPECT_EQ(calls::roomTitle({{"title", ""}, {"nickname", "小李"}}), "小李的房间");
  EXPECT_EQ(calls::roomTitle({{"title", "周会"}, {"nickname", "小李"}}), "周会");
}

// Each case starts from a list with one old room, so a count of 0 proves that a failed load
// empties the list instead of keeping stale rooms.
TEST_F(LiveRoomsTest, LoadingAGroupsRoomsReplacesItsList) {
  struct Case {
    std::string name;
    std::function<void()> serve;
    std::size_t rooms;
    std::vector<std::string> toasts;
  };
  // The two failures differ in what the user sees: an HTTP 500 shows no toast here, while a
  // refusal in the envelope shows a general network message and not the server's own text.
  const std::vector<Case> cases = {
      {"two rooms", [&] { serveRooms(twoRooms()); }, 2, {}},
      {"offline", [&] {
         service_->on("POST", "v1/group/live-room",
                      [](const auto&) { return standin::Reply{.status = 500}; });
       }, 0, {}},
      {"refused", [&] {
         service_->on("POST", "v1/group/live-room", [](const auto&) {
           return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "失败")};
         });
       }, 0, {"网络错误"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, index 0 below would still be the first case's request.
    service_->clearRequests();
    container_->get(chat::groupLiveRoomsProvider, "g1")->set({{{"roomId", "old"}}});
    c.serve();
    // Opening a group chat asks through this slot.
    chat::chatLoadSlots().loadGroupLiveRooms(*container_, "g1");
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !service_->requestsTo("v1/group/live-room").empty(); }));
    testsupport::drainLoop();
    EXPECT_EQ(json::parse(service_->requestsTo("v1/group/live-room")[0].body),
              json({{"groupId", "g1"}}));
    EXPECT_EQ(roomCount("g1"), c.rooms);
    EXPECT_EQ(toastTexts(), c.toasts);
    // Toasts outlive a case, so they are closed before the next one compares the whole list of
    // texts.
    app::closeAllToasts();
  }
  // The last case left the route refusing and the list empty. Blocking on the load itself means
  // the provider can be read as soon as the call returns.
  serveRooms(twoRooms());
  core::blockOn(calls::loadGroupLiveRooms(*container_, "g1"));
  const auto& rooms = container_->get(chat::groupLiveRoomsProvider, "g1")->get();
  EXPECT_EQ(rooms[0].at("roomId"), "r1");
  EXPECT_EQ(rooms[1].at("roomId"), "r2");
  // The count was served as the number 3 and is stored as a string.
  EXPECT_EQ(rooms[0].at("count"), "3");
}

TEST_F(LiveRoomsTest, TheIndicatorOpensTheListOrSaysTheRoomsClosed) {
  // The indicator still knows a room that the server no longer lists. Opening asks the server
  // again, and its empty answer decides what happens.
  container_->get(chat::groupLiveRoomsProvider, "g1")->set({{{"roomId", "gone"}}});
  serveRooms(json::array());
  chat::chatPageSlots().openGroupLiveRooms(*container_, "g1");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"房间已关闭"});
  EXPECT_EQ(roomCount("g1"), 0u) << "the indicator goes away";
  EXPECT_TRUE(ui::openDialogs(window_->window()).empty());
  app::closeAllToasts();

  // The manual clock has to be in place before the page opens, so that the page's tick runs on it.
  core::ScopedManualClock clock;
  serveRooms(twoRooms());
  calls::LiveRoomListPage* page = openList();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(uitest::findLabel(*page, "聊天房间"), nullptr);
  EXPECT_NE(uitest::findLabel(*page, "小李的房间"), nullptr);
  EXPECT_NE(uitest::findLabel(*page, "周会"), nullptr);
  // Room r2 has a title, so the name built from the nickname must not appear.
  EXPECT_EQ(uitest::findLabel(*page, "小王的房间"), nullptr);
  // The rows' open times in seconds, in row order.
  auto shown = [&] {
    std::vector<int> seconds;
    uitest::findWidget(*page, [&](Gtk::Widget& w) {
      if (w.get_style_context()->has_class("live-room-time")) {
        const std::string t = dynamic_cast<Gtk::Label&>(w).get_text();
        const auto colon = t.find(':');
        seconds.push_back(std::stoi(t.substr(0, colon)) * 60 + std::stoi(t.substr(colon + 1)));
      }
      return false;
    });
    return seconds;
  };
  const std::vector<int> before = shown();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_GE(before[0], 59);
  EXPECT_LE(before[0], 65);  // the seconds that passed since the rooms were served
  EXPECT_GE(before[1], 4503);
  // One tick adds one second to each row, so a row at 0:59 moves to 1:00. Comparing with the
  // earlier reading keeps real time spent on loading out of the result.
  clock.advance(calls::kRoomClockTick);
  window_->settle();
  EXPECT_EQ(shown(), (std::vector<int>{before[0] + 1, before[1] + 1}));
  uitest::writeSnapshot(*page, "calls/live_room_list", 0xFFFFFFFF);
  // Closed while the manual clock still runs its tick.
  ui::openDialogs(window_->window()).back()->pop();
  testsupport::drainLoop();
}

TEST_F(LiveRoomsTest, JoiningAListedRoomOpensItWithoutTheQuestion) {
  serveRooms(twoRooms());
  service_->onJson("POST", "v1/live/add", {{"joinToken", "jt-9"}});
  calls::LiveRoomListPage* page = openList();
  ASSERT_NE(page, nullptr);
  // The second row's button.
  std::vector<Gtk::Widget*> joins;
  // Collects the join buttons in row order, so index 1 belongs to r2.
  uitest::findWidget(*page, [&](Gtk::Widget& w) {
    auto* b = dynamic_cast<Gtk::Button*>(&w);
    if (b && b->get_label() == "加入聊天") joins.push_back(b);
    return false;
  });
  ASSERT_EQ(joins.size(), 2u);
  dynamic_cast<Gtk::Button*>(joins[1])->clicked();
  // An entry in rooms is the sign that the room was opened, which happens after the join request
  // has been answered.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !rooms.empty(); }));
  testsupport::drainLoop();
  EXPECT_TRUE(ui::openDialogs(window_->window()).empty());
  EXPECT_EQ(json::parse(service_->requestsTo("v1/live/add")[0].body),
            json({{"roomId", "r2"}, {"chatId", "g1"}}));
  EXPECT_EQ(rooms[0].roomId, "r2");
  // The joinToken of the answer is handed to the room as its addToken.
  EXPECT_EQ(rooms[0].addToken, std::optional<std::string>("jt-9"));
  EXPECT_EQ(uitest::findLabel(window_->window(), "当前消息通话正在进行中，是否加入？"), nullptr);
}

TEST_F(LiveRoomsTest, PushStreamSettingsAreForVipsAndTheKeyStaysHiddenButCopies) {
  serveRooms(twoRooms());
  const std::string key = "live_8f3a2c9d1e7b4a60?sign=abc";
  service_->onJson("POST", "v1/live/stream-info",
                   {{"url", "rtmp://127.0.0.1/live"}, {"streamKey", key}});
  calls::LiveRoomListPage* page = openList();
  ASSERT_NE(page, nullptr);
  // The VIP value is compared as a number: 0 and 2 are both turned away, while 1 is let through
  // below.
  for (int vip : {0, 2}) {
    SCOPED_TRACE(vip);
    core::currentUser.set_isvip(vip);
    page->showPushStreamInfo({{"roomId", "r1"}});
    // Checked without running the loop, so the refusal has to be shown within the call itself.
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"推流功能仅限VIP用户使用"});
    app::closeAllToasts();
  }
  EXPECT_TRUE(service_->requestsTo("v1/live/stream-info").empty());

  core::currentUser.set_isvip(1);
  dynamic_cast<Gtk::Button*>(uitest::findButton(*page, "推流"))->clicked();
  // The settings open on top of the rooms list, which stays open beneath, hence two dialogs.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return ui::openDialogs(window_->window()).size() == 2; }));
  window_->settle();
  EXPECT_EQ(json::parse(service_->requestsTo("v1/live/stream-info")[0].body),
            json({{"roomId", "r1"}}));
  auto* dialog =
      dynamic_cast<calls::PushStreamInfoDialog*>(ui::openDialogs(window_->window()).back()->content());
  ASSERT_NE(dialog, nullptr);
  // The mask is shorter than the key, so the number of stars does not follow the key's length.
  EXPECT_NE(uitest::findLabel(*dialog, "******************"), nullptr);
  EXPECT_EQ(uitest::findLabel(*dialog, key), nullptr);
  EXPECT_NE(uitest::findLabel(*dialog, "rtmp://127.0.0.1/live"), nullptr);
  uitest::writeSnapshot(*dialog, "calls/push_stream_info", 0xFFFFFFFF);
  // Finds a button by its tooltip. The reveal button keeps the same tooltip in both states, so one
  // lookup serves for showing and hiding.
  auto button = [&](const char* tooltip) {
    return dynamic_cast<Gtk::Button*>(uitest::findWidget(
        *dialog, [&](Gtk::Widget& w) { return w.get_tooltip_text() == tooltip; }));
  };
  button("显示推流码")->clicked();
  EXPECT_NE(uitest::findLabel(*dialog, key), nullptr);
  button("显示推流码")->clicked();
  EXPECT_NE(uitest::findLabel(*dialog, "******************"), nullptr);

  // Copied while hidden: the real key, as another program reads the clipboard.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "旧的内容", -1);
  button("复制推流码")->clicked();
  // The GTK call returns a newly allocated string, or null when the clipboard holds no text. The
  // caller frees it, and g_free accepts null.
  auto clipboard = [] {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  };
  // Waits for a change and not for the key itself, so a wrong copy fails in the next line with its
  // value shown instead of timing out.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboard() != "旧的内容"; }));
  EXPECT_EQ(clipboard(), key);
  button("复制服务器地址")->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboard() != key; }));
  EXPECT_EQ(clipboard(), "rtmp://127.0.0.1/live");
  EXPECT_TRUE(toastTexts().empty()) << "nothing is shown after copying";

  // A refusal shows its message.
  ui::openDialogs(window_->window()).back()->pop();
  service_->on("POST", "v1/live/stream-info", [](const auto&) {
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "房间不存在")};
  });
  // The page is still valid here, because the pop above took away the settings dialog and left the
  // list dialog that holds it.
  page->showPushStreamInfo({{"roomId", "r1"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"房间不存在"});
}

// What `make run` shows: the badminton group's two rooms, and its 120 members for the picker.
TEST_F(LiveRoomsTest, TheDemoGroupHasTwoOpenRoomsAndAHundredAndTwentyMembers) {
  standin::installLiveCallsDemo(*service_);
  standin::installGroupMembersDemo(*service_);
  core::blockOn(calls::loadGroupLiveRooms(*container_, "200002"));
  const auto& rooms = container_->get(chat::groupLiveRoomsProvider, "200002")->get();
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(calls::roomTitle(rooms[0]), "陈静的房间");
  EXPECT_EQ(calls::roomTitle(rooms[1]), "周六约球");
  std::size_t total = 0;
  // At 50 a page, 120 members need three pages: 50, 50 and 20.
  for (int page = 1; page <= 3; ++page) {
    total += core::blockOn(composer::listGroupMembers("200002", 50, page, "")).members_size();
  }
  EXPECT_EQ(total, 120u);
}

}  // namespace
