// RootApp: the view the start-up runs inside the application's state container. It sets
// up the toolkit once (name, locale), follows the theme mode (palette, stylesheet, window
// brightness), hosts the navigator with the session gate as its home page, the toast
// overlay over everything (overlay entries between the two), and the grey-mode filter around it all.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/root/gray_filter.h"
#include "app/root/navigator.h"
#include "app/root/overlay_entries.h"
#include "app/toast/toast_overlay.h"
#include "core/state/subscription.h"
#include "ui/theme/theme_mode.h"

namespace core {
class Container;
}

namespace app {

class RootApp : public GrayFilterBin {
 public:
  // homePage builds the navigator's home page; the default is the home shell (the session
  // gate: the home frame while a session token is set, the sign-in page otherwise).
  using HomePageBuilder = std::function<std::unique_ptr<Gtk::Widget>(core::Container&)>;

  explicit RootApp(core::Container& container, HomePageBuilder homePage = {});
  ~RootApp() override;

  Navigator& navigator() { return navigator_; }
  // Builds a new home page with the builder given at construction and disposes the old one.
  void rebuildHomePage();
  ToastOverlay& toasts() { return toasts_; }
  ui::ToolkitThemeMode toolkitMode() const { return toolkitMode_; }

 private:
  void applyTheme();

  core::Container& container_;
  HomePageBuilder homeBuilder_;
  ToastOverlay toasts_;
  OverlayEntries entries_;
  Navigator navigator_;
  std::unique_ptr<Gtk::Widget> home_;
  ui::ToolkitThemeMode toolkitMode_ = ui::ToolkitThemeMode::light;
  core::Subscription themeSub_;
  core::Subscription graySub_;
};

// The session gate: the home shell.
std::unique_ptr<Gtk::Widget> buildSessionGate(core::Container& container);

// The root view, or null before it exists (or after it is gone).
RootApp* rootApp();

}  // namespace app
