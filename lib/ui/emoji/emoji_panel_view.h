// EmojiPanelView: category tabs and a backspace key above one scrolling grid of emojis,
// ten to a row, every category after the previous one. Scrolling moves the highlighted
// tab; tapping a tab scrolls to its category. The grid is one drawn widget that paints
// only the rows on screen.
//
//   auto picker = std::make_shared<ui::EmojiPickerState>(ui::EmojiPickerState::load());
//   auto* panel = Gtk::make_managed<ui::EmojiPanelView>(picker);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <vector>

#include "ui/common/animation.h"
#include "ui/emoji/emoji_panel_model.h"
#include "ui/theme/palette.h"

namespace Gtk {
class Image;
class ScrolledWindow;
}  // namespace Gtk

namespace ui {

class EmojiGrid;
class TapArea;

// The picker's configuration values the view uses; colours default to the palette.
struct EmojiPanelConfig {
  int barHeight = 40;
  double gridPaddingTop = 0;
};

class EmojiPanelView : public Gtk::Box {
 public:
  explicit EmojiPanelView(std::shared_ptr<EmojiPickerState> picker, EmojiPanelConfig config = {});
  ~EmojiPanelView() override;

  const std::vector<EmojiCategory>& categories() const { return categories_; }
  // New picker data: the sections are rebuilt and the highlighted tab follows its category.
  void setPicker(std::shared_ptr<EmojiPickerState> picker);
  const EmojiPickerState& picker() const { return *picker_; }
  // The layout of the last allocation (start offsets, cell and glyph size).
  const EmojiPanelLayout& layout() const { return layout_; }
  std::vector<double> startOffsets() const;
  size_t highlighted() const { return highlighted_; }

  void tapTab(size_t index);
  // A tap on cell `index` of category `category` (tests; the grid's clicks come here).
  void tapCell(size_t category, size_t index);
  void tapBackspace();
  // The scroll position, and one step of the tab animation (the frame clock calls it).
  double scrollPosition() const;
  void scrollTo(double position);
  void stepAnimation();
  bool animating() const { return scrollTween_.running(); }

  // The icon of a picker category's tab.
  static const char* tabIconName(EmojiPickerCategory category);

 private:
  friend class EmojiGrid;
  void relayout(double width);
  void buildTabs();
  void onScroll();
  void highlight(size_t index);

  std::shared_ptr<EmojiPickerState> picker_;
  EmojiPanelConfig config_;
  std::vector<EmojiCategory> categories_;
  EmojiPanelLayout layout_;
  size_t highlighted_ = 0;
  Gtk::Box* tabs_ = nullptr;
  std::vector<Gtk::Image*> tabIcons_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  EmojiGrid* grid_ = nullptr;
  Tween scrollTween_;
  double scrollFrom_ = 0;
  double scrollTo_ = 0;
  std::unique_ptr<FrameTicker> ticker_;
};

}  // namespace ui
