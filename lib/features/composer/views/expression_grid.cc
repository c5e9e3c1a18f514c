/*
 * Fills a lazy list with rows of picture cells and passes taps, hovers and menu choices to the
 * owner through callbacks. The model builds rows without content, gives them items when they are
 * bound and drops their pictures when they are unbound. Hover changes and lookups by id walk the
 * bound cells only. Rows are counted and bound from the item list, so that list is replaced before
 * the lazy list is reset.
 */
#include "features/composer/views/expression_grid.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/menus/context_menu_region.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/images/network_image_view.h"
#include "ui/lists/lazy_list.h"

namespace composer {

namespace {

// Only the rows on screen exist: a page of 200 stickers asks for the pictures it shows.
constexpr double kExpressionGridMargin = 0;
constexpr int kExpressionNameGap = 4;

void ensureExpressionGridCss() {
  ui::ensureKitCss("expression-grid", [](const ui::AppPalette&) {
    return std::string(
        ".expression-cell { border-radius: 6px; }\n"
        ".expression-cell.hovered { background-color: alpha(@textSecondary, 0.12); }\n"
        ".expression-cell-name { font-size: 12px; color: @textSecondary; }\n");
  });
}

}  // namespace

// The pointers are borrowed: GTK owns the widgets through their parents. `name` stays null unless
// the options ask for names.
struct ExpressionGrid::Cell {
  ui::TapArea* tap = nullptr;
  Gtk::Box* picture = nullptr;
  Gtk::Label* name = nullptr;
  ui::NetworkImageView* image = nullptr;
  // While false, the handlers, the lookups and the reuse test in bindRow() ignore `item`, which
  // may be left over from an earlier binding.
  bool bound = false;
  bool showsFull = false;
  ExpressionGridItem item;
};

class ExpressionGrid::Model : public ui::LazyListModel {
 public:
  explicit Model(ExpressionGrid& grid) : grid_(grid) {}

  // Rounds up so that a part-filled last row counts: 11 items in 5 columns give (11 + 4) / 5 = 3
  // rows, and no items give 0. `columns` must be above zero.
  int rowCount() const override {
    const int n = static_cast<int>(grid_.items_.size());
    return (n + grid_.options_.columns - 1) / grid_.options_.columns;
  }

  Gtk::Widget* createRow(int) override {
    const ExpressionGridOptions& o = grid_.options_;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, o.spacing);
    row->set_margin_bottom(o.spacing);
    auto cells = std::make_shared<std::vector<Cell>>(static_cast<std::size_t>(o.columns));
    // The handlers hold the cells weakly, which leaves rows_ as the lasting owner. Once the model
    // is gone held() gives null, and a late event stops before it touches grid_.
    std::weak_ptr<std::vector<Cell>> weak = cells;
    for (int c = 0; c < o.columns; ++c) {
      Cell& cell = (*cells)[static_cast<std::size_t>(c)];
      const auto held = [weak, c]() -> Cell* {
        auto all = weak.lock();
        return all ? &(*all)[static_cast<std::size_t>(c)] : nullptr;
      };
      cell.tap = Gtk::make_managed<ui::TapArea>();
      cell.tap->get_style_context()->add_class("expression-cell");
      cell.tap->set_size_request(o.cellWidth, o.cellHeight);
      cell.tap->setOnTap([this, held] {
        Cell* at = held();
        if (at && at->bound && grid_.onTap) grid_.onTap(at->item);
      });
      cell.tap->setOnHover([this, held](bool inside) {
        Cell* at = held();
        if (!at || !at->bound) return;
        ui::markHovered(*at->tap, inside);
        if (grid_.onHover) grid_.onHover(at->item, inside);
      });
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kExpressionNameGap);
      column->set_valign(o.names ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
      column->set_halign(Gtk::ALIGN_CENTER);
      cell.picture = Gtk::make_managed<Gtk::Box>();
      cell.picture->set_size_request(o.imageSide, o.imageSide);
      column->pack_start(*cell.picture, false, false);
      if (o.names) {
        cell.name = Gtk::make_managed<Gtk::Label>();
        cell.name->get_style_context()->add_class("expression-cell-name");
        cell.name->set_ellipsize(Pango::ELLIPSIZE_END);
        // With ellipsizing on, this keeps the label's natural width small, so the size request
        // decides: a long name is cut at the picture's width instead of widening the cell.
        cell.name->set_max_width_chars(1);
        cell.name->set_size_request(o.imageSide, -1);
        column->pack_start(*cell.name, false, false);
      }
      cell.tap->add(*column);
      Gtk::Widget* outer = cell.tap;
      if (!o.menuTitles.empty()) {
        auto* region = Gtk::make_managed<app::ContextMenuRegion>();
        std::vector<app::ContextMenuItem> entries;
        for (const auto& title : o.menuTitles)
          entries.push_back(app::ContextMenuItem::entry(title));
        region->setItems(std::move(entries));
        region->onItemSelected = [this, held](const app::ContextMenuItem& entry) {
          Cell* at = held();
          if (!at || !at->bound || !entry.title || !grid_.onMenuItem) return;
          // Copied because the handler may change the item list, and the cell could then be
          // rebound while the argument is still in use.
          const ExpressionGridItem item = at->item;
          grid_.onMenuItem(item, *entry.title);
        };
        region->onDismissed = [] { core::appLog("onDismissed；left"); };
        region->add(*cell.tap);
        outer = region;
      }
      row->pack_start(*outer, false, false);
    }
    row->show_all();
    rows_[row] = cells;
    return row;
  }

  void bindRow(Gtk::Widget& row, int index) override {
    auto& cells = *rows_.at(&row);
    const ExpressionGridOptions& o = grid_.options_;
    for (int c = 0; c < o.columns; ++c) {
      Cell& cell = cells[static_cast<std::size_t>(c)];
      // Row 2 of 5 columns starts at item 10, so with 11 items its first cell is filled and the
      // other four are spare.
      const std::size_t at = static_cast<std::size_t>(index * o.columns + c);
      // The row's direct child is the menu region when there is one, otherwise the tap area.
      Gtk::Widget* outer = cell.tap->get_parent() != &row ? cell.tap->get_parent() : cell.tap;
      if (at >= grid_.items_.size()) {
        clearPicture(cell);
        cell.bound = false;
        cell.item = {};
        // A spare cell turns transparent instead of being hidden, so it keeps its place in the
        // row; being insensitive, it takes no input.
        outer->set_opacity(0);
        outer->set_sensitive(false);
        continue;
      }
      outer->set_opacity(1);
      outer->set_sensitive(true);
      // Compared before the item is overwritten. An equal item in a cell still bound keeps its
      // picture, so nothing is loaded again.
      const bool same = cell.bound && cell.item == grid_.items_[at];
      cell.item = grid_.items_[at];
      cell.bound = true;
      cell.tap->setAccessibleName(cell.item.name.empty() ? o.accessibleName : cell.item.name);
      if (cell.name) cell.name->set_text(cell.item.name);
      if (!same || !cell.image) grid_.showPicture(cell);
    }
  }

  // The item stays behind, but with `bound` false the next bindRow() makes the picture anew, by
  // the hover state of that moment.
  void unbindRow(Gtk::Widget& row) override {
    for (Cell& cell : *rows_.at(&row)) {
      clearPicture(cell);
      cell.bound = false;
    }
  }

  template <typename Fn>
  void forEachBound(Fn&& fn) const {
    for (const auto& [row, cells] : rows_) {
      for (Cell& cell : *cells) {
        if (cell.bound) fn(cell);
      }
    }
  }

  static void clearPicture(Cell& cell) {
    ui::discardChildren(*cell.picture);
    cell.image = nullptr;
  }

 private:
  ExpressionGrid& grid_;
  std::map<Gtk::Widget*, std::shared_ptr<std::vector<Cell>>> rows_;
};

ExpressionGrid::ExpressionGrid(ExpressionGridOptions options)
    : options_(std::move(options)), model_(std::make_unique<Model>(*this)) {
  ensureExpressionGridCss();
  ui::LazyList::Options listOptions;
  listOptions.estimatedRowHeight = options_.cellHeight + options_.spacing;
  listOptions.margin = kExpressionGridMargin;
  listOptions.resetMargin = kExpressionGridMargin;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, listOptions);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(*list_);
  list_->show();
}

// Defaulted here, where Model is a complete type, because the unique_ptr must be able to delete
// it.
ExpressionGrid::~ExpressionGrid() = default;

void ExpressionGrid::setItems(std::vector<ExpressionGridItem> items) {
  items_ = std::move(items);
  list_->reset();
}

void ExpressionGrid::showPicture(Cell& cell) {
  Model::clearPicture(cell);
  // Zero stands for no hover, so an item with id 0 does not count as hovered.
  const bool full = hoveredId_ != 0 && cell.item.id == hoveredId_;
  if (cell.item.key.empty()) return;
  ui::NetworkImageSpec spec;
  spec.url = full ? core::imageUrlForKey(cell.item.key) : core::thumbnailUrlForKey(cell.item.key);
  spec.fit = ui::BoxFit::cover;
  spec.width = options_.imageSide;
  spec.height = options_.imageSide;
  spec.scale = 2;
  cell.image = Gtk::make_managed<ui::NetworkImageView>(std::move(spec));
  cell.image->set_size_request(options_.imageSide, options_.imageSide);
  cell.picture->pack_start(*cell.image, true, true);
  cell.image->show();
  cell.showsFull = full;
}

void ExpressionGrid::setHoveredId(std::int64_t id) {
  if (id == hoveredId_) return;
  const std::int64_t before = hoveredId_;
  // Stored before the walk because showPicture() reads it: going from 7 to 9, the cell of 7
  // returns to its thumbnail and the cell of 9 gets the full picture.
  hoveredId_ = id;
  model_->forEachBound([&](Cell& cell) {
    if (cell.item.id == before || cell.item.id == id) showPicture(cell);
  });
}

// Also null for a bound cell whose item has an empty key, as showPicture() makes no view for it.
ui::NetworkImageView* ExpressionGrid::pictureOf(std::int64_t id) const {
  ui::NetworkImageView* found = nullptr;
  model_->forEachBound([&](Cell& cell) {
    if (!found && cell.item.id == id) found = cell.image;
  });
  return found;
}

Gtk::Widget* ExpressionGrid::cellOf(std::int64_t id) const {
  Gtk::Widget* found = nullptr;
  model_->forEachBound([&](Cell& cell) {
    if (!found && cell.item.id == id) found = cell.tap;
  });
  return found;
}

int ExpressionGrid::boundCells() const {
  int n = 0;
  model_->forEachBound([&](Cell&) { ++n; });
  return n;
}

}  // namespace composer
