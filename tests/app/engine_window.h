// What the runner builds for the whole application in a test: a window holding the engine's
// view, and the engine bound to that view. For tests that start the whole application.
#pragma once

#include <gtkmm.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/engine_binding.h"
#include "core/async/launch.h"
#include "core/store/chat_db_file.h"
#include "core/store/db_util.h"
#include "engine/engine.h"
#include "features/account/views/login_page.h"
#include "tests/ui/support/ui_test.h"
#include "tests/support/loop.h"

namespace apptest {

struct EngineWindow {
  std::unique_ptr<Gtk::Window> window;
  Gtk::EventBox* view = nullptr;  // owned by the window
  bool mapped = false;
};

// Shown at the given size; `mapped` tells whether the view came on screen.
inline EngineWindow showEngineWindow(int width, int height) {
  EngineWindow w;
  w.window = std::make_unique<Gtk::Window>();
  w.window->set_default_size(width, height);
  w.view = Gtk::manage(new Gtk::EventBox());
  w.window->add(*w.view);
  w.window->show_all();
  Gtk::EventBox* view = w.view;
  w.mapped = testsupport::runLoopUntil([view] { return view->get_mapped(); });
  return w;
}

// What the entry does before app::main(): the engine draws into `view`.
inline void bindEngineView(Gtk::EventBox& view, const std::shared_ptr<engine::Messenger>& messenger) {
  app::EngineBinding::initialize(
      engine::EntryContext{engine::kEntryAbiVersion, {}, messenger, GTK_WIDGET(view.gobj())});
}

// No chat.db from an earlier case, journal files included: a new installation.
inline void forgetChatDb() {
  core::blockOn(core::DBUtil::instance().close());
  const std::string path = core::chatDbPath();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

// The sign-in page, while the window shows it.
inline account::LoginPage* findLoginPage(Gtk::Widget& root) {
  return dynamic_cast<account::LoginPage*>(uitest::findWidget(
      root, [](Gtk::Widget& w) { return dynamic_cast<account::LoginPage*>(&w) != nullptr; }));
}

}  // namespace apptest
