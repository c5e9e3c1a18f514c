// The bubble of a form message: the answers a user gave in a bot instruction's form, one row
// per field (its label, then its value in words), in the order the fields stand in the JSON
// text. Its 复制 copies the last selection inside the bubble, or the shown rows when nothing
// was selected. While no chat is open it is an empty box. Main loop only.
//
//   auto* bubble = Gtk::make_managed<chat::FormMessageBubble>(container, message);
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "features/chat/views/content_bubble.h"
#include "features/chat/views/form_fields.h"

namespace Gtk {
class Label;
}

namespace chat {

inline constexpr int kFormLabelWidth = 100;
inline constexpr int kFormRowSpacing = 5;

// The rows, each kFormRowSpacing below the previous one, in the side's text colour; the
// cells are selectable labels (appended to `cells` when given, label then value per row).
Gtk::Widget* buildFormRows(const std::vector<nlohmann::ordered_json>& fields, bool own,
                           std::vector<Gtk::Label*>* cells = nullptr);

class FormMessageBubble : public ContentBubble {
 public:
  FormMessageBubble(core::Container& container, core::MessageItem message);

  const std::vector<nlohmann::ordered_json>& fields() const { return fields_; }
  const std::vector<Gtk::Label*>& cells() const { return cells_; }
  // What 复制 puts on the clipboard (no toast).
  std::string copiedText() const;
  void copySelection();

 protected:
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override { cells_.clear(); }

 private:
  void watchSelection(Gtk::Label& cell);

  std::vector<nlohmann::ordered_json> fields_;
  std::vector<Gtk::Label*> cells_;
  std::string selection_;  // the last non-empty selection
};

}  // namespace chat
