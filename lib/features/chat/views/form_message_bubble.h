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

namespace Gtk {
class Label;
}

namespace chat {

inline constexpr int kFormLabelWidth = 100;
inline constexpr int kFormRowSpacing = 5;
inline constexpr char kFormNotFilled[] = "未填写";
inline constexpr char kFormNotChosen[] = "未选择";
inline constexpr char kFormYes[] = "是";
inline constexpr char kFormNo[] = "否";

// The field objects of a form answer, in text order; empty for "", "null", broken JSON and
// JSON that is not an object.
std::vector<nlohmann::ordered_json> formFields(const std::string& formJson);
// The value cell of one field, by its "type".
std::string formFieldValueText(const nlohmann::ordered_json& field);
// The label cell: the field's "label" and "：" ("：" alone without a label).
std::string formFieldLabelText(const nlohmann::ordered_json& field);
// "label：value" lines, one per field.
std::string formRowsText(const std::vector<nlohmann::ordered_json>& fields);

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
