/*
 * Turns a JSON form definition into a dialog of label-and-control rows and hands the edited form
 * back as JSON. The constructor first has the definition parsed into `values_`, then buildRow()
 * finds each field's record and buildControl() picks the control for its type. A control starts
 * from its record and writes every change straight back through a reference, so there is no
 * separate gathering step at the end. Sending serialises the records as they stand. `done_` is
 * shared by both buttons, so one dialog ends just once, either sent or closed.
 */
#include "features/composer/views/form_instruction_dialog.h"

#include <gtkmm.h>

#include "ui/common/kit_css.h"
#include "ui/controls/form_choices.h"
#include "ui/dialogs/dialog_host.h"

namespace composer {

namespace {

constexpr int kFormDialogWidth = 500;
// The widths must add up to no more than kFormDialogWidth: label 110 + text box 330 + side margins
// 2 * 20 = 480 of 500.
constexpr int kFormLabelWidth = 110;
// Both cuts are taken from the window's height: at 800 the dialog asks for 700 and its list for
// 600, which leaves 100 for the buttons and their margins.
constexpr int kFormDialogHeightCut = 100;
constexpr int kFormListHeightCut = 200;
constexpr int kFormMinListHeight = 120;
constexpr int kFormRowGap = 14;
constexpr int kFormTextBoxWidth = 330;
constexpr int kFormTextBoxHeight = 36;
constexpr int kFormWrapWidth = 310;
constexpr int kFormTextAreaMinLines = 2;
constexpr int kFormTextAreaMaxLines = 20;
// The button size is repeated in the CSS as min-width and min-height, and the 17px radius there is
// half of the height, which gives round ends. Change them together.
constexpr int kFormButtonWidth = 106;
constexpr int kFormButtonHeight = 34;
constexpr int kFormButtonGap = 120;
constexpr int kFormButtonsBottom = 20;
constexpr char kFormColon[] = "：";

// The colours are named ones (@primary, @accent and so on), so the palette argument stays unused.
// The "outlined" and "filled" rules belong to the `look` names passed to formButton().
void addFormCss() {
  ui::ensureKitCss("form-instruction-dialog", [](const ui::AppPalette&) {
    return std::string(
        ".form-dialog { background-color: @dialogSurface; border-radius: 12px; "
        "box-shadow: 0 4px 16px alpha(black, 0.18); }\n"
        ".form-dialog-list, .form-dialog-list viewport { background-color: transparent; }\n"
        ".form-label { font-size: 15px; font-weight: 500; color: @textPrimary; }\n"
        ".form-newer { font-size: 14px; color: @textMuted; }\n"
        ".form-option { color: @textPrimary; }\n"
        ".form-entry, .form-textarea { font-size: 13px; border: 1px solid #DCDCDC; "
        "background-color: @inputBackground; color: @inputText; box-shadow: none; }\n"
        ".form-entry { border-radius: 4px; }\n"
        ".form-textarea { border-radius: 3px; padding: 4px 6px; }\n"
        ".form-textarea textview, .form-textarea textview text { background-color: "
        "@inputBackground; color: @inputText; font-size: 13px; }\n"
        ".form-select button { background-image: none; background-color: @inputBackground; "
        "color: @inputText; border: 1px solid #DCDCDC; box-shadow: none; text-shadow: none; }\n"
        ".form-entry:focus, .form-textarea.focused { border-color: @accent; }\n"
        ".form-entry placeholder, .form-hint { color: #9CA3AF; font-size: 13px; }\n"
        ".form-switch { min-width: 38px; min-height: 18px; }\n"
        ".form-switch slider { min-width: 18px; min-height: 18px; }\n"
        ".form-button { min-height: 34px; min-width: 106px; padding: 0; border-radius: 17px; "
        "font-size: 14px; box-shadow: none; }\n"
        ".form-button.outlined { background-image: none; background-color: transparent; "
        "border: 1px solid @accent; color: @accent; }\n"
        ".form-button.filled { border: none; color: white; "
        "background-image: linear-gradient(to right, @primary, @accent); }\n");
  });
}

void addClass(Gtk::Widget& w, const char* cls) { w.get_style_context()->add_class(cls); }

// Null, numbers and other non-strings become empty text, where a plain get<std::string>() would
// throw.
std::string textOf(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A one-line box: the record's value, every edit the whole text.
Gtk::Widget* inputControl(const nlohmann::json& field, nlohmann::ordered_json& record,
                          const std::string& name) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  addClass(*entry, "form-entry");
  entry->set_size_request(kFormTextBoxWidth, kFormTextBoxHeight);
  // Filled before signal_changed is connected, so showing the initial value does not count as an
  // edit: a value that was not a string stays as it was in the record until the user types.
  entry->set_text(textOf(record["value"]));
  entry->set_placeholder_text(formPropText(field, "placeholder"));
  entry->get_accessible()->set_name(name);
  // The record is held by reference and must outlive the entry. raw() yields the UTF-8 std::string
  // that the JSON value stores.
  entry->signal_changed().connect([entry, &record] { record["value"] = entry->get_text().raw(); });
  return entry;
}

// A box of 2 to 20 lines with the hint over it while empty.
Gtk::Widget* textAreaControl(const nlohmann::json& field, nlohmann::ordered_json& record,
                             const std::string& name) {
  auto* area = ui::hintedTextArea(
      {"form-textarea", "form-hint", kFormTextAreaMinLines, kFormTextAreaMaxLines},
      textOf(record["value"]), formPropText(field, "placeholder"), name,
      [&record](const std::string& text) { record["value"] = text; });
  // Only the width is fixed; -1 leaves the height to the text area, so that it can follow its line
  // limits.
  area->set_size_request(kFormTextBoxWidth, -1);
  return area;
}

// The box that radio buttons and ticks flow in. Options break onto a new line by the width they
// need: 64 per line lifts GTK's default limit of 7, and without homogeneous sizing a short option
// does not take the width of the longest.
Gtk::FlowBox* wrapBox() {
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_size_request(kFormWrapWidth, -1);
  flow->set_max_children_per_line(64);
  flow->set_homogeneous(false);
  flow->set_halign(Gtk::ALIGN_START);
  return flow;
}

// One button per option; none chosen while selectIndex is -1.
Gtk::Widget* radioControl(const nlohmann::json& field, nlohmann::ordered_json& record) {
  const auto options = formFieldOptions(field);
  // selectIndex must already hold a number, because get<int>() throws on null or text. The
  // callback takes its own copy of `options`, as the local one is gone by the time of a click.
  return ui::radioChoices(*wrapBox(), options, record["selectIndex"].get<int>(), "form-option",
                          [&record, options](std::size_t i) {
                            // Index and text are written together so that the two never disagree:
                            // with options A, B, C a click on C stores 2 and "C".
                            record["selectIndex"] = static_cast<int>(i);
                            record["selectValue"] = options[i];
                          });
}

// A drop-down that finds its initial row by the text in selectValue, not by selectIndex. When no
// option equals that text the combo opens with nothing chosen, and the record stays untouched
// until the user picks.
Gtk::Widget* selectControl(const nlohmann::json& field, nlohmann::ordered_json& record,
                           const std::string& name) {
  const auto options = formFieldOptions(field);
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
  for (const auto& o : options) combo->append(o);
  const std::string shown = textOf(record["selectValue"]);
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] == shown) {
      // Done before signal_changed is connected below, so the preset choice is not written back.
      // The first equal option wins.
      combo->set_active(static_cast<int>(i));
      break;
    }
  }
  combo->set_halign(Gtk::ALIGN_START);
  addClass(*combo, "form-select");
  combo->get_accessible()->set_name(name);
  combo->signal_changed().connect([combo, &record, options] {
    // A negative row number means that no row is active; the record then keeps its last choice.
    if (combo->get_active_row_number() < 0) return;
    const std::string text = combo->get_active_text().raw();
    int index = 0;
    while (index < static_cast<int>(options.size()) && options[index] != text) ++index;
    // The index is found again from the chosen text, in the same option order the combo was filled
    // with: for A, B, C the text "B" gives 1.
    record["selectIndex"] = index;
    record["selectValue"] = text;
  });
  return combo;
}

// The record's value must be a boolean, since get<bool>() throws on anything else. Listening to
// the `active` property catches a change by click, drag or key alike, and the centre alignment
// keeps the switch from being stretched to the row's height.
Gtk::Widget* switchControl(nlohmann::ordered_json& record, const std::string& name) {
  auto* sw = Gtk::make_managed<Gtk::Switch>();
  addClass(*sw, "form-switch");
  sw->set_active(record["value"].get<bool>());
  sw->set_halign(Gtk::ALIGN_START);
  sw->set_valign(Gtk::ALIGN_CENTER);
  sw->get_accessible()->set_name(name);
  sw->property_active().signal_changed().connect(
      [sw, &record] { record["value"] = sw->get_active(); });
  return sw;
}

// selectStatus is read as a list of booleans in option order, for example [true, false, true]
// ticks the first and third of three. Later changes go through setCheckboxStatus(), which gets the
// options too, so the record is not edited here directly.
Gtk::Widget* checkboxControl(const nlohmann::json& field, nlohmann::ordered_json& record) {
  const auto options = formFieldOptions(field);
  auto* flow = wrapBox();
  std::vector<bool> ticked;
  for (const auto& status : record["selectStatus"]) ticked.push_back(status.get<bool>());
  ui::checkChoices(*flow, options, ticked, "form-option",
                   [&record, options](std::size_t i, bool checked) {
                     setCheckboxStatus(record, options, i, checked);
                   });
  return flow;
}

// `look` is the CSS class that sets the style, "outlined" or "filled". The button is managed, so
// the box it is packed into owns it.
Gtk::Button* formButton(const char* text, const char* look, std::function<void()> pressed) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  addClass(*button, "form-button");
  addClass(*button, look);
  button->set_size_request(kFormButtonWidth, kFormButtonHeight);
  button->signal_clicked().connect(std::move(pressed));
  return button;
}

}  // namespace

// `values_` is filled in the initialiser list because the rows built in the body refer to its
// fields and records. Both heights have a floor: with a height of 0 the dialog asks for 0 and the
// list for 120, so the rows stay reachable by scrolling.
FormInstructionDialog::FormInstructionDialog(std::string customJson,
                                             std::function<void(std::string)> onSend,
                                             std::function<void()> onClose, int height)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      onSend_(std::move(onSend)),
      onClose_(std::move(onClose)),
      values_(buildFormValueRecords(customJson)) {
  addFormCss();
  addClass(*this, "form-dialog");
  set_size_request(kFormDialogWidth, std::max(0, height - kFormDialogHeightCut));

  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  rows->set_margin_start(20);
  rows->set_margin_end(20);
  for (std::size_t i = 0; i < values_.fields.size(); ++i) {
    rows->pack_start(*buildRow(i), Gtk::PACK_SHRINK);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  addClass(*scroll, "form-dialog-list");
  // There is no sideways scrolling, so the rows have to fit the dialog's width; only a form that
  // is too tall gets a scrollbar.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_size_request(-1, std::max(kFormMinListHeight, height - kFormListHeightCut));
  scroll->add(*rows);
  // The list takes all spare height, which keeps the buttons, packed from the end, at the bottom
  // even when the form has few rows.
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kFormButtonGap);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->set_margin_bottom(kFormButtonsBottom);
  buttons->set_margin_top(kFormButtonsBottom);
  buttons->pack_start(*formButton(kFormCloseText, "outlined", [this] { closeFormDialog(); }),
                      Gtk::PACK_SHRINK);
  buttons->pack_start(*formButton(kFormSendText, "filled", [this] { submitFormDialog(); }),
                      Gtk::PACK_SHRINK);
  pack_end(*buttons, Gtk::PACK_SHRINK);
  show_all();
}

// `index` counts fields, not records. A field without a record, or whose type buildControl() does
// not know, still gets its row, with the "newer version" text in place of a control.
Gtk::Widget* FormInstructionDialog::buildRow(std::size_t index) {
  const nlohmann::json& field = values_.fields[index];
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  row->set_margin_top(kFormRowGap);
  // value() throws on anything but an object, so each level is checked first. A missing or
  // non-string label ends as empty text, and the row then shows only the colon.
  nlohmann::json label =
      field.is_object() && field.contains("propsValue") && field["propsValue"].is_object()
          ? field["propsValue"].value("label", nlohmann::json())
          : nlohmann::json();
  const std::string labelText = label.is_string() ? label.get<std::string>() : std::string();
  auto* title = Gtk::make_managed<Gtk::Label>(labelText + kFormColon);
  addClass(*title, "form-label");
  title->set_xalign(0);
  title->set_valign(Gtk::ALIGN_START);
  title->set_margin_top(6);
  title->set_line_wrap(true);
  // One character as the widest natural size makes the size request of 110 decide the width, so a
  // long label wraps instead of pushing the control to the right.
  title->set_max_width_chars(1);
  title->set_size_request(kFormLabelWidth, -1);
  row->pack_start(*title, Gtk::PACK_SHRINK);
  // recordOf maps a field to its record, and a negative entry means none. With recordOf {0, -1, 1}
  // the third field edits records[1], so `index` must not be used on `records`.
  const int record = values_.recordOf[index];
  Gtk::Widget* control = nullptr;
  if (record >= 0) control = buildControl(index, values_.records[record]);
  if (!control) {
    auto* newer = Gtk::make_managed<Gtk::Label>(kFormNewerVersionText);
    addClass(*newer, "form-newer");
    newer->set_xalign(0);
    control = newer;
  }
  // Replaces the vertical alignment a control set for itself, so that all sit in the middle of
  // their row.
  control->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*control, Gtk::PACK_SHRINK);
  return row;
}

// Type names are compared exactly, and null tells buildRow() to show the "newer version" text. A
// new type needs a branch here and a record whose keys the control reads: `value` for text and
// switch, selectIndex and selectValue for a single choice, selectStatus for ticks.
Gtk::Widget* FormInstructionDialog::buildControl(std::size_t index,
                                                 nlohmann::ordered_json& record) {
  // The records never move after opening: the controls keep references to them.
  const nlohmann::json& field = values_.fields[index];
  const std::string type = formFieldType(field);
  const std::string name = formPropText(field, "label");
  if (type == "input") return inputControl(field, record, name);
  if (type == "textarea") return textAreaControl(field, record, name);
  if (type == "radio") return radioControl(field, record);
  if (type == "select") return selectControl(field, record, name);
  if (type == "switch") return switchControl(record, name);
  if (type == "checkbox") return checkboxControl(field, record);
  return nullptr;
}

// `done_` is set before the callbacks run, so a second click, or a callback that comes back here,
// does nothing. The form is handed over before the layer closes.
void FormInstructionDialog::submitFormDialog() {
  if (done_) return;
  done_ = true;
  // Copied to locals because a callback may lead to the dialog being destroyed; from here on no
  // member is read after `send` has run.
  auto send = onSend_;
  auto close = closeDialog;
  if (send) send(formJsonOf(values_.records));
  if (close) close();
}

// The counterpart of submitFormDialog() with the same guard: after a send this does nothing, so
// onClose is not called as well. The callbacks are copied first for the same reason.
void FormInstructionDialog::closeFormDialog() {
  if (done_) return;
  done_ = true;
  auto onClose = onClose_;
  auto close = closeDialog;
  if (onClose) onClose();
  if (close) close();
}

// The height is measured once, at opening, and is 0 when `context` has no toplevel, where the
// list's minimum applies.
std::shared_ptr<ui::DialogRoute> openFormInstructionDialog(Gtk::Widget& context,
                                                           std::string customJson,
                                                           std::function<void(std::string)> onSend,
                                                           std::function<void()> onClose) {
  int height = 0;
  if (auto* top = context.get_toplevel()) height = top->get_allocated_height();
  ui::ModalOptions options;
  options.barrierDismissible = false;
  options.maxWidth = kFormDialogWidth;
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        // The builder captures by reference and moves the arguments out, so it can be run only
        // once and only before this function returns.
        auto* dialog = Gtk::make_managed<FormInstructionDialog>(
            std::move(customJson), std::move(onSend), std::move(onClose), height);
        // Set after construction, which is early enough: it is read only when a button is pressed.
        dialog->closeDialog = ui::popWith(route);
        return dialog;
      },
      options);
}

}  // namespace composer
