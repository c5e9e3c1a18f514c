#include "features/composer/paste_text.h"

#include <gtkmm/clipboard.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/textbuffer.h>

#include <algorithm>

#include "core/text/utf8.h"
#include "features/chat/message_edit_dialog.h"

namespace composer {

namespace {

// Targets whose bytes are UTF-8 text as they stand. Plain "text/plain" is read the same
// way: the programs that offer it write UTF-8 there, and GTK would read it as ASCII and
// drop any Chinese text.
bool pasteRawUtf8Target(const std::string& target) {
  return target == "text/plain;charset=utf-8" || target == "UTF8_STRING" || target == "text/plain";
}

std::string pastedTextOf(const Gtk::SelectionData& data) {
  if (data.get_length() < 0) return {};
  if (pasteRawUtf8Target(data.get_target())) {
    const guchar* bytes = data.get_data();
    if (!bytes) return {};
    std::string text(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(data.get_length()));
    // Some owners count the closing NUL.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return core::validText(text);
  }
  return core::validText(data.get_text().raw());
}

void pasteInPlaceOfSelection(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const std::string& text) {
  buffer->begin_user_action();
  buffer->erase_selection(true, true);
  buffer->insert_at_cursor(text);
  buffer->end_user_action();
}

}  // namespace

const std::vector<std::string>& plainTextTargets() {
  static const std::vector<std::string> targets = {
      "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT", "COMPOUND_TEXT"};
  return targets;
}

void pasteClipboardText(const Glib::RefPtr<Gtk::TextBuffer>& buffer) {
  if (!buffer) return;
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  clipboard->request_targets([clipboard, buffer](const std::vector<Glib::ustring>& offered) {
    const auto& wanted = plainTextTargets();
    auto pick = std::find_if(wanted.begin(), wanted.end(), [&](const std::string& target) {
      return std::find(offered.begin(), offered.end(), target) != offered.end();
    });
    if (pick == wanted.end()) return;
    clipboard->request_contents(*pick, [buffer](const Gtk::SelectionData& data) {
      const std::string text = pastedTextOf(data);
      if (!text.empty()) pasteInPlaceOfSelection(buffer, text);
    });
  });
}

void installPasteText() { chat::messageEditSlots().pasteClipboardText = &pasteClipboardText; }

}  // namespace composer
