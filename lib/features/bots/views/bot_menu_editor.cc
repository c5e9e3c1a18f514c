/*
 * Edits one menu entry of a bot and creates a new one when no record was given. menuType_ and
 * menuAction_ hold the state; the setters change them and call syncForm(), which derives the
 * choosers, the visible rows and the caption from them. A single entry, param_, takes either a
 * link or the drop-down options, depending on the type. save() spawns send(), which checks the
 * input, sends it and runs the caller's callback on success.
 */
#include "features/bots/views/bot_menu_editor.h"

#include <atkmm/object.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "app/toast/toast.h"
#include "core/text/plain_text.h"
#include "features/bots/bot_record.h"
#include "features/bots/console_lists_api.h"
#include "features/bots/views/console_editor_parts.h"
#include "features/bots/views/console_list_page.h"

namespace bots {

namespace {

constexpr int kPlainButton = 1;
constexpr int kDropDownMenu = 3;
constexpr int kEventPushAction = 1;
constexpr int kLinkAction = 2;
constexpr char kOptionsLabel[] = "下拉选项";
constexpr char kOptionsHint[] = "用#分割，如：北京#上海#天津";
constexpr char kLinkLabel[] = "链接地址";
constexpr char kLinkHint[] = "请输入链接地址";

// A type the chooser does not offer becomes 1: a stored 3 stays 3, a stored 7 gives 1.
int startingMenuType(const std::optional<nlohmann::json>& menu) {
  if (!menu) return kPlainButton;
  const std::int64_t type = recordIntOr(*menu, "menuType", kPlainButton);
  for (const auto& [value, label] : menuTypeChoices()) {
    if (value == type) return value;
  }
  return kPlainButton;
}

// Unlike the type, an unknown action is kept as it is, so saving sends it back unchanged unless
// another one is chosen.
int startingMenuAction(const std::optional<nlohmann::json>& menu) {
  if (!menu) return kEventPushAction;
  return static_cast<int>(recordIntOr(*menu, "menuAction", kEventPushAction));
}

}  // namespace

const std::vector<std::pair<int, std::string>>& menuTypeChoices() {
  static const std::vector<std::pair<int, std::string>> choices = {
      {1, "普通按钮"}, {2, "选中按钮"}, {3, "下拉选择"}};
  return choices;
}

const std::vector<std::pair<int, std::string>>& menuActionChoices() {
  static const std::vector<std::pair<int, std::string>> choices = {{1, "事件推送"},
                                                                   {2, "跳转链接"}};
  return choices;
}

// The starting type and action are read from the member menu_, since the parameter has been moved
// from by then; menu_ therefore has to be declared before them.
BotMenuEditor::BotMenuEditor(ui::DialogRoute& route, std::string botId,
                             std::optional<nlohmann::json> menu, std::function<void()> onSaved)
    : route_(route.weak_from_this()),
      botId_(std::move(botId)),
      menu_(std::move(menu)),
      onSaved_(std::move(onSaved)),
      menuType_(startingMenuType(menu_)),
      menuAction_(startingMenuAction(menu_)) {
  Gtk::Box& form =
      editorFrame(*this, menu_ ? "编辑菜单" : "添加菜单", ui::popWith(route), [this] { save(); });
  name_ = editorEntry("请输入菜单名称", menu_ ? recordText(*menu_, "name") : "");
  param_ = editorEntry(kLinkHint, menu_ ? recordText(*menu_, "param") : "");
  type_ = editorChooser("菜单类型", menuTypeChoices(), menuType_);
  action_ = editorChooser("按钮动作", menuActionChoices(), menuAction_);
  form.pack_start(*editorRow("菜单名称", *name_), Gtk::PACK_SHRINK);
  form.pack_start(*editorRow("菜单类型", *type_), Gtk::PACK_SHRINK);
  actionRow_ = editorRow("按钮动作", *action_);
  form.pack_start(*actionRow_, Gtk::PACK_SHRINK);
  // Relies on editorRow() returning a Box whose first child is the caption label. syncForm()
  // rewrites that caption, so a change to the row's layout has to keep this lookup working.
  auto* paramRow = dynamic_cast<Gtk::Box*>(editorRow(kLinkLabel, *param_));
  paramCaption_ = dynamic_cast<Gtk::Label*>(paramRow->get_children().front());
  paramRow_ = paramRow;
  form.pack_start(*paramRow_, Gtk::PACK_SHRINK);
  type_->signal_changed().connect([this] {
    if (!syncing_) setMenuType(chosenValue(*type_, kPlainButton));
  });
  action_->signal_changed().connect([this] {
    // Without the guard, clearing the choice in syncForm() would arrive here as a change, be read
    // with the fallback 1 and overwrite a stored action the chooser does not offer.
    if (!syncing_) setMenuAction(chosenValue(*action_, kEventPushAction));
  });
  show_all();
  // Has to follow show_all, which would reveal the rows this call hides.
  syncForm();
}

BotMenuEditor::~BotMenuEditor() = default;

// The action is left alone when the type changes, so going from type 1 to 3 and back brings the
// earlier action up again.
void BotMenuEditor::setMenuType(int type) {
  menuType_ = type;
  syncForm();
}

void BotMenuEditor::setMenuAction(int action) {
  menuAction_ = action;
  syncForm();
}

bool BotMenuEditor::actionShown() const { return menuType_ == kPlainButton; }

// Type 3 needs the field for its options whatever the action is, type 1 only for a link, and type
// 2 not at all. Type 1 with action 1 gives false, type 1 with action 2 and type 3 with action 1
// give true.
bool BotMenuEditor::paramShown() const {
  return menuType_ == kDropDownMenu || (menuType_ == kPlainButton && menuAction_ == kLinkAction);
}

std::string BotMenuEditor::paramLabel() const {
  return menuType_ == kDropDownMenu ? kOptionsLabel : kLinkLabel;
}

// Writes the stored state into the widgets. A chooser that already matches is not set again, and
// syncing_ covers only the part that can emit changed.
void BotMenuEditor::syncForm() {
  syncing_ = true;
  if (chosenValue(*type_, -1) != menuType_) type_->set_active_id(std::to_string(menuType_));
  // An action the chooser does not offer shows no choice and stays as stored.
  if (chosenValue(*action_, -1) != menuAction_) {
    // For an id it does not have, set_active_id() returns false and keeps the previous choice, so
    // the choice is cleared explicitly.
    if (!action_->set_active_id(std::to_string(menuAction_))) action_->set_active(-1);
  }
  syncing_ = false;
  actionRow_->set_visible(actionShown());
  paramRow_->set_visible(paramShown());
  const std::string label = paramLabel();
  paramCaption_->set_text(label);
  param_->set_placeholder_text(menuType_ == kDropDownMenu ? kOptionsHint : kLinkHint);
  // The same entry changes its meaning with the type, so the name read out by assistive tools has
  // to follow the caption.
  if (auto accessible = param_->get_accessible()) accessible->set_name(label);
}

void BotMenuEditor::save() {
  if (saving_) return;
  tasks_.spawn(send());
}

// Checks the name first, then the options or the link; the first one missing shows its toast and
// ends the save. A param left in the hidden field is not checked but is still sent, for example
// after a switch from a link to type 2.
core::Task<void> BotMenuEditor::send() {
  std::string name = core::trimText(name_->get_text());
  std::string param = core::trimText(param_->get_text());
  if (name.empty()) {
    app::showToast(kMenuNameMissing);
    co_return;
  }
  if (menuType_ == kDropDownMenu && param.empty()) {
    app::showToast(kMenuOptionsMissing);
    co_return;
  }
  // Together with the options check above, this covers exactly the cases in which paramShown() is
  // true; a change to one has to be made in the other.
  if (menuType_ == kPlainButton && menuAction_ == kLinkAction && param.empty()) {
    app::showToast(kMenuLinkMissing);
    co_return;
  }
  // The coroutine needs its own copy, because the callback closes the editor and onSaved_ goes
  // with it.
  std::function<void()> onSaved = onSaved_;
  const int type = menuType_;
  const int action = menuAction_;
  std::string answer;
  // The checks above return before this point, so they never leave the flag raised.
  saving_ = true;
  {
    app::LoadingScope loading;
    if (menu_) {
      // An edit is addressed by the record's id alone, while a new menu is attached through
      // botId_.
      auto request = editMenu(recordIntOr(*menu_, "id", 0), std::move(name), type, action,
                              std::move(param));
      answer = co_await std::move(request);
    } else {
      auto request = createMenu(botId_, std::move(name), type, action, std::move(param));
      answer = co_await std::move(request);
    }
  }
  saving_ = false;
  // The callback closes this editor: nothing of it is touched afterwards.
  if (toastSaveAnswer(answer) && onSaved) onSaved();
}

}  // namespace bots
