/*
 * Draws the advanced settings of a group as rows that are thrown away and built again after a
 * change. Two sources feed them: the ChatInfo of the chat, through a subscription, and the shop
 * entry position, which the page fetches and keeps itself. Both ask for a rebuild through the idle
 * loop, so several changes in one turn cost one rebuild.
 */
#include "features/groups/views/group_advanced_page.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <utility>
#include <vector>

#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/views/chat_info_rows.h"
#include "features/groups/group_settings.h"
#include "features/groups/group_settings_api.h"
#include "features/groups/views/group_bots_parts.h"
#include "features/groups/views/group_dialog_parts.h"
#include "ui/dialogs/bottom_sheet.h"

namespace groups {

namespace {

constexpr int kAdvancedOwnerLevel = 100;
constexpr int kShopPositions[] = {0, 1, 2};

// The separator goes in front of a row, and only if there is one above it, so 3 rows get 2
// separators and none hangs at either end.
void addAdvancedRow(Gtk::Box& rows, Gtk::Widget& row) {
  if (!rows.get_children().empty()) {
    rows.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL),
                    Gtk::PACK_SHRINK);
  }
  rows.pack_start(row, Gtk::PACK_SHRINK);
}

}  // namespace

GroupAdvancedSettingsPage::GroupAdvancedSettingsPage(core::Container& container,
                                                     std::string chatId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      chatId_(std::move(chatId)),
      rows_(Gtk::ORIENTATION_VERTICAL, 0) {
  addGroupSettingsCss();
  chat::addChatInfoCss();
  get_style_context()->add_class("group-side-page");
  set_size_request(kGroupSidePageWidth, -1);

  core::Container* c = &container_;
  pack_start(*groupSideHeader("高级管理", [c] { c->get(chat::chatInfoPanelProvider)->set(""); }),
             Gtk::PACK_SHRINK);
  pack_start(rows_, Gtk::PACK_SHRINK);

  infoSub_ = container_.get(chat::chatInfoProvider, chatId_)->listen(
      [this](const chat::ChatInfo&) { scheduleRebuild(); });
  rebuild();
  show_all();
  tasks_.spawn(loadShopEntry());
}

GroupAdvancedSettingsPage::~GroupAdvancedSettingsPage() { idle_.disconnect(); }

// Rebuilding deletes the rows, so it waits for the idle loop: done at once, a change caused by a
// row's own handler would delete that row while its signal still runs. A pending idle call is
// reused.
void GroupAdvancedSettingsPage::scheduleRebuild() {
  if (idle_.connected()) return;
  idle_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

void GroupAdvancedSettingsPage::rebuildNow() {
  // Cuts the pending idle call first, or the rows would be built twice.
  idle_.disconnect();
  rebuild();
}

void GroupAdvancedSettingsPage::rebuild() {
  // get_children returns a copy, so taking rows out does not disturb the loop. Separators go too,
  // so the first new row again finds an empty box.
  for (Gtk::Widget* child : rows_.get_children()) {
    rows_.remove(*child);
    delete child;
  }
  const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, chatId_)->state();
  core::Container* c = &container_;
  // The switch handlers and their detached saves use this copy and the container, not the page,
  // which may be gone before a save ends.
  const std::string chatId = chatId_;
  addAdvancedRow(rows_, *chat::infoRow(
                            {.title = "隐藏群成员",
                             .subtitle = "开启后群成员列表中将只看到群主和管理员",
                             .end = chat::infoSwitch(info.hideMember == 1, true, [c, chatId](bool on) {
                               saveHideMember(*c, chatId, on).detach();
                             })}));
  addAdvancedRow(rows_, *chat::infoRow(
                            {.title = "禁止群成员上传群云盘",
                             .subtitle = "开启后群成员将不可以上传文件到群云盘",
                             .end = chat::infoSwitch(info.stopMemberUploadGroupFile == 1, true,
                                                     [c, chatId](bool on) {
                                                       saveStopMemberUpload(*c, chatId, on).detach();
                                                     })}));
  addAdvancedRow(rows_, *chat::infoRow({.title = kShopEntrySheetTitle,
                                        .end = chat::infoValue(shopEntryLabel(position_)),
                                        .arrow = true,
                                        .onTap = [this] { openShopSheet(); }}));
  if (info.myLevel == kAdvancedOwnerLevel) {
    addAdvancedRow(rows_, *chat::infoRow({.title = "转让群主", .arrow = true, .onTap = [c] {
                                            chat::toggleChatInfoPanel(*c, chat::kPanelGroupTransfer);
                                          }}));
  }
  rows_.show_all();
}

core::Task<void> GroupAdvancedSettingsPage::loadShopEntry() {
  auto call = getShopEntryStatus(chatId_);
  const std::string body = co_await std::move(call);
  if (std::optional<int> position = shopEntryPositionOf(body)) {
    position_ = *position;
    scheduleRebuild();
  }
}

void GroupAdvancedSettingsPage::openShopSheet() {
  std::vector<ui::SheetChoice> choices;
  for (int position : kShopPositions) {
    choices.push_back({shopEntryLabel(position), position == position_});
  }
  std::weak_ptr<bool> alive = alive_;
  // The sheet reports the index of the choice, in the order of kShopPositions: the second choice
  // gives 1, and kShopPositions[1] is 1. The weak flag covers a tap that comes after the page is
  // gone.
  ui::showChoiceSheet(*this, kShopEntrySheetTitle, std::move(choices), [this, alive](int index) {
    if (alive.lock()) tasks_.spawn(chooseShopEntry(kShopPositions[index]));
  });
}

core::Task<void> GroupAdvancedSettingsPage::chooseShopEntry(int chosen) {
  // position_ moves only once the save returns a value, and to that value rather than to the
  // chosen one; an empty result keeps the old position and label.
  auto save = saveShopEntry(chatId_, position_, chosen);
  std::optional<int> saved = co_await std::move(save);
  if (!saved) co_return;
  position_ = *saved;
  scheduleRebuild();
}

}  // namespace groups
