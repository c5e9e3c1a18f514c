// The whole chat page as the demo user sees it: the stand-in service with the demo data,
// the conversation, chat and composer parts installed, and a ChatTabPage in a window as
// wide as the home frame gives it. Chats open through the conversation list's own action.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/shell/chat_layout.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/install.h"
#include "features/chat/message_list.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/composer/install.h"
#include "features/contacts/address_book_holders.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/views/conversation_actions.h"
#include "tests/app/app_test_env.h"
#include "tests/support/demo_data.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/cached_image.h"

namespace pagescreens {

inline constexpr char kDemoUserId[] = "10001";
inline constexpr char kGroupChat[] = "200001";
inline constexpr char kBotChat[] = "300001";
// A 1600 x 1000 window less the 66-pixel navigation rail.
inline constexpr int kPageWidth = 1534;
inline constexpr int kPageHeight = 1000;
inline constexpr auto kLoadTimeout = std::chrono::seconds(20);

class ChatPageScreensTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    standin::installDemoData(*service_);
    // The default avatar comes from the stand-in, as it does for `make run`.
    core::Settings s = core::settings();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    core::deviceIdValue() = "device-page-screens";  // no device-id plugin here
    core::saveSessionToken("token-page-screens");
    core::currentUser.set_userid(kDemoUserId);
    core::currentUser.set_nickname("演示用户");
    chat::install();
    composer::install();
    container_ = std::make_unique<core::Container>();
    layout_ = core::makeHolder<app::ChatLayoutNotifier>();
    window_ = std::make_unique<uitest::TestWindow>(kPageWidth, kPageHeight);
    page_ = Gtk::make_managed<chat::ChatTabPage>(*container_, layout_.get());
    window_->setContent(*page_);
    // The list loads and opens its first row, as at start.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return conversations::currentChat(*container_) != nullptr; }, kLoadTimeout));
  }

  void TearDown() override {
    window_.reset();
    container_.reset();
    testsupport::drainLoop();
    chat::chatPageSlots() = {};
    conversations::chatSlots() = {};
    core::sessionToken.clear();
    ++core::sessionGeneration;
    core::currentUser.Clear();
    core::deviceIdValue().clear();
    uitest::usePalette(ui::ChatThemeMode::light);
    AppTest::TearDown();
  }

  conversations::ConversationListNotifier& list() {
    return *container_->get(conversations::conversationListProvider);
  }

  // Opens the chat as a tap on its row does (unless the page opened it at start, which keeps
  // its mention records) and waits for its history and information.
  void openFromList(const std::string& chatId) {
    conversations::ConversationRow row = list().findRow(chatId);
    ASSERT_TRUE(row) << chatId;
    conversations::ConversationRow open = conversations::currentChat(*container_);
    if (!open || open->chatId != chatId) conversations::openConversationRow(*container_, row);
    auto messages = container_->get(chat::messageListProvider, chatId);
    auto info = container_->get(chat::chatInfoProvider, chatId);
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return messages->messages().size() > 0 && !info->state().name.empty(); },
        kLoadTimeout))
        << chatId;
    ASSERT_NE(page_->body(), nullptr);
    // Group avatars appear once the address book has a value; every picture on screen has
    // then either arrived or failed (and shows its fallback) before anything is looked at.
    auto book = container_->get(contacts::addressBookProvider);
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return book->state().value.has_value(); }, kLoadTimeout));
    window_->settle();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return imagesSettled(*page_); }, kLoadTimeout));
    window_->settle();
  }

  // No picture shown on the page is still on its way.
  static bool imagesSettled(Gtk::Widget& widget) {
    if (!widget.get_mapped()) return true;
    if (auto* image = dynamic_cast<ui::CachedNetworkImage*>(&widget)) {
      const auto phase = image->phase();
      if (phase == ui::CachedNetworkImage::Phase::loading ||
          phase == ui::CachedNetworkImage::Phase::idle) {
        return false;
      }
    }
    auto* container = dynamic_cast<Gtk::Container*>(&widget);
    if (!container) return true;
    for (Gtk::Widget* child : container->get_children()) {
      if (!imagesSettled(*child)) return false;
    }
    return true;
  }

  std::unique_ptr<core::Container> container_;
  std::shared_ptr<app::ChatLayoutNotifier> layout_;
  std::unique_ptr<uitest::TestWindow> window_;
  chat::ChatTabPage* page_ = nullptr;
};

}  // namespace pagescreens
