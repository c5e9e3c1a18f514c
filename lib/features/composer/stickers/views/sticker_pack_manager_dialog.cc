/*
 * Lists the user's sticker packs in a dialog and carries out what is done to them there. Model
 * draws the rows straight from the state of the shared StickerPackListNotifier, and the dialog
 * resets its list whenever that notifier reports a change. Actions therefore leave the rows alone:
 * they send a request and, on success, start a reload that comes back through the same
 * subscription. A reorder instead shows its result first and reloads whatever the service
 * answered. Sorting, deleting and removing run detached and use no dialog member; creating and
 * importing use the dialog, so they run in its TaskScope.
 */
#include "features/composer/stickers/views/sticker_pack_manager_dialog.h"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "app/app_container.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/composer/stickers/name_input_dialog.h"
#include "features/composer/stickers/sticker_add.h"
#include "features/composer/stickers/sticker_answers.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/sticker_pickers.h"
#include "features/composer/stickers/views/sticker_grid.h"
#include "features/composer/stickers/views/sticker_pack_editor_dialog.h"
#include "features/composer/stickers/views/sticker_styles.h"
#include "features/files/upload_key.h"
#include "features/files/upload_service.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/lists/reorderable_list.h"
#include "ui/theme/palette.h"

namespace composer {

namespace {

constexpr int kManagerRowHeight = 70;
constexpr double kManagerFirstFrameMargin = 0.1;
constexpr int kManagerCoverSide = 50;
constexpr int kManagerPadding = 15;
constexpr int kManagerRowSpacing = 10;
constexpr std::chrono::milliseconds kImportToastDuration{3000};
constexpr char kHandleIcon[] = "open-menu-symbolic";
constexpr char kDeletePackQuestion[] = "是否删除该表情包？删除后表情将不可恢复";
constexpr char kRemovePackQuestion[] = "是否移除该表情包？";
constexpr char kZipKeyPrefix[] = "stickerZip/";
constexpr std::size_t kMd5HexLength = 32;

// Gives 0 for a path that cannot be examined. Such a file passes the size limit in importPack, and
// the next step to read it is stickerZipKey, inside the try block there.
std::int64_t localSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// Null while the widget is not inside a window, because get_toplevel then returns something that
// is not a Gtk::Window. The pointer is borrowed from the window.
GtkWindow* windowOf(Gtk::Widget& widget) {
  auto* top = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  return top ? top->gobj() : nullptr;
}

std::shared_ptr<StickerPackListNotifier> sharedPackList() {
  return app::appContainer().get(stickerPackListProvider);
}

// The reorder's request, then the reload that shows the service's order.
core::Task<void> sendPackOrder(std::string sort) {
  auto request = sortStickerPacks(std::move(sort));
  const std::string body = co_await std::move(request);
  try {
    const nlohmann::json answer = core::parseJson(body);
    // parseJson marks bad input as discarded instead of throwing, so the throw here sends that
    // case to the same log line and toast as a malformed answer.
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) != 1) {
      auto msg = answer.find("msg");
      app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack sort error: ") + e.what());
    app::showToast(kSortFailed);
  }
  // Reached after a refusal and after a bad answer too: onReorder has already shown the new order,
  // and only a reload replaces it with the one the service kept.
  sharedPackList()->startReload();
}

// Takes the id alone and finds the list through the app container, so the request can finish after
// the dialog has closed. A failed delete starts no reload, since the list on screen still holds.
core::Task<void> deletePack(std::int64_t packId) {
  auto request = deleteStickerPack(packId);
  const std::string body = co_await std::move(request);
  if (showStickerAnswer(body, "删除成功", "删除失败，请稍后重试") == StickerAnswer::success) {
    sharedPackList()->startReload();
  }
}

core::Task<void> removePack(std::int64_t packId) {
  auto request = removeStickerPack(packId);
  const std::string body = co_await std::move(request);
  if (showStickerAnswer(body, "移除成功", "移除失败，请稍后重试") == StickerAnswer::success) {
    sharedPackList()->startReload();
  }
}

// The parts of one row widget that bindRow fills again and again. The widget pointers are
// borrowed: the row's containers own the widgets, so a pointer is good only as long as its row.
struct ManagerRow {
  Gtk::EventBox* handle = nullptr;
  Gtk::Box* cover = nullptr;
  Gtk::Label* name = nullptr;
  Gtk::Label* count = nullptr;
  Gtk::Button* manage = nullptr;
  Gtk::Button* remove = nullptr;
  Gtk::Button* removeOther = nullptr;
  // Set at each bind and read by the buttons at the moment of a click, so a reused row acts on the
  // pack it shows now and not on the one it was created for.
  std::int64_t packId = 0;
  std::string coverKey;
  // Tells "no picture yet" from "the picture of an empty cover key". Without it a new row, whose
  // coverKey is empty, would match a pack with an empty cover and never get a picture.
  bool hasCover = false;
};

}  // namespace

void ensureManagerCss() {
  ui::ensureKitCss("sticker-pack-manager", [](const ui::AppPalette&) {
    // The colours stay as @names in the text, which is why the palette argument goes unused. The
    // primary button clears background-image because a GTK theme may paint a gradient there, over
    // the background-color.
    return std::string(
        ".sticker-manager { background-color: @dialogSurface; border-radius: 12px; }\n"
        ".sticker-manager-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
        ".sticker-manager-row { background-color: @dialogSurface; }\n"
        ".sticker-manager-handle { color: @textHint; }\n"
        ".sticker-manager-name { font-size: 14px; font-weight: 600; color: @textPrimary; }\n"
        ".sticker-manager-count { font-size: 12px; color: @textHint; }\n"
        ".sticker-manager button { min-height: 26px; padding: 0 10px; border-radius: 6px; "
        "font-size: 13px; }\n"
        ".sticker-manager button.sticker-danger { color: @danger; }\n"
        ".sticker-manager button.sticker-primary { background-image: none; border: none; "
        "background-color: @primary; color: white; }\n");
  });
}

core::Task<std::string> stickerZipKey(std::string path) {
  auto keying = files::uploadKeyForFile(std::move(path));
  const std::string key = co_await std::move(keying);
  // Only the first 32 characters of the upload key are kept; whatever follows them is dropped
  // before ".zip" is added.
  co_return kZipKeyPrefix + key.substr(0, kMd5HexLength) + ".zip";
}

std::string archiveStem(const std::string& fileName) {
  // Counts code points, not bytes, so the cut cannot split a character. "猫猫.zip" is 10 bytes but 6
  // code points, which leaves a stem of 2, "猫猫".
  const glong length = g_utf8_strlen(fileName.data(), static_cast<gssize>(fileName.size()));
  // A name of four code points or fewer, such as ".zip" itself, has no stem. The early return also
  // keeps length - 4 from going negative before the cast to size_t.
  if (length <= 4) return "";
  return firstCodePoints(fileName, static_cast<std::size_t>(length - 4));
}

std::string importToastText(long long successCount, const std::string& failMsg) {
  // With 12 stickers and the message "2 个失败" the text is "成功导入 12 个表情。2 个失败"; with an empty
  // message it ends after "表情".
  std::string text = "成功导入 " + std::to_string(successCount) + " 个表情";
  if (!failMsg.empty()) text += "。" + failMsg;
  return text;
}

// Adapter between the shared pack list and the reorderable list. It keeps no copy of the packs:
// each call reads the notifier's current state, so an index is valid only against the list as it
// stands at that call.
class StickerPackManagerDialog::Model : public ui::ReorderableListModel {
 public:
  explicit Model(StickerPackManagerDialog& dialog) : dialog_(dialog) {}

  int rowCount() const override { return static_cast<int>(dialog_.packs_->state().size()); }

  std::string rowKey(int index) const override {
    // The pack's id and not its position, so a pack keeps its key when a drag or a reload moves
    // it.
    return std::to_string(dialog_.packs_->state()[static_cast<std::size_t>(index)].id);
  }

  // Builds an empty row and ignores the index, because everything that depends on a pack is left
  // to bindRow. All three buttons are created here, since a reused row may go from an own pack to
  // another user's.
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kManagerRowSpacing);
    row->get_style_context()->add_class("sticker-manager-row");
    row->set_size_request(-1, kManagerRowHeight);
    auto state = std::make_shared<ManagerRow>();
    state->handle = Gtk::make_managed<Gtk::EventBox>();
    state->handle->get_style_context()->add_class("sticker-manager-handle");
    state->handle->set_tooltip_text("拖动排序");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(kHandleIcon, Gtk::ICON_SIZE_BUTTON);
    icon->get_style_context()->add_class("sticker-manager-handle");
    state->handle->add(*icon);
    state->handle->set_valign(Gtk::ALIGN_CENTER);
    state->cover = Gtk::make_managed<Gtk::Box>();
    state->cover->set_size_request(kManagerCoverSide, kManagerCoverSide);
    state->cover->set_valign(Gtk::ALIGN_CENTER);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_valign(Gtk::ALIGN_CENTER);
    state->name = Gtk::make_managed<Gtk::Label>();
    state->name->get_style_context()->add_class("sticker-manager-name");
    state->name->set_xalign(0);
    state->name->set_ellipsize(Pango::ELLIPSIZE_END);
    // Together with the ellipsis this keeps the label's natural width tiny, so a long name cannot
    // widen the row. The real width comes from the text box, which is packed to expand.
    state->name->set_max_width_chars(1);
    state->count = Gtk::make_managed<Gtk::Label>();
    state->count->get_style_context()->add_class("sticker-manager-count");
    state->count->set_xalign(0);
    texts->pack_start(*state->name, false, false);
    texts->pack_start(*state->count, false, false);
    state->manage = Gtk::make_managed<Gtk::Button>(kManagerManage);
    state->remove = Gtk::make_managed<Gtk::Button>(kManagerDelete);
    state->remove->get_style_context()->add_class("sticker-danger");
    state->removeOther = Gtk::make_managed<Gtk::Button>(kManagerRemove);
    for (Gtk::Button* b : {state->manage, state->remove, state->removeOther}) {
      b->set_valign(Gtk::ALIGN_CENTER);
    }
    // The handlers hold the row state weakly, so a click does nothing once the state is gone. The
    // dialog is a plain pointer, as the dialog owns this model.
    std::weak_ptr<ManagerRow> weak = state;
    StickerPackManagerDialog* dialog = &dialog_;
    state->manage->signal_clicked().connect([weak, dialog] {
      if (auto s = weak.lock()) dialog->manage(s->packId);
    });
    state->remove->signal_clicked().connect([weak, dialog] {
      if (auto s = weak.lock()) dialog->confirmDelete(s->packId);
    });
    state->removeOther->signal_clicked().connect([weak, dialog] {
      if (auto s = weak.lock()) dialog->confirmRemove(s->packId);
    });
    row->pack_start(*state->handle, false, false);
    row->pack_start(*state->cover, false, false);
    row->pack_start(*texts, true, true);
    row->pack_start(*state->manage, false, false);
    row->pack_start(*state->remove, false, false);
    row->pack_start(*state->removeOther, false, false);
    row->show_all();
    // bindRow, unbindRow and dragHandle find the state by the widget's address through at(), which
    // throws for a row that was not created here.
    rows_[row] = state;
    return row;
  }

  void bindRow(Gtk::Widget& row, int index) override {
    ManagerRow& r = *rows_.at(&row);
    const StickerPack& pack = dialog_.packs_->state()[static_cast<std::size_t>(index)];
    r.packId = pack.id;
    r.name->set_text(pack.name);
    r.count->set_text(std::to_string(pack.stickers.size()) + "个表情");
    // An own pack can be managed or deleted, another user's only removed. Both sides are set on
    // every bind because the row may have shown the other kind before.
    const bool own = isOwnStickerPack(pack);
    r.manage->set_visible(own);
    r.remove->set_visible(own);
    r.removeOther->set_visible(!own);
    // The picture is rebuilt only when the cover differs, so binding the same pack again, for
    // instance after its name changed, keeps the picture already in place.
    if (!r.hasCover || r.coverKey != pack.cover) {
      ui::discardChildren(*r.cover);
      r.cover->pack_start(*stickerPicture(pack.cover, kManagerCoverSide), true, true);
      r.coverKey = pack.cover;
      r.hasCover = true;
    }
  }

  void unbindRow(Gtk::Widget& row) override {
    ManagerRow& r = *rows_.at(&row);
    // Drops the picture while the row shows no pack. Clearing hasCover as well makes the next bind
    // build a new one, even for the same cover key.
    ui::discardChildren(*r.cover);
    r.hasCover = false;
    r.coverKey.clear();
  }

  Gtk::Widget* dragHandle(Gtk::Widget& row) override { return rows_.at(&row)->handle; }

 private:
  StickerPackManagerDialog& dialog_;
  std::map<Gtk::Widget*, std::shared_ptr<ManagerRow>> rows_;
};

// The model only stores the reference to the dialog here, so it can be made before list_ exists;
// the list is then built on the finished model.
StickerPackManagerDialog::StickerPackManagerDialog()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kManagerRowSpacing),
      packs_(sharedPackList()),
      model_(std::make_unique<Model>(*this)) {
  ensureManagerCss();
  get_style_context()->add_class("sticker-manager");
  set_size_request(kManagerWidth, kManagerHeight);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_margin_start(kManagerPadding);
  header->set_margin_end(kManagerPadding);
  header->set_margin_top(kManagerPadding);
  auto* title = Gtk::make_managed<Gtk::Label>(kManagerTitle);
  title->get_style_context()->add_class("sticker-manager-title");
  title->set_xalign(0);
  header->pack_start(*title, true, true);
  auto* create = Gtk::make_managed<Gtk::Button>(kManagerCreate);
  create->get_style_context()->add_class("sticker-primary");
  create->signal_clicked().connect([this] { promptCreateStickerPack(); });
  auto* import = Gtk::make_managed<Gtk::Button>(kManagerImport);
  import->signal_clicked().connect([this] { importStickerPackFromZip();
});
header->pack_start(*create, false, false);
header->pack_start(*import, false, false);
pack_start(*header, false, false);

ui::LazyList::Options options;
options.estimatedRowHeight = kManagerRowHeight;
// The first frame binds the rows on screen; the margin follows when the loop is idle.
options.resetMargin = kManagerFirstFrameMargin;
list_ = Gtk::make_managed<ui::ReorderableList>(*model_, options);
list_->set_size_request(-1, kManagerListHeight);
list_->set_margin_start(kManagerPadding);
list_->set_margin_end(kManagerPadding);
list_->onReorder = [this](int from, int to) { onReorder(from, to); };
pack_start(*list_, true, true);
// Connected after list_ is set, since the callback uses it. Reloads started by the detached
// requests and by the pack editor also arrive here, as they all go through the one shared
// notifier.
subscription_ = packs_->listen([this](const StickerPackList&) { list_->list().reset(); });
show_all();
}  // namespace composer

// Defined in this file because the unique_ptr to Model needs the complete class to delete it, and
// the header only declares Model.
StickerPackManagerDialog::~StickerPackManagerDialog() = default;

Gtk::Widget* StickerPackManagerDialog::rowWidget(int index) const {
  return list_->list().rowWidget(index);
}

// Works on a copy of the state and hands the result to the notifier. Here `to` counts positions
// after the moved pack was taken out: for A B C D, from 0 to 2 leaves B C D and then gives B C A
// D.
void StickerPackManagerDialog::onReorder(int from, int to) {
  StickerPackList order = packs_->state();
  if (from < 0 || from >= static_cast<int>(order.size())) return;
  StickerPack moved = std::move(order[static_cast<std::size_t>(from)]);
  order.erase(order.begin() + from);
  // The size is already one less here, so the largest index allowed means "at the end": with four
  // packs a `to` of 9 becomes 3.
  to = std::clamp(to, 0, static_cast<int>(order.size()));
  order.insert(order.begin() + to, std::move(moved));
  // The text must be made before the next line moves the order away.
  const std::string sort = sortArrayText(order);
  packs_->showOrder(std::move(order));
  sendPackOrder(sort).detach();
}

void StickerPackManagerDialog::manage(std::int64_t packId) { openStickerPackEditor(*this, packId); }

void StickerPackManagerDialog::confirmDelete(std::int64_t packId) {
  // The callback captures the id and not the dialog, so it stays valid however long the question
  // is open.
  ui::SimpleConfirmDialog::show(
      *this, kDeletePackQuestion, [packId] { deletePack(packId).detach(); }, {},
      ui::palette().dialogSurface);
}

void StickerPackManagerDialog::confirmRemove(std::int64_t packId) {
  ui::SimpleConfirmDialog::show(
      *this, kRemovePackQuestion, [packId] { removePack(packId).detach(); }, {},
      ui::palette().dialogSurface);
}

void StickerPackManagerDialog::promptCreateStickerPack() { tasks_.spawn(createPack()); }

core::Task<void> StickerPackManagerDialog::createPack() {
  auto asking = showNameInputDialog(*this, "新建表情包", kPackNameHint);
  const std::optional<std::string> name = co_await std::move(asking);
  // No name and an empty name both end the run quietly, before anything is sent.
  if (!name || name->empty()) co_return;
  auto request = createStickerPack(*name);
  const std::string body = co_await std::move(request);
  std::int64_t newId = 0;
  try {
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) != 1) {
      auto msg = answer.find("msg");
      app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
      co_return;
    }
    // Read inside the try block, so an accepted answer without a usable id counts as a failed
    // creation and no editor is opened for id 0.
    newId = answer.at("data").at("id").get<std::int64_t>();
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack create error: ") + e.what());
    app::showToast("创建失败，请稍后重试");
    co_return;
  }
  app::showToast("创建成功");
  // The editor looks its pack up in the shared list and redraws after a reload, so it can open
  // here before the new pack has arrived.
  packs_->startReload();
  openStickerPackEditor(*this, newId);
}

void StickerPackManagerDialog::importStickerPackFromZip() {
  if (importing_) return;
  tasks_.spawn(importPack());
}

core::Task<void> StickerPackManagerDialog::importPack() {
  auto picking = stickerPickers().zip(windowOf(*this));
  const std::vector<PickedItem> picked = co_await std::move(picking);
  // importing_ is raised only after the name has been entered, so two runs can be choosing files
  // at once. The flag is checked again after each wait, and the run that comes second stops.
  if (picked.empty() || importing_) co_return;
  const std::optional<std::string> path = files::pathOfDroppedItem(picked.front().uri);
  if (!path) co_return;
  // The limit is 40 * 1024 * 1024 bytes, and an archive of exactly that size still passes.
  if (localSize(*path) > kStickerZipMaxBytes) {
    app::showToast(kZipTooLarge);
    co_return;
  }
  auto asking =
      showNameInputDialog(*this, "导入表情包", kPackNameHint, archiveStem(picked.front().name));
  const std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty() || importing_) co_return;
  // Covers the rest of the run. It is tied to importing_, so the flag is cleared even when closing
  // the dialog ends the coroutine in the middle of a wait.
  StickerLoadingShown loading(&importing_);
  try {
    // The order matters: the key names the upload, and the import request passes only that key, so
    // the archive must be uploaded before the request is sent.
    auto keying = stickerZipKey(*path);
    const std::string key = co_await std::move(keying);
    auto upload = files::UploadService::uploadStickerPackFile(*path, key);
    co_await std::move(upload);
    auto request = importStickerPack(*name, key);
    const std::string body = co_await std::move(request);
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) == 1) {
      const nlohmann::json& data = answer.at("data");
      auto fail = data.find("failMsg");
      const std::string failMsg =
          fail != data.end() && fail->is_string() ? fail->get<std::string>() : "";
      // Closed before the toast is shown. If successCount is missing, the next statement throws
      // and the catch block closes it once more, so close() has to bear a second call.
      loading.close();
      app::showToast(importToastText(data.at("successCount").get<long long>(), failMsg),
                     kImportToastDuration);
      packs_->startReload();
    } else {
      auto msg = answer.find("msg");
      loading.close();
      app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack import error: ") + e.what());
    loading.close();
    app::showToast(kImportFailed);
  }
}

std::shared_ptr<ui::DialogRoute> openStickerPackManager(Gtk::Widget& context) {
  ui::ModalOptions options;
  options.barrierDismissible = true;
  // The limits equal the size the dialog requests for itself, 350 by 450.
  options.maxWidth = kManagerWidth;
  options.maxHeight = kManagerHeight;
  return ui::pushDialog(
      context,
      [](ui::DialogRoute&) -> Gtk::Widget* {
        return Gtk::make_managed<StickerPackManagerDialog>();
      },
      options);
}

}  // namespace composer
