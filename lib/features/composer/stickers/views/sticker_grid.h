// A grid of stickers on a LazyList: rows of `columns` cells, each a square picture above the
// sticker's name. Only the rows on screen (and a margin) exist, so a pack of 200 stickers
// asks for and decodes the pictures of the visible cells alone.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/composer/stickers/sticker_packs.h"
#include "ui/lists/lazy_list.h"

namespace composer {

struct StickerGridOptions {
  int columns = 5;
  int imageSide = 78;
  int nameHeight = 26;
  int spacing = 8;
  // Right-click entries of every cell; none: no menu.
  std::vector<std::string> menuTitles = {};
};

class StickerGrid : public Gtk::ScrolledWindow {
 public:
  explicit StickerGrid(StickerGridOptions options);
  ~StickerGrid() override;

  void setStickers(std::vector<StickerItem> stickers);
  const std::vector<StickerItem>& stickers() const { return stickers_; }
  ui::LazyList& list() { return *list_; }

  // A menu entry chosen on a cell.
  std::function<void(const StickerItem& sticker, const std::string& title)> onMenuItem;

 private:
  class Model;
  StickerGridOptions options_;
  std::vector<StickerItem> stickers_;
  std::unique_ptr<Model> model_;
  ui::LazyList* list_ = nullptr;
};

// The picture of a sticker key in a cell: the key's thumbnail, or the face image when empty.
Gtk::Widget* stickerPicture(const std::string& key, int side);

}  // namespace composer
