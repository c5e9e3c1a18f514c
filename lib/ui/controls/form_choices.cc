#include "ui/controls/form_choices.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <utility>

namespace ui {

Gtk::Widget* hintedTextArea(const HintedTextAreaLook& look, const std::string& text,
                            const std::string& hint, const std::string& name,
                            std::function<void(const std::string&)> onChange) {
  // The box draws the border; the overlay holds the hint over the text.
  auto* border = Gtk::make_managed<Gtk::Box>();
  border->get_style_context()->add_class(look.boxClass);
  auto* frame = Gtk::make_managed<Gtk::Overlay>();
  border->pack_start(*frame, Gtk::PACK_EXPAND_WIDGET);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  if (auto accessible = view->get_accessible()) accessible->set_name(name);
  int lineWidth = 0;
  int lineHeight = 0;
  view->create_pango_layout("字")->get_pixel_size(lineWidth, lineHeight);
  scroll->set_propagate_natural_height(true);
  scroll->set_min_content_height(look.minLines * lineHeight);
  scroll->set_max_content_height(look.maxLines * lineHeight);
  scroll->add(*view);
  frame->add(*scroll);
  auto* hintLabel = Gtk::make_managed<Gtk::Label>(hint);
  hintLabel->get_style_context()->add_class(look.hintClass);
  hintLabel->set_halign(Gtk::ALIGN_START);
  hintLabel->set_valign(Gtk::ALIGN_START);
  frame->add_overlay(*hintLabel);
  frame->set_overlay_pass_through(*hintLabel, true);
  auto buffer = view->get_buffer();
  buffer->set_text(text);
  hintLabel->set_visible(buffer->size() == 0);
  hintLabel->set_no_show_all(true);
  buffer->signal_changed().connect([buffer, hintLabel, onChange = std::move(onChange)] {
    hintLabel->set_visible(buffer->size() == 0);
    if (onChange) onChange(buffer->get_text().raw());
  });
  view->signal_focus_in_event().connect([border](GdkEventFocus*) {
    border->get_style_context()->add_class("focused");
    return false;
  });
  view->signal_focus_out_event().connect([border](GdkEventFocus*) {
    border->get_style_context()->remove_class("focused");
    return false;
  });
  return border;
}

Gtk::Widget* radioChoices(Gtk::FlowBox& flow, const std::vector<std::string>& choices,
                          int chosen, const char* choiceClass,
                          std::function<void(std::size_t)> onPick) {
  Gtk::RadioButton::Group group;
  auto* none = Gtk::make_managed<Gtk::RadioButton>(group);
  none->set_no_show_all(true);
  none->set_active(true);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::RadioButton>(group, choices[i]);
    button->get_style_context()->add_class(choiceClass);
    if (static_cast<int>(i) == chosen) button->set_active(true);
    if (onPick) {
      button->signal_toggled().connect([button, i, onPick] {
        if (button->get_active()) onPick(i);
      });
    }
    flow.add(*button);
  }
  // Kept out of the flow so that it takes no cell; it dies with the column.
  auto* keep = Gtk::make_managed<Gtk::Box>();
  keep->add(*none);
  keep->set_no_show_all(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(flow, Gtk::PACK_SHRINK);
  column->pack_start(*keep, Gtk::PACK_SHRINK);
  return column;
}

void checkChoices(Gtk::FlowBox& flow, const std::vector<std::string>& choices,
                  const std::vector<bool>& ticked, const char* choiceClass,
                  std::function<void(std::size_t, bool)> onTick) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* box = Gtk::make_managed<Gtk::CheckButton>(choices[i]);
    box->get_style_context()->add_class(choiceClass);
    box->set_active(i < ticked.size() && ticked[i]);
    if (onTick) {
      box->signal_toggled().connect([box, i, onTick] { onTick(i, box->get_active()); });
    }
    flow.add(*box);
  }
}

}  // namespace ui
