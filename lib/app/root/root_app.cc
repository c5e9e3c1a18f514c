#include "app/root/root_app.h"

#include "app/nav/nav_state.h"
#include "app/root/toolkit_setup.h"
#include "app/shell/home_shell.h"
#include "core/async/task.h"
#include "core/channels/platform_channel.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

// A failed brightness call changes nothing in the view.
core::Task<void> sendBrightness(bool dark) {
  try {
    auto sent = core::invokeWindowManager(
        "setBrightness", engine::ValueMap{{"brightness", dark ? "dark" : "light"}});
    co_await std::move(sent);
  } catch (const std::exception&) {
  }
}

RootApp* gRootApp = nullptr;

}  // namespace

RootApp* rootApp() { return gRootApp; }

std::unique_ptr<Gtk::Widget> buildSessionGate(core::Container& container) {
  return std::make_unique<HomeShell>(container);
}

RootApp::RootApp(core::Container& container, HomePageBuilder homePage)
    : container_(container), homeBuilder_(std::move(homePage)) {
  gRootApp = this;
  configureToolkit();
  get_style_context()->add_class("app-root");
  // The palette must hold the right set before any page below reads it.
  applyTheme();
  themeSub_ =
      container_.get(ui::themeModeProvider)->listen([this](ui::ChatThemeMode) { applyTheme(); });
  auto gray = container_.get(grayModeProvider);
  setGray(gray->get());
  graySub_ = gray->listen([this](bool on) { setGray(on); });

  add(toasts_);
  toasts_.add(entries_);
  entries_.add(navigator_);
  home_ = homeBuilder_ ? homeBuilder_(container_) : buildSessionGate(container_);
  navigator_.setHomePage(*home_);
  show_all();
}

void RootApp::rebuildHomePage() {
  auto next = homeBuilder_ ? homeBuilder_(container_) : buildSessionGate(container_);
  navigator_.setHomePage(*next);
  // The caller usually runs inside the old page (the sign-in page's handler), so that page
  // goes only once this loop turn is over.
  Gtk::Widget* old = std::exchange(home_, std::move(next)).release();
  if (old) Glib::signal_idle().connect_once([old] { delete old; });
}

RootApp::~RootApp() {
  if (gRootApp == this) gRootApp = nullptr;
  // The home page goes before the navigator that shows it.
  themeSub_.reset();
  graySub_.reset();
  if (home_) navigator_.remove();
  home_.reset();
}

void RootApp::applyTheme() {
  toolkitMode_ = ui::resolveThemeMode(container_);
  ui::refreshThemeCss();
  // Only dark asks for the dark window; system leaves GTK on the desktop's own theme.
  sendBrightness(toolkitMode_ == ui::ToolkitThemeMode::dark).detach();
}

}  // namespace app
