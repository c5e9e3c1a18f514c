#include "app/home/placeholders.h"

#include "app/shell/shell_slots.h"
#include "core/api/session_api.h"
#include "core/log/log.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

constexpr int kForwardDialogWidth = 420;
constexpr int kForwardDialogHeight = 260;
constexpr int kSignOutMargin = 48;

void addPlaceholderCss() {
  ui::addThemeCss("placeholder-page", [](const ui::AppPalette&) {
    return ".placeholder-page { background-color: @background; }\n"
           ".placeholder-page label { color: @textHint; font-size: 16px; }\n";
  });
}

const char* tabPageTitle(TabPage page) {
  switch (page) {
    case TabPage::messages:
      return "消息";
    case TabPage::contacts:
      return "通讯录";
    case TabPage::community:
      return "社区";
    case TabPage::bots:
      return "机器人";
    case TabPage::dashboard:
      return "仪表盘";
  }
  return "消息";
}

const char* coverTitle(HomeCover cover) {
  switch (cover) {
    case HomeCover::post:
      return "帖子详情";
    case HomeCover::postCreate:
      return "发布帖子";
    case HomeCover::postEdit:
      return "编辑帖子";
    case HomeCover::file:
      return "文件传输";
    case HomeCover::bot:
      return "机器人详情";
    case HomeCover::none:
      break;
  }
  return "";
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

std::unique_ptr<Gtk::Widget> buildDashboardPlaceholder() {
  auto page = std::make_unique<PlaceholderPage>(tabPageTitle(TabPage::dashboard));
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

std::unique_ptr<Gtk::Widget> buildTabPage(TabPage page, core::Container& container) {
  if (page == TabPage::dashboard) return buildDashboardPlaceholder();
  if (page == TabPage::messages) {
    if (auto& messagesPage = shellSlots().messagesPage) return messagesPage(container);
  }
  return std::make_unique<PlaceholderPage>(tabPageTitle(page));
}

std::unique_ptr<Gtk::Widget> buildCoverPage(HomeCover cover, core::Container&) {
  if (cover == HomeCover::none) return nullptr;
  return std::make_unique<PlaceholderPage>(coverTitle(cover));
}

std::unique_ptr<Gtk::Widget> buildEndDrawerPage(core::Container&) {
  return std::make_unique<PlaceholderPage>("聊天信息");
}

std::unique_ptr<Gtk::Widget> buildSignInPlaceholder() {
  return std::make_unique<PlaceholderPage>("登录");
}

void openBotForwardConfigDialog(Gtk::Window* parent, core::Container&) {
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
