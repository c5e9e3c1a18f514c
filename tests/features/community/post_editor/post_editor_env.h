// The post editor tests' set-up: the stand-in's community (board A of the signed-in user),
// its editor endpoints, the object store behind the upload token, toasts and post events
// recorded, the platform file chooser driven like a user, and the cover page in a window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "app/toast/toast_overlay.h"
#include "core/state/container.h"
#include "core/state/subscription.h"
#include "tests/support/loop.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_post_editor.h"
#include "tests/support/standin_service.h"
#include "tests/ui/support/ui_test.h"

namespace Gtk {
class Button;
class TextView;
class Widget;
}  // namespace Gtk

namespace community {
class PostEditPage;
class PostEditorPage;
}  // namespace community

namespace editortest {

using Json = nlohmann::json;

inline constexpr std::int64_t kBoardA = 31;
inline constexpr std::int64_t kBoardB = 32;
inline constexpr char kMe[] = "10001";

class EditorTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  core::Container& container();
  // Writes the editor's cover arguments and shows a new editor for them.
  community::PostEditorPage& openEditor(std::int64_t boardId, std::int64_t draftId = 0,
                                        int needCoin = 0);
  // The same for the edit page of a post.
  community::PostEditPage& openEditPage(const Json& post);
  void showInWindow(Gtk::Widget& page);

  std::size_t asked(const std::string& path) const;
  std::vector<Json> bodiesOf(const std::string& path) const;
  bool toasted(const std::string& text) const;
  // Post events seen on the bus so far.
  std::vector<std::string> events() const { return *events_; }
  void settle();
  bool waitFor(const std::function<bool()>& done);
  void click(Gtk::Widget& root, const std::string& label);
  void clickButton(Gtk::Button& button);
  // The open dialog's content, or null.
  Gtk::Widget* topDialog();
  // A file of `size` bytes under the test's folder.
  std::string writeFile(const std::string& name, std::size_t size);
  // Waits for the chooser, picks `path` in it and accepts.
  void choose(const std::string& path);
  int viewNow();
  app::HomeCover coverNow();

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::CommunityStandin> community_;
  std::unique_ptr<standin::PostEditorStandin> editor_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<uitest::TestWindow> window_;
  std::shared_ptr<std::vector<std::string>> events_ = std::make_shared<std::vector<std::string>>();
  core::Subscription eventWatch_;
  testsupport::TempDir dir_;
};

}  // namespace editortest
