/*
 * Builds a full-window page of developer switches and keeps each one in step with the setting
 * behind it. The constructor asks which rows the signed-in user may see and adds just those. A
 * flip by the user writes the setting, while redraw() copies the settings back into the switches;
 * redrawing_ is raised meanwhile so that these changes are not taken for user flips.
 */
#include "features/me/views/developer_toggles_page.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/crash/crash_reporter.h"
#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/me/developer_toggles_state.h"
#include "features/me/views/about_css.h"
#include "ui/avatar/avatar.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kDeveloperRowGap = 16;
constexpr int kDeveloperCloseSize = 20;

}  // namespace

DeveloperTogglesPage::DeveloperTogglesPage(core::Container& container,
                                           std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kDeveloperRowGap),
      container_(container),
      route_(std::move(route)) {
  ensureAboutCss();
  get_style_context()->add_class("developer-page");

  close_ = Gtk::make_managed<Gtk::Button>();
  close_->get_style_context()->add_class("developer-close");
  close_->set_tooltip_text("关闭");
  close_->set_halign(Gtk::ALIGN_START);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kDeveloperCloseSize);
  close_->add(*icon);
  close_->signal_clicked().connect([this] {
    if (auto route = route_.lock()) route->pop();
  });
  pack_start(*close_, Gtk::PACK_SHRINK);

  // Decided once, when the page is built: a row left out keeps its switch pointer null, which
  // redraw() checks before use.
  const DeveloperRows rows = developerRowsFor(core::currentUser.userid(), developerUserIds());
  if (rows.wsStatus) {
    ws_ = addSwitchRow("WS 状态显示");
    ws_->property_active().signal_changed().connect([this] {
      if (redrawing_) return;
      container_.get(wsStatusDisplayProvider)->set(ws_->get_active());
    });
    // The WS value lives in a shared provider, so the switch follows it by listening instead of
    // redrawing in its own handler.
    wsSub_ = container_.get(wsStatusDisplayProvider)->listen([this](const bool&) { redraw(); });
  }
  if (rows.gifSwitch) {
    gif_ = addSwitchRow("gif开关");
    gif_->property_active().signal_changed().connect([this] {
      if (redrawing_) return;
      // This page listens to nothing for the gif setting, so the handler redraws by hand and the
      // switch ends up showing what ui::gifAvatarStatic() reports.
      setGifAvatarStatic(gif_->get_active());
      redraw();
      app::showToast(kGifStaticToast);
    });
  }
  redraw();
  show_all();
}

Gtk::Switch* DeveloperTogglesPage::addSwitchRow(const char* title) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->get_style_context()->add_class("developer-row");
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->set_tooltip_text(title);
  row->pack_end(*toggle, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
  return toggle;
}

// set_active() fires the same change signal as a click when the value differs. Without the flag, a
// WS value that turned true elsewhere would run the switch's handler and be written back, and the
// gif switch would show its toast without a click.
void DeveloperTogglesPage::redraw() {
  redrawing_ = true;
  if (ws_) ws_->set_active(container_.get(wsStatusDisplayProvider)->get());
  if (gif_) gif_->set_active(ui::gifAvatarStatic());
  redrawing_ = false;
}

// The container is captured by reference, so it must outlive the page.
std::shared_ptr<ui::DialogRoute> showDeveloperTogglesPage(Gtk::Widget& context,
                                                          core::Container& container) {
  // Not waited for: the page opens whatever the report does.
  app::sendDeveloperTestMessage();
  ui::ModalOptions options;
  options.fullWindow = true;
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<DeveloperTogglesPage>(container, route.weak_from_this());
      },
      options);
}

}  // namespace me
