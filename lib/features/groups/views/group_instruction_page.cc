/*
 * Lists a group's bot instructions in rows that can be dragged into a new order and whose
 * permission is changed in a chooser dialog. The page holds the instructions and Model reads them
 * by index, so each change to the vector is followed by a reset of the list. A drag changes the
 * local order first and then sends it, while a permission is sent first and appears through a
 * reload. Each coroutine copies the alive_ token weakly before it waits and stops afterwards if
 * the page is gone.
 */
#include "features/groups/views/group_instruction_page.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <map>
#include <utility>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/chat_info_panels.h"
#include "features/composer/composer_lists.h"
#include "features/groups/group_settings.h"
#include "features/groups/views/group_bots_parts.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/reorderable_list.h"

namespace groups {

namespace {

constexpr int kInstructionRowEstimate = 52;
constexpr int kAuthChooserWidth = 300;
constexpr char kInstructionHandleIcon[] = "open-menu-symbolic";

}  // namespace

// Both maps are keyed by the row widget: rows_ finds the parts createRow made, and bound_ holds
// the index a row shows between bindRow and unbindRow.
class GroupInstructionSettingsPage::Model : public ui::ReorderableListModel {
 public:
  struct InstructionRowParts {
    Gtk::EventBox* handle = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* botName = nullptr;
    Gtk::Label* auth = nullptr;
    Gtk::Button* authButton = nullptr;
  };

  explicit Model(GroupInstructionSettingsPage& page) : page_(page) {}

  int rowCount() const override { return static_cast<int>(page_.instructions_.size()); }
  // The key is the instruction's id and not its position, so it survives a move: id 7 dragged from
  // index 0 to 2 still has the key "7".
  std::string rowKey(int index) const override {
    return std::to_string(page_.instructions_[static_cast<std::size_t>(index)].id);
  }

  // The index is ignored because a row starts out blank; bindRow fills in the texts, and the same
  // widget can be bound again to another index.
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    row->get_style_context()->add_class("group-instr-row");
    InstructionRowParts parts;
    // An image has no window of its own to receive pointer events, so the grip sits in an event
    // box.
    parts.handle = Gtk::make_managed<Gtk::EventBox>();
    parts.handle->get_style_context()->add_class("group-instr-handle");
    parts.handle->set_tooltip_text("拖动排序");
    auto* grip = Gtk::make_managed<Gtk::Image>();
    grip->set_from_icon_name(kInstructionHandleIcon, Gtk::ICON_SIZE_BUTTON);
    parts.handle->add(*grip);
    parts.handle->set_valign(Gtk::ALIGN_CENTER);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    lines->set_valign(Gtk::ALIGN_CENTER);
    parts.name = Gtk::make_managed<Gtk::Label>();
    parts.name->get_style_context()->add_class("group-instr-name");
    parts.name->set_xalign(0);
    parts.name->set_ellipsize(Pango::ELLIPSIZE_END);
    parts.botName = Gtk::make_managed<Gtk::Label>();
    parts.botName->get_style_context()->add_class("group-instr-bot");
    parts.botName->set_xalign(0);
    parts.botName->set_ellipsize(Pango::ELLIPSIZE_END);
    lines->pack_start(*parts.name, Gtk::PACK_SHRINK);
    lines->pack_start(*parts.botName, Gtk::PACK_SHRINK);
    parts.authButton = Gtk::make_managed<Gtk::Button>();
    parts.authButton->get_style_context()->add_class("group-instr-auth-button");
    parts.authButton->set_valign(Gtk::ALIGN_CENTER);
    auto* authContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    parts.auth = Gtk::make_managed<Gtk::Label>();
    parts.auth->get_style_context()->add_class("group-instr-auth");
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
    authContent->pack_start(*parts.auth, Gtk::PACK_SHRINK);
    authContent->pack_start(*chevron, Gtk::PACK_SHRINK);
    parts.authButton->add(*authContent);
    GroupInstructionSettingsPage* page = &page_;
    Model* self = this;
    Gtk::Widget* rowWidget = row;
    // The index is looked up at the click and not captured here, since it changes with each
    // binding. A row that is not bound does nothing.
    parts.authButton->signal_clicked().connect([page, self, rowWidget] {
      auto it = self->bound_.find(rowWidget);
      if (it != self->bound_.end()) page->openAuthChooser(it->second);
    });
    row->pack_start(*parts.handle, Gtk::PACK_SHRINK);
    row->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*parts.authButton, Gtk::PACK_SHRINK);
    row->show_all();
    rows_[row] = parts;
    return row;
  }

  // The row must come from createRow, as at() throws for an unknown widget, and the index must lie
  // within the page's instructions, as it is not checked here.
  void bindRow(Gtk::Widget& row, int index) override {
    InstructionRowParts& parts = rows_.at(&row);
    bound_[&row] = index;
    const GroupInstruction& instruction = page_.instructions_[static_cast<std::size_t>(index)];
    parts.name->set_text(instruction.name);
    parts.botName->set_text(instruction.botName);
    parts.auth->set_text(instructionAuthLabel(instruction.auth));
    // The button's visible text is only the permission, which can be the same on many rows, so the
    // accessible name puts the instruction's name in front.
    parts.authButton->get_accessible()->set_name(instruction.name + " " +
                                                 instructionAuthLabel(instruction.auth));
  }

  void unbindRow(Gtk::Widget& row) override { bound_.erase(&row); }

  // Hands over the grip and not the whole row, which leaves the permission button outside the drag
  // handle.
  Gtk::Widget* dragHandle(Gtk::Widget& row) override { return rows_.at(&row).handle; }

 private:
  GroupInstructionSettingsPage& page_;
  std::map<Gtk::Widget*, InstructionRowParts> rows_;
  std::map<Gtk::Widget*, int> bound_;
};

// Model's constructor only stores the reference to the page, so it can be made before the
// constructor body runs. It has to exist before the list, which is built on it.
GroupInstructionSettingsPage::GroupInstructionSettingsPage(core::Container& container,
                                                           std::string groupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      groupId_(std::move(groupId)),
      model_(std::make_unique<Model>(*this)) {
  addGroupBotsCss();
  get_style_context()->add_class("group-side-page");
  set_size_request(300, -1);
  core::Container* c = &container_;
  // Back clears the panel key through the container. The handler captures only that pointer, so
  // the container must outlive the button.
  pack_start(*groupSideHeader("机器人指令管理",
                                  [c] { c->get(chat::chatInfoPanelProvider)->set(""); }),
             Gtk::PACK_SHRINK);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kInstructionRowEstimate;
  list_ = Gtk::make_managed<ui::ReorderableList>(*model_, options);
  list_->onReorder = [this](int from, int to) { reorder(from, to); };
  pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Comes after the list is built, because a successful load resets list_.
  reload();
}

// Defined here because destroying model_ needs the complete Model type, which only this source
// file has.
GroupInstructionSettingsPage::~GroupInstructionSettingsPage() = default;

Gtk::Widget* GroupInstructionSettingsPage::rowWidget(int index) const {
  return list_->list().rowWidget(index);
}

void GroupInstructionSettingsPage::reload() { tasks_.spawn(loadInstructions()); }

// A readable list replaces the rows, a refusal is shown as a toast, and an answer that is neither
// leaves the present rows as they are.
core::Task<void> GroupInstructionSettingsPage::loadInstructions() {
  std::weak_ptr<bool> alive = alive_;
  auto request = listGroupInstructions(groupId_);
  const std::string answer = co_await std::move(request);
  // The local weak copy is tested because alive_ itself is a member and goes away with the page;
  // no member may be touched before this check.
  if (alive.expired()) co_return;
  InstructionListAnswer read = readGroupInstructions(answer);
  if (read.instructions) {
    instructions_ = std::move(*read.instructions);
    list_->list().reset();
  } else if (read.refusal) {
    app::showToast(*read.refusal);
  }
}

// Here to is the final position, counted after the row has been taken out. With A, B, C, from 0
// and to 5, to is clamped to 2, the erase leaves B, C, and the insert at 2 gives B, C, A. An
// invalid from, or a move that ends where it began, sends nothing.
void GroupInstructionSettingsPage::reorder(int from, int to) {
  const int count = static_cast<int>(instructions_.size());
  if (from < 0 || from >= count) return;
  to = std::clamp(to, 0, count - 1);
  if (from == to) return;
  GroupInstruction moved = std::move(instructions_[static_cast<std::size_t>(from)]);
  instructions_.erase(instructions_.begin() + from);
  instructions_.insert(instructions_.begin() + to, std::move(moved));
  // The rows' permission buttons look their index up at bind time: every row binds again.
  list_->list().reset();
  // The text is built after the move, so it carries the new order.
  tasks_.spawn(sendOrder(instructionSortText(groupId_, instructions_)));
}

core::Task<void> GroupInstructionSettingsPage::sendOrder(std::string sortText) {
  std::weak_ptr<bool> alive = alive_;
  std::string answer;
  {
    // The inner block ends the loading scope once the answer is in, before any toast and also when
    // the page has gone.
    app::LoadingScope loading;
    auto request = changeGroupInstructionSort(groupId_, std::move(sortText));
    answer = co_await std::move(request);
  }
  if (alive.expired()) co_return;
  const std::optional<SettingAnswer> reply = readSettingAnswer(answer);
  // Runs for every answer, since the rows already show the dragged order: if the service refused
  // it, the reload brings its own order back.
  reload();
  if (!reply) {
    app::showToast(kInstructionSortFailed);
  } else if (reply->ok()) {
    app::showToast(kInstructionSortDone);
    // The composer keeps its own instruction list, which is loaded again here to pick up the new
    // order. That load is detached, so it does not depend on this page staying open.
    auto composerList = container_.get(composer::instructionListProvider, groupId_);
    composer::loadInstructions(composerList, groupId_, proto::CT_GROUP).detach();
  } else {
    app::showToast(reply->msg.value_or(""));
  }
}

std::shared_ptr<ui::DialogRoute> GroupInstructionSettingsPage::openAuthChooser(int index) {
  if (index < 0 || index >= static_cast<int>(instructions_.size())) return nullptr;
  // A copy, because a reload can replace the vector while the chooser is open, and a reference or
  // index could then mean another instruction.
  const GroupInstruction instruction = instructions_[static_cast<std::size_t>(index)];
  std::weak_ptr<bool> alive = alive_;
  GroupInstructionSettingsPage* self = this;
  return ui::pushDialog(
      *this,
      [alive, self, instruction](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
        card->get_style_context()->add_class("group-instr-auth-dialog");
        auto* title = Gtk::make_managed<Gtk::Label>(kInstructionAuthTitle);
        title->get_style_context()->add_class("group-instr-auth-title");
        title->set_xalign(0);
        card->pack_start(*title, Gtk::PACK_SHRINK);
        auto* choices = Gtk::make_managed<Gtk::FlowBox>();
        choices->set_selection_mode(Gtk::SELECTION_NONE);
        choices->set_column_spacing(8);
        choices->set_row_spacing(8);
        choices->set_max_children_per_line(3);
        // Held weakly so that the buttons inside the dialog do not keep its route alive.
        std::weak_ptr<ui::DialogRoute> chooser = route.weak_from_this();
        for (const InstructionAuthLabel& entry : instructionAuthLabels()) {
          auto* choice = Gtk::make_managed<Gtk::Button>(entry.label);
          choice->get_style_context()->add_class("group-instr-auth-choice");
          if (entry.auth == instruction.auth) choice->get_style_context()->add_class("current");
          const int auth = entry.auth;
          const std::int64_t id = instruction.id;
          // The id is captured and not the index, so the choice still reaches the right
          // instruction after a reorder. The chooser closes before the request starts, and self is
          // a plain pointer, used only after the alive check. Choosing the permission already
          // marked current sends a request too.
          choice->signal_clicked().connect([alive, self, chooser, id, auth] {
            if (auto open = chooser.lock()) open->pop();
            if (alive.lock()) self->tasks_.spawn(self->chooseAuth(id, auth));
          });
          choices->add(*choice);
        }
        card->pack_start(*choices, Gtk::PACK_SHRINK);
        card->show_all();
        return card;
      },
      {.barrierDismissible = true, .maxWidth = kAuthChooserWidth});
}

// The rows are not changed ahead of the answer, so only an accepted change needs a reload; after a
// refusal they still show the old permission. An unreadable answer ends without a toast.
core::Task<void> GroupInstructionSettingsPage::chooseAuth(std::int64_t instructionId, int auth) {
  std::weak_ptr<bool> alive = alive_;
  auto request = setGroupInstructionAuth(groupId_, instructionId, auth);
  const std::string answer = co_await std::move(request);
  if (alive.expired()) co_return;
  const std::optional<SettingAnswer> reply = readSettingAnswer(answer);
  if (!reply) co_return;
  if (reply->ok()) {
    app::showToast(kSettingSaved);
    reload();
  } else {
    app::showToast(reply->msg.value_or(""));
  }
}

}  // namespace groups
