// The bot tab's world: the bot console's (window with toasts, stand-ins, signed-in user),
// plus the stand-in of the tab's lists, the bots' details, the friend application and a
// bot's users and groups, and the desktop's URL launcher recorded instead of run.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "engine/method_channel.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/support/standin_bot_discovery.h"
#include "ui/theme/theme_mode.h"

namespace botstest {

inline nlohmann::json discoveryBot(const std::string& id, const std::string& name) {
  return {{"chatId", id}, {"avatarUrl", ""}, {"nickname", name}, {"headcount", "12"}};
}

inline nlohmann::json discoveryBots(int n) {
  nlohmann::json out = nlohmann::json::array();
  for (int i = 1; i <= n; ++i) out.push_back(discoveryBot("b" + std::to_string(i), "机器人" + std::to_string(i)));
  return out;
}

class DiscoveryEnv : public BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    if (IsSkipped()) return;
    discovery_ = std::make_unique<standin::BotDiscoveryStandin>(*service_);
    messenger_->setHandler(
        engine::Side::Platform, "url_launcher",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "launch") launched_.push_back(call.arguments["url"].asString());
          r->success(true);
        });
  }
  void TearDown() override {
    if (testsupport::haveDisplay()) {
      uitest::usePalette(ui::ChatThemeMode::light);
      messenger_->setHandler(engine::Side::Platform, "url_launcher", {});
    }
    clearPage();
    BotsEnv::TearDown();
    discovery_.reset();
  }

  // Shows `widget` (managed) as the page, replacing what was shown.
  template <class W>
  W* show(W* widget) {
    clearPage();
    widget->set_hexpand(true);
    widget->set_vexpand(true);
    page_->pack_start(*widget, Gtk::PACK_EXPAND_WIDGET);
    widget->show_all();
    shown_ = widget;
    uitest::settle();
    return widget;
  }
  void clearPage() {
    if (!shown_ || !page_) return;
    page_->remove(*shown_);
    delete shown_;
    shown_ = nullptr;
    uitest::settle();
  }

  app::HomeCover cover() { return container_->get(app::homeCoverProvider)->get(); }
  app::CoverArgs coverArgs() { return container_->get(app::homeCoverArgsProvider)->get(); }

  // Pictures for review, under the build's snapshots/ and /work/screenshots/bots/.
  void snap(Gtk::Widget& widget, const std::string& name) {
    constexpr ui::Argb kBackdrop = 0xFF808080;
    uitest::settle();
    const std::string path = uitest::writeSnapshot(widget, "bots/" + name, kBackdrop);
    const auto a = widget.get_allocation();
    EXPECT_NE(uitest::pixelAt(widget, a.get_width() / 2, a.get_height() / 2, kBackdrop), kBackdrop)
        << name;
    const std::string folder = "/work/screenshots/bots";
    if (g_mkdir_with_parents(folder.c_str(), 0755) == 0) {
      GFile* from = g_file_new_for_path(path.c_str());
      GFile* to = g_file_new_for_path((folder + "/" + name + ".png").c_str());
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
      g_object_unref(from);
      g_object_unref(to);
    }
  }

  std::unique_ptr<standin::BotDiscoveryStandin> discovery_;
  std::vector<std::string> launched_;
  Gtk::Widget* shown_ = nullptr;
};

}  // namespace botstest
