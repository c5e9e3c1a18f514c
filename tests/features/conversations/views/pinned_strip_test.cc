// The pin strip: which pins show a pill, the click, its menu and the sign-out reset.
#include <atk/atk.h>

#include "app/nav/session_reset.h"
#include "core/async/launch.h"
#include "features/conversations/views/conversation_actions.h"
#include "features/conversations/views/row_marks.h"
#include "tests/features/conversations/views/views_test_env.h"
#include "ui/avatar/badged_avatar.h"

namespace viewstest {
namespace {

class PinnedStripTest : public ViewsTest {};

TEST_F(PinnedStripTest, OnlyListedUnmutedChatsShowAPill) {
  auto verified = chat("200001", proto::CT_GROUP, "产品组", "开会", 8, /*noNotify=*/1);
  // The first row opens by itself and is read: the chats with counts come after it.
  show({chat("100000", proto::CT_P2P, "开场", "好", 0),
        chat("100001", proto::CT_P2P, "张三", "早", 3), verified},
       {pinEntry(1, "100001", proto::CT_P2P, "", 1), pinEntry(2, "200001", proto::CT_GROUP, "", 2),
        pinEntry(3, "100099", proto::CT_P2P)});
  ASSERT_NE(view_->strip(), nullptr);
  ASSERT_EQ(view_->strip()->items().size(), 3u);
  EXPECT_EQ(pin("100001")->pill().text(), "3");
  EXPECT_FALSE(pin("200001")->pill().get_visible());  // muted
  EXPECT_FALSE(pin("100099")->pill().get_visible());  // not in the list
  EXPECT_EQ(pin("100001")->certificationMark().asset(), "images/home/chat_verified.png");
  EXPECT_EQ(pin("200001")->certificationMark().asset(), "images/home/chat_city.png");
  EXPECT_FALSE(pin("100099")->certificationMark().get_visible());
  EXPECT_EQ(view_->list().rowWidget(0), view_->strip());
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(pin("100001")->gobj()))),
               "张三");
  // Pictures only: the name is the tooltip too; a chat the list lacks goes by its id.
  EXPECT_EQ(pin("100001")->get_tooltip_text(), "张三");
  EXPECT_EQ(pin("200001")->get_tooltip_text(), "产品组");
  EXPECT_EQ(pin("100099")->get_tooltip_text(), "100099");
  // While a picture loads (or never comes) the account icon shows, not an empty disc.
  EXPECT_NE(uitest::findWidget(*pin("100001"),
                               [](Gtk::Widget& w) {
                                 return dynamic_cast<conversations::AccentAccountIcon*>(&w) !=
                                        nullptr;
                               }),
            nullptr);

  // The pill reads the same records as the rows: opening the chat from its row reads it and
  // the pin's pill goes with the row's badge (no other publish needed).
  leftClick(row("100001"));
  EXPECT_FALSE(pin("100001")->pill().get_visible());
  auto* badged = dynamic_cast<ui::BadgedAvatar*>(row("100001").avatar());
  ASSERT_NE(badged, nullptr);
  EXPECT_EQ(badged->badge(), ui::BadgedAvatar::Badge::none);
}

TEST_F(PinnedStripTest, AClickOpensTheChatByIdAndClosesToasts) {
  show({chat("100001", proto::CT_P2P, "张三", "早", 0),
        chat("300001", proto::CT_BOT, "天气助手", "晴", 2)},
       {pinEntry(1, "300001", proto::CT_BOT)});
  app::showToast("旧提示");
  ASSERT_TRUE(pin("300001")->get_window()->get_cursor());  // the hand
  const int resets = composerResets_;
  leftClick(*pin("300001"));
  EXPECT_TRUE(overlay_->toastTexts().empty());
  // At the tap, before the chat opens (opening another chat resets it once more).
  EXPECT_GE(composerResets_, resets + 1);
  ASSERT_TRUE(waitFor([&] { return openChatId() == "300001"; }));
  EXPECT_EQ(service_->requestsTo("v1/conversation/sort-change").size(), 1u);
}

TEST_F(PinnedStripTest, MoveFirstAndUnpinReloadThePins) {
  show({chat("100001", proto::CT_P2P, "张三", "早", 0),
        chat("200001", proto::CT_GROUP, "产品组", "开会", 0)},
       {pinEntry(11, "100001", proto::CT_P2P), pinEntry(12, "200001", proto::CT_GROUP)});
  EXPECT_EQ(menuTitles(*pin("200001")), (std::vector<std::string>{"移到首位", "取消置顶"}));
  choose(*pin("200001"), "移到首位");
  ASSERT_TRUE(waitFor([&] {
    auto items = view_->strip()->items();
    return items.size() == 2 && items[0]->pin().chatId == "200001";
  }));
  EXPECT_EQ(nlohmann::json::parse(service_->requestsTo("v1/sticky/topping").back().body),
            (nlohmann::json{{"id", 12}}));

  const std::size_t listLoads = requestsTo("v1/conversation/list");
  choose(*pin("100001"), "取消置顶");
  ASSERT_TRUE(waitFor([&] { return view_->strip()->items().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return requestsTo("v1/conversation/list") > listLoads; }));
  EXPECT_EQ(chatInfoChanges_, std::vector<std::string>{"sticky 100001 0"});
}

TEST_F(PinnedStripTest, RemovingTheLastPinHidesTheStrip) {
  show({chat("100001", proto::CT_P2P, "张三", "早", 0)}, {pinEntry(7, "100001", proto::CT_P2P)});
  ASSERT_NE(view_->strip(), nullptr);
  choose(*pin("100001"), "取消置顶");
  ASSERT_TRUE(waitFor([&] { return view_->strip() == nullptr; }));
  EXPECT_EQ(view_->list().rowWidget(0), &row("100001"));
  int x = -1, y = -1;
  row("100001").translate_coordinates(*view_, 0, 0, x, y);
  EXPECT_EQ(y, 0);
}

TEST_F(PinnedStripTest, APinOfAnUnknownChatTypeIsRemovedAsUnknown) {
  constexpr int kOutsideTheEnumeration = 77;
  show({chat("100001", proto::CT_P2P, "张三", "早", 0)},
       {pinEntry(9, "900001", kOutsideTheEnumeration)});
  ASSERT_NE(pin("900001"), nullptr);
  EXPECT_FALSE(pin("900001")->pin().chatType.has_value());
  choose(*pin("900001"), "取消置顶");
  ASSERT_TRUE(waitFor([&] { return requestsTo("v1/sticky/delete") == 1; }));
  EXPECT_EQ(nlohmann::json::parse(service_->requestsTo("v1/sticky/delete").back().body),
            (nlohmann::json{{"chatId", "900001"}, {"chatType", 0}}));
  EXPECT_TRUE(waitFor([&] { return view_->strip() == nullptr; }));
}

TEST_F(PinnedStripTest, SignOutDiscardsThePinsAndTheirCounts) {
  show({chat("100001", proto::CT_P2P, "张三", "早", 2)}, {pinEntry(1, "100001", proto::CT_P2P)});
  conversations::installPinnedConversations();
  auto notifier = std::make_shared<app::SessionResetNotifier>(*container_);
  auto oldPins = container_->get(conversations::stickyListProvider);
  auto oldCount = container_->get(conversations::pinnedUnreadCountProvider, "100001");
  app::resetSessionProviders(*notifier);
  EXPECT_NE(container_->get(conversations::stickyListProvider), oldPins);
  EXPECT_TRUE(container_->get(conversations::stickyListProvider)->state().empty());
  EXPECT_NE(container_->get(conversations::pinnedUnreadCountProvider, "100001"), oldCount);
}

TEST_F(PinnedStripTest, APinListLoadOutlivingASignOutTouchesNothing) {
  show({chat("100001", proto::CT_P2P, "张三", "早", 0)}, {pinEntry(1, "100001", proto::CT_P2P)});
  service_->on("POST", "v1/sticky/list", [](const standin::RecordedRequest&) {
    standin::Reply reply;
    reply.body = standin::jsonEnvelope(
        {{"sticky", nlohmann::json::array({pinEntry(1, "100001", proto::CT_P2P)})}});
    reply.delay = std::chrono::milliseconds(200);
    return reply;
  });
  conversations::installPinnedConversations();
  const auto asked = requestsTo("v1/sticky/list");
  // Held only by the task, as the detached reloads hold it.
  container_->get(conversations::stickyListProvider)->loadStickyList().detach();
  ASSERT_TRUE(waitFor([&] { return requestsTo("v1/sticky/list") == asked + 1; }));
  auto notifier = std::make_shared<app::SessionResetNotifier>(*container_);
  app::resetSessionProviders(*notifier);
  // Made (not started) before the sign-out, as conversation actions await it.
  auto late = container_->get(conversations::stickyListProvider)->loadStickyList();
  app::resetSessionProviders(*notifier);
  core::blockOn(std::move(late));
  EXPECT_EQ(requestsTo("v1/sticky/list"), asked + 1);
  // The live notifier still loads; its answer comes after the first one's.
  auto live = container_->get(conversations::stickyListProvider);
  core::blockOn(live->loadStickyList());
  ASSERT_EQ(live->state().size(), 1u);
  EXPECT_EQ(live->state().front().chatId, "100001");
}

}  // namespace
}  // namespace viewstest
