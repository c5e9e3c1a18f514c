/*
 * Shows a form answer as a grid of selectable labels and copies either the user's selection or all
 * rows. The constructor parses the fields once, and each build for an open chat makes new cells
 * from them and hooks watchSelection() to every cell. The hooks keep the last non-empty selection
 * in selection_, which copiedText() prefers over the rows. A rebuild replaces the cells but leaves
 * selection_ as it is.
 */
#include "features/chat/views/form_message_bubble.h"

#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cstdlib>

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

Gtk::Widget* buildFormRows(const std::vector<nlohmann::ordered_json>& fields, bool,
                           std::vector<Gtk::Label*>* cells) {
  // The side's colour comes from the frame's class (own or not).
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  // Both columns wrap. The label's natural width is held to one character, so its size request
  // sets the column, and the value expands into the rest.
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
  // The fields must be ready before start(), which may already build the rows. They are read from
  // message_ because the parameter has been moved from.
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
  // The cells are new in each build, so each build has to connect them again.
  for (Gtk::Label* cell : cells_) watchSelection(*cell);
  packInMessageMenu(frame, [this] { copySelection(); });
}

void FormMessageBubble::watchSelection(Gtk::Label& cell) {
  auto changed = [this, &cell] {
    int start = 0;
    int end = 0;
    // A selection that collapses, for example by a click elsewhere in the label, must not erase
    // the text remembered for copying.
    if (!cell.get_selection_bounds(start, end) || start == end) return;  // keeps the last one
    const Glib::ustring text = cell.get_text();
    // The bounds are character offsets and Glib::ustring counts characters too; bytes would cut
    // Chinese text in the wrong place. Bounds 2 and 5 take three characters from offset 2.
    selection_ = text.substr(std::min(start, end), std::abs(end - start));
  };
  // Either end of the selection can move alone, so both properties are watched.
  cell.property_cursor_position().signal_changed().connect(changed);
  cell.property_selection_bound().signal_changed().connect(changed);
}

std::string FormMessageBubble::copiedText() const {
  // Without any selection so far, the text is the shown rows as "label：value" lines.
  return selection_.empty() ? formRowsText(fields_) : selection_;
}

void FormMessageBubble::copySelection() { ui::copyText(copiedText()).detach(); }

}  // namespace chat
