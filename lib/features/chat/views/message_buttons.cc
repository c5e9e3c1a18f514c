/*
 * Lays out a message's bot buttons in centred lines and carries out the one pressed.
 * MessageButtonsRow takes its lines from buttonLines() and ties each button to onButtonPressed()
 * with that button's own JSON entry. There the entry is checked and, by its action type, a link is
 * opened, a value copied or the click reported. Copying and reporting run as detached tasks that
 * hold their data by value.
 */
#include "features/chat/views/message_buttons.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "features/chat/button_report.h"
#include "features/chat/views/text_bubble_style.h"
#include "features/conversations/current_chat.h"
#include "ui/platform/clipboard.h"

namespace chat {

namespace {

enum ActionType : int { kOpenUrl = 1, kCopyValue = 2, kReportClick = 3 };

core::Task<void> reportAndDrop(std::string msgId, proto::ChatType chatType, std::string chatId,
                               std::string senderId, std::string value) {
  // The answer, success or the network-error response, changes nothing.
  auto report = reportButtonClick(std::move(msgId), chatType, std::move(chatId),
                                  std::move(senderId), std::move(value));
  co_await std::move(report);
}

// Gives null for a missing key, for a value that is not text, such as 5, and for an entry that is
// not an object. The pointer leads into `button`, so it is valid only while that JSON lives
// unchanged.
const std::string* textField(const nlohmann::json& button, const char* key) {
  auto it = button.find(key);
  if (it == button.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

core::Task<void> copyWithToast(std::string text) {
  // A copy that did not reach the clipboard is not reported as done.
  const bool copied = co_await ui::copyText(std::move(text));
  if (copied) app::showToast(kCopiedToast);
}

void onButtonPressed(core::Container& container, const core::MessageItem& message,
                     const nlohmann::json& button) {
  if (!button.is_object()) return;
  auto action = button.find("actionType");
  if (action == button.end() || !action->is_number_integer()) return;
  // Read as long long so that a huge number is not cut down to a known action: 4294967298 would
  // become 2 in a 32-bit int.
  switch (action->get<long long>()) {
    case kOpenUrl:
      if (const std::string* url = textField(button, "url")) app::openLink(*url);
      break;
    case kCopyValue:
      if (const std::string* value = textField(button, "value")) copyWithToast(*value).detach();
      break;
    case kReportClick: {
      const std::string* value = textField(button, "value");
      // The chat is the one open at the press, not when the row was built; with none open no
      // report is sent.
      const conversations::ConversationRow chat = conversations::currentChat(container);
      if (!value || !chat) return;
      reportAndDrop(message.msgId, chat->chatType, chat->chatId, message.senderId, *value).detach();
      break;
    }
    default:
      break;
  }
}

MessageButtonsRow::MessageButtonsRow(core::Container& container, core::MessageItem message,
                                     const nlohmann::json& buttons)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), message_(std::move(message)) {
  addTextBubbleCss();
  auto style = get_style_context();
  style->add_class("message-buttons");
  const bool own = message_.position == kOwnPosition;
  style->add_class(own ? "own" : "received");
  // Only the user's own text messages get this class; other own content types keep the plain "own"
  // look.
  if (own && message_.contentType == proto::CONTENT_TYPE_TEXT) style->add_class("on-accent");
  for (const ButtonLine& entries : buttonLines(buttons)) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    line->get_style_context()->add_class("message-buttons-line");
    if (entries.row) line->get_style_context()->add_class("row");
    line->set_halign(Gtk::ALIGN_CENTER);
    std::vector<Gtk::Button*> shown;
    for (const nlohmann::json& entry : entries.buttons) {
      // A button without a usable text is still shown, with an empty label.
      const std::string* text = textField(entry, "text");
      auto* button = Gtk::make_managed<Gtk::Button>(text ? *text : std::string());
      button->get_style_context()->add_class("message-button");
      // The entry is captured by copy because `buttons` belongs to the caller and may be gone by
      // the time of a press; message_ is the row's own copy for the same reason.
      button->signal_clicked().connect(
          [this, entry] { onButtonPressed(container_, message_, entry); });
      line->pack_start(*button, Gtk::PACK_SHRINK);
      shown.push_back(button);
    }
    pack_start(*line, Gtk::PACK_SHRINK);
    lines_.push_back(std::move(shown));
  }
  set_visible(!lines_.empty());
  // Hiding alone would not last: a show_all() on a parent would bring the empty row back.
  set_no_show_all(lines_.empty());
}

}  // namespace chat
