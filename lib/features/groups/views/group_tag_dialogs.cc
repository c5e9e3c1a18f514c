/*
 * Runs the dialogs that create, edit and delete a group's tag. GroupTagDialogBase builds the
 * shared form around state_: the text fields are copied into it by takeFields just before a save,
 * while a colour pick updates it at once. The subclasses connect the save button and spawn a
 * coroutine that sends the request, checks that the dialog still exists, and then either closes it
 * with a toast or shows the answer's message and leaves it open. Callbacks that may outlast a
 * dialog hold a weak pointer to its alive_ and test it before touching the dialog.
 */
#include "features/groups/views/group_tag_dialogs.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <utility>

#include "app/toast/toast.h"
#include "features/groups/group_members_api.h"
#include "features/groups/group_settings.h"
#include "features/groups/views/group_tag_parts.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"

namespace groups {

namespace {

constexpr int kTagRowSwatch = 18;
constexpr int kTagPickerSwatch = 32;
constexpr int kTagPickerWidth = 360;

// Packs a caption and an entry into the card, in call order; the caption's text is also the
// entry's accessible name, since the two widgets are not otherwise linked.
Gtk::Entry* tagDialogField(Gtk::Box& card, const char* label) {
  auto* title = Gtk::make_managed<Gtk::Label>(label);
  title->get_style_context()->add_class("group-tag-field-label");
  title->set_xalign(0);
  card.pack_start(*title, Gtk::PACK_SHRINK);
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->get_style_context()->add_class("group-tag-field");
  field->get_accessible()->set_name(label);
  card.pack_start(*field, Gtk::PACK_SHRINK);
  return field;
}

Gtk::Button* tagDialogButton(const char* label, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class(cssClass);
  return button;
}

// Adapts a plain callback to one that receives the route's result, which is dropped. The returned
// function can be called even when onClosed is empty.
std::function<void(std::any)> tagDialogClosed(std::function<void()> onClosed) {
  return [onClosed = std::move(onClosed)](std::any) {
    if (onClosed) onClosed();
  };
}

}  // namespace

GroupTagDialogBase::GroupTagDialogBase(ui::DialogRoute& route, core::Container& container,
                                       std::string groupId, const std::string& title,
                                       GroupTagDialogState state)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      container_(container),
      groupId_(std::move(groupId)),
      state_(std::move(state)) {
  // The card's close callback holds the route weakly and does not use `this`, so it neither keeps
  // the route alive nor depends on the dialog.
  std::weak_ptr<ui::DialogRoute> self = route_;
  card_ = groupTagCard(title, kTagPageWidth, -1, [self] {
    if (auto open = self.lock()) open->pop();
  });
  tagField_ = tagDialogField(*card_, "标签");
  tagField_->set_text(state_.tag);
  auto* colorTitle = Gtk::make_managed<Gtk::Label>("颜色");
  colorTitle->get_style_context()->add_class("group-tag-field-label");
  colorTitle->set_xalign(0);
  card_->pack_start(*colorTitle, Gtk::PACK_SHRINK);
  colorRow_ = Gtk::make_managed<ui::TapArea>();
  auto* colorLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  colorLine->get_style_context()->add_class("group-tag-color-row");
  colorLabel_ = Gtk::make_managed<Gtk::Label>();
  colorLabel_->get_style_context()->add_class("group-tag-color-text");
  colorLabel_->set_xalign(0);
  colorSwatch_ = Gtk::make_managed<TagColorSwatch>(kTagRowSwatch, state_.color);
  colorLine->pack_start(*colorLabel_, Gtk::PACK_EXPAND_WIDGET);
  colorLine->pack_start(*colorSwatch_, Gtk::PACK_SHRINK);
  colorRow_->add(*colorLine);
  colorRow_->setOnTap([this] { openTagColorPicker(); });
  card_->pack_start(*colorRow_, Gtk::PACK_SHRINK);
  descField_ = tagDialogField(*card_, "描述");
  descField_->set_text(state_.desc);
  // Only created and packed here. Each subclass connects its own save action and calls show_all
  // once its remaining widgets are in place.
  save_ = tagDialogButton("保存", "group-tag-save");
  card_->pack_start(*save_, Gtk::PACK_SHRINK);
  pack_start(*card_, Gtk::PACK_EXPAND_WIDGET);
  // Fills the colour label, the swatch and the row's accessible name from state_, so it has to
  // come after all three widgets exist.
  showColor();
}

GroupTagDialogBase::~GroupTagDialogBase() = default;

void GroupTagDialogBase::showColor() {
  // The substitute text is for display only: colorText itself stays empty, and that is what a save
  // passes on.
  colorLabel_->set_text(state_.colorText.empty() ? kNoTagColor : state_.colorText);
  colorSwatch_->setColor(state_.color);
  colorRow_->setAccessibleName("颜色 " + colorLabel_->get_text());
}

// Must run before state_ is used for a request, as typing does not update state_. The colour needs
// no reading here, because applyPickedTagColor has already stored it.
void GroupTagDialogBase::takeFields() {
  state_.tag = tagField_->get_text();
  state_.desc = descField_->get_text();
}

void GroupTagDialogBase::closeDialog() {
  if (auto open = route_.lock()) open->pop();
}

// Opens the picker as a second dialog on top of this one. A click on a swatch applies the colour
// to the form at once; the button at the bottom only closes the picker, so leaving it another way
// keeps the pick. The current colour is copied when the picker opens, to mark the matching swatch.
std::shared_ptr<ui::DialogRoute> GroupTagDialogBase::openTagColorPicker() {
  std::weak_ptr<bool> alive = alive_;
  GroupTagDialogBase* dialog = this;
  const std::uint32_t current = state_.color;
  ui::ModalOptions options;
  options.maxWidth = kTagPickerWidth;
  return ui::pushDialog(
      *this,
      [alive, dialog, current](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        card->get_style_context()->add_class("group-tag-card");
        auto* title = Gtk::make_managed<Gtk::Label>("选择颜色");
        title->get_style_context()->add_class("group-tag-picker-title");
        title->set_xalign(0);
        card->pack_start(*title, Gtk::PACK_SHRINK);
        auto* grid = Gtk::make_managed<Gtk::FlowBox>();
        grid->set_selection_mode(Gtk::SELECTION_NONE);
        // Equal minimum and maximum fix the grid at 7 columns whatever width it gets.
        grid->set_max_children_per_line(7);
        grid->set_min_children_per_line(7);
        grid->set_homogeneous(true);
        grid->set_margin_start(16);
        grid->set_margin_end(16);
        // The click handlers share this vector. They are connected while it is still being filled,
        // but because they hold the same object, each sees the full set of swatches by the time it
        // is clicked.
        auto swatches = std::make_shared<std::vector<TagColorSwatch*>>();
        for (std::uint32_t color : tagColorPalette()) {
          auto* button = Gtk::make_managed<Gtk::Button>();
          button->get_style_context()->add_class("group-tag-swatch");
          const std::string text = tagColorText(color);
          button->get_accessible()->set_name(text);
          button->set_tooltip_text(text);
          auto* swatch = Gtk::make_managed<TagColorSwatch>(kTagPickerSwatch, color);
          // A colour that is not in the palette leaves every swatch unmarked.
          swatch->setSelected(color == current);
          swatches->push_back(swatch);
          button->add(*swatch);
          button->signal_clicked().connect([alive, dialog, color, swatch, swatches] {
            // Compares widgets, not colours, so exactly the clicked swatch ends up marked. The
            // mark moves even if the form behind is gone; only the next step needs it.
            for (TagColorSwatch* s : *swatches) s->setSelected(s == swatch);
            if (alive.lock()) dialog->applyPickedTagColor(color);
          });
          grid->add(*button);
        }
        card->pack_start(*grid, Gtk::PACK_SHRINK);
        auto* done = tagDialogButton("确定", "group-tag-save");
        done->signal_clicked().connect(ui::popWith(route));
        card->pack_start(*done, Gtk::PACK_SHRINK);
        card->show_all();
        return card;
      },
      options);
}

void GroupTagDialogBase::applyPickedTagColor(std::uint32_t argb) {
  // The colour that is drawn and the text that is saved are changed together; setting one alone
  // would show a colour other than the one sent.
  state_.color = argb;
  state_.colorText = tagColorText(argb);
  showColor();
}

GroupTagCreateDialog::GroupTagCreateDialog(ui::DialogRoute& route, core::Container& container,
                                           std::string groupId)
    : GroupTagDialogBase(route, container, std::move(groupId), "添加标签",
                         initGroupTagDialogState()) {
  save_->signal_clicked().connect([this] { saveNewGroupTag(); });
  show_all();
}

std::shared_ptr<ui::DialogRoute> GroupTagCreateDialog::show(Gtk::Widget& context,
                                                            core::Container& container,
                                                            const std::string& groupId,
                                                            std::function<void()> onClosed) {
  // onClosed is tied to the closing of the route, not to a successful save, so it also runs when
  // the user leaves without creating a tag.
  return pushGroupTagDialog(
      context,
      [&](ui::DialogRoute& r) {
        return Gtk::make_managed<GroupTagCreateDialog>(r, container, groupId);
      },
      tagDialogClosed(std::move(onClosed)));
}

void GroupTagCreateDialog::saveNewGroupTag() {
  takeFields();
  tasks_.spawn(create(state_.tag, state_.colorText, state_.desc));
}

// The texts are taken by value: they live in the coroutine's frame and stay as they were at the
// click, even if the form changes or goes away during the wait.
core::Task<void> GroupTagCreateDialog::create(std::string tag, std::string color,
                                              std::string desc) {
  std::weak_ptr<bool> alive = alive_;
  auto request = createGroupTag(groupId_, std::move(tag), std::move(color), std::move(desc));
  const std::string body = co_await std::move(request);
  // After the wait the dialog may have been destroyed, so no member may be used before this check.
  if (alive.expired()) co_return;
  const std::optional<SettingAnswer> answer = readSettingAnswer(body);
  // An answer that can't be read ends the save without a toast and leaves the dialog open.
  if (!answer) co_return;
  if (answer->ok()) {
    app::showToast(kTagCreated);
    closeDialog();
  } else {
    app::showToast(answer->msg.value_or(""));
  }
}

namespace {

// Prepares the filled state as one expression, because the base class needs it in the initializer
// list, before the edit dialog's constructor body runs.
GroupTagDialogState filledTagState(const GroupTag& tag) {
  GroupTagDialogState state = initGroupTagDialogState();
  fillGroupTagEditDialog(state, tag);
  return state;
}

}  // namespace

GroupTagEditDialog::GroupTagEditDialog(ui::DialogRoute& route, core::Container& container,
                                       std::string groupId, GroupTag tag,
                                       std::function<void()> onDone)
    : GroupTagDialogBase(route, container, std::move(groupId), "编辑标签组", filledTagState(tag)),
      record_(std::move(tag)),
      onDone_(std::move(onDone)) {
  save_->signal_clicked().connect([this] { saveGroupTagEdit(); });
  delete_ = tagDialogButton("删除标签组", "group-tag-delete");
  delete_->signal_clicked().connect([this] { confirmDeleteGroupTag(); });
  card_->pack_start(*delete_, Gtk::PACK_SHRINK);
  show_all();
}

std::shared_ptr<ui::DialogRoute> GroupTagEditDialog::show(Gtk::Widget& context,
                                                          core::Container& container,
                                                          const std::string& groupId,
                                                          const GroupTag& tag,
                                                          std::function<void()> onDone) {
  return pushGroupTagDialog(
      context,
      [&](ui::DialogRoute& r) {
        return Gtk::make_managed<GroupTagEditDialog>(r, container, groupId, tag, onDone);
      },
      {});
}

void GroupTagEditDialog::saveGroupTagEdit() {
  takeFields();
  // Evaluated after takeFields, so the sort value is worked out from the state being saved
  // together with the one the tag had.
  tasks_.spawn(edit(state_.tag, state_.colorText, state_.desc,
                    groupTagSortValue(state_, record_.sort)));
}

core::Task<void> GroupTagEditDialog::edit(std::string tag, std::string color, std::string desc,
                                          std::int64_t sort) {
  std::weak_ptr<bool> alive = alive_;
  auto request =
      editGroupTag(record_.id, groupId_, std::move(tag), std::move(color), std::move(desc), sort);
  const std::string body = co_await std::move(request);
  if (alive.expired()) co_return;
  const std::optional<SettingAnswer> answer = readSettingAnswer(body);
  if (!answer) co_return;
  if (answer->ok()) {
    finish(kTagEdited);
  } else {
    app::showToast(answer->msg.value_or(""));
  }
}

std::shared_ptr<ui::DialogRoute> GroupTagEditDialog::confirmDeleteGroupTag() {
  std::weak_ptr<bool> alive = alive_;
  GroupTagEditDialog* dialog = this;
  return ui::SimpleConfirmDialog::show(
      *this, "是否移除该标签组？",
      [alive, dialog] {
        if (alive.lock()) dialog->tasks_.spawn(dialog->remove());
      },
      {}, ui::palette().dialogSurface);
}

core::Task<void> GroupTagEditDialog::remove() {
  std::weak_ptr<bool> alive = alive_;
  auto request = deleteGroupTag(record_.id);
  const std::string body = co_await std::move(request);
  if (alive.expired()) co_return;
  // This answer is read as a MemberAnswer, which reports failure through a flag and has a plain
  // msg, unlike the SettingAnswer of create and edit with its ok() and optional msg.
  const std::optional<MemberAnswer> answer = readMemberAnswer(body);
  if (!answer) co_return;
  if (answer->failed) {
    app::showToast(answer->msg);
  } else {
    finish(kTagDeleted);
  }
}

void GroupTagEditDialog::finish(const char* toast) {
  app::showToast(toast);
  // Copied to a local first: closing may destroy the dialog and onDone_ with it. The callback then
  // runs after the route has been popped.
  std::function<void()> done = onDone_;
  closeDialog();
  if (done) done();
}

}  // namespace groups
