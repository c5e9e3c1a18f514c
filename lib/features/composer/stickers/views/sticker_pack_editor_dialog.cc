/*
 * Lets the user edit one sticker pack: rename it, add stickers, and rename or delete single ones.
 * The dialog keeps only the pack's id and draws from the shared pack list, to which it listens. No
 * edit changes the view directly: a request goes to the service, success starts a reload of the
 * list, and the new state comes back through the listener into redraw(). That method switches
 * between the pack view and a not-found text, with grid_ telling which of them is up. Prompts and
 * uploads run as coroutines in tasks_, while the rename and delete requests are detached and use
 * nothing of the dialog.
 */
#include "features/composer/stickers/views/sticker_pack_editor_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <chrono>
#include <utility>

#include "app/app_container.h"
#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/composer/stickers/name_input_dialog.h"
#include "features/composer/stickers/sticker_add.h"
#include "features/composer/stickers/sticker_answers.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/sticker_pickers.h"
#include "features/composer/stickers/views/sticker_grid.h"
#include "features/composer/stickers/views/sticker_styles.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"

namespace composer {

namespace {

constexpr int kEditorSidePadding = 15;
constexpr int kEditorTopPadding = 12;
constexpr int kEditorColumns = 5;
constexpr int kEditorGap = 8;
constexpr int kEditorImageSide = 78;   // (450 - 2 x 15 - 4 x 8) / 5 = 77.6
constexpr int kEditorNameHeight = 26;  // 103.6 high cells
constexpr std::chrono::milliseconds kAddReportDuration{3000};
constexpr char kRenameFailed[] = "重命名失败，请稍后重试";
constexpr char kDeleteStickerQuestion[] = "是否删除该表情？";

// Null when the widget is in no window; the chooser then gets no parent.
GtkWindow* editorWindow(Gtk::Widget& widget) {
  auto* top = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  return top ? top->gobj() : nullptr;
}

std::shared_ptr<StickerPackListNotifier> editorPackList() {
  return app::appContainer().get(stickerPackListProvider);
}

// Takes values only and looks up the pack list after the answer, so it can finish when the dialog
// is long closed. An answer other than success leaves the list as it is. The two requests below
// work the same way.
core::Task<void> renameStickerPackRequest(std::int64_t packId, std::string name) {
  auto request = renameStickerPack(packId, std::move(name));
  const std::string body = co_await std::move(request);
  if (showStickerAnswer(body, "重命名成功", kRenameFailed) == StickerAnswer::success) {
    editorPackList()->startReload();
  }
}

core::Task<void> renameStickerRequest(std::int64_t stickerId, std::string name) {
  auto request = renameSticker(stickerId, std::move(name));
  const std::string body = co_await std::move(request);
  if (showStickerAnswer(body, "重命名成功", kRenameFailed) == StickerAnswer::success) {
    editorPackList()->startReload();
  }
}

core::Task<void> removeStickerRequest(std::int64_t stickerId) {
  auto request = removeSticker(stickerId);
  const std::string body = co_await std::move(request);
  if (showStickerAnswer(body, "删除成功", "删除失败，请稍后重试") == StickerAnswer::success) {
    editorPackList()->startReload();
  }
}

Gtk::Button* iconButton(const char* icon, const char* tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_tooltip_text(tooltip);
  button->get_style_context()->add_class("sticker-editor-icon");
  button->set_relief(Gtk::RELIEF_NONE);
  // Centred so that the button keeps its own height and is not stretched to that of the header.
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

}  // namespace

// The button rules are nested under the dialog's class to outweigh the theme's own. They also
// clear background-image, which a theme may paint over the background colour.
void ensureEditorCss() {
  ui::ensureKitCss("sticker-pack-editor", [](const ui::AppPalette&) {
    return std::string(
        ".sticker-editor { background-color: @dialogSurface; border-radius: 12px; }\n"
        ".sticker-editor-name { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
        ".sticker-editor-count { font-size: 12px; color: @textHint; }\n"
        ".sticker-editor-missing { font-size: 14px; color: @textHint; }\n"
        ".sticker-editor separator { background-color: @separator; min-height: 1px; }\n"
        ".sticker-editor button.sticker-editor-add { background-image: none; border: none; "
        "background-color: @primary; color: white; border-radius: 6px; min-height: 28px; "
        "padding: 0 12px; }\n"
        ".sticker-editor button.sticker-editor-icon { min-width: 28px; min-height: 28px; "
        "padding: 0; border: none; background-image: none; background-color: transparent; }\n");
  });
}

StickerPackEditorDialog::StickerPackEditorDialog(ui::DialogRoute& route, std::int64_t packId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      packId_(packId),
      route_(route.weak_from_this()),
      packs_(editorPackList()) {
  ensureEditorCss();
  get_style_context()->add_class("sticker-editor");
  set_size_request(kEditorWidth, kEditorHeight);
  subscription_ = packs_->listen([this](const StickerPackList& packs) { redraw(packs); });
  // Draws the list as it stands. It may still be empty, in which case the not-found text shows
  // until a reload brings the pack.
  redraw(packs_->state());
}

StickerPackEditorDialog::~StickerPackEditorDialog() = default;

// Runs for every change of the list, including changes to other packs. `pack` points into the
// argument and is used only during the call.
void StickerPackEditorDialog::redraw(const StickerPackList& packs) {
  const StickerPack* pack = nullptr;
  for (const auto& p : packs) {
    if (p.id == packId_) pack = &p;
  }
  if (!pack) {
    // Children without a grid mean that the text is already up. A new dialog has neither, so it
    // goes on and gets the text.
    if (!grid_ && !get_children().empty()) return;  // already the not-found text
    ui::discardChildren(*this);
    // The three pointers lead to children just discarded. A null grid_ also makes the next
    // redraw() that finds the pack build the view anew.
    grid_ = nullptr;
    name_ = count_ = nullptr;
    auto* missing = Gtk::make_managed<Gtk::Label>(kEditorNotFound);
    missing->get_style_context()->add_class("sticker-editor-missing");
    pack_start(*missing, true, true);
    show_all();
    return;
  }
  // Built once and then kept: later changes only replace the texts and the grid's stickers, so the
  // header and its buttons stay.
  if (!grid_) buildPackView();
  name_->set_text(pack->name);
  name_->set_tooltip_text(pack->name);
  // The 200 is written into the text and must be changed together with kStickerPackLimit. A pack
  // of 12 reads 12/200.
  count_->set_text(std::to_string(pack->stickers.size()) + "/200个表情");
  grid_->setStickers(pack->stickers);
}

void StickerPackEditorDialog::buildPackView() {
  // Clears away the not-found text if the pack has turned up after it was shown.
  ui::discardChildren(*this);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_margin_start(kEditorSidePadding);
  header->set_margin_end(kEditorSidePadding);
  header->set_margin_top(kEditorTopPadding);
  header->set_margin_bottom(kEditorTopPadding);
  name_ = Gtk::make_managed<Gtk::Label>();
  name_->get_style_context()->add_class("sticker-editor-name");
  name_->set_ellipsize(Pango::ELLIPSIZE_END);
  // The label asks for almost no width and gets what the header has left, so a long name is cut
  // with an ellipsis and does not push the buttons out.
  name_->set_max_width_chars(1);
  name_->set_xalign(0);
  count_ = Gtk::make_managed<Gtk::Label>();
  count_->get_style_context()->add_class("sticker-editor-count");
  auto* rename = iconButton("document-edit-symbolic", kEditorRenamePackTip);
  rename->signal_clicked().connect([this] { promptRenameStickerPack(); });
  auto* add = Gtk::make_managed<Gtk::Button>(kEditorAddStickers);
  add->get_style_context()->add_class("sticker-editor-add");
  add->set_valign(Gtk::ALIGN_CENTER);
  add->signal_clicked().connect([this] { addStickersToPack(); });
  auto* close = iconButton("window-close-symbolic", "关闭");
  close->signal_clicked().connect([this] {
    // The route is held weakly, so a click after it has gone does nothing.
    if (auto route = route_.lock()) route->pop();
  });
  header->pack_start(*name_, true, true);
  header->pack_start(*count_, false, false);
  header->pack_start(*rename, false, false);
  header->pack_start(*add, false, false);
  header->pack_start(*close, false, false);
  pack_start(*header, false, false);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->set_margin_start(kEditorSidePadding);
  divider->set_margin_end(kEditorSidePadding);
  pack_start(*divider, false, false);

  StickerGridOptions options;
  options.columns = kEditorColumns;
  options.imageSide = kEditorImageSide;
  options.nameHeight = kEditorNameHeight;
  options.spacing = kEditorGap;
  options.menuTitles = {kEditorRename, kEditorDelete};
  grid_ = Gtk::make_managed<StickerGrid>(options);
  grid_->set_margin_start(kEditorSidePadding);
  // The cell side is rounded up from 77.6 to 78, so five cells and four gaps need 390 + 32 = 422.
  // Equal margins would leave 450 - 30 = 420; the 2 taken off here make up the difference.
  grid_->set_margin_end(kEditorSidePadding - 2);
  grid_->set_margin_top(kEditorGap);
  // An entry is told apart by its title alone, so these tests must use the same constants as
  // menuTitles.
  grid_->onMenuItem = [this](const StickerItem& sticker, const std::string& title) {
    if (title == kEditorRename) promptRenameSticker(sticker);
    if (title == kEditorDelete) confirmDeleteSticker(sticker);
  };
  pack_start(*grid_, true, true);
  show_all();
}

void StickerPackEditorDialog::promptRenameStickerPack() { tasks_.spawn(renamePack()); }

core::Task<void> StickerPackEditorDialog::renamePack() {
  // `pack` is read only before the wait: a reload while the prompt is open may replace the list it
  // points into. The request therefore uses packId_.
  const StickerPack* pack = packs_->findPack(packId_);
  if (!pack) co_return;
  auto asking = showNameInputDialog(*this, "重命名表情包", kNameInputDefaultHint, pack->name);
  const std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty()) co_return;
  // Detached, so that closing the dialog does not cut off a request already confirmed.
  renameStickerPackRequest(packId_, *name).detach();
}

void StickerPackEditorDialog::promptRenameSticker(const StickerItem& sticker) {
  tasks_.spawn(renameOne(sticker));
}

// Takes the sticker by value: the coroutine is still waiting for a name when the menu handler,
// whose copy was passed by reference, has returned.
core::Task<void> StickerPackEditorDialog::renameOne(StickerItem sticker) {
  auto asking = showNameInputDialog(*this, "重命名表情", kNameInputDefaultHint, sticker.name);
  const std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty()) co_return;
  renameStickerRequest(sticker.id, *name).detach();
}

void StickerPackEditorDialog::confirmDeleteSticker(const StickerItem& sticker) {
  // Only the id goes into the confirm handler, which thus depends on neither the dialog nor the
  // sticker record.
  const std::int64_t id = sticker.id;
  ui::SimpleConfirmDialog::show(
      *this, kDeleteStickerQuestion, [id] { removeStickerRequest(id).detach(); }, {},
      ui::palette().dialogSurface);
}

void StickerPackEditorDialog::addStickersToPack() {
  if (busy_) return;
  const StickerPack* pack = packs_->findPack(packId_);
  if (!pack) return;
  // Tested before the chooser opens: a pack of 199 gets one, a pack of 200 only the toast.
  if (static_cast<int>(pack->stickers.size()) >= kStickerPackLimit) {
    app::showToast(kEditorStickerLimit);
    return;
  }
  tasks_.spawn(addStickers());
}

core::Task<void> StickerPackEditorDialog::addStickers() {
  auto picking = stickerPickers().stickers(editorWindow(*this));
  std::vector<PickedItem> picked = co_await std::move(picking);
  // busy_ is tested again because the chooser may stay open for long, and another run may have
  // started adding meanwhile; this selection is then dropped.
  if (picked.empty() || busy_) co_return;
  AddStickersOutcome outcome;
  {
    // The inner block ends the loading display before the toast appears. It covers the adding
    // alone, not the time spent in the chooser.
    StickerLoadingShown loading(&busy_);
    auto run = addStickerFiles(std::move(picked), packId_);
    outcome = co_await std::move(run);
  }
  app::showToast(addStickersToastText(outcome), kAddReportDuration);
  // One added sticker is enough: with 3 of 5 added the list is reloaded, with none it has not
  // changed.
  if (outcome.successCount > 0) packs_->startReload();
}

std::shared_ptr<ui::DialogRoute> openStickerPackEditor(Gtk::Widget& context, std::int64_t packId) {
  ui::ModalOptions options;
  options.barrierDismissible = true;
  // The limits equal the size the dialog requests for itself, which holds it at that size.
  options.maxWidth = kEditorWidth;
  options.maxHeight = kEditorHeight;
  return ui::pushDialog(
      context,
      [packId](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<StickerPackEditorDialog>(route, packId);
      },
      options);
}

}  // namespace composer
