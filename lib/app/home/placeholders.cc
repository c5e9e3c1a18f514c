#include "app/home/placeholders.h"

#include "app/home/rail_icon.h"
#include "app/neighbours/bot_forward.h"
#include "core/api/session_api.h"
#include "core/log/log.h"
#include "ui/controls/menu_entry.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

constexpr int kForwardDialogWidth = 420;
constexpr int kForwardDialogHeight = 260;
constexpr int kSignOutMargin = 48;
constexpr int kDashboardIconSize = 16;
constexpr int kDashboardEntriesWidth = 232;
constexpr int kOverlayPlaceholderWidth = 320;
constexpr int kOverlayPlaceholderHeight = 180;

void addPlaceholderCss() {
  ui::addThemeCss("placeholder-page", [](const ui::AppPalette&) {
    return ".placeholder-page { background-color: @background; }\n"
           ".placeholder-page label { color: @textHint; font-size: 16px; }\n"
           ".overlay-placeholder { background-color: @surface; border: 1px solid @border; }\n";
  });
}

// Until the Me tab has its own dashboard, the placeholder offers the sign-out.
core::Task<void> signOutFromDashboard() {
  try {
    auto signOut = core::dashboardSignOut();
    co_await std::move(signOut);
  } catch (const std::exception& e) {
    core::appLog(std::string("[dashboard] sign-out failed: ") + e.what());
  }
}

// The registered dashboard entries as menu rows, in their order.
Gtk::Widget* buildDashboardEntries(core::Container& container) {
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  rows->get_style_context()->add_class("dashboard-entries");
  rows->set_halign(Gtk::ALIGN_CENTER);
  rows->set_size_request(kDashboardEntriesWidth, -1);
  for (const DashboardEntry& entry : dashboardEntries()) {
    Gtk::Widget* icon = nullptr;
    if (!entry.icon.empty()) {
      if (auto surface = plainIcon(entry.icon, kDashboardIconSize, rows->get_scale_factor())) {
        icon = Gtk::make_managed<Gtk::Image>(surface);
      }
    }
    auto* row = Gtk::make_managed<ui::MenuEntry>(
        entry.label,
        [rows, &container, action = entry.action] {
          action(container, dynamic_cast<Gtk::Window*>(rows->get_toplevel()));
        },
        icon);
    rows->pack_start(*row, Gtk::PACK_SHRINK);
  }
  rows->show_all();
  return rows;
}

std::unique_ptr<Gtk::Widget> buildDashboardPlaceholder(core::Container& container) {
  auto page = std::make_unique<PlaceholderPage>(tabPageLabel(TabPage::dashboard));
  page->pack_start(*buildDashboardEntries(container), Gtk::PACK_SHRINK);
  auto* signOut = Gtk::make_managed<Gtk::Button>("退出登录");
  signOut->get_style_context()->add_class("placeholder-sign-out");
  signOut->set_halign(Gtk::ALIGN_CENTER);
  signOut->set_margin_bottom(kSignOutMargin);
  signOut->signal_clicked().connect([] { signOutFromDashboard().detach(); });
  page->pack_start(*signOut, Gtk::PACK_SHRINK);
  signOut->show();
  return page;
}

}  // namespace

TabPage tabPageFor(SelectTab tab, bool teenageMode) {
  switch (tab) {
    case SelectTab::contact:
      return TabPage::contacts;
    case SelectTab::dashboard:
      return TabPage::dashboard;
    case SelectTab::bot:
      return TabPage::bots;
    case SelectTab::alley:
      return teenageMode ? TabPage::messages : TabPage::community;
    case SelectTab::home:
      break;
  }
  return TabPage::messages;
}

PlaceholderPage::PlaceholderPage(const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), title_(title), label_(title) {
  addPlaceholderCss();
  get_style_context()->add_class("placeholder-page");
  label_.set_hexpand(true);
  label_.set_vexpand(true);
  pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

HomePage buildTabPage(TabPage page, core::Container& container) {
  if (const RegisteredPage* registered = registeredTabPage(page)) {
    return {registered->build(container), registered->lifetime};
  }
  if (page == TabPage::dashboard) return {buildDashboardPlaceholder(container)};
  return {std::make_unique<PlaceholderPage>(tabPageLabel(page))};
}

HomePage buildCoverPage(HomeCover cover, core::Container& container) {
  if (cover == HomeCover::none) return {};
  if (const RegisteredPage* registered = registeredCoverPage(cover)) {
    return {registered->build(container), registered->lifetime};
  }
  return {std::make_unique<PlaceholderPage>(coverLabel(cover))};
}

HomePage buildEndDrawerPage(const std::string& key, core::Container& container) {
  if (const RegisteredPage* registered = registeredEndDrawerPage(key)) {
    return {registered->build(container), registered->lifetime};
  }
  return {std::make_unique<PlaceholderPage>(endDrawerLabel(key))};
}

HomePage buildOverlayPage(const std::string& key, core::Container& container) {
  if (const RegisteredPage* registered = registeredOverlay(key)) {
    return {registered->build(container), registered->lifetime};
  }
  auto page = std::make_unique<PlaceholderPage>(key);
  page->get_style_context()->add_class("overlay-placeholder");
  page->set_halign(Gtk::ALIGN_CENTER);
  page->set_valign(Gtk::ALIGN_CENTER);
  page->set_size_request(kOverlayPlaceholderWidth, kOverlayPlaceholderHeight);
  return {std::move(page)};
}

std::unique_ptr<Gtk::Widget> buildSignInPlaceholder() {
  return std::make_unique<PlaceholderPage>("登录");
}

void openBotForwardConfigDialog(Gtk::Window* parent, core::Container& container) {
  if (auto& open = botForwardDialogSlot().open) {
    open(parent, container);
    return;
  }
  auto* dialog = new Gtk::Dialog("机器人消息转发配置", true);
  if (parent) dialog->set_transient_for(*parent);
  dialog->set_default_size(kForwardDialogWidth, kForwardDialogHeight);
  auto* page = Gtk::manage(new PlaceholderPage("机器人消息转发配置"));
  dialog->get_content_area()->pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  dialog->add_button("关 闭", Gtk::RESPONSE_CLOSE);
  dialog->signal_response().connect([dialog](int) {
    dialog->hide();
    // Not inside its own signal: the dialog goes in a later loop turn.
    Glib::signal_idle().connect_once([dialog] { delete dialog; });
  });
  dialog->show_all();
}

}  // namespace app
