/*
 * Builds the styled input controls of a bot's settings form and the CSS they share. The builders
 * set the starting value first and connect the callback afterwards, or leave that to the ui
 * helpers for text areas, radios and check boxes, so that filling a control is not mistaken for a
 * user's change. The returned widgets are managed: the container they are added to owns them. The
 * styles apply once addBotSettingsFormCss() has run.
 */
#include "features/bots/views/bot_settings_form_controls.h"

#include <atkmm/object.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <utility>

#include "ui/common/kit_css.h"
#include "ui/controls/form_choices.h"

namespace bots {

namespace {

// High enough that the available width decides where a line wraps; a flow box otherwise stops at 7
// children per line.
constexpr int kChoicesPerLine = 64;
constexpr int kChoiceGap = 4;

void styleWith(Gtk::Widget& widget, const char* cssClass) {
  widget.get_style_context()->add_class(cssClass);
}

Gtk::FlowBox* settingsChoiceFlow() {
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  // The buttons inside hold the choice, so the flow box must not add a selection highlight of its
  // own.
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_max_children_per_line(kChoicesPerLine);
  // Lets a short choice take less room than the longest one.
  flow->set_homogeneous(false);
  flow->set_column_spacing(kChoiceGap);
  flow->set_row_spacing(kChoiceGap);
  flow->set_halign(Gtk::ALIGN_FILL);
  return flow;
}

}  // namespace

void addBotSettingsFormCss() {
  // The palette argument goes unused because the rules refer to colours by name, such as @accent,
  // and contain no literal values.
  ui::ensureKitCss("bot-settings-form", [](const ui::AppPalette&) {
    std::string css;
    css += ".bsf-heading { font-size: 14px; font-weight: bold; color: @textHeading;"
           " margin-top: 10px; margin-bottom: 8px; }\n";
    css += ".bsf-card { border-radius: 10px; border: 1px solid @border; padding: 12px 14px;"
           " background-color: @surface; margin-bottom: 10px; }\n";
    css += ".bsf-card-title { font-size: 14px; font-weight: 600; color: @textPrimary; }\n";
    css += ".bsf-card-id { font-size: 11px; color: @textHint; }\n";
    css += ".bsf-label { font-size: 13px; color: @textPrimary; }\n";
    css += ".bsf-empty { font-size: 13px; color: @textHint; padding: 24px; }\n";
    css += ".bsf-preview { border-radius: 10px; border: 1px dashed @border; padding: 12px 14px;"
           " background-color: @surface; }\n";
    // background-image is cleared because themes often paint a gradient there, which would cover
    // the background colour. The selectors name the node as well as the class to weigh more than a
    // plain class rule.
    css += "entry.bsf-entry { border-radius: 6px; min-height: 32px; background-image: none;"
           " background-color: @inputBackground; border: 1px solid @inputBorder;"
           " box-shadow: none; color: @inputText; font-size: 13px; }\n";
    css += "entry.bsf-entry:focus { border-color: @accent; }\n";
    css += ".bsf-textarea { border-radius: 6px; border: 1px solid @inputBorder;"
           " background-color: @inputBackground; padding: 4px 6px; }\n";
    // The frame around the text view is not the widget that takes the keyboard focus, so the rule
    // matches a class and not the :focus state.
    css += ".bsf-textarea.focused { border-color: @accent; }\n";
    css += ".bsf-textarea textview, .bsf-textarea textview text { background-color:"
           " @inputBackground; color: @inputText; font-size: 13px; }\n";
    css += ".bsf-hint, entry.bsf-entry placeholder { color: @textHint; font-size: 13px; }\n";
    css += ".bsf-choice { color: @textPrimary; font-size: 13px; }\n";
    css += "combobox.bsf-select button { background-image: none; background-color:"
           " @inputBackground; color: @inputText; border: 1px solid @inputBorder;"
           " box-shadow: none; text-shadow: none; border-radius: 6px; min-height: 30px; }\n";
    // Matters for a drop-down built with a hint, which contains an entry beside its button.
    css += "combobox.bsf-select entry { background-image: none; background-color:"
           " @inputBackground; color: @inputText; border: 1px solid @inputBorder;"
           " box-shadow: none; }\n";
    // Drawn at 0.8 of the theme's switch.
    css += "switch.bsf-switch { min-width: 38px; min-height: 20px; font-size: 0; }\n";
    css += "switch.bsf-switch slider { min-width: 19px; min-height: 19px; }\n";
    css += "button.bsf-remove { border: none; box-shadow: none; background: none; padding: 4px;"
           " min-width: 24px; min-height: 24px; }\n";
    css += "button.bsf-remove image { color: @danger; }\n";
    css += ".bsf-failed { font-size: 13px; color: @danger; padding: 24px; }\n";
    return css;
  });
}

Gtk::Label* settingsFormLabel(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  styleWith(*label, "bsf-label");
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Breaks inside a word when that word alone is wider than the line, so a long unbroken caption
  // still fits its cell.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (width > 0) {
    label->set_size_request(width, -1);
    // Caps the natural width, which for a long text would exceed the size request. With a width of
    // 150 the caption wraps at about 150 pixels and does not widen the row.
    label->set_max_width_chars(1);
  }
  return label;
}

Gtk::Entry* settingsFormEntry(const std::string& text, const std::string& hint,
                              std::function<void(const std::string&)> onChange) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  styleWith(*entry, "bsf-entry");
  entry->set_text(text);
  entry->set_placeholder_text(hint);
  if (onChange) {
    // Connected after set_text(), so the starting text is not reported; a later set_text() from
    // code is. The raw pointer is good for as long as the handler exists, because the handler
    // belongs to the entry's own signal. The callback receives UTF-8 text.
    entry->signal_changed().connect(
        [entry, onChange = std::move(onChange)] { onChange(entry->get_text().raw()); });
  }
  return entry;
}

Gtk::Widget* settingsFormTextArea(const std::string& text, const std::string& hint,
                                  const std::string& name, int minLines, int maxLines,
                                  std::function<void(const std::string&)> onChange) {
  return ui::hintedTextArea({"bsf-textarea", "bsf-hint", minLines, maxLines}, text, hint, name,
                            std::move(onChange));
}

Gtk::Widget* settingsFormRadios(const std::vector<std::string>& choices, int chosen,
                                std::function<void(std::size_t)> onPick) {
  return ui::radioChoices(*settingsChoiceFlow(), choices, chosen, "bsf-choice",
                          std::move(onPick));
}

Gtk::Widget* settingsFormChecks(const std::vector<std::string>& choices,
                                const std::vector<bool>& ticked,
                                std::function<void(std::size_t, bool)> onTick) {
  auto* flow = settingsChoiceFlow();
  // The helper fills the flow box it is given, and that same box is returned as the control.
  ui::checkChoices(*flow, choices, ticked, "bsf-choice", std::move(onTick));
  return flow;
}

Gtk::Switch* settingsFormSwitch(bool on, std::function<void(bool)> onChange) {
  auto* control = Gtk::make_managed<Gtk::Switch>();
  styleWith(*control, "bsf-switch");
  control->set_active(on);
  // Keeps the switch at its own height in a taller row.
  control->set_valign(Gtk::ALIGN_CENTER);
  if (onChange) {
    // Watches the property and not the click, so keyboard toggles and set_active() calls from code
    // are reported as well.
    control->property_active().signal_changed().connect(
        [control, onChange = std::move(onChange)] { onChange(control->get_active()); });
  }
  return control;
}

Gtk::ComboBoxText* settingsFormSelect(const std::vector<std::string>& choices, int active,
                                      const std::string& hint,
                                      std::function<void(const std::string&)> onPick) {
  // With a hint the list shows it in an entry that cannot be typed in.
  const bool withHint = !hint.empty();
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>(withHint);
  styleWith(*combo, "bsf-select");
  for (const auto& choice : choices) combo->append(choice);
  // An index outside the list leaves no row active: with 3 choices, 0 to 2 select a row while -1
  // and 3 do not.
  if (active >= 0 && active < static_cast<int>(choices.size())) combo->set_active(active);
  if (withHint) {
    // The entry exists just to display the placeholder. With editing and focus off, its text can
    // come from the list alone.
    if (Gtk::Entry* entry = combo->get_entry()) {
      entry->set_placeholder_text(hint);
      entry->set_editable(false);
      entry->set_can_focus(false);
    }
  }
  if (onPick) {
    combo->signal_changed().connect([combo, onPick = std::move(onPick)] {
      // The signal also fires when the active row is cleared, which is not a pick and is skipped.
      // The callback gets the text and not the row, so it cannot tell two equal choices apart.
      if (combo->get_active_row_number() >= 0) onPick(combo->get_active_text().raw());
    });
  }
  return combo;
}

}  // namespace bots
