#include "tests/features/community/board_admin/board_admin_env.h"

#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm/box.h>
#include <unistd.h>

#include <fstream>

#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "features/files/object_store_region.h"
#include "tests/support/file_chooser.h"
#include "tests/support/loop.h"

namespace boardadmintest {

void BoardAdminTest::SetUp() {
  g_setenv("GTK_USE_PORTAL", "0", TRUE);
  TabTest::SetUp();
  if (IsSkipped()) return;
  admin_ = std::make_unique<standin::BoardAdminStandin>(*service_);
  saved_ = core::settings();
  store_ = std::make_unique<standin::StandinObjectStore>(*service_);
  store_->serveTokenEndpoints();
  core::Settings s = core::settings();
  s.objectStoreUploadHost = "";
  s.objectStoreRegionHost = store_->regionHost();
  s.imageCdnBase = service_->baseUrl() + "cdn/image/";
  core::setSettings(s);
  core::resetCdnBases();
  files::clearRegionCache();
  dir_ = g_dir_make_tmp("board-admin-XXXXXX", nullptr);
  auto* box = Gtk::make_managed<Gtk::Box>();
  host_ = box;
  show(*box);
}

void BoardAdminTest::TearDown() {
  testsupport::cancelFileChooser();
  TabTest::TearDown();
  // A null store_ means set-up stopped early: saved_ was never filled, and restoring it would
  // replace the real settings with defaults.
  if (!store_) return;
  core::setSettings(saved_);
  core::resetCdnBases();
  files::clearRegionCache();
  store_.reset();
  admin_.reset();
  // g_rmdir removes only an empty folder, so the files go first. A file the test already deleted
  // makes g_remove fail, which is harmless here.
  for (const std::string& path : written_) g_remove(path.c_str());
  g_rmdir(dir_.c_str());
}

Gtk::Widget& BoardAdminTest::host() { return *host_; }

std::string BoardAdminTest::writePicture(const std::string& name) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 40, 40);
  pixbuf->fill(0x3388ccff);
  const std::string path = dir_ + "/" + name;
  pixbuf->save(path, "png");
  written_.push_back(path);
  return path;
}

std::string BoardAdminTest::writeSized(const std::string& name, std::int64_t bytes) {
  const std::string path = dir_ + "/" + name;
  { std::ofstream out(path, std::ios::binary); }
  g_assert(truncate(path.c_str(), bytes) == 0);
  written_.push_back(path);
  return path;
}

std::string BoardAdminTest::lastToast() const {
  const auto all = toasts();
  return all.empty() ? std::string() : all.back();
}

Gtk::Widget* BoardAdminTest::topDialog() {
  auto open = ui::openDialogs(host());
  return open.empty() ? nullptr : open.back()->content();
}

// False when no dialog is open or no Gtk::Button is found for the label. The loop is settled
// before returning, so callers can check the click's effects directly.
bool BoardAdminTest::clickInTopDialog(const std::string& label) {
  Gtk::Widget* top = topDialog();
  if (!top) return false;
  auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*top, label));
  if (!button) return false;
  button->clicked();
  settle();
  return true;
}

std::size_t BoardAdminTest::openDialogCount() { return ui::openDialogs(host()).size(); }

Json BoardAdminTest::follower(const std::string& id, const std::string& nickname, int level,
                              const std::string& avatar) {
  return {{"userId", id}, {"nickname", nickname}, {"avatarUrl", avatar}, {"userLevel", level}};
}

}  // namespace boardadmintest
