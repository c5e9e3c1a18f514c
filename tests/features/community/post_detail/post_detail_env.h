// The post page tests' set-up: the stand-in's community with two boards (A made by the
// signed-in user 10001, B by 10002), posts of each content type, the client on it, the
// real clipboard plugin, toasts recorded, and the page shown in a window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/state/container.h"
#include "features/community/views/post_detail_page.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_service.h"
#include "tests/ui/support/ui_test.h"

namespace engine {
class Messenger;
}

namespace plugins {
class NativeExtensionsPlugin;
}

namespace detailtest {

using Json = nlohmann::json;

inline constexpr std::int64_t kBoardA = 21;
inline constexpr std::int64_t kBoardB = 22;
inline constexpr char kMe[] = "10001";
inline constexpr char kOther[] = "10002";

Json boardMap(std::int64_t id, const std::string& name, const std::string& createBy,
              int publishAuthority = 0);
Json postMap(std::int64_t id, std::int64_t boardId, const std::string& senderId, int contentType,
             const std::string& content);
Json commentMap(std::int64_t id, std::int64_t postId, const std::string& senderId,
                int repliesNum = 0);
std::vector<Json> commentMaps(std::int64_t firstId, int count, std::int64_t postId);

class PostDetailTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  core::Container& container();
  // Writes the cover arguments and shows a new page for them; waits for the post and the
  // first comment page (unless `wait` is false).
  community::PostDetailPage& open(std::int64_t postId, bool wait = true);
  community::PostDetailState& state() { return page_->state(); }
  std::size_t asked(const std::string& path) const;
  std::vector<Json> bodiesOf(const std::string& path) const;
  std::vector<std::string> toasts() const { return toasts_->toastTexts(); }
  std::string lastToast() const {
    auto all = toasts();
    return all.empty() ? std::string() : all.back();
  }
  // Runs the loop until no community request is outstanding.
  void settle();
  // The clipboard's text as xclip reads it from the X server.
  std::string clipboardByXclip();

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::CommunityStandin> community_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<uitest::TestWindow> window_;
  community::PostDetailPage* page_ = nullptr;
};

}  // namespace detailtest
