// The chat message list on screen: older pages joining at the top, the "最新消息" and
// "提到你" chips, a 10,000-message chat, and finding rows by key.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <chrono>
#include <cmath>
#include <set>

#include "app/nav/nav_state.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/push/push_records.h"
#include "core/session/session.h"
#include "features/chat/message_paging.h"
#include "features/chat/views/chat_list_chips.h"
#include "features/chat/views/message_avatar.h"
#include "features/chat/views/message_body.h"
#include "features/chat/views/message_row.h"
#include "features/chat/views/rich_message_text.h"
#include "features/chat/views/sender_name_tag.h"
#include "features/chat/views/text_bubble.h"
#include "features/conversations/conversation_list.h"
#include "tests/features/chat/message_list_view/list_view_env.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"
#include "ui/avatar/avatar.h"
#include "ui/format/dates.h"
#include "ui/images/network_image_view.h"

namespace {

using namespace std::chrono_literals;
using listviewtest::kRowHeight;

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::useStandinApi(service_);
    core::saveSessionToken("token-list");
    core::deviceIdValue() = "device-list";
    server_ = std::make_unique<standin::MessagesStandin>(service_);
    server_->setNumberedHistory("g1", 200);
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = "g1";
    row->chatType = proto::CT_GROUP;
    container_->get(conversations::currentChatProvider)->setState(row);
    core::blockOn(list()->fetchMessagesBySequence(proto::CT_GROUP, "g1", 0));  // m200..m171
    window_ = std::make_unique<listviewtest::ListWindow>(*container_);
  }
  void TearDown() override {
    window_.reset();
    container_.reset();
    testsupport::drainLoop();
    core::sessionToken.clear();
    core::deviceIdValue().clear();
  }

  std::shared_ptr<chat::MessageListNotifier> list() {
    return container_->get(chat::messageListProvider, std::string("g1"));
  }
  std::string marker() { return container_->get(app::currentChatIdProvider)->get(); }
  bool shown(Gtk::Widget& w) { return w.get_visible() && w.get_mapped(); }
  // The located window is in (its oldest row `oldest`); the page's wait passes, the locate ends.
  void waitLocated(const std::string& oldest) {
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !list()->messages().empty() && list()->messages().back()->msgId == oldest; }));
    clock_.advance(100ms);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return window_->view().paging().locateIdle(); }));
    window_->settle();
  }

  core::ScopedManualClock clock_;
  standin::StandinService service_;
  std::unique_ptr<standin::MessagesStandin> server_;
  std::unique_ptr<core::Container> container_ = std::make_unique<core::Container>();
  std::unique_ptr<listviewtest::ListWindow> window_;
};

TEST_F(ListViewTest, AnOlderPageNearTheTopJoinsAboveWithoutMovingTheRowsOnScreen) {
  auto& w = *window_;
  w.scrollTo(w.list().maxExtent() - 100);
  const std::string watched = w.view().model().messages()[w.list().visibleRange().last]->msgId;
  const auto before = w.rowTop(watched);
  ASSERT_TRUE(before.has_value());

  // The scroll listener asked for the page before the oldest row.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return list()->messages().size() == 60; }));
  w.settle();
  ASSERT_EQ(server_->olderRequests().size(), 1u);
  EXPECT_EQ(server_->olderRequests()[0].previousmsgid(), "m171");
  EXPECT_EQ(w.rowTop(watched), before);
  EXPECT_EQ(w.view().model().messages().back()->msgId, "m141");
}

TEST_F(ListViewTest, NewestChipAfterALocateTakesTheListBackToTheNewestPage) {
  auto& w = *window_;
  EXPECT_FALSE(shown(w.view().newestChip()));
  core::fireEvent(core::MsgLocationEvent{core::MsgLocationEvent::kName, -1, "m40"});
  waitLocated("m40");
  ASSERT_EQ(marker(), "g1");
  EXPECT_EQ(list()->messages().front()->msgId, "m70");
  EXPECT_TRUE(shown(w.view().newestChip()));
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    w.frame();
    return w.list().offset() > 0;
  }));

  w.view().newestChip().clicked();
  EXPECT_EQ(marker(), "");
  EXPECT_FALSE(shown(w.view().newestChip()));
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return list()->messages().front()->msgId == "m200"; }));
  clock_.advance(100ms);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    w.frame();
    return w.list().offset() == 0;
  }));
  ASSERT_TRUE(w.rowTop("m200").has_value());
  EXPECT_EQ(*w.rowTop("m200") + kRowHeight, w.viewportHeight());
}

TEST_F(ListViewTest, MentionChipsStackNewestOnTopAndEachTapLocatesTheNextRecord) {
  auto& w = *window_;
  auto records = container_->get(conversations::openChatAtRecordsProvider);
  std::vector<proto::AtRecord> three;
  for (auto [name, sequence] : {std::pair{"安妮", 120}, {"鲍勃", 90}, {"陈晨", 60}}) {
    proto::AtRecord r;
    r.set_sourcenickname(name);
    r.set_sequence(sequence);
    three.push_back(r);
  }
  container_->get(app::currentChatIdProvider)->set("g1");
  records->set(three);
  auto& chips = w.view().mentionChips();
  EXPECT_TRUE(shown(chips));
  EXPECT_FALSE(shown(w.view().newestChip()));  // hidden while mentions wait
  ASSERT_EQ(chips.chipCount(), 3);
  EXPECT_EQ(chips.topChip()->get_label(), "陈晨提到你");

  const std::int64_t expected[] = {60, 90, 120};
  for (int tap = 0; tap < 3; ++tap) {
    SCOPED_TRACE(tap);
    const std::size_t locatesBefore = server_->aroundRequests().size();
    chips.topChip()->clicked();
    waitLocated("m" + std::to_string(expected[tap]));
    ASSERT_EQ(server_->aroundRequests().size(), locatesBefore + 1);
    EXPECT_EQ(server_->aroundRequests().back().sequence(), expected[tap]);
    EXPECT_EQ(server_->aroundRequests().back().msgid(), "");
    EXPECT_EQ(chips.chipCount(), 2 - tap);
  }
  EXPECT_FALSE(shown(chips));
  // The mark stays: the chip to the newest messages comes back.
  EXPECT_TRUE(shown(w.view().newestChip()));
}

TEST_F(ListViewTest, TenThousandMessagesBuildOnlyTheRowsAroundTheViewport) {
  auto& w = *window_;
  list()->applySequencePage(0, listviewtest::numbered(10000, 10000), 10000);
  w.settle();
  ASSERT_EQ(w.view().model().rowCount(), 10000);
  const int onScreen = w.viewportHeight() / kRowHeight + 1;
  // One viewport of margin on each side (the far one empty at the newest end).
  const int bound = 3 * onScreen + 2;
  auto children = [&] { return static_cast<int>(w.list().get_children().size()); };
  EXPECT_LE(children(), bound);
  EXPECT_LE(w.built(), bound + 30);  // plus the first page's rows
  EXPECT_EQ(w.view().model().messages()[w.list().visibleRange().first]->msgId, "m10000");

  // Through the middle and back: row holders are recycled, contents come from the cache.
  w.scrollTo(w.list().maxExtent() / 2);
  EXPECT_LE(children(), 2 * bound);
  const double middle = w.list().offset();
  w.scrollTo(middle + 2 * kRowHeight);
  const int builtAway = w.built();
  w.scrollTo(middle);
  EXPECT_EQ(w.built(), builtAway);
  EXPECT_GT(w.view().model().cacheHits(), 0);
  EXPECT_LE(children(), 2 * bound);
}

// A wheel event on the list, as the pointer's device sends it.
void sendWheel(ui::LazyList& list, GdkScrollDirection direction, double deltaY) {
  GdkWindow* window = list.get_bin_window()->gobj();
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(window));
  event->scroll.send_event = TRUE;
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.direction = direction;
  event->scroll.delta_y = deltaY;
  event->scroll.x = event->scroll.y = 10;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// One notch moves the list as far as GTK's own scrolled windows move theirs for a view of
// this height (the wheel step of GtkRange: the page size to the power 2/3); a device that
// sends smooth deltas moves by its share of that step.
TEST_F(ListViewTest, AWheelNotchScrollsTheToolkitsStepForTheViewHeight) {
  auto& w = *window_;
  list()->applySequencePage(0, listviewtest::numbered(10000, 10000), 10000);
  w.settle();
  const double page = w.view().scroller().get_vadjustment()->get_page_size();
  ASSERT_GT(page, 100);
  const double step = std::pow(page, 2.0 / 3.0);
  struct Case {
    const char* name;
    GdkScrollDirection direction;
    double deltaY;
    double moved;  // towards older messages
  };
  const std::vector<Case> cases = {
      {"notch up", GDK_SCROLL_UP, 0, step},
      {"notch down", GDK_SCROLL_DOWN, 0, -step},
      {"smooth, half a notch up", GDK_SCROLL_SMOOTH, -0.5, step / 2},
      {"smooth, two notches down", GDK_SCROLL_SMOOTH, 2, -2 * step},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.scrollTo(20 * kRowHeight);
    const double before = w.list().offset();
    sendWheel(w.list(), c.direction, c.deltaY);
    w.settle();
    EXPECT_NEAR(w.list().offset() - before, c.moved, 1.0);
  }
}

TEST_F(ListViewTest, RowsAreFoundByKeyAfterInsertsAndAnEditRebuildsOnlyItsRow) {
  auto& w = *window_;
  auto l = list();
  auto checkIndex = [&] {
    const auto& messages = w.view().model().messages();
    for (std::size_t i = 0; i < messages.size(); ++i) {
      ASSERT_EQ(w.view().findMessageRowIndex(chat::messageRowKey(*messages[i])), i)
          << messages[i]->msgId;
    }
  };
  // Pushes at the newest end, an older page at the oldest, an A2UI card among them.
  l->addMessage(listviewtest::textItem("m201", 201), proto::CT_GROUP);
  core::MessageItem card = listviewtest::textItem("card", 202);
  card.contentType = proto::CONTENT_TYPE_A2UI;
  l->addMessage(card, proto::CT_GROUP);
  core::blockOn(l->loadOlderMessages(proto::CT_GROUP, "g1"));
  w.settle();
  ASSERT_EQ(w.view().model().rowCount(), 62);
  checkIndex();
  EXPECT_EQ(w.view().findMessageRowIndex("card"), 0);
  EXPECT_EQ(w.view().findMessageRowIndex("m201_0"), 1);
  EXPECT_EQ(w.view().findMessageRowIndex("nope"), std::nullopt);

  Gtk::Widget* cardRow = w.list().rowWidget(0);
  Gtk::Widget* textRow = w.list().rowWidget(1);
  ASSERT_TRUE(cardRow && textRow);
  auto contentOf = [](Gtk::Widget* holder) {
    return dynamic_cast<Gtk::Container*>(holder)->get_children().at(0);
  };
  Gtk::Widget* cardContent = contentOf(cardRow);
  Gtk::Widget* textContent = contentOf(textRow);
  Gtk::Widget* otherContent = contentOf(w.list().rowWidget(2));
  const int builtBefore = w.built();

  core::MessageEdit edit;
  edit.chatId = "g1";
  edit.contentType = proto::CONTENT_TYPE_TEXT;
  edit.content.set_text("改过的话");
  edit.msgId = "m201";
  l->applyEdit(edit);
  edit.msgId = "card";
  edit.contentType = proto::CONTENT_TYPE_A2UI;
  l->applyEdit(edit);
  w.settle();
  checkIndex();
  EXPECT_EQ(w.view().findMessageRowIndex("m201_0"), std::nullopt);
  EXPECT_EQ(w.view().findMessageRowIndex(chat::messageRowKey(*l->messages()[1])), 1);
  EXPECT_EQ(w.built(), builtBefore + 1);  // the edited text message only
  EXPECT_NE(contentOf(w.list().rowWidget(1)), textContent);
  EXPECT_EQ(contentOf(w.list().rowWidget(0)), cardContent);
  EXPECT_EQ(contentOf(w.list().rowWidget(2)), otherContent);
}

// Message rows alive among those seen on screen.
int gLiveRows = 0;

// 400 messages whose rows differ in side, sender, picture and what surrounds the bubble, so
// that recycled rows meet every change of shape.
std::vector<core::MessageItem> variedHistory(const std::string& pictureBase) {
  auto items = listviewtest::numbered(400, 400);
  for (core::MessageItem& m : items) {
    const auto s = m.sequence;
    m.position = s % 3 == 0 ? "right" : "left";
    m.senderId = "u" + std::to_string(s % 5);
    m.nickname = "成员 " + std::to_string(s % 5);
    m.sendTime = 1765800000 - s * 600;
    if (s % 4 == 0) m.avatarUrl = pictureBase + std::to_string(s % 8) + ".png";
    if (s % 7 == 0) m.parentId = "m" + std::to_string(s - 1);
    if (s % 11 == 0) m.isVip = 1;
    if (s % 13 == 0) m.editTime = 1765800000;
    if (s % 17 == 0) m.isRecall = 1;
    if (s % 19 == 0) m.contentType = proto::CONTENT_TYPE_TIP;
  }
  return items;
}

// Real rows that left the range are recycled or wait in the cache, following the open chat by
// themselves, while other chats open, no chat is open, and the list closes with them still
// held. Every row on screen shows its own message, whatever the row showed before.
TEST_F(ListViewTest, RealRowsAreRecycledThroughChatSwitchesAndTheListClosing) {
  window_.reset();
  gLiveRows = 0;
  list()->applySequencePage(0, variedHistory(service_.baseUrl() + "/pictures/a"), 400);
  container_->get(chat::messageListProvider, std::string("g2"))
      ->applySequencePage(0, listviewtest::numbered(60, 60), 60);
  window_ =
      std::make_unique<listviewtest::ListWindow>(*container_, listviewtest::ListWindow::Rows::real);
  auto& w = *window_;
  auto current = container_->get(conversations::currentChatProvider);
  auto open = [&](const std::string& chatId) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = proto::CT_GROUP;
    current->setState(row);
    w.settle();
  };
  // Every row seen on screen is counted until it is deleted.
  std::set<Gtk::Widget*> seen;
  auto track = [&] {
    const auto range = w.list().visibleRange();
    for (int i = range.first; !range.empty() && i <= range.last; ++i) {
      auto* holder = dynamic_cast<Gtk::Container*>(w.list().rowWidget(i));
      if (!holder || holder->get_children().empty()) continue;
      Gtk::Widget* row = holder->get_children().at(0);
      if (!seen.insert(row).second) continue;
      ++gLiveRows;
      row->add_destroy_notify_callback(nullptr, [](void*) -> void* {
        --gLiveRows;
        return nullptr;
      });
    }
  };
  int picturesChecked = 0;
  // The rows on screen are message rows showing the open chat's messages.
  auto checkRowsOnScreen = [&] {
    const auto range = w.list().visibleRange();
    ASSERT_FALSE(range.empty());
    for (int i = range.first; i <= range.last; ++i) {
      const core::MessageItem& m = *w.view().model().messages()[i];
      SCOPED_TRACE(m.msgId);
      auto* holder = dynamic_cast<Gtk::Container*>(w.list().rowWidget(i));
      ASSERT_NE(holder, nullptr);
      Gtk::Widget* content = holder->get_children().at(0);
      if (m.contentType == proto::CONTENT_TYPE_TIP) {
        EXPECT_EQ(dynamic_cast<chat::MessageRow*>(content), nullptr);
        continue;
      }
      auto* row = dynamic_cast<chat::MessageRow*>(content);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->message().msgId, m.msgId);
      EXPECT_EQ(row->shownName(), m.nickname);
      ASSERT_NE(row->avatar(), nullptr);
      EXPECT_EQ(row->avatar()->sender().avatarUrl, m.avatarUrl);
      EXPECT_EQ(row->avatar()->sender().senderId, m.senderId);
      if (Gtk::Widget* picture = row->avatar()->picture()) {
        auto* frame = dynamic_cast<Gtk::Bin*>(picture);
        auto* image = frame ? dynamic_cast<ui::NetworkImageView*>(frame->get_child()) : nullptr;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->requestUrl().rfind(ui::avatarAddress(m.avatarUrl), 0), 0u)
            << image->requestUrl();
        ++picturesChecked;
      }
      if (m.isRecall != 0) {
        EXPECT_NE(row->recallLine(), nullptr);
        EXPECT_EQ(row->body(), nullptr);
        continue;
      }
      ASSERT_NE(row->body(), nullptr);
      chat::MessageBody& body = *row->body();
      EXPECT_TRUE(body.content().get_visible());
      EXPECT_EQ(body.name().label().get_text(), m.nickname);
      EXPECT_EQ(body.sendTime().get_text(), ui::formatMessageTime(m.sendTime));
      EXPECT_EQ(body.vipBadge() != nullptr, m.isVip == 1);
      EXPECT_EQ(body.editedMark() != nullptr, m.editTime > 0);
      EXPECT_EQ(body.get_halign(), m.position == "right" ? Gtk::ALIGN_END : Gtk::ALIGN_START);
      auto* bubble = dynamic_cast<chat::TextMessageBubble*>(&body.content());
      ASSERT_NE(bubble, nullptr);
      ASSERT_NE(bubble->richText(), nullptr);
      EXPECT_EQ(bubble->richText()->get_text(), m.content.text());
      EXPECT_EQ(bubble->quoteRegion() != nullptr, !m.parentId.empty());
    }
  };
  auto scrollThrough = [&](int steps) {
    for (int step = 1; step <= steps; ++step) {
      w.scrollTo(step * 400.0);
      track();
      checkRowsOnScreen();
    }
    for (int step = steps - 1; step >= 0; --step) {
      w.scrollTo(step * 400.0);
      checkRowsOnScreen();
    }
  };
  // Far enough that many more messages were shown than the range and the cache keep.
  scrollThrough(30);
  auto& model = w.view().model();
  ASSERT_GT(model.reboundRows(), 0);
  ASSERT_GT(picturesChecked, 0);
  const auto holders = static_cast<int>(w.list().get_children().size());
  const int kept = holders + model.cachedRows();
  ASSERT_GT(model.builtRows() + model.reboundRows(), 2 * kept);
  // Rows released from the cache are gone, not just their children.
  EXPECT_LE(gLiveRows, kept);
  for (const char* chatId : {"g2", "g1", "g2"}) {
    SCOPED_TRACE(chatId);
    open(chatId);
    checkRowsOnScreen();
    scrollThrough(8);
  }
  current->setState(nullptr);
  w.settle();
  EXPECT_EQ(model.rowCount(), 0);
  open("g1");
  w.scrollTo(2000);
  checkRowsOnScreen();
  window_.reset();  // closes with rows still held
  testsupport::drainLoop();
  EXPECT_EQ(gLiveRows, 0);
}

// Switching between two group chats of plain text keeps the text rows: the rows on screen
// show the other chat's messages in place (no row is built once both chats were shown), and
// a chat shown again comes back at the heights it had, its scroll extent known at once.
TEST_F(ListViewTest, ASwitchBetweenGroupsShowsTheOtherChatInTheSameRowsAtItsKeptHeights) {
  window_.reset();
  auto history = [](const std::string& prefix, int count) {
    std::vector<core::MessageItem> items;
    for (int s = count; s >= 1; --s) {
      core::MessageItem m = listviewtest::textItem(prefix + std::to_string(s), s);
      m.senderId = "u-" + std::to_string(s % 5);
      m.nickname = "成员" + std::to_string(s % 5);
      m.position = s % 3 == 0 ? "right" : "left";
      if (s % 4 == 0)
        m.content.set_text(m.content.text() + "，一条长一些的消息，在窄窗口里要折成两行才放得下。");
      items.push_back(std::move(m));
    }
    return items;
  };
  list()->applySequencePage(0, history("a", 400), 400);
  container_->get(chat::messageListProvider, std::string("g2"))
      ->applySequencePage(0, history("b", 300), 300);
  window_ =
      std::make_unique<listviewtest::ListWindow>(*container_, listviewtest::ListWindow::Rows::real);
  auto& w = *window_;
  auto open = [&](const std::string& chatId) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = proto::CT_GROUP;
    container_->get(conversations::currentChatProvider)->setState(row);
  };
  auto checkRowsOnScreen = [&] {
    const auto range = w.list().visibleRange();
    ASSERT_FALSE(range.empty());
    for (int i = range.first; i <= range.last; ++i) {
      const core::MessageItem& m = *w.view().model().messages()[i];
      auto* holder = dynamic_cast<Gtk::Container*>(w.list().rowWidget(i));
      ASSERT_NE(holder, nullptr);
      auto* row = dynamic_cast<chat::MessageRow*>(holder->get_children().at(0));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->message().msgId, m.msgId);
      EXPECT_EQ(row->shownName(), m.nickname);
      ASSERT_NE(row->body(), nullptr);
      auto* bubble = dynamic_cast<chat::TextMessageBubble*>(&row->body()->content());
      ASSERT_NE(bubble, nullptr);
      ASSERT_NE(bubble->richText(), nullptr);
      EXPECT_EQ(bubble->richText()->get_text(), m.content.text()) << m.msgId;
    }
  };
  // Each chat measured some screens up, then left at its newest message.
  auto measureAndReturn = [&] {
    for (int step = 1; step <= 6; ++step) w.scrollTo(step * 400.0);
    w.scrollTo(0);
  };
  measureAndReturn();
  const double extentOfA = w.list().maxExtent();
  open("g2");
  w.settle();
  checkRowsOnScreen();
  measureAndReturn();
  const double extentOfB = w.list().maxExtent();
  const int built = w.view().model().builtRows();
  for (const char* chatId : {"g1", "g2", "g1"}) {
    SCOPED_TRACE(chatId);
    open(chatId);
    // The first layout already has the chat's own heights.
    w.frame();
    EXPECT_DOUBLE_EQ(w.list().maxExtent(), std::string(chatId) == "g1" ? extentOfA : extentOfB);
    w.settle();
    checkRowsOnScreen();
  }
  EXPECT_EQ(w.view().model().builtRows(), built);
}

}  // namespace
