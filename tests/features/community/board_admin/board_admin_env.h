// The board dialogs' tests: the community tab's set-up, the stand-in's board
// administration and object store, a host widget in the window to open dialogs over, and
// pictures written to a folder of the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "tests/features/community/tab/tab_env.h"
#include "tests/support/standin_board_admin.h"
#include "tests/support/standin_object_store.h"
#include "ui/dialogs/dialog_host.h"

namespace boardadmintest {

using tabtest::Json;
using tabtest::kMe;
using tabtest::kOther;

class BoardAdminTest : public tabtest::TabTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Gtk::Widget& host();
  // A small PNG in the test's folder.
  std::string writePicture(const std::string& name);
  // A file of exactly `bytes` bytes (sparse) with that name.
  std::string writeSized(const std::string& name, std::int64_t bytes);
  std::string lastToast() const;
  // The dialog content of the top open dialog, or null.
  Gtk::Widget* topDialog();
  // Clicks the button labelled `label` in the top dialog.
  bool clickInTopDialog(const std::string& label);
  std::size_t openDialogCount();
  // A follower map.
  static Json follower(const std::string& id, const std::string& nickname, int level,
                       const std::string& avatar = "");

  std::unique_ptr<standin::BoardAdminStandin> admin_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  core::Settings saved_;
  std::string dir_;
  std::vector<std::string> written_;
  Gtk::Widget* host_ = nullptr;
};

}  // namespace boardadmintest
