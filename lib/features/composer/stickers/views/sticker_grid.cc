/*
 * Shows stickers in rows of cells that a LazyList creates, binds and unbinds through the nested
 * Model. The Model keeps no stickers of its own: it reads the grid's vector and options, and maps
 * each row widget to the records of its cells. Creating a row builds empty cells and their menus
 * once; binding fills in names and pictures for a row index, and unbinding drops the pictures
 * again. A menu choice is answered with the sticker that the cell holds at that moment, not the
 * one it held when the menu was built.
 */
#include "features/composer/stickers/views/sticker_grid.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <map>

#include "app/menus/context_menu_region.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "features/composer/stickers/views/sticker_styles.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/images/network_image_view.h"
#include "ui/theme/assets.h"

namespace composer {

namespace {

constexpr char kFaceAsset[] = "images/home/home_face.png";
constexpr double kGridFirstFrameMargin = 0.1;

// One cell: its picture holder and name; the sticker it shows now.
struct StickerGridCell {
  Gtk::Box* box = nullptr;
  Gtk::Box* picture = nullptr;
  Gtk::Label* name = nullptr;
  app::ContextMenuRegion* region = nullptr;
  std::string shownKey;
  bool hasPicture = false;
  StickerItem sticker;
};

}  // namespace

void ensureStickerGridCss() {
  ui::ensureKitCss("sticker-grid", [](const ui::AppPalette&) {
    return std::string(
        ".sticker-cell-name { font-size: 12px; color: @textSecondary; }\n"
        ".sticker-cell-picture { background-color: @surfaceMuted; border-radius: 6px; }\n");
  });
}

// The widget is managed, so the caller has to pack it into a container. It is shown here because
// binding adds it after the row's own show_all() has run.
Gtk::Widget* stickerPicture(const std::string& key, int side) {
  if (key.empty()) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    // A face image that cannot be loaded is only logged; the empty image still takes up the
    // square, so the cell keeps its size.
    try {
      image->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kFaceAsset), side, side, true));
    } catch (const Glib::Error& e) {
      core::appLog("sticker face image: " + std::string(e.what()));
    }
    image->set_size_request(side, side);
    image->show();
    return image;
  }
  ui::NetworkImageSpec spec;
  spec.url = core::thumbnailUrlForKey(key);
  spec.fit = ui::BoxFit::cover;
  spec.width = side;
  spec.height = side;
  spec.scale = 2;
  auto* view = Gtk::make_managed<ui::NetworkImageView>(std::move(spec));
  view->set_size_request(side, side);
  view->show();
  return view;
}

class StickerGrid::Model : public ui::LazyListModel {
 public:
  explicit Model(StickerGrid& grid) : grid_(grid) {}

  int rowCount() const override {
    const int n = static_cast<int>(grid_.stickers_.size());
    // Rounds up so that a part-filled last row counts: 11 stickers in 5 columns give (11 + 4) / 5
    // = 3 rows, and none give 4 / 5 = 0. `columns` must be at least 1.
    return (n + grid_.options_.columns - 1) / grid_.options_.columns;
  }

  Gtk::Widget* createRow(int) override {
    const StickerGridOptions& o = grid_.options_;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, o.spacing);
    row->set_margin_bottom(o.spacing);
    auto cells =
        std::make_shared<std::vector<StickerGridCell>>(static_cast<std::size_t>(o.columns));
    for (int c = 0; c < o.columns; ++c) {
      StickerGridCell& cell = (*cells)[static_cast<std::size_t>(c)];
      cell.box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      cell.box->set_size_request(o.imageSide, o.imageSide + o.nameHeight);
      cell.picture = Gtk::make_managed<Gtk::Box>();
      cell.picture->get_style_context()->add_class("sticker-cell-picture");
      cell.picture->set_size_request(o.imageSide, o.imageSide);
      cell.name = Gtk::make_managed<Gtk::Label>();
      cell.name->get_style_context()->add_class("sticker-cell-name");
      cell.name->set_ellipsize(Pango::ELLIPSIZE_END);
      // With ellipsizing, this keeps a long name from asking for more width; the label's width
      // comes from the size request below.
      cell.name->set_max_width_chars(1);
      cell.name->set_size_request(o.imageSide, -1);
      cell.box->pack_start(*cell.picture, false, false);
      cell.box->pack_start(*cell.name, false, false);
      Gtk::Widget* outer = cell.box;
      if (!o.menuTitles.empty()) {
        cell.region = Gtk::make_managed<app::ContextMenuRegion>();
        std::vector<app::ContextMenuItem> items;
        for (const auto& title : o.menuTitles) {
          app::ContextMenuItem item;
          item.title = title;
          items.push_back(std::move(item));
        }
        cell.region->setItems(std::move(items));
        // The handler holds the cells weakly, as rows_ is their owner. Once the model and its map
        // are gone the lock fails, and the handler returns before it touches grid_.
        std::weak_ptr<std::vector<StickerGridCell>> weak = cells;
        cell.region->onItemSelected = [this, weak, c](const app::ContextMenuItem& item) {
          auto held = weak.lock();
          if (!held || !grid_.onMenuItem || !item.title) return;
          // A copy, since the callback may lead to new stickers being bound and would otherwise
          // see its argument change underneath it.
          const StickerItem sticker = (*held)[static_cast<std::size_t>(c)].sticker;
          grid_.onMenuItem(sticker, *item.title);
        };
        cell.region->add(*cell.box);
        outer = cell.region;
      }
      row->pack_start(*outer, false, false);
    }
    row->show_all();
    rows_[row] = cells;
    return row;
  }

  // The row must come from createRow(); at() throws for a widget that is not in the map.
  void bindRow(Gtk::Widget& row, int index) override {
    auto& cells = *rows_.at(&row);
    const StickerGridOptions& o = grid_.options_;
    for (int c = 0; c < o.columns; ++c) {
      StickerGridCell& cell = cells[static_cast<std::size_t>(c)];
      // Row 2 of 5 columns starts at sticker 10, so with 11 stickers its first cell is filled and
      // the other four are past the end.
      const std::size_t at = static_cast<std::size_t>(index * o.columns + c);
      Gtk::Widget* outer = cell.region ? static_cast<Gtk::Widget*>(cell.region) : cell.box;
      if (at >= grid_.stickers_.size()) {
        clearPicture(cell);
        cell.sticker = {};
        // Made transparent and not hidden, since a hidden cell would give up its place in the row.
        // Being insensitive, it offers no menu either.
        outer->set_opacity(0);
        outer->set_sensitive(false);
        continue;
      }
      outer->set_opacity(1);
      outer->set_sensitive(true);
      cell.sticker = grid_.stickers_[at];
      cell.name->set_text(cell.sticker.name);
      cell.name->set_tooltip_text(cell.sticker.name);
      // An unchanged key keeps its picture, which spares a new load on rebinding. The key alone
      // cannot decide this: an empty url is a valid key that shows the face image, and a cleared
      // cell has an empty shownKey too.
      if (!cell.hasPicture || cell.shownKey != cell.sticker.url) {
        clearPicture(cell);
        cell.picture->pack_start(*stickerPicture(cell.sticker.url, o.imageSide), true, true);
        cell.shownKey = cell.sticker.url;
        cell.hasPicture = true;
      }
    }
  }

  void unbindRow(Gtk::Widget& row) override {
    for (StickerGridCell& cell : *rows_.at(&row)) clearPicture(cell);
  }

 private:
  static void clearPicture(StickerGridCell& cell) {
    ui::discardChildren(*cell.picture);
    cell.hasPicture = false;
    cell.shownKey.clear();
  }

  StickerGrid& grid_;
  std::map<Gtk::Widget*, std::shared_ptr<std::vector<StickerGridCell>>> rows_;
};

StickerGrid::StickerGrid(StickerGridOptions options)
    : options_(std::move(options)), model_(std::make_unique<Model>(*this)) {
  ensureStickerGridCss();
  ui::LazyList::Options listOptions;
  // With the default options this is 78 + 26 + 8 = 112: the cell and the margin below it.
  listOptions.estimatedRowHeight = options_.imageSide + options_.nameHeight + options_.spacing;
  // The first frame binds the rows on screen; the margin follows when the loop is idle.
  listOptions.resetMargin = kGridFirstFrameMargin;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, listOptions);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(*list_);
  list_->show();
}

// Defined here because the unique_ptr needs the complete Model to delete it, and the header only
// declares that class.
StickerGrid::~StickerGrid() = default;

void StickerGrid::setStickers(std::vector<StickerItem> stickers) {
  // The new vector must be in place before the reset, as the model reads it directly for row
  // counts and cells.
  stickers_ = std::move(stickers);
  list_->reset();
}

}  // namespace composer
