// Shared set-up of the quote preview and special row tests: a shown window, a stand-in
// CDN with a fresh image cache, a container with an open chat, the row slots recording
// what they are asked to open, and the bus's location requests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/cached_image.h"

namespace rowstest {

// Replaces what a row would open with recorders: opened_ collects text entries from the slots and
// located_ the location events from the bus. Tests compare these lists instead of starting
// viewers.
class RowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // googletest still runs TearDown after a skip here, which is why TearDown repeats the display
    // check before it touches window_, null in that case.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    images_ = std::make_unique<uitest::ImageEnv>();
    container_ = std::make_unique<core::Container>();
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = "g1";
    container_->get(conversations::currentChatProvider)->setState(row);
    auto& slots = chat::rowSlots();
    // The slots are global, so leftovers from elsewhere are cleared before the recorders go in.
    slots = {};
    slots.openVideoViewer = [this](Gtk::Widget&, const std::string& url) {
      opened_.push_back("video " + url);
    };
    slots.openStickerPack = [this](Gtk::Widget&, const std::string& url, std::int64_t pack) {
      // Entries are a kind, the address and any further value, separated by spaces, as in "pack
      // <address> 7" for pack 7.
      opened_.push_back("pack " + url + " " + std::to_string(pack));
    };
    slots.openStickerMessage = [this](Gtk::Widget&, const std::string& url,
                                      const std::string& expressionId) {
      opened_.push_back("sticker " + url + " " + expressionId);
    };
    locations_ = core::eventBus().on<core::MsgLocationEvent>(
        [this](const core::MsgLocationEvent& e) { located_.push_back(e); });
    window_ = std::make_unique<uitest::TestWindow>(480, 400);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Dialogs are closed while their parent window still exists, and the loop is drained
    // afterwards so that pending work runs before the slots and the container go.
    for (auto& d : ui::openDialogs(window_->window())) d->pop();
    window_.reset();
    testsupport::drainLoop();
    // The slot functions and the bus subscription capture this fixture, so both are dropped before
    // it is destroyed.
    chat::rowSlots() = {};
    locations_ = {};
    container_.reset();
    images_.reset();
    // The palette is shared by the whole process, and a test may have left it dark.
    ui::applyPalette(ui::ChatThemeMode::light);
  }

  // Settling lets the layout finish, so sizes and text layouts can be read as soon as this
  // returns.
  void show(Gtk::Widget& w) {
    window_->setContent(w);
    uitest::settle();
  }

  // Serves a solid PNG at cdn/<name>.png; the address.
  std::string servePng(const std::string& name, int w, int h, ui::Argb color, int delayMs = 0) {
    const std::string path = name + ".png";
    images_->serve(path, uitest::pngBytes(w, h, color), "image/png", delayMs);
    return images_->url(path);
  }

  // Ends on success or failure, so a broken image does not hold up the wait. True therefore means
  // finished, not shown.
  static bool loaded(const ui::CachedNetworkImage& img) {
    return testsupport::runLoopUntil([&] {
      return img.phase() == ui::CachedNetworkImage::Phase::shown ||
             img.phase() == ui::CachedNetworkImage::Phase::failed;
    });
  }

  // Builds reply m2 to message m1, placed on the left. Tests add image or video addresses to it as
  // they need them.
  static core::MessageItem reply(const std::string& parent) {
    core::MessageItem m;
    m.msgId = "m2";
    m.parentId = "m1";
    m.position = "left";
    m.content.set_parent(parent);
    return m;
  }

  std::unique_ptr<uitest::ImageEnv> images_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  std::vector<std::string> opened_;
  std::vector<core::MsgLocationEvent> located_;
  core::Subscription locations_;
};

}  // namespace rowstest
