/*
 * Builds one avatar of the pin strip and keeps its unread pill and accessible name in step with
 * the conversation list. The pin itself is a fixed copy, while the count and the chat's name come
 * from holders in the container, read once at construction and then followed by subscription.
 * Clicks and menu choices are handed to the conversation actions.
 */
#include "features/conversations/views/pin_item.h"

#include <atk/atk.h>
#include <gdkmm/cursor.h>

#include "core/state/container.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/views/conversation_actions.h"
#include "features/conversations/views/row_marks.h"
#include "ui/avatar/avatar.h"
#include "ui/common/clip_frame.h"
#include "ui/images/network_image_view.h"

namespace conversations {

namespace {

constexpr int kPinAvatarSize = 42;
constexpr int kPinMarkSize = 16;
constexpr char kHandCursor[] = "pointer";

// The circular frame does the clipping; the picture inside is a plain square of the same size,
// filled by the cover fit.
Gtk::Widget* pinAvatar(const std::string& url) {
  auto* frame = Gtk::make_managed<ui::ClipFrame>(kPinAvatarSize, kPinAvatarSize,
                                                 ui::ClipFrame::Shape::circle);
  ui::NetworkImageSpec spec;
  spec.url = ui::avatarAddress(url);
  spec.fit = ui::BoxFit::cover;
  spec.width = kPinAvatarSize;
  spec.height = kPinAvatarSize;
  spec.scale = ui::kAvatarThumbnailScale;
  spec.stillGif = ui::gifAvatarStatic();
  // Makes a new icon on each call, so the placeholder and the error picture can share the function
  // without sharing a widget.
  spec.error = []() -> Gtk::Widget* {
    return Gtk::make_managed<AccentAccountIcon>(kPinAvatarSize);
  };
  spec.placeholder = spec.error;  // never an empty disc while the picture loads
  frame->add(*Gtk::make_managed<ui::NetworkImageView>(std::move(spec)));
  return frame;
}

}  // namespace

PinItemView::PinItemView(core::Container& container, StickyItem pin)
    : container_(container),
      pin_(std::move(pin)),
      pill_(Gtk::make_managed<PinPill>()),
      certification_(Gtk::make_managed<AssetPicture>(kPinMarkSize, kPinMarkSize, true)) {
  get_style_context()->add_class("pinned-item");
  box_.set_size_request(kPinAvatarSize, kPinAvatarSize);
  box_.add(*pinAvatar(pin_.avatarUrl));
  // Overlays are stacked in the order they are added, so the pill and then the mark lie above the
  // avatar.
  box_.add_overlay(*pill_);
  certification_->set_halign(Gtk::ALIGN_END);
  certification_->set_valign(Gtk::ALIGN_END);
  certification_->setAsset(certificationAsset(pin_.certificationLevel));
  box_.add_overlay(*certification_);
  add(box_);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);

  // The picture alone says nothing to a screen reader: the item is named after its chat,
  // once the list knows it.
  auto conversations = container_.get(conversationListProvider);
  rowsSubscription_ = conversations->listen([this](const ConversationRows&) { updateName(); });
  // The subscription reports later publishes; this call names the item from the rows already
  // there.
  updateName();

  // The holder is chosen by chat id, so each pin follows its own count. The present value is set
  // by hand first, then the listener takes over.
  auto unread = container_.get(pinnedUnreadCountProvider, pin_.chatId);
  pill_->setCount(unread->get());
  unreadSubscription_ = unread->listen([this](const int& count) { pill_->setCount(count); });

  // The entries read pin_ when chosen: moving needs the pin's own id, while unpinning passes a
  // copy of the whole pin for its chat id and type.
  setItems({app::ContextMenuItem::entry(kMenuPinFirst,
                                        [this] { movePinFirst(container_, pin_.id).detach(); }),
            app::ContextMenuItem::entry(kMenuUnpin,
                                        [this] { unpinFromStrip(container_, pin_).detach(); })});
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_release_event().connect(sigc::mem_fun(*this, &PinItemView::onRelease));
  show_all();
}

void PinItemView::updateName() {
  ConversationRow row = container_.get(conversationListProvider)->findRow(pin_.chatId);
  // A pinned chat may have no row in the list; its id then serves as the name until a publish
  // brings the row.
  const std::string name = row ? row->conversationName : pin_.chatId;
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), name.c_str());
  // The strip shows pictures only: the pointer learns the chat's name from the tooltip.
  if (get_tooltip_text() != name) set_tooltip_text(name);
}

void PinItemView::on_realize() {
  // The base call comes first because the widget has no window to set a cursor on until it is
  // realized.
  app::ContextMenuRegion::on_realize();
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), kHandCursor));
}

bool PinItemView::onRelease(GdkEventButton* event) {
  // Other buttons return false, so their release events go on to further handlers; a primary click
  // is consumed here.
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  openPinnedChat(container_, pin_.chatId);
  return true;
}

}  // namespace conversations
