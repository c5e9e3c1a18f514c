// ExpressionGrid: the expression panel's sticker grid on a LazyList, rows of `columns`
// cells, each a picture (with the sticker's name below when asked). Only the rows on
// screen exist, so a long list asks for the pictures of the visible cells alone. A cell shows the still thumbnail, or the full picture while its sticker is the
// hovered one (an animated GIF moves only under the pointer). Main loop only.
#pragma once

#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class LazyList;
class NetworkImageView;
}  // namespace ui

namespace composer {

struct ExpressionGridItem {
  std::int64_t id = 0;
  std::string key;  // object key of the picture
  std::string name;
  bool operator==(const ExpressionGridItem&) const = default;
};

struct ExpressionGridOptions {
  int columns = 5;
  int cellWidth = 80;
  int cellHeight = 80;
  int imageSide = 74;
  int spacing = 0;
  bool names = false;
  // Right-click entries of every cell; none: no menu.
  std::vector<std::string> menuTitles = {};
  std::string accessibleName = "表情";
};

class ExpressionGrid : public Gtk::ScrolledWindow {
 public:
  explicit ExpressionGrid(ExpressionGridOptions options);
  ~ExpressionGrid() override;

  void setItems(std::vector<ExpressionGridItem> items);
  const std::vector<ExpressionGridItem>& items() const { return items_; }
  // The sticker shown in full (0: none); only the cells of the old and new one change.
  void setHoveredId(std::int64_t id);
  std::int64_t hoveredId() const { return hoveredId_; }

  std::function<void(const ExpressionGridItem&)> onTap;
  std::function<void(const ExpressionGridItem&, bool inside)> onHover;
  std::function<void(const ExpressionGridItem&, const std::string& title)> onMenuItem;

  ui::LazyList& list() { return *list_; }
  // The picture of the bound cell of `id`, null while it is not on screen.
  ui::NetworkImageView* pictureOf(std::int64_t id) const;
  // The cell widget of `id` (its tap area), null while it is not on screen.
  Gtk::Widget* cellOf(std::int64_t id) const;
  // How many cells show an item now.
  int boundCells() const;

  class Model;
  struct Cell;

 private:
  void showPicture(Cell& cell);

  ExpressionGridOptions options_;
  std::vector<ExpressionGridItem> items_;
  std::int64_t hoveredId_ = 0;
  std::unique_ptr<Model> model_;
  ui::LazyList* list_ = nullptr;
};

}  // namespace composer
