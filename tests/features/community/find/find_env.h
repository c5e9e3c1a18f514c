// The community search and group list tests' set-up: the stand-in's search and group
// lists, the client on it, the signed-in user 10001, a private preferences store, toasts
// recorded, and a window to show pages in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/prefs/preferences.h"
#include "core/state/container.h"
#include "tests/support/loop.h"
#include "tests/support/standin_community_find.h"
#include "tests/support/standin_service.h"
#include "tests/ui/support/ui_test.h"

namespace findtest {

using Json = nlohmann::json;

inline constexpr char kMe[] = "10001";

Json searchBoard(std::int64_t id, const std::string& name, const std::string& desc = "");
Json searchPost(std::int64_t id, const std::string& title, const std::string& content = "",
                const std::string& boardName = "桌面客户端");
// Posts `first` .. `first + count - 1`, each titled "<title> N".
std::vector<Json> searchPosts(std::int64_t first, int count, const std::string& title);
Json boardGroup(int n, int alwaysAgree = 0);
std::vector<Json> boardGroups(int count);

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  core::Container& container();
  void show(Gtk::Widget& page);
  void settle();
  std::vector<Json> bodiesOf(const std::string& path) const;
  std::vector<std::string> toasts() const { return toasts_->toastTexts(); }
  Gtk::Window& window() { return window_->window(); }

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::CommunityFindStandin> find_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<uitest::TestWindow> window_;
  testsupport::TempDir dir_;
  std::shared_ptr<core::Preferences> prefs_;
};

}  // namespace findtest
