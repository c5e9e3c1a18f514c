/*
 * Builds the form for one friend's remarks, checks what was typed, sends it and hands the accepted
 * values to the rest of the app. The name and phone live in their entry widgets until saving,
 * while the further pairs live in pairs_, which each keystroke updates and from which the rows are
 * drawn again after an add or a remove. Saving takes the texts out once, so the length check, the
 * request and the published ChatInfo work on the same values. An answer other than code 1 leaves
 * the page open with its input.
 */
#include "features/contacts/pages/contact_remarks_page.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "core/text/plain_text.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/conversations/conversation_list.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_css.h"

namespace contacts {

namespace {

constexpr int kRemarksPageWidth = 300;
constexpr int kRemarkFieldWidth = 180;
constexpr int kRemarkFieldHeight = 34;
constexpr int kRemarkKeyWidth = 55;
constexpr int kRemarkValueWidth = 175;
constexpr int kRemarkSaveWidth = 106;
constexpr int kRemarkSaveHeight = 34;
constexpr char kRemarkAddHint[] = "添加其他备注(例: 邮箱、公司、星座等)";

// The palette is not read: colours are given by @ names, so the text is the same for each palette.
std::string remarksPageCss(const ui::AppPalette&) {
  return ".remarks-page { background-color: @surface; padding: 16px 0; }\n"
         ".remarks-row { padding: 4px 12px; }\n"
         ".remarks-label { font-size: 13px; color: @textPrimary; }\n"
         ".remarks-hint { font-size: 12px; color: @textTertiary; }\n"
         "entry.remarks-field { min-height: 30px; font-size: 13px; }\n"
         "button.remarks-icon { background-image: none; background-color: transparent;"
         " border: none; box-shadow: none; padding: 2px; }\n";
}

// A missing field and one of another type both read as empty, so {"key": 5} gives "" instead of a
// type error.
std::string remarkTextField(const nlohmann::json& element, const char* name) {
  auto it = element.find(name);
  return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The accessible name is set apart from the hint because the pair entries have neither a hint nor
// a label beside them to identify them. The entry is managed, so the container it is packed into
// owns it.
Gtk::Entry* remarkEntry(const std::string& text, const std::string& hint, const std::string& name,
                        int width) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->get_style_context()->add_class("remarks-field");
  entry->set_text(text);
  if (!hint.empty()) entry->set_placeholder_text(hint);
  entry->get_accessible()->set_name(name);
  entry->set_size_request(width, kRemarkFieldHeight);
  return entry;
}

// The button shows only an icon, so the name serves both as tooltip and as the text a screen
// reader gets.
Gtk::Button* remarkIconButton(const char* icon, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->get_style_context()->add_class("remarks-icon");
  button->get_accessible()->set_name(name);
  button->set_tooltip_text(name);
  return button;
}

// The title takes the spare width, which lines the fields up at the right edge whatever the
// title's length.
Gtk::Box* remarkLabelledRow(const std::string& title, Gtk::Widget& field) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->get_style_context()->add_class("remarks-row");
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("remarks-label");
  label->set_xalign(0);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(field, Gtk::PACK_SHRINK);
  return row;
}

}  // namespace

// The strings are taken by value because this is a coroutine: its own copies live in its frame
// across the wait, where references could outlast the caller's strings.
core::Task<std::string> saveUserRemarks(std::string friendId, std::string name,
                                        std::string phone, std::string others) {
  nlohmann::ordered_json body = {{"friendId", std::move(friendId)},
                                 {"name", std::move(name)},
                                 {"phone", std::move(phone)},
                                 {"others", std::move(others)}};
  auto call = core::ApiClient::instance().json().postJson(kSaveRemarksPath, std::move(body));
  co_return co_await std::move(call);
}

// Valid JSON that is a bare number, string or null, such as 42, still gives false.
bool isJsonText(const std::string& text) {
  const nlohmann::json json = core::parseJson(text);
  return json.is_object() || json.is_array();
}

// Elements that are not objects are skipped: [{"key":"a","value":"1"}, 5] gives the one pair a/1.
// A single object instead of a list passes isJsonText but gives no pairs.
std::vector<RemarkPair> remarkPairsOf(const std::string& others) {
  std::vector<RemarkPair> pairs;
  if (others.empty() || !isJsonText(others)) return pairs;
  const nlohmann::json json = core::parseJson(others);
  if (!json.is_array()) return pairs;
  for (const nlohmann::json& element : json) {
    if (!element.is_object()) continue;
    // An element without a usable key is kept with an empty one, so its value still appears in a
    // row; remarkOthersText leaves it out on saving unless a key is typed.
    pairs.push_back({remarkTextField(element, "key"), remarkTextField(element, "value")});
  }
  return pairs;
}

// The pairs a/1 and (no key)/2 give a list holding just a/1. With no pairs left the result is an
// empty JSON list, not an empty string.
std::string remarkOthersText(const std::vector<RemarkPair>& pairs) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RemarkPair& pair : pairs) {
    if (pair.key.empty()) continue;  // a value without a key is dropped
    list.push_back({{"key", pair.key}, {"value", pair.value}});
  }
  return core::dumpJson(list);
}

// The limits are inclusive: 20 units pass, 21 fail. A character outside the basic plane, as many
// emoji are, counts two, so ten of them fit in a name and eleven do not. The last limit is on the
// JSON text, not on what was typed: [{"key":"a","value":"b"}] takes 25 of the 200 units for two
// typed characters.
std::optional<std::string> remarkCheckFailure(const std::string& name, const std::string& phone,
                                              const std::string& othersText) {
  if (core::utf16Length(name) > kRemarkFieldMaxLength) return std::string(kRemarkNameTooLong);
  if (core::utf16Length(phone) > kRemarkFieldMaxLength) return std::string(kRemarkPhoneTooLong);
  if (core::utf16Length(othersText) > kRemarkOthersMaxLength) {
    return std::string(kRemarkOthersTooLong);
  }
  return std::nullopt;
}

ContactRemarksPage::ContactRemarksPage(core::Container& container, std::string chatId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      container_(container),
      chatId_(std::move(chatId)),
      pairRows_(Gtk::ORIENTATION_VERTICAL, 4) {
  ui::ensureDialogCss();
  ui::ensureKitCss("contact-remarks", remarksPageCss);
  get_style_context()->add_class("remarks-page");
  set_size_request(kRemarksPageWidth, -1);

  // Filled once: later publishes of the record keep what the user typed.
  const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, chatId_)->state();
  // Must be set before rebuildPairs() below, which draws one row for each element.
  pairs_ = remarkPairsOf(info.remarkOther);
  name_ = remarkEntry(info.remarkName, "备注名", "备注名", kRemarkFieldWidth);
  phone_ = remarkEntry(info.remarkPhone, "手机号", "手机号", kRemarkFieldWidth);
  pack_start(*remarkLabelledRow("备注名", *name_), Gtk::PACK_SHRINK);
  pack_start(*remarkLabelledRow("手机号", *phone_), Gtk::PACK_SHRINK);
  // The pairs have a box of their own, so rebuilding them leaves the name and phone entries and
  // their text alone.
  pack_start(pairRows_, Gtk::PACK_SHRINK);

  auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  addRow->get_style_context()->add_class("remarks-row");
  auto* add = remarkIconButton("list-add-symbolic", "添加其他备注");
  // This button lies outside pairRows_, so the rows can be rebuilt during its click, unlike with
  // the remove buttons.
  add->signal_clicked().connect([this] { addPair(); });
  addRow->pack_start(*add, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>(kRemarkAddHint);
  hint->get_style_context()->add_class("remarks-hint");
  hint->set_xalign(0);
  hint->set_line_wrap(true);
  addRow->pack_start(*hint, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*addRow, Gtk::PACK_SHRINK);

  auto* saveButton = Gtk::make_managed<Gtk::Button>("保存");
  saveButton->get_style_context()->add_class("pill-confirm");
  saveButton->set_size_request(kRemarkSaveWidth, kRemarkSaveHeight);
  saveButton->set_halign(Gtk::ALIGN_CENTER);
  saveButton->set_margin_top(12);
  saveButton->signal_clicked().connect([this] { save(); });
  pack_start(*saveButton, Gtk::PACK_SHRINK);

  rebuildPairs();
  show_all();
}

// Rows are all made anew because their handlers hold a fixed index. After removing pair 1 of 0, 1,
// 2, the old row 2 would still write to pairs_[2], which is gone; rebuilt, it writes to pairs_[1].
void ContactRemarksPage::rebuildPairs() {
  for (Gtk::Widget* child : pairRows_.get_children()) {
    pairRows_.remove(*child);
    delete child;
  }
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->get_style_context()->add_class("remarks-row");
    auto* key = remarkEntry(pairs_[i].key, "", "备注项" + std::to_string(i + 1), kRemarkKeyWidth);
    // Lowers the entry's own default width, which would otherwise outweigh the narrow width
    // requested for it.
    key->set_width_chars(1);
    // Connected after the text is set, so filling the row does not fire it. Writing each edit back
    // at once is what lets a rebuild keep typed text.
    key->signal_changed().connect([this, i, key] { pairs_[i].key = key->get_text(); });
    auto* value =
        remarkEntry(pairs_[i].value, "", "备注内容" + std::to_string(i + 1), kRemarkValueWidth);
    value->set_width_chars(1);
    value->signal_changed().connect([this, i, value] { pairs_[i].value = value->get_text(); });
    auto* remove = remarkIconButton("window-close-symbolic", "删除备注" + std::to_string(i + 1));
    // Rebuilt once the click is over: the button is one of the rows taken down.
    std::weak_ptr<bool> alive = alive_;
    remove->signal_clicked().connect([this, i, alive] {
      Glib::signal_idle().connect_once([this, i, alive] {
        // The page may be gone by the time the idle call runs; alive_ dies with it, so `this` is
        // used only if the lock succeeds.
        if (alive.lock()) removePair(i);
      });
    });
    row->pack_start(*key, Gtk::PACK_SHRINK);
    row->pack_start(*value, Gtk::PACK_SHRINK);
    row->pack_start(*remove, Gtk::PACK_SHRINK);
    pairRows_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  pairRows_.show_all();
}

void ContactRemarksPage::addPair() {
  pairs_.push_back({});
  rebuildPairs();
}

void ContactRemarksPage::removePair(std::size_t index) {
  // Removals wait in the idle queue, so an index can be past the end when its turn comes.
  if (index >= pairs_.size()) return;
  pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(index));
  rebuildPairs();
}

void ContactRemarksPage::save() {
  if (saving_) return;
  tasks_.spawn(runSave());
}

// The texts are copied before the request; typing on while it runs does not change what is
// published afterwards.
core::Task<void> ContactRemarksPage::runSave() {
  const std::string name = name_->get_text();
  const std::string phone = phone_->get_text();
  const std::string others = remarkOthersText(pairs_);
  if (auto failure = remarkCheckFailure(name, phone, others)) {
    app::showToast(*failure);
    co_return;
  }
  // Set only after the length check, so a refused text does not block the next click. Each way out
  // of the request has to clear it again, or save() would ignore clicks from then on.
  saving_ = true;
  std::string body;
  try {
    auto call = saveUserRemarks(chatId_, name, phone, others);
    body = co_await std::move(call);
  } catch (const std::exception& e) {
    // A failed request is only logged; the page keeps its input and can be saved again.
    core::appLog(std::string("[remarks] save: ") + e.what());
    saving_ = false;
    co_return;
  }
  saving_ = false;
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) co_return;
  auto code = answer.find("code");
  // Only the integer 1 counts as accepted; a missing code or the string "1" ends here, with a
  // toast if the answer brings a message.
  if (code == answer.end() || !code->is_number_integer() || code->get<int>() != 1) {
    auto msg = answer.find("msg");
    if (msg != answer.end() && msg->is_string()) app::showToast(msg->get<std::string>());
    co_return;
  }
  app::showToast(kRemarksSaved);
  // Local copies, so that the steps from here to the closing of the page read none of its members.
  core::Container& container = container_;
  const std::string chatId = chatId_;
  auto notifier = container.get(chat::chatInfoProvider, chatId);
  // Starts from the current state, so the fields other than the three remarks keep their values.
  chat::ChatInfo info = notifier->state();
  info.remarkName = name;
  info.remarkPhone = phone;
  info.remarkOther = others;
  chat::updateChatInfo(*notifier, info);
  // Clearing the remark name gives the conversation the friend's own name back.
  container.get(conversations::conversationListProvider)
      ->renameConversation(chatId, name.empty() ? info.name : name);
  // Closes this page (the drawer takes it down once the loop is idle).
  container.get(chat::chatInfoSubPanelProvider)->set("");
  container.get(chat::chatInfoPanelProvider)->set("");
}

void installContactRemarks() {
  // Each call of the factory builds a new page, so its fields start from the ChatInfo of that
  // moment. The page keeps a reference to the container, which must outlive it.
  chat::registerChatInfoSideView(
      chat::kPanelRemarkSetting,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<ContactRemarksPage>(c, a.chatId);
      });
}

}  // namespace contacts
