/*
 * Previews one sticker pack, with a picture beside it when an image address is given, and lets the
 * user add the pack. The constructor builds the frame with an empty pack side and sends the detail
 * request; its answer comes back through showDetail, which stores the JSON and has rebuildPackSide
 * draw the name, the grid and the bottom line. Both requests run detached and reach the dialog
 * only through a weak pointer to Shared, so it may close while they wait. A successful add reloads
 * the shared pack list and closes the dialog.
 */
#include "features/composer/stickers/views/sticker_pack_preview_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/app_container.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/sticker_packs.h"
#include "features/composer/stickers/views/sticker_grid.h"
#include "features/composer/stickers/views/sticker_styles.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/network_image_view.h"

namespace composer {

namespace {

constexpr int kPreviewPadding = 16;
constexpr int kPreviewColumns = 3;
constexpr int kPreviewGap = 8;
constexpr int kPreviewNameHeight = 22;

// Reads leniently: entries that are not objects are skipped, and a field that is missing or of
// another type keeps its StickerItem default. For [{"id": 7, "name": "hi"}, 3] the result is one
// sticker with id 7, name "hi" and the default url.
std::vector<StickerItem> stickersOfDetail(const nlohmann::json& pack) {
  std::vector<StickerItem> out;
  auto it = pack.find("stickerItems");
  if (it == pack.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    if (!item.is_object()) continue;
    StickerItem s;
    if (auto id = item.find("id"); id != item.end() && id->is_number_integer()) {
      s.id = id->get<std::int64_t>();
    }
    if (auto name = item.find("name"); name != item.end() && name->is_string()) {
      s.name = name->get<std::string>();
    }
    if (auto url = item.find("url"); url != item.end() && url->is_string()) {
      s.url = url->get<std::string>();
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::int64_t idOfDetail(const nlohmann::json& pack) {
  auto it = pack.find("id");
  // Only a JSON integer counts, so an id sent as the string "7" or as 7.0 gives 0.
  return it != pack.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

void ensurePreviewCss() {
  ui::ensureKitCss("sticker-pack-preview", [](const ui::AppPalette&) {
    return std::string(
        ".sticker-preview { background-color: @dialogSurface; border-radius: 12px; }\n"
        ".sticker-preview-picture { background-color: @surfaceMuted; "
        "border-top-left-radius: 12px; border-bottom-left-radius: 12px; }\n"
        ".sticker-preview-name { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
        ".sticker-preview-added { font-size: 14px; color: @textHint; }\n"
        ".sticker-preview button.sticker-preview-add { background-image: none; border: none; "
        "background-color: @primary; color: white; border-radius: 8px; min-width: 80px; "
        "min-height: 32px; }\n");
  });
}

// What the detached requests reach: null members once the dialog is gone.
struct StickerPackPreviewDialog::Shared {
  // Borrowed, and set to null by the dialog's destructor, so a task that still holds Shared at
  // that time must test it before use.
  StickerPackPreviewDialog* dialog = nullptr;
  std::weak_ptr<ui::DialogRoute> route;
  void close() const {
    // The locked pointer keeps the route alive through pop(), and the isOpen() test keeps a route
    // that has already been popped from being popped again.
    auto open = route.lock();
    if (open && open->isOpen()) open->pop();
  }
};

namespace {

// Runs once per dialog. A refusal and an unusable answer both end with a toast and a closed
// dialog, since there is no pack to show; they differ in the toast, because a refusal prefers the
// service's own message.
core::Task<void> loadPreviewDetail(std::weak_ptr<StickerPackPreviewDialog::Shared> weak,
                                   std::int64_t packId) {
  auto request = getStickerDetail(packId);
  const std::string body = co_await std::move(request);
  try {
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) != 1) {
      auto msg = answer.find("msg");
      app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>()
                                                             : kPreviewNotFound);
      if (auto shared = weak.lock()) shared->close();
      co_return;
    }
    const nlohmann::json& data = answer.at("data");
    const nlohmann::json& user = data.at("user");
    const nlohmann::json& pack = data.at("stickerPack");
    // at() throws for a missing key but accepts a null value, so {"user": null} gets this far and
    // has to be turned away here.
    if (!user.is_object() || !pack.is_object()) {
      throw std::runtime_error("sticker detail without user or stickerPack");
    }
    auto shared = weak.lock();
    // user and pack refer into `answer`, which ends with this block; showDetail takes its
    // arguments by value, so the dialog gets copies of its own.
    if (shared && shared->dialog) shared->dialog->showDetail(user, pack);
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack detail error: ") + e.what());
    app::showToast(kPreviewLoadFailed);
    if (auto shared = weak.lock()) shared->close();
  }
}

core::Task<void> addPreviewPack(std::weak_ptr<StickerPackPreviewDialog::Shared> weak,
                                std::int64_t packId) {
  auto request = addStickerPack(packId);
  const std::string body = co_await std::move(request);
  try {
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) == 1) {
      app::showToast(kPreviewAddedToast);
      // Goes through the app container and not the dialog, so the list is reloaded even if the
      // preview was closed while the request was under way.
      app::appContainer().get(stickerPackListProvider)->startReload();
      // Only a successful add closes the preview; after a refusal it stays open with its button.
      if (auto shared = weak.lock()) shared->close();
    } else {
      app::showToast(answer.value("msg", std::string()));
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack add error: ") + e.what());
  }
}

}  // namespace

StickerPackPreviewDialog::StickerPackPreviewDialog(ui::DialogRoute& route, std::string imageUrl,
                                                   std::int64_t packId)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      shared_(std::make_shared<Shared>()),
      imageUrl_(std::move(imageUrl)),
      packId_(packId) {
  ensurePreviewCss();
  shared_->dialog = this;
  // Held weakly, so the dialog does not keep its own route alive. weak_from_this gives a usable
  // pointer only if the route is already owned by a shared_ptr.
  shared_->route = route.weak_from_this();
  get_style_context()->add_class("sticker-preview");
  // An empty address means there is no picture to show: the dialog then takes the narrow width and
  // consists of the pack side alone.
  const bool wide = !imageUrl_.empty();
  set_size_request(wide ? kPreviewWideWidth : kPreviewNarrowWidth, kPreviewHeight);
  if (wide) {
    auto* left = Gtk::make_managed<Gtk::Box>();
    left->get_style_context()->add_class("sticker-preview-picture");
    left->set_size_request(kPreviewNarrowWidth, kPreviewHeight);
    ui::NetworkImageSpec spec;
    spec.url = imageUrl_;
    spec.fit = ui::BoxFit::contain;
    // The picture is smaller than its box by the padding on both sides, which the four margins
    // below fill again.
    spec.width = kPreviewNarrowWidth - 2 * kPreviewPadding;
    spec.height = kPreviewHeight - 2 * kPreviewPadding;
    auto* picture = Gtk::make_managed<ui::NetworkImageView>(std::move(spec));
    picture->set_margin_start(kPreviewPadding);
    picture->set_margin_end(kPreviewPadding);
    picture->set_margin_top(kPreviewPadding);
    picture->set_margin_bottom(kPreviewPadding);
    left->pack_start(*picture, true, true);
    pack_start(*left, false, false);
  }
  packSide_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kPreviewGap);
  packSide_->set_size_request(kPreviewNarrowWidth, kPreviewHeight);
  packSide_->set_border_width(kPreviewPadding);
  pack_start(*packSide_, true, true);
  show_all();
  // Sent last, because the answer is drawn into packSide_, which has to exist by then.
  loadPreviewDetail(shared_, packId_).detach();
}

StickerPackPreviewDialog::~StickerPackPreviewDialog() {
  // Clears both members explicitly, because a task that has locked Shared can keep it alive beyond
  // the dialog.
  shared_->dialog = nullptr;
  shared_->route.reset();
}

void StickerPackPreviewDialog::showDetail(nlohmann::json user, nlohmann::json stickerPack) {
  user_ = std::move(user);
  stickerPack_ = std::move(stickerPack);
  rebuildPackSide();
}

void StickerPackPreviewDialog::rebuildPackSide() {
  // Emptied first, so a second call replaces the content instead of adding to it.
  ui::discardChildren(*packSide_);
  auto nickname = user_.find("nickname");
  // The nickname is only tested and not displayed: an answer whose user has none leaves the pack
  // side empty.
  if (nickname == user_.end() || nickname->is_null()) return;
  auto packName = stickerPack_.find("name");
  auto* name = Gtk::make_managed<Gtk::Label>(
      packName != stickerPack_.end() && packName->is_string() ? packName->get<std::string>() : "");
  name->get_style_context()->add_class("sticker-preview-name");
  name->set_halign(Gtk::ALIGN_FILL);
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so the three
  // settings belong together. A long name takes two lines and then ends in an ellipsis.
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_max_width_chars(1);
  name->set_hexpand(true);
  packSide_->pack_start(*name, false, false);

  StickerGridOptions options;
  options.columns = kPreviewColumns;
  options.spacing = kPreviewGap;
  // The width left after the padding on both sides and the two gaps, divided by three columns. A
  // side 300 wide would give (300 - 32 - 16) / 3 = 84; the division rounds down, so the columns
  // never exceed the space.
  options.imageSide =
      (kPreviewNarrowWidth - 2 * kPreviewPadding - (kPreviewColumns - 1) * kPreviewGap) /
      kPreviewColumns;
  options.nameHeight = kPreviewNameHeight;
  auto* grid = Gtk::make_managed<StickerGrid>(options);
  grid->setStickers(stickersOfDetail(stickerPack_));
  packSide_->pack_start(*grid, true, true);

  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  const std::int64_t shownId = idOfDetail(stickerPack_);
  // Asked once, as the side is built. The button need not turn into the label later, because a
  // successful add closes the dialog.
  if (app::appContainer().get(stickerPackListProvider)->isStickerPackAdded(shownId)) {
    auto* added = Gtk::make_managed<Gtk::Label>(kPreviewAdded);
    added->get_style_context()->add_class("sticker-preview-added");
    bottom->pack_end(*added, false, false);
  } else {
    auto* add = Gtk::make_managed<Gtk::Button>(kPreviewAdd);
    add->get_style_context()->add_class("sticker-preview-add");
    std::weak_ptr<Shared> weak = shared_;
    // The handler carries the id from the answer by value and Shared weakly, so the request it
    // starts needs nothing else from the dialog.
    add->signal_clicked().connect([weak, shownId] { addPreviewPack(weak, shownId).detach(); });
    bottom->pack_end(*add, false, false);
  }
  packSide_->pack_end(*bottom, false, false);
  // Needed because these widgets were made after the constructor's show_all, and GTK 3 widgets
  // start hidden.
  packSide_->show_all();
}

std::shared_ptr<ui::DialogRoute> openStickerPackPreview(Gtk::Widget& context, std::string imageUrl,
                                                        std::int64_t packId) {
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = imageUrl.empty() ? kPreviewNarrowWidth : kPreviewWideWidth;
  options.maxHeight = kPreviewHeight;
  // The builder captures imageUrl and packId by reference, so it has to run before this function
  // returns.
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<StickerPackPreviewDialog>(route, imageUrl, packId);
      },
      options);
}

}  // namespace composer
