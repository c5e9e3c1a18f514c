// Pieces of the small forms that bots and instructions carry: a multi-line text box with a
// hint over it while empty, and rows of radio buttons or check boxes placed in a flow box
// (which wraps them). The caller styles them through the classes it passes. Main loop only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class FlowBox;
class Widget;
}  // namespace Gtk

namespace ui {

struct HintedTextAreaLook {
  const char* boxClass;   // the border box; it also gets "focused" while the text has focus
  const char* hintClass;  // the hint label
  int minLines;
  int maxLines;
};

// `name`: the text view's accessible name. `onChange` (may be empty) gets the whole text.
Gtk::Widget* hintedTextArea(const HintedTextAreaLook& look, const std::string& text,
                            const std::string& hint, const std::string& name,
                            std::function<void(const std::string&)> onChange);

// One radio button per choice in `flow`; `chosen` outside the choices shows none chosen (a
// hidden member of the group stands for "none"). Gives the column holding the flow.
Gtk::Widget* radioChoices(Gtk::FlowBox& flow, const std::vector<std::string>& choices,
                          int chosen, const char* choiceClass,
                          std::function<void(std::size_t)> onPick);
// One check box per choice in `flow`, box i ticked when ticked[i] is.
void checkChoices(Gtk::FlowBox& flow, const std::vector<std::string>& choices,
                  const std::vector<bool>& ticked, const char* choiceClass,
                  std::function<void(std::size_t, bool)> onTick);

}  // namespace ui
