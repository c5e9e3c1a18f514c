// The community tab tests' set-up: the stand-in's community (boards, posts) and board lists,
// the client on it, the signed-in user 10001, toasts recorded, and a window to show pages in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/state/container.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_community_boards.h"
#include "tests/support/standin_service.h"
#include "tests/ui/support/ui_test.h"

namespace tabtest {

using Json = nlohmann::json;

inline constexpr char kMe[] = "10001";
inline constexpr char kOther[] = "10002";

// A board as the lists send it.
Json listBoard(std::int64_t id, const std::string& createBy, int isAdmin = 0,
               int publishAuthority = 0);
// A board as ba/info knows it.
Json infoBoard(std::int64_t id, const std::string& name, const std::string& createBy,
               int publishAuthority = 0, int memberNum = 7);
Json person(const std::string& id, const std::string& nickname);
Json post(std::int64_t id, std::int64_t boardId, int contentType, const std::string& content,
          Json group = nullptr);

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  core::Container& container();
  void show(Gtk::Widget& page);
  void settle();
  std::size_t asked(const std::string& path) const;
  std::vector<Json> bodiesOf(const std::string& path) const;
  std::vector<std::string> toasts() const { return toasts_->toastTexts(); }
  // Opens the board through the tab's opening path and waits until it is current.
  void openBoardAndWait(std::int64_t id);

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::CommunityStandin> community_;
  std::unique_ptr<standin::BoardListStandin> lists_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<uitest::TestWindow> window_;
};

}  // namespace tabtest
