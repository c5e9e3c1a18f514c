#include "tests/features/community/post_editor/post_editor_env.h"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/settings.h>

#include <fstream>

#include "app/app_container.h"
#include "app/neighbours/community_view.h"
#include "core/bus/event_bus.h"
#include "core/config/media_config.h"
#include "core/session/session.h"
#include "features/community/views/post_edit_page.h"
#include "features/community/views/post_editor_page.h"
#include "features/files/object_store_region.h"
#include "tests/support/file_chooser.h"
#include "tests/support/standin_api.h"
#include "tests/ui/text/gtkmm_ready.h"
#include "ui/dialogs/dialog_host.h"

namespace editortest {

namespace {

// Both boards are created by the signed-in user and charge nothing; a test that wants a charge
// passes `needCoin` to `openEditor`.
Json editorBoardMap(std::int64_t id, const std::string& name) {
  return {{"id", id},          {"name", name},       {"avatar", ""},
          {"createBy", kMe},   {"memberNum", 3},     {"groupNum", 0},
          {"visibleRange", 0}, {"publishAuthority", 0}, {"lastActive", 1765000000},
          {"needCoin", 0}};
}

}  // namespace

void EditorTest::SetUp() {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  // Set before GTK starts, so the file chooser is GTK's own dialog in this process, where the
  // tests can reach it.
  g_setenv("GTK_USE_PORTAL", "0", TRUE);
  uitest::initGtkmm();
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  service_ = std::make_unique<standin::StandinService>();
  testsupport::useStandinApi(*service_);
  community_ = std::make_unique<standin::CommunityStandin>(*service_);
  community_->setViewerOf([](const standin::RecordedRequest&) { return std::string(kMe); });
  community_->putBoard(editorBoardMap(kBoardA, "摄影分享"), nullptr, nullptr);
  community_->putBoard(editorBoardMap(kBoardB, "读书会"), nullptr, nullptr);
  editor_ = std::make_unique<standin::PostEditorStandin>(*service_, *community_);
  store_ = std::make_unique<standin::StandinObjectStore>(*service_);
  store_->serveTokenEndpoints();
  store_->acceptAnyKey();
  core::Settings s = core::settings();
  s.objectStoreUploadHost = "";
  s.objectStoreRegionHost = store_->regionHost();
  s.imageCdnBase = service_->baseUrl() + "cdn/image/";
  // The new hosts go in before the CDN bases and the region cache are reset, so that nothing
  // remembered from an earlier test's service is used with them.
  core::setSettings(s);
  core::resetCdnBases();
  files::clearRegionCache();
  app::resetAppContainer();
  core::sessionToken = "editor-token";
  core::currentUser.Clear();
  core::currentUser.set_userid(kMe);
  toasts_ = std::make_unique<app::ToastOverlay>();
  // The handler shares the vector itself. Tests must clear it through `events_`; assigning a new
  // vector would cut them off from the recording.
  auto seen = events_;
  eventWatch_ = core::eventBus().on<std::string>([seen](const std::string& text) {
    seen->push_back(text);
  });
  window_ = std::make_unique<uitest::TestWindow>(1280, 800);
}

void EditorTest::TearDown() {
  // GoogleTest runs this after a skipped set-up too, when nothing was built.
  if (!testsupport::gtkmmReady()) return;
  testsupport::cancelFileChooser();
  window_.reset();
  testsupport::drainLoop();
  eventWatch_ = core::Subscription();
  toasts_.reset();
  app::resetAppContainer();
  store_.reset();
  files::clearRegionCache();
  core::sessionToken.clear();
  core::currentUser.Clear();
  testsupport::drainLoop();
}

core::Container& EditorTest::container() { return app::appContainer(); }

void EditorTest::showInWindow(Gtk::Widget& page) {
  window_->setContent(page);
  settle();
}

community::PostEditorPage& EditorTest::openEditor(std::int64_t boardId, std::int64_t draftId,
                                                  int needCoin) {
  // The page is given just the container, so the arguments have to be in place before it is
  // constructed.
  container().get(app::homeCoverArgsProvider)
      ->set(Json{{"baId", boardId}, {"draftId", draftId}, {"needCoin", needCoin}, {"groupId", ""}});
  container().get(app::homeCoverProvider)->set(app::HomeCover::postCreate);
  auto* page = Gtk::make_managed<community::PostEditorPage>(container());
  showInWindow(*page);
  return *page;
}

community::PostEditPage& EditorTest::openEditPage(const Json& post) {
  container().get(app::homeCoverArgsProvider)->set(post);
  container().get(app::homeCoverProvider)->set(app::HomeCover::postEdit);
  auto* page = Gtk::make_managed<community::PostEditPage>(container());
  showInWindow(*page);
  return *page;
}

std::size_t EditorTest::asked(const std::string& path) const {
  return service_->requestsTo(path).size();
}

std::vector<Json> EditorTest::bodiesOf(const std::string& path) const {
  std::vector<Json> out;
  // A body that isn't JSON, an empty one included, makes `parse` throw.
  for (const auto& r : service_->requestsTo(path)) out.push_back(Json::parse(r.body));
  return out;
}

bool EditorTest::toasted(const std::string& text) const {
  for (const auto& t : toasts_->toastTexts()) {
    if (t == text) return true;
  }
  return false;
}

void EditorTest::settle() {
  // The first pass applies pending changes, the layout then gives widgets their sizes, and the
  // second pass handles what the layout queued.
  testsupport::drainLoop();
  if (window_) testsupport::layoutNow(window_->window());
  testsupport::drainLoop();
}

bool EditorTest::waitFor(const std::function<bool()>& done) {
  const bool ok = testsupport::runLoopUntil(done);
  settle();
  return ok;
}

void EditorTest::clickButton(Gtk::Button& button) {
  // Needs a laid-out button: one of 80 by 30 is clicked at 40, 15.
  const auto a = button.get_allocation();
  uitest::clickAt(button, a.get_width() / 2.0, a.get_height() / 2.0);
  settle();
}

void EditorTest::click(Gtk::Widget& root, const std::string& label) {
  auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(root, label));
  // A failed assertion leaves this helper alone; the calling test runs on.
  ASSERT_NE(button, nullptr) << label;
  clickButton(*button);
}

Gtk::Widget* EditorTest::topDialog() {
  if (!window_) return nullptr;
  auto open = ui::openDialogs(window_->window());
  // Searches from the newest and passes over dialogs that are closed but still listed.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if ((*it)->isOpen()) return (*it)->content();
  }
  return nullptr;
}

std::string EditorTest::writeFile(const std::string& name, std::size_t size) {
  const std::string path = dir_.file(name);
  // The temporary stream closes at the end of the statement, so the file is complete when the path
  // is returned.
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  return path;
}

void EditorTest::choose(const std::string& path) {
  ASSERT_TRUE(testsupport::chooseInFileChooser(path)) << "no file chooser, or " << path;
  settle();
}

int EditorTest::viewNow() { return container().get(app::communityViewProvider)->get(); }

app::HomeCover EditorTest::coverNow() { return container().get(app::homeCoverProvider)->get(); }

}  // namespace editortest
