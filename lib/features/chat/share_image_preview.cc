/*
 * Builds the share picture's preview card and pushes it as a dialog. The window is measured first,
 * because the list's height limit is fixed before the card exists; the builder then stacks a
 * header with title and save button over the message list. The save button and the list are tied
 * together only by the click handler, which hands the list's capture object to a detached save.
 */
#include "features/chat/share_image_preview.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "core/state/container.h"
#include "features/chat/selected_messages.h"
#include "features/chat/share_image.h"
#include "features/chat/views/share_image_list.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"

namespace chat {

namespace {

constexpr int kPreviewHeaderHeight = 56;
constexpr int kPreviewMinListHeight = 120;

std::string sharePreviewCss(const ui::AppPalette&) {
  return ".share-preview-card { background-color: @dialogSurface; border-radius: 12px; }\n"
         ".share-preview-header { padding: 12px 12px 8px 16px; }\n"
         ".share-preview-title { font-size: 16pt; color: @textPrimary; }\n"
         ".share-preview-save image { color: @textPrimary; }\n";
}

}  // namespace

std::shared_ptr<ui::DialogRoute> showShareImagePreview(Gtk::Widget& context,
                                                       core::Container& container) {
  // Checked before anything else, so an empty selection neither registers the stylesheet nor
  // pushes a route.
  if (container.get(selectedMessagesProvider)->state().empty()) return nullptr;
  ui::ensureKitCss("chat-share-preview", sharePreviewCss);
  Gtk::Widget* top = context.get_toplevel();
  // Without a toplevel the height counts as 0; nothing is left once the header's 56 is taken off,
  // so the minimum of 120 pixels applies.
  const int windowHeight = top ? top->get_allocated_height() : 0;
  // What the dialog may take of the window, less its header: the list's most.
  const int listMax =
      std::max(kPreviewMinListHeight, windowHeight - 2 * ui::kDialogInsetY - kPreviewHeaderHeight);
  ui::ModalOptions options;
  options.maxWidth = kShareImagePreviewWidth;
  // The builder copies listMax, so resizing the window later does not change the limit of an open
  // preview. The container is held by reference and must still exist when the card is built.
  return ui::pushDialog(
      context,
      [&container, listMax](ui::DialogRoute&) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        card->get_style_context()->add_class("share-preview-card");
        // Only the width is fixed; -1 leaves the height to what the header and the list ask for.
        card->set_size_request(kShareImagePreviewWidth, -1);
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
        header->get_style_context()->add_class("share-preview-header");
        auto* title = Gtk::make_managed<Gtk::Label>(kShareImagePreviewTitle);
        title->get_style_context()->add_class("share-preview-title");
        title->set_halign(Gtk::ALIGN_START);
        header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
        auto* save = Gtk::make_managed<Gtk::Button>();
        save->set_relief(Gtk::RELIEF_NONE);
        save->get_style_context()->add_class("share-preview-save");
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("document-save-symbolic", Gtk::ICON_SIZE_BUTTON);
        icon->set_pixel_size(20);
        save->add(*icon);
        save->set_tooltip_text(kShareImageSaveLabel);
        // The button shows an icon and no text, so assistive tools need the name set explicitly.
        if (auto atk = save->get_accessible()) atk->set_name(kShareImageSaveLabel);
        header->pack_end(*save, Gtk::PACK_SHRINK);
        card->pack_start(*header, Gtk::PACK_SHRINK);

        auto* list = Gtk::make_managed<MessageShareImageList>(container);
        list->set_max_content_height(listMax);
        card->pack_start(*list, Gtk::PACK_EXPAND_WIDGET);
        // The capture holds the column's object itself: closing the dialog meanwhile ends
        // the save with its error toast, nothing dangles.
        save->signal_clicked().connect(
            [list] { saveShareImage(list->captureBoundary()).detach(); });
        card->show_all();
        return card;
      },
      options);
}

}  // namespace chat
