#include "app/home/placeholders.h"

#include "app/neighbours/bot_forward.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

constexpr int kForwardDialogWidth = 420;
constexpr int kForwardDialogHeight = 260;
constexpr int kOverlayPlaceholderWidth = 320;
constexpr int kOverlayPlaceholderHeight = 180;

void addPlaceholderCss() {
  ui::addThemeCss("placeholder-page", [](const ui::AppPalette&) {
    return ".placeholder-page { background-color: @background; }\n"
           ".placeholder-page label { color: @textHint; font-size: 16px; }\n"
           ".overlay-placeholder { background-color: @surface; border: 1px solid @border; }\n";
  });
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
