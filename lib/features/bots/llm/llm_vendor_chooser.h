// LlmVendorChooser: the drop-down "选择模型厂商" of the LLM bot settings page. One item per
// vendor (icon square and name); the shown item is the first vendor named like the page's
// llmName, else llmName as plain text. A choice is reported also when it is the vendor
// already chosen. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <vector>

#include "features/bots/llm/llm_settings.h"

namespace Gtk {
class Label;
class MenuButton;
class Popover;
}  // namespace Gtk

namespace bots {

inline constexpr int kVendorIconSide = 24;

class LlmVendorChooser : public Gtk::Box {
 public:
  explicit LlmVendorChooser(std::function<void(const LlmVendor&)> onPick);

  void update(const std::vector<LlmVendor>& vendors, const std::string& llmName);

  // The position of the shown vendor; -1 when llmName names none.
  int selectedIndex() const { return selected_; }
  std::string shownText() const;
  std::size_t itemCount() const { return items_.size(); }
  // Item i of the open list (its tap area), null when there is none.
  Gtk::Widget* item(std::size_t i) const;
  // The icon square of item i holds a picture.
  bool itemHasIcon(std::size_t i) const;
  // As a tap on item i.
  void choose(std::size_t i);
  Gtk::MenuButton& button() { return *button_; }
  bool listOpen() const;

 private:
  void rebuildItems();
  void showSelection();

  std::function<void(const LlmVendor&)> onPick_;
  std::vector<LlmVendor> vendors_;
  std::string llmName_;
  int selected_ = -1;
  Gtk::MenuButton* button_ = nullptr;
  Gtk::Box* shown_ = nullptr;
  Gtk::Popover* popover_ = nullptr;
  Gtk::Box* list_ = nullptr;
  std::vector<Gtk::Widget*> items_;
  std::vector<bool> itemIcons_;
};

}  // namespace bots
