#include "features/chat/views/form_message_bubble.h"

#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cstdlib>

#include "core/text/json_text.h"
#include "ui/common/kit_css.h"
#include "ui/platform/clipboard.h"

namespace chat {

namespace {

constexpr int kFormFreeRight = 50;

std::string formBubbleCss(const ui::AppPalette&) {
  return R"(
.form-bubble { background-color: @surface; border-radius: 0 12px 12px 12px; padding: 10px 12px;
  margin-top: 4px; }
.form-bubble.own { background-color: @accent; border-radius: 12px 0 12px 12px; }
.form-cell { font-size: 14px; color: @textPrimary; }
.form-bubble.own .form-cell { color: @surface; }
)";
}

// A text of the field, or none when the key is missing or not a text.
const std::string* formText(const nlohmann::ordered_json& field, const char* key) {
  if (!field.is_object()) return nullptr;
  auto it = field.find(key);
  if (it == field.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

Gtk::Label* formCell(const std::string& text) {
  auto* cell = Gtk::make_managed<Gtk::Label>(text);
  cell->get_style_context()->add_class("form-cell");
  cell->set_xalign(0);
  cell->set_yalign(0);
  cell->set_valign(Gtk::ALIGN_START);
  cell->set_selectable(true);
  cell->set_can_focus(false);  // a selection, not a tab stop in every bubble
  return cell;
}

}  // namespace

std::vector<nlohmann::ordered_json> formFields(const std::string& formJson) {
  std::vector<nlohmann::ordered_json> fields;
  if (formJson.empty() || formJson == "null") return fields;
  nlohmann::ordered_json parsed = core::parseOrderedJson(formJson);
  if (!parsed.is_object()) return fields;  // a discarded parse is not an object either
  for (auto& [key, value] : parsed.items()) fields.push_back(std::move(value));
  return fields;
}

std::string formFieldValueText(const nlohmann::ordered_json& field) {
  const std::string* type = formText(field, "type");
  if (!type) return {};
  if (*type == "input") {
    const std::string* value = formText(field, "value");
    return value ? *value : kFormNotFilled;
  }
  if (*type == "textarea") {
    const std::string* value = formText(field, "value");
    return value && !value->empty() ? *value : kFormNotFilled;
  }
  if (*type == "radio" || *type == "select") {
    const std::string* value = formText(field, "selectValue");
    return value && !value->empty() ? *value : kFormNotChosen;
  }
  if (*type == "switch") {
    auto it = field.find("value");
    return it != field.end() && it->is_boolean() && it->get<bool>() ? kFormYes : kFormNo;
  }
  if (*type == "checkbox") {
    std::string joined;
    auto it = field.find("selectValues");
    if (it != field.end() && it->is_array()) {
      bool first = true;
      for (const auto& v : *it) {
        if (!first) joined += "，";
        first = false;
        if (v.is_string()) joined += v.get<std::string>();
      }
    }
    // Only separators: the values were all empty.
    std::string bare = joined;
    for (std::string::size_type at; (at = bare.find("，")) != std::string::npos;) {
      bare.erase(at, std::string("，").size());
    }
    return bare.empty() ? kFormNotChosen : joined;
  }
  return {};
}

std::string formFieldLabelText(const nlohmann::ordered_json& field) {
  const std::string* label = formText(field, "label");
  return (label ? *label : std::string()) + "：";
}

std::string formRowsText(const std::vector<nlohmann::ordered_json>& fields) {
  std::string text;
  for (const auto& field : fields) {
    if (!text.empty()) text += "\n";
    text += formFieldLabelText(field) + formFieldValueText(field);
  }
  return text;
}

Gtk::Widget* buildFormRows(const std::vector<nlohmann::ordered_json>& fields, bool,
                           std::vector<Gtk::Label*>* cells) {
  // The side's colour comes from the frame's class (own or not).
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(kFormRowSpacing);
  int row = 0;
  for (const auto& field : fields) {
    Gtk::Label* label = formCell(formFieldLabelText(field));
    label->set_size_request(kFormLabelWidth, -1);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_max_width_chars(1);
    Gtk::Label* value = formCell(formFieldValueText(field));
    value->set_line_wrap(true);
    value->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    value->set_hexpand(true);
    grid->attach(*label, 0, row);
    grid->attach(*value, 1, row);
    if (cells) {
      cells->push_back(label);
      cells->push_back(value);
    }
    ++row;
  }
  return grid;
}

FormMessageBubble::FormMessageBubble(core::Container& container, core::MessageItem message)
    : ContentBubble(container, std::move(message), nlohmann::json()) {
  ui::ensureKitCss("chat-form-bubble", formBubbleCss);
  fields_ = formFields(message_.content.formjson());
  start();
}

void FormMessageBubble::buildFor(const conversations::ConversationRow&) {
  cells_.clear();
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("form-bubble");
  if (own_) frame->get_style_context()->add_class("own");
  if (!own_) frame->set_margin_end(kFormFreeRight);
  frame->pack_start(*buildFormRows(fields_, own_, &cells_), Gtk::PACK_SHRINK);
  for (Gtk::Label* cell : cells_) watchSelection(*cell);
  packInMessageMenu(frame, [this] { copySelection(); });
}

void FormMessageBubble::watchSelection(Gtk::Label& cell) {
  auto changed = [this, &cell] {
    int start = 0;
    int end = 0;
    if (!cell.get_selection_bounds(start, end) || start == end) return;  // keeps the last one
    const Glib::ustring text = cell.get_text();
    selection_ = text.substr(std::min(start, end), std::abs(end - start));
  };
  cell.property_cursor_position().signal_changed().connect(changed);
  cell.property_selection_bound().signal_changed().connect(changed);
}

std::string FormMessageBubble::copiedText() const {
  return selection_.empty() ? formRowsText(fields_) : selection_;
}

void FormMessageBubble::copySelection() { ui::copyText(copiedText()).detach(); }

}  // namespace chat
