// StickerPackEditorDialog: one of the user's own packs, looked up by id in the shared pack
// list (redrawn after every reload): the name, "N/200个表情", renaming the pack, "添加表情"
// from image files, and a grid of the stickers with "重命名" and "删除" on a right click.
// A pack not in the list shows "表情包不存在或已被删除" alone. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/composer/stickers/sticker_packs.h"

namespace ui {
class DialogRoute;
}

namespace composer {

class StickerGrid;

inline constexpr int kEditorWidth = 450;
inline constexpr int kEditorHeight = 550;
inline constexpr char kEditorNotFound[] = "表情包不存在或已被删除";
inline constexpr char kEditorAddStickers[] = "添加表情";
inline constexpr char kEditorRenamePackTip[] = "重命名表情包";
inline constexpr char kEditorStickerLimit[] = "表情数量上限为200";
inline constexpr char kEditorRename[] = "重命名";
inline constexpr char kEditorDelete[] = "删除";

class StickerPackEditorDialog : public Gtk::Box {
 public:
  StickerPackEditorDialog(ui::DialogRoute& route, std::int64_t packId);
  ~StickerPackEditorDialog() override;

  std::int64_t packId() const { return packId_; }
  bool busy() const { return busy_; }
  bool showsPack() const { return grid_ != nullptr; }
  StickerGrid* grid() const { return grid_; }

  void promptRenameStickerPack();
  void addStickersToPack();
  void promptRenameSticker(const StickerItem& sticker);
  void confirmDeleteSticker(const StickerItem& sticker);

 private:
  void redraw(const StickerPackList& packs);
  void buildPackView();
  core::Task<void> renamePack();
  core::Task<void> renameOne(StickerItem sticker);
  core::Task<void> addStickers();

  std::int64_t packId_;
  std::weak_ptr<ui::DialogRoute> route_;
  std::shared_ptr<StickerPackListNotifier> packs_;
  core::Subscription subscription_;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* count_ = nullptr;
  StickerGrid* grid_ = nullptr;
  bool busy_ = false;
  core::TaskScope tasks_;  // after the flag: a run ended here still clears it
};

std::shared_ptr<ui::DialogRoute> openStickerPackEditor(Gtk::Widget& context, std::int64_t packId);

}  // namespace composer
