/*
 * Implements four modal dialogs that each edit one property of a chat. A static show pushes a
 * route whose builder creates the dialog; the constructor prefills its field from the chat's
 * current record, and save hands the edited value to a saving task. All saves pass through
 * GroupPropertyDialog::startSave, which lets one run at a time and calls back only with the
 * result, so a refused save leaves the dialog open with its text. Closing goes through a weak
 * reference to the route. The nickname dialog uses the edit dialog's frame and buttons, the other
 * three a common card.
 */
#include "features/groups/views/group_property_dialogs.h"

#include <atkmm/object.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/combobox.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <utility>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/groups/views/group_dialog_parts.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/edit_dialog.h"
#include "ui/theme/assets.h"

namespace groups {

namespace {

constexpr int kPropertyDialogWidth = 395;
constexpr int kTextDialogHeight = 240;
constexpr int kShortDialogHeight = 160;
constexpr int kPropertyFieldWidth = 350;
constexpr int kTextFieldHeight = 150;
constexpr int kTextFieldMargin = 8;
constexpr int kGroupNicknameDialogWidth = 380;
constexpr int kGroupNicknameCardPadding = 20;
constexpr int kAutoDeleteBadgeWidth = 21;
constexpr int kAutoDeleteBadgeHeight = 12;
constexpr char kAutoDeleteBadgeAsset[] = "images/dashboard/vip_on.png";

// Callers take the one field they need at once and do not hold on to the reference, so a dialog
// keeps showing the value from when it was built even if the record changes later.
const chat::ChatInfo& propertyRecord(core::Container& container, const std::string& chatId) {
  return container.get(chat::chatInfoProvider, chatId)->state();
}

ui::ModalOptions propertyDialogOptions(int width) {
  ui::ModalOptions options;
  options.maxWidth = width;
  options.fillMaxWidth = false;
  return options;
}

// Keeps a buffer at `max` characters: what an insertion brings beyond it is taken off again.
void limitBufferChars(const Glib::RefPtr<Gtk::TextBuffer>& buffer, int max) {
  // Connected to run after the default handler (the true below), when the text is already in the
  // buffer and `end` stands behind it. Erasing backwards from there takes the tail of what was
  // inserted and leaves the text around it alone. With max 300 and 298 characters held, pasting 5
  // in the middle makes 303, so the last 3 pasted are removed and the first 2 stay. In a full
  // buffer the whole insertion goes.
  buffer->signal_insert().connect(
      [buffer, max](const Gtk::TextBuffer::iterator& end, const Glib::ustring&, int) {
        const int over = buffer->get_char_count() - max;
        if (over <= 0) return;
        Gtk::TextBuffer::iterator stop = end;
        Gtk::TextBuffer::iterator start = stop;
        start.backward_chars(over);
        buffer->erase(start, stop);
      },
      true);
}

// The box that draws an entry's field.
Gtk::Box* propertyEntryBox(Gtk::Entry& entry) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  box->get_style_context()->add_class("group-dialog-entry-box");
  box->pack_start(entry, Gtk::PACK_EXPAND_WIDGET);
  return box;
}

Gtk::Entry* propertyEntry(const std::string& text, const std::string& name) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  // The entry draws no frame of its own, since propertyEntryBox puts a styled box around it.
  entry->set_has_frame(false);
  // Set before the text, so a stored value longer than 20 characters is cut to the limit as well.
  entry->set_max_length(kGroupShortFieldMaxChars);
  entry->set_text(text);
  entry->set_position(-1);
  entry->get_accessible()->set_name(name);
  return entry;
}

// The columns of the period chooser's model: the text of a choice and its optional badge. A column
// has to be added here before a model can be created with it.
class AutoDeleteColumns : public Gtk::TreeModel::ColumnRecord {
 public:
  AutoDeleteColumns() {
    add(name);
    add(badge);
  }
  Gtk::TreeModelColumn<Glib::ustring> name;
  Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> badge;
};

// One shared record, because the model, its rows and the cell renderers must all use the same
// column positions. It is built on first use, by which time GTK is running, rather than at program
// start.
const AutoDeleteColumns& autoDeleteColumns() {
  static const AutoDeleteColumns columns;
  return columns;
}

// Returns null when the file can't be loaded; the chooser then lists its choices without badges.
// The file is read each time it is called, which is once per auto-delete dialog.
Glib::RefPtr<Gdk::Pixbuf> vipBadgePixbuf() {
  try {
    return Gdk::Pixbuf::create_from_file(ui::assetPath(kAutoDeleteBadgeAsset), kAutoDeleteBadgeWidth,
                                         kAutoDeleteBadgeHeight, false);
  } catch (const Glib::Error&) {
    return {};
  }
}

// Pushes a route that holds a Dialog and then focuses the widget focusOf names; a null focusOf
// leaves the focus alone. Callers name Dialog explicitly, which lets a lambda without captures
// convert to the function pointer. The builder writes to `dialog` and reads the arguments by
// reference, so it has to run before pushDialog returns. The focus comes after the push, when the
// dialog is already part of the route.
template <class Dialog>
std::shared_ptr<ui::DialogRoute> pushPropertyDialog(Gtk::Widget& context,
                                                    core::Container& container,
                                                    const std::string& chatId, int width,
                                                    Gtk::Widget* (*focusOf)(Dialog&)) {
  Dialog* dialog = nullptr;
  auto route = ui::pushDialog(
      context,
      [&](ui::DialogRoute& r) {
        dialog = Gtk::make_managed<Dialog>(r, container, chatId);
        return dialog;
      },
      propertyDialogOptions(width));
  if (dialog && focusOf) {
    if (Gtk::Widget* field = focusOf(*dialog)) {
      field->grab_focus();
      // Focus selects an entry's text; the caret goes after it instead.
      if (auto* entry = dynamic_cast<Gtk::Entry*>(field)) entry->set_position(-1);
    }
  }
  return route;
}

}  // namespace

// The route must already be owned by a shared_ptr here, otherwise weak_from_this yields an empty
// pointer and closeDialog would do nothing. The reference is weak so that the dialog, which lives
// inside the route, does not keep it alive.
GroupPropertyDialog::GroupPropertyDialog(ui::DialogRoute& route, core::Container& container,
                                         std::string chatId, int spacing)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing),
      container_(container),
      chatId_(std::move(chatId)),
      route_(route.weak_from_this()) {}

void GroupPropertyDialog::startSave(core::Task<bool> save, std::function<void()> accepted) {
  // A save handed in while another runs is dropped, not queued. This covers Enter and the button
  // alike, as both end up here.
  if (saving_) return;
  saving_ = true;
  // The callback uses `this`, so alive_ goes along to tell whether the dialog still exists.
  // saving_ is cleared for either result, which allows another try after a refusal. It is cleared
  // before `accepted`, because `accepted` may close the dialog and nothing of the dialog may be
  // touched after that.
  finishGroupSave(std::move(save), alive_, [this, accepted = std::move(accepted)](bool ok) {
    saving_ = false;
    if (ok && accepted) accepted();
  });
}

void GroupPropertyDialog::closeDialog() {
  // Does nothing when the route is already gone, for example after a tap outside while the save
  // was running.
  if (auto r = route_.lock()) r->pop();
}

// The introduction.

GroupTextSettingDialog::GroupTextSettingDialog(ui::DialogRoute& route, core::Container& container,
                                               std::string chatId)
    : GroupPropertyDialog(route, container, std::move(chatId), 0) {
  Gtk::Box* card = groupDialogCard(kPropertyDialogWidth, kTextDialogHeight);
  field_ = Gtk::make_managed<Gtk::TextView>();
  field_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field_->set_left_margin(kTextFieldMargin);
  field_->set_right_margin(kTextFieldMargin);
  field_->set_top_margin(kTextFieldMargin);
  field_->set_bottom_margin(kTextFieldMargin);
  field_->get_accessible()->set_name("简介");
  // Attached before the text is set, so the limit also applies to the stored introduction: one of
  // 310 characters would be shown as its first 300.
  limitBufferChars(field_->get_buffer(), kGroupTextMaxChars);
  field_->get_buffer()->set_text(propertyRecord(container_, chatId_).introduction);
  field_->get_buffer()->place_cursor(field_->get_buffer()->end());
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling: long lines wrap at the field's width and only the height scrolls.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->get_style_context()->add_class("group-dialog-field");
  scroller->set_size_request(kPropertyFieldWidth, kTextFieldHeight);
  scroller->set_halign(Gtk::ALIGN_CENTER);
  scroller->add(*field_);
  card->pack_start(*scroller, Gtk::PACK_SHRINK);
  card->pack_end(*groupDialogButtons(route, "保存", [this] { save(); }), Gtk::PACK_SHRINK);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

std::shared_ptr<ui::DialogRoute> GroupTextSettingDialog::show(Gtk::Widget& context,
                                                              core::Container& container,
                                                              const std::string& chatId) {
  // The field is a TextView, so pushPropertyDialog's caret step for entries passes it by and the
  // caret stays where the constructor placed it, at the end.
  return pushPropertyDialog<GroupTextSettingDialog>(
      context, container, chatId, kPropertyDialogWidth,
      [](GroupTextSettingDialog& d) -> Gtk::Widget* { return &d.field(); });
}

void GroupTextSettingDialog::save() {
  const std::string text = field_->get_buffer()->get_text();
  // The text is read when the user saves and sent as it stands, line breaks included. On success
  // the dialog closes without showing a toast from here.
  startSave(saveIntroduction(container_, chatId_, text), [this] { closeDialog(); });
}

// The auto-delete period.

AutoDeleteSettingDialog::AutoDeleteSettingDialog(ui::DialogRoute& route,
                                                 core::Container& container, std::string chatId)
    : GroupPropertyDialog(route, container, std::move(chatId), 0),
      choices_(initAutoDeleteChoices()) {
  Gtk::Box* card = groupDialogCard(kPropertyDialogWidth, kShortDialogHeight);
  auto* label = Gtk::make_managed<Gtk::Label>("自动删除消息");
  label->get_style_context()->add_class("group-dialog-label");
  label->set_halign(Gtk::ALIGN_START);
  card->pack_start(*label, Gtk::PACK_SHRINK);

  const AutoDeleteColumns& columns = autoDeleteColumns();
  auto model = Gtk::ListStore::create(columns);
  const Glib::RefPtr<Gdk::Pixbuf> badge = vipBadgePixbuf();
  // Rows are appended in the order of choices_, so a row number is also an index into choices_.
  // The changed handler below depends on this; sorting or filtering the model would break it.
  for (const AutoDeleteChoice& choice : choices_) {
    Gtk::TreeModel::Row row = *model->append();
    row[columns.name] = choice.name;
    // Without a badge the cell stays unset and the picture renderer draws nothing.
    if (choice.needVip && badge) row[columns.badge] = badge;
  }
  chooser_ = Gtk::make_managed<Gtk::ComboBox>(Glib::RefPtr<Gtk::TreeModel>(model));
  auto* text = Gtk::make_managed<Gtk::CellRendererText>();
  chooser_->pack_start(*text, false);
  chooser_->add_attribute(*text, "text", columns.name);
  auto* picture = Gtk::make_managed<Gtk::CellRendererPixbuf>();
  chooser_->pack_start(*picture, false);
  chooser_->add_attribute(*picture, "pixbuf", columns.badge);
  chooser_->set_size_request(kPropertyFieldWidth, -1);
  chooser_->set_halign(Gtk::ALIGN_CENTER);
  chooser_->get_accessible()->set_name("自动删除消息");
  chooser_->get_style_context()->add_class("group-dialog-combo");
  // The period held when the dialog opens; one the choices do not hold selects nothing.
  selected_ = propertyRecord(container_, chatId_).autoDeleteMessage;
  // Done before the handler is connected, so the preselection does not pass through it. A period
  // that is not among the choices stays in selected_, and saving without picking a row sends it
  // back unchanged.
  chooser_->set_active(autoDeleteChoiceIndex(selected_));
  chooser_->signal_changed().connect([this] {
    const int index = chooser_->get_active_row_number();
    // The row number is -1 while nothing is selected; the check then leaves the previous period in
    // place. Picking row 2 stores choices_[2].value.
    if (index >= 0 && index < static_cast<int>(choices_.size())) selected_ = choices_[index].value;
  });
  card->pack_start(*chooser_, Gtk::PACK_SHRINK);
  card->pack_end(*groupDialogButtons(route, "保存", [this] { save(); }), Gtk::PACK_SHRINK);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

std::shared_ptr<ui::DialogRoute> AutoDeleteSettingDialog::show(Gtk::Widget& context,
                                                               core::Container& container,
                                                               const std::string& chatId) {
  // No focus function: the dialog opens without moving the focus to the chooser.
  return pushPropertyDialog<AutoDeleteSettingDialog>(context, container, chatId,
                                                     kPropertyDialogWidth, nullptr);
}

void AutoDeleteSettingDialog::save() {
  // selected_ is passed as it is at this moment; picking another row while the save runs does not
  // alter the request.
  startSave(saveAutoDelete(container_, chatId_, selected_), [this] {
    app::showToast(kSettingSaved);
    closeDialog();
  });
}

// The keyword.

GroupKeywordDialog::GroupKeywordDialog(ui::DialogRoute& route, core::Container& container,
                                       std::string chatId)
    : GroupPropertyDialog(route, container, std::move(chatId), 0) {
  Gtk::Box* card = groupDialogCard(kPropertyDialogWidth, kShortDialogHeight);
  auto* label = Gtk::make_managed<Gtk::Label>("进群口令");
  label->get_style_context()->add_class("group-dialog-label");
  label->set_halign(Gtk::ALIGN_START);
  card->pack_start(*label, Gtk::PACK_SHRINK);
  field_ = propertyEntry(propertyRecord(container_, chatId_).keyword, "进群口令");
  // Enter in the field saves just as the button does.
  field_->signal_activate().connect([this] { save(); });
  Gtk::Box* fieldBox = propertyEntryBox(*field_);
  fieldBox->set_size_request(kPropertyFieldWidth, -1);
  fieldBox->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*fieldBox, Gtk::PACK_SHRINK);
  card->pack_end(*groupDialogButtons(route, "保存", [this] { save(); }), Gtk::PACK_SHRINK);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

std::shared_ptr<ui::DialogRoute> GroupKeywordDialog::show(Gtk::Widget& context,
                                                          core::Container& container,
                                                          const std::string& chatId) {
  return pushPropertyDialog<GroupKeywordDialog>(
      context, container, chatId, kPropertyDialogWidth,
      [](GroupKeywordDialog& d) -> Gtk::Widget* { return &d.field(); });
}

void GroupKeywordDialog::save() {
  const std::string keyword = field_->get_text();
  // The keyword goes on as typed, without trimming. Of its own the dialog applies only the entry's
  // 20-character limit.
  startSave(saveGroupKeyword(container_, chatId_, keyword), [this] {
    app::showToast(kSettingSaved);
    closeDialog();
  });
}

// My name in the group.

GroupNicknameDialog::GroupNicknameDialog(ui::DialogRoute& route, core::Container& container,
                                         std::string chatId)
    : GroupPropertyDialog(route, container, std::move(chatId), 16) {
  addGroupSettingsCss();
  field_ = propertyEntry(propertyRecord(container_, chatId_).myGroupNickname, "请输入群昵称");
  field_->set_placeholder_text("请输入群昵称");
  field_->signal_activate().connect([this] { save(); });
  // The card holds only the field; the buttons are packed below it, outside the card.
  pack_start(*Gtk::make_managed<ui::EditDialogCard>(*propertyEntryBox(*field_),
                                                    kGroupNicknameCardPadding),
             Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons->set_halign(Gtk::ALIGN_END);
  // Cancel pops the route directly and leaves a save that is already running to finish by itself.
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)),
                      Gtk::PACK_SHRINK);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogConfirmButton>(
                          "保存", [this] { save(); }, "object-select-symbolic"),
                      Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  show_all();
}

// Does not use pushPropertyDialog, because the route's widget here is an EditDialogFrame with the
// dialog inside it. The builder therefore stores the inner dialog in a local, so the field can be
// focused and its caret moved to the end after the push. As the builder works on references to
// locals, it must run before pushEditDialog returns.
std::shared_ptr<ui::DialogRoute> GroupNicknameDialog::show(Gtk::Widget& context,
                                                           core::Container& container,
                                                           const std::string& chatId) {
  GroupNicknameDialog* dialog = nullptr;
  auto route = ui::pushEditDialog(
      context, kGroupNicknameDialogWidth, std::nullopt, [&](ui::DialogRoute& r) {
        dialog = Gtk::make_managed<GroupNicknameDialog>(r, container, chatId);
        return Gtk::make_managed<ui::EditDialogFrame>(r, "修改昵称", "设置你在本群的显示名称",
                                                      *dialog, "document-edit-symbolic");
      });
  if (dialog) {
    dialog->field().grab_focus();
    dialog->field().set_position(-1);
  }
  return route;
}

void GroupNicknameDialog::save() {
  const std::string nickname = field_->get_text();
  startSave(saveMyGroupNickname(container_, chatId_, nickname), [this] {
    // The dialog may be gone after this call; the toast that follows uses none of its members.
    closeDialog();
    app::showToast(kSettingSaved);
  });
}

}  // namespace groups
