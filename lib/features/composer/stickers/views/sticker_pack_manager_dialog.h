// StickerPackManagerDialog ("我的表情包"): the user's packs in their order, dragged by a
// handle into a new one; "新建" and "导入" in the header; per row "管理" and "删除" for an
// own pack, "移除" for another user's. It draws the shared pack list and reloads it after
// every change. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/composer/stickers/sticker_packs.h"

namespace ui {
class DialogRoute;
class ReorderableList;
}  // namespace ui

namespace composer {

inline constexpr int kManagerWidth = 350;
inline constexpr int kManagerHeight = 450;
inline constexpr int kManagerListHeight = 390;
inline constexpr std::int64_t kStickerZipMaxBytes = 41943040;

inline constexpr char kManagerTitle[] = "我的表情包";
inline constexpr char kManagerCreate[] = "新建";
inline constexpr char kManagerImport[] = "导入";
inline constexpr char kManagerManage[] = "管理";
inline constexpr char kManagerDelete[] = "删除";
inline constexpr char kManagerRemove[] = "移除";
inline constexpr char kPackNameHint[] = "请输入表情包名称";
inline constexpr char kSortFailed[] = "排序失败，请稍后重试";
inline constexpr char kZipTooLarge[] = "压缩包不能超过40MB";
inline constexpr char kImportFailed[] = "导入失败，请重试";

// "stickerZip/" + the archive's MD5 + ".zip"; fails with files::FileReadError.
core::Task<std::string> stickerZipKey(std::string path);
// The name an archive proposes: its file name less the last four characters (".zip").
std::string archiveStem(const std::string& fileName);
// The toast of an import answer's data.
std::string importToastText(long long successCount, const std::string& failMsg);

class StickerPackManagerDialog : public Gtk::Box {
 public:
  StickerPackManagerDialog();
  ~StickerPackManagerDialog() override;

  ui::ReorderableList& list() { return *list_; }
  // The row widget of the pack at `index` while it is on screen, else null.
  Gtk::Widget* rowWidget(int index) const;
  bool importing() const { return importing_; }

  // The actions of the header and the rows.
  void promptCreateStickerPack();
  void importStickerPackFromZip();
  void manage(std::int64_t packId);
  void confirmDelete(std::int64_t packId);
  void confirmRemove(std::int64_t packId);

  class Model;

 private:
  void onReorder(int from, int to);
  core::Task<void> createPack();
  core::Task<void> importPack();

  std::shared_ptr<StickerPackListNotifier> packs_;
  std::unique_ptr<Model> model_;
  ui::ReorderableList* list_ = nullptr;
  core::Subscription subscription_;
  bool importing_ = false;
  core::TaskScope tasks_;  // after the flag: an import ended here still clears it
};

std::shared_ptr<ui::DialogRoute> openStickerPackManager(Gtk::Widget& context);

}  // namespace composer
