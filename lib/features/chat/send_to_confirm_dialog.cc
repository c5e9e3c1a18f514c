/*
 * Builds the confirmation card and shows it through ui::pushDialog. showSendToConfirmDialog gives
 * the card a callback that pops its route; the buttons and the Enter key lead through confirm or
 * cancel into finish, which closes the dialog first and then runs the chosen action. The
 * constructor builds the whole widget tree from args_, which the card keeps because the actions in
 * it are needed later.
 */
#include "features/chat/send_to_confirm_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "features/chat/views/local_picture.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme_css.h"

namespace chat {

namespace {

constexpr std::int64_t kSendToKiloLimit = 1000000;
constexpr double kSendToKilo = 1000.0;
constexpr int kSendToImagePreview = 44;
constexpr int kSendToFilePreview = 30;
constexpr int kSendToDialogWidth = 360;

void addSendToCss() {
  // Once: adding a part reloads the whole stylesheet; theme changes rebuild it anyway.
  static bool added = false;
  if (added) return;
  added = true;
  ui::addThemeCss("send-to-confirm", [](const ui::AppPalette&) {
    return ".send-to-card { background-color: @surface; border-radius: 12px; padding: 20px; }\n"
           ".send-to-file { background-color: @background; border-radius: 8px; padding: 10px; }\n"
           ".send-to-name { font-size: 14px; color: @textPrimary; }\n"
           ".send-to-size { font-size: 12px; color: @textHint; }\n"
           ".send-to-target { font-size: 13px; color: @textSecondary; }\n";
  });
}

Gtk::Widget* sendToPreview(const SendToConfirmArgs& args) {
  if (args.kind == kSendToImageKind) {
    auto pixbuf = readLocalPicture(args.imagePath, kSendToImagePreview, kSendToImagePreview, true);
    auto* box = Gtk::make_managed<Gtk::Box>();
    // The fixed request keeps the 44 by 44 space even when the picture cannot be read, so the
    // texts beside it stay in place.
    box->set_size_request(kSendToImagePreview, kSendToImagePreview);
    if (pixbuf) {
      auto* image = Gtk::make_managed<Gtk::Image>(pixbuf);
      box->pack_start(*image, Gtk::PACK_EXPAND_WIDGET);
    }
    return box;
  }
  // A missing or broken icon leaves an empty box rather than an exception out of the dialog.
  return localPicture(ui::assetPath(kSendToFileIcon), kSendToFilePreview, kSendToFilePreview,
                      true);
}

}  // namespace

// The limit itself still counts as K: 1000000 gives "1000.00K", while 1000001 gives "1.00M". A
// file of 2048 bytes reads "2.05K", as the divisor is 1000 and not 1024.
std::string sendToSizeText(std::int64_t bytes) {
  char text[64];
  if (bytes <= kSendToKiloLimit) {
    std::snprintf(text, sizeof text, "%.2fK", static_cast<double>(bytes) / kSendToKilo);
  } else {
    std::snprintf(text, sizeof text, "%.2fM",
                  static_cast<double>(bytes) / kSendToKilo / kSendToKilo);
  }
  return text;
}

SendToConfirmDialog::SendToConfirmDialog(SendToConfirmArgs args, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), args_(std::move(args)), close_(std::move(close)) {
  addSendToCss();
  get_style_context()->add_class("send-to-card");
  if (args_.backgroundColor) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(".send-to-card { background-color: " +
                             ui::cssColor(*args_.backgroundColor) + "; }");
    // The provider is attached to this widget's style context alone, so the colour does not reach
    // other cards. The extra 1 puts it above providers at application priority.
    get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  // A height of -1 sets no minimum, so the content decides it.
  set_size_request(kSendToDialogWidth, -1);

  auto* file = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  file->get_style_context()->add_class("send-to-file");
  Gtk::Widget* preview = sendToPreview(args_);
  preview->set_valign(Gtk::ALIGN_CENTER);
  file->pack_start(*preview, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(args_.fileName);
  name->set_xalign(0);
  // Cutting in the middle keeps both the start of a long file name and its extension visible.
  name->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  name->get_style_context()->add_class("send-to-name");
  auto* size = Gtk::make_managed<Gtk::Label>(sendToSizeText(args_.fileSize));
  size->set_xalign(0);
  size->get_style_context()->add_class("send-to-size");
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  texts->pack_start(*size, Gtk::PACK_SHRINK);
  texts->set_valign(Gtk::ALIGN_CENTER);
  file->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*file, Gtk::PACK_SHRINK);

  auto* target =
      Gtk::make_managed<Gtk::Label>(kSendToPrefix + args_.conversation.conversationName);
  target->set_xalign(0);
  target->set_ellipsize(Pango::ELLIPSIZE_END);
  target->get_style_context()->add_class("send-to-target");
  pack_start(*target, Gtk::PACK_SHRINK);

  auto* cancelButton = ui::buildDialogButton([this] { cancel(); }, kSendToCancelLabel);
  auto* confirmButton = ui::buildDialogButton([this] { confirm(); }, kSendToConfirmLabel, true);
  // Enter belongs to the dialog, not to whichever button has the focus.
  cancelButton->set_can_focus(false);
  confirmButton->set_can_focus(false);
  pack_start(*Gtk::make_managed<ui::AppDialogButtonRow>(
                 std::vector<Gtk::Widget*>{cancelButton, confirmButton}),
             Gtk::PACK_SHRINK);

  // Enter confirms without a click: the focus moves here once the first frame is drawn.
  set_can_focus(true);
  // Returning false removes the callback after its first run; otherwise the focus would be pulled
  // back here on each frame.
  add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    grab_focus();
    return false;
  });
  show_all();
}

// Returning true ends the handling of the key here. Other keys go to the base class, so normal key
// handling still applies to them.
bool SendToConfirmDialog::on_key_press_event(GdkEventKey* event) {
  // The main Enter key only; the keypad's is not a confirmation here.
  if (event->keyval == GDK_KEY_Return) {
    confirm();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

// The parameter refers to a function inside args_, which goes away with the widget; once close()
// has been called, nothing but the two local copies may be used. done_ is set before close(), so a
// second Enter or click, or a call made from within close() or the action, returns at once. An
// empty function is skipped, which makes onConfirm and onCancel optional.
void SendToConfirmDialog::finish(const std::function<void()>& action) {
  if (done_) return;
  done_ = true;
  // Closing may free this widget; keep what runs after it.
  std::function<void()> run = action;
  std::function<void()> close = close_;
  if (close) close();
  if (run) run();
}

void SendToConfirmDialog::confirm() { finish(args_.onConfirm); }
void SendToConfirmDialog::cancel() { finish(args_.onCancel); }

std::shared_ptr<ui::DialogRoute> showSendToConfirmDialog(Gtk::Widget& context,
                                                         SendToConfirmArgs args) {
  // The builder holds its own copy of args, so it does not depend on this call's frame. The
  // maximum width is 360 + 40 = 400, wider than the card's own request of 360.
  return ui::pushDialog(
      context,
      [args](ui::DialogRoute& route) -> Gtk::Widget* {
        // A strong pointer here would let the card's close callback keep its own route alive. With
        // the weak one, closing does nothing once the route is gone.
        std::weak_ptr<ui::DialogRoute> weak = route.shared_from_this();
        return Gtk::make_managed<SendToConfirmDialog>(args, [weak] {
          if (auto r = weak.lock()) r->pop();
        });
      },
      ui::ModalOptions{.barrierDismissible = true,
                       .maxWidth = kSendToDialogWidth + 40,
                       .fillMaxWidth = false});
}

}  // namespace chat
