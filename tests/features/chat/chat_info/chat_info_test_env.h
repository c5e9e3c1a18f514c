// The chat feature against the stand-in service: its chat information endpoints, a
// signed-in session, a fresh container, and the toast overlay when there is a display.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_service.h"

namespace chattest {

inline constexpr char kMyUserId[] = "u-me";

class ChatServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::saveSessionToken("token-chat");
    core::currentUser.Clear();
    core::currentUser.set_userid(kMyUserId);
    core::appVersion = core::packageVersion();
    core::deviceIdValue() = "device-chat-test";  // the list requests send it
    info_ = std::make_unique<standin::ChatInfoStandin>(*service_);
    if (testsupport::haveDisplay()) {
      Gtk::Main::init_gtkmm_internals();
      toasts_ = std::make_unique<app::ToastOverlay>();
    }
    container_ = std::make_unique<core::Container>();
  }

  void TearDown() override {
    container_.reset();
    toasts_.reset();
    testsupport::drainLoop();
  }

  std::shared_ptr<chat::ChatInfoNotifier> notifier(const std::string& chatId) {
    return container_->get(chat::chatInfoProvider, chatId);
  }
  const chat::ChatInfo& info(const std::string& chatId) { return notifier(chatId)->state(); }

  // Runs the loop until `chatId`'s record has been published `count` times in all.
  bool waitForPublishes(const std::string& chatId, int count) {
    return testsupport::runLoopUntil([&] { return publishes_[chatId] >= count; });
  }
  void countPublishes(const std::string& chatId) {
    subs_.push_back(
        notifier(chatId)->listen([this, chatId](const chat::ChatInfo&) { ++publishes_[chatId]; }));
  }

  std::vector<std::string> toastTexts() const {
    return toasts_ ? toasts_->toastTexts() : std::vector<std::string>{};
  }
  // Requests that reached the stand-in, for every path.
  std::size_t requestsTo(const char* path) const { return service_->requestsTo(path).size(); }

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::ChatInfoStandin> info_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<core::Container> container_;
  std::map<std::string, int> publishes_;
  std::vector<core::Subscription> subs_;
};

}  // namespace chattest
