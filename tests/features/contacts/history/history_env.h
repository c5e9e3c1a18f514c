// The world of the chat-history search and profile card tests: a shown window, the
// stand-in service with the search, the users' information and pictures on its CDN, a
// fresh container, and the slots the contacts pages fill at start-up.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_history_slot.h"
#include "features/chat/views/row_slots.h"
#include "features/contacts/pages/chat_history_page.h"
#include "tests/app/app_test_env.h"
#include "tests/support/cairo_png.h"
#include "tests/support/loop.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_chat_search.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace historytest {

inline constexpr char kChat[] = "g-history";

// A small picture for every CDN address.
inline std::string historyPng(int width, int height, double r, double g, double b) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The surface is freed only after the PNG has been made from it.
  std::string png = standin::pngOfSurface(surface);
  cairo_surface_destroy(surface);
  return png;
}

// `count` text hits "h<count>" .. "h1", newest first; hit n has sequence n and time n * 1000.
inline std::vector<nlohmann::json> textHits(int count, const std::string& prefix = "h") {
  std::vector<nlohmann::json> hits;
  for (int n = count; n >= 1; --n) {
    hits.push_back(standin::chatSearchHit(prefix + std::to_string(n), n, 1,
                                          "消息 " + std::to_string(n), n * 1000LL));
  }
  return hits;
}

class HistoryTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp() before anything is built, but gtest still runs TearDown(), which
    // therefore makes the same check.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    core::saveSessionToken("token-history");
    core::currentUser.set_userid("u-me");
    core::Settings s = core::settings();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    s.videoCdnBase = service_->baseUrl() + "cdn/video/";
    s.audioCdnBase = service_->baseUrl() + "cdn/audio/";
    core::setSettings(s);
    core::resetCdnBases();
    const std::string png = historyPng(160, 120, 0.35, 0.6, 0.9);
    // One picture answers every address under cdn/, the video and audio ones included. It is
    // captured by value because the handler outlives SetUp().
    service_->onPrefix("GET", "cdn/", [png](const standin::RecordedRequest&) {
      return standin::Reply{.contentType = "image/png", .body = png};
    });
    search_ = std::make_unique<standin::ChatSearchStandin>(*service_);
    info_ = std::make_unique<standin::ChatInfoStandin>(*service_);
    container_ = std::make_unique<core::Container>();
    // The handler holds `this`, so TearDown() clears the slots before the fixture is gone.
    chat::rowSlots().openVideoViewer = [this](Gtk::Widget&, const std::string& url) {
      openedVideos_.push_back(url);
    };
    contacts::installChatHistory();
    window_ = std::make_unique<uitest::TestWindow>(1000, 760);
    box_ = Gtk::make_managed<Gtk::Box>();
    window_->setContent(*box_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    if (box_) {
      // Dialogs are popped and the loop is drained while the window still stands, so their closing
      // work finds live widgets. The container goes after the window, because widgets in it were
      // built with that container.
      for (auto& route : ui::openDialogs(*box_)) route->pop();
    }
    testsupport::drainLoop();
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    chat::chatHistorySlot() = {};
    chat::rowSlots() = {};
    info_.reset();
    search_.reset();
    core::resetCdnBases();
    AppTest::TearDown();
  }

  conversations::ConversationItem conversation() const {
    conversations::ConversationItem item;
    item.chatId = kChat;
    item.chatType = proto::CT_GROUP;
    item.conversationName = "产品讨论组";
    return item;
  }

  // Opens the dialog through the chat's slot; the page, found again at each call.
  contacts::ChatHistoryPage* open() {
    chat::openChatHistory(*container_, *box_, conversation());
    uitest::settle();
    return page();
  }
  contacts::ChatHistoryPage* page() {
    auto dialogs = ui::openDialogs(*box_);
    // The last dialog is the one looked at; once it has closed this is null, which tests use to
    // check the closing.
    if (dialogs.empty() || !dialogs.back()->content()) return nullptr;
    return dynamic_cast<contacts::ChatHistoryPage*>(uitest::findWidget(
        *dialogs.back()->content(),
        [](Gtk::Widget& w) { return dynamic_cast<contacts::ChatHistoryPage*>(&w) != nullptr; }));
  }
  std::size_t heldHits() {
    auto* p = page();
    // No page, no list yet and an empty list all count as 0.
    if (!p || !p->search().results()) return 0;
    return p->search().results()->size();
  }
  // Types `word` and presses Enter; waits for the answer.
  void searchFor(const std::string& word) {
    page()->entry().set_text(word);
    page()->entry().activate();
    // A failed ASSERT_ leaves this helper only, not the test that called it.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
    uitest::settle();
  }
  void loadMore() {
    // Where paging has ended nothing is asked, loadingMore() is false and the wait ends at once.
    page()->onListEnd();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().loadingMore(); }));
    uitest::settle();
  }

  std::unique_ptr<standin::ChatSearchStandin> search_;
  std::unique_ptr<standin::ChatInfoStandin> info_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  // Owned by window_ through its content; the fixture only points at it.
  Gtk::Box* box_ = nullptr;
  std::vector<std::string> openedVideos_;
};

}  // namespace historytest
