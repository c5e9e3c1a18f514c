/*
 * Supplies the quick-menu side of a generic console list page: the requests that load, reorder and
 * delete entries, the delete question, the card body and the editor to open. The overrides hand
 * their tasks and widgets back to ConsoleListPage and keep no state of their own here; they work
 * from the bot's id and the JSON record passed in. A tap on a card's ID goes a separate way,
 * through copyMenuId() into the page's task scope.
 */
#include "features/bots/views/bot_menu_list_page.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <utility>

#include "app/toast/toast.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bot_menu_editor.h"
#include "features/bots/views/console_parts.h"

namespace bots {

namespace {

Gtk::Label* menuLine(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

}  // namespace

std::string menuTypeLabel(const nlohmann::json& record) {
  // The fallback 0 matches no case, so a record without a menuType ends in the default branch.
  switch (recordIntOr(record, "menuType", 0)) {
    case 1:
      return "普通按钮";
    case 2:
      return "选中按钮";
    case 3:
      return "下拉选择";
    default:
      return "未知";
  }
}

std::string menuIdText(const nlohmann::json& record) {
  // contains() has to come first: operator[] on a const JSON object must not be used with an
  // absent key. A null counts as absent, so {"menuId": null, "id": 7} gives the text of "id".
  if (record.contains("menuId") && !record["menuId"].is_null()) {
    return recordText(record, "menuId");
  }
  return recordText(record, "id");
}

BotMenuListPage::BotMenuListPage(ui::DialogRoute& route, std::string botId)
    : ConsoleListPage(route, std::move(botId),
                      {.title = "快捷菜单管理",
                       .emptyIcon = "open-menu-symbolic",
                       .emptyTitle = "暂无快捷菜单",
                       .emptyHint = "点击上方「添加」按钮添加菜单"}) {
  // Called from this constructor's body because virtual calls made while the base is still being
  // constructed would not reach the overrides below.
  start();
}

core::Task<std::string> BotMenuListPage::fetchList() { return listBotMenus(botId()); }

core::Task<std::string> BotMenuListPage::sendSort(std::vector<SortEntry> entries) {
  return changeMenuSort(std::move(entries));
}

core::Task<std::string> BotMenuListPage::sendDelete(const nlohmann::json& record) {
  // Deletes by "id", whereas the card prefers "menuId" for display, so the number on the card can
  // differ from the one sent.
  return deleteMenu(recordIntOr(record, "id", 0));
}

std::string BotMenuListPage::deleteQuestion(const nlohmann::json& record) const {
  return "确定删除菜单「" + recordText(record, "name") + "」吗？";
}

Gtk::Widget* BotMenuListPage::cardLines(const nlohmann::json& record) {
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = menuLine(recordText(record, "name"), "bots-list-name");
  // Without the ellipsis a long name would ask for its full width and push the card wider.
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  lines->pack_start(*name, Gtk::PACK_SHRINK);
  auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // The caption stays outside the tap area. For menuType 2 and menuId 15 the line reads "类型: 选中按钮
  // | ID: 15", and a tap on "15" or its icon copies.
  second->pack_start(*menuLine("类型: " + menuTypeLabel(record) + " | ID: ", "bots-menu-meta"),
                     Gtk::PACK_SHRINK);
  // The ID and its icon: a tap copies, and is not the card's.
  auto* idTap = Gtk::make_managed<Gtk::EventBox>();
  idTap->get_style_context()->add_class(kOwnTapClass);
  idTap->get_style_context()->add_class("bots-menu-id-box");
  idTap->set_tooltip_text("复制ID");
  auto* idRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 3);
  idRow->pack_start(*menuLine(menuIdText(record), "bots-menu-id"), Gtk::PACK_SHRINK);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_MENU);
  idRow->pack_start(*icon, Gtk::PACK_SHRINK);
  // Labels and images have no input window of their own in GTK 3, so the event box receives the
  // click for both.
  idTap->add(*idRow);
  idTap->add_events(Gdk::BUTTON_RELEASE_MASK);
  // The record is captured by value, since the handler runs long after this call's reference may
  // have ended. Returning true stops the release from travelling on to parent widgets, for the
  // other mouse buttons too.
  idTap->signal_button_release_event().connect([this, record](GdkEventButton* event) {
    if (event && event->button == 1) copyMenuId(record);
    return true;
  });
  second->pack_start(*idTap, Gtk::PACK_SHRINK);
  lines->pack_start(*second, Gtk::PACK_SHRINK);
  return lines;
}

void BotMenuListPage::copyMenuId(const nlohmann::json& record) {
  std::string text = menuIdText(record);
  if (text.empty()) return;
  tasks().spawn(copyWithToast(std::move(text), kMenuIdCopied));
}

void BotMenuListPage::openEditor(std::optional<nlohmann::json> record) {
  const std::string id = botId();
  // The id and the record are copied into the builder, so it does not depend on the caller's
  // arguments. An empty record is passed on as it is.
  showEditor([id, record = std::move(record)](ui::DialogRoute& route,
                                              std::function<void()> onSaved) -> Gtk::Widget* {
    return Gtk::make_managed<BotMenuEditor>(route, id, record, std::move(onSaved));
  });
}

std::shared_ptr<ui::DialogRoute> openBotMenuList(Gtk::Widget& context, const std::string& botId) {
  return ui::pushDialog(
      context,
      [botId](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BotMenuListPage>(route, botId);
      },
      {.barrierDismissible = true, .maxWidth = kConsoleListWidth, .maxHeight = kConsoleListHeight});
}

}  // namespace bots
