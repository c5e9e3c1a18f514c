/*
 * Lays out the selected messages as a scrollable column of rows, drawn by content type with an
 * avatar and a name. The list listens to the selection, the current chat and that chat's info, and
 * a change in one of them discards the rows and builds them again. buildShareRow picks a tip, a
 * recall notice or a bubble; file, post and sticker bubbles sit in a ShareListMenu, which looks up
 * its table and chat context when it is used, not when it is built. File bubbles also follow
 * running transfers, and other members' avatars in a group wait for the address book.
 */
#include "features/chat/views/share_image_list.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrollbar.h>

#include <algorithm>

#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/message_menu_entries.h"
#include "features/chat/selected_messages.h"
#include "features/chat/views/message_avatar.h"
#include "features/chat/views/message_body.h"
#include "features/chat/views/file_message_bubble.h"
#include "features/chat/views/message_content.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/row_notices.h"
#include "features/chat/views/sticker_row.h"
#include "features/chat/views/text_bubble_style.h"
#include "features/chat/views/tip_row.h"
#include "features/contacts/address_book_holders.h"
#include "features/conversations/current_chat.h"
#include "features/files/download_controller.h"
#include "features/files/upload_manager.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/format/file_size.h"
#include "ui/theme/assets.h"

namespace chat {

namespace {

constexpr int kShareFileMinHeight = 60;
constexpr int kShareFileIconSize = 24;
constexpr int kShareBarHeight = 4;
constexpr int kShareBubbleTop = 4;
constexpr int kShareRowGapY = 7;
constexpr int kShareRowEnd = 6;
constexpr int kShareAvatarGap = 10;

std::string shareListCss(const ui::AppPalette&) {
  return ".share-image-column { background-color: @background; padding: 0 2px 8px 8px; }\n"
         ".share-file-bubble { border: 1px solid @border; border-radius: 4px; "
         "background-color: @surface; }\n"
         ".share-file-name { font-size: 15px; color: @textPrimary; }\n"
         ".share-file-size { font-size: 12px; color: @textSecondary; }\n"
         ".share-file-download { background-color: @primary; }\n"
         ".share-file-upload { background-color: @success; }\n"
         ".share-post-bubble { border-radius: 4px; }\n";
}

// The file and post bubble builders call this as well as the list, so their styles do not depend
// on a list having been built first.
void addShareListCss() { ui::ensureKitCss("chat-share-image-list", shareListCss); }

// The name shown beside a message here: a one-to-one chat's remark for the other side,
// else the message's own nickname (also for the user's messages in a group).
std::string shareShownName(const core::MessageItem& message, const ChatInfo& info) {
  if (info.chatType == proto::CT_P2P && message.position != kOwnPosition &&
      !info.remarkName.empty()) {
    return info.remarkName;
  }
  return message.nickname;
}

Gtk::Widget* shareBar(int width, const char* cssClass) {
  auto* bar = Gtk::make_managed<Gtk::Box>();
  bar->set_size_request(width, kShareBarHeight);
  bar->set_halign(Gtk::ALIGN_START);
  bar->get_style_context()->add_class(cssClass);
  // The list calls show_all() after packing its rows; without this flag that call would reveal
  // empty bars too.
  bar->set_no_show_all(true);  // shown only while it has a width
  return bar;
}

// Along a file bubble's bottom edge: the bar of a running download (its percent of the
// width, drawn when above 0 and at most the width) and the bar of this device's upload.
class ShareFileBars : public Gtk::Box {
 public:
  ShareFileBars(core::Container& container, std::string msgId)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), msgId_(std::move(msgId)) {
    download_ = shareBar(0, "share-file-download");
    upload_ = shareBar(0, "share-file-upload");
    pack_start(*download_, Gtk::PACK_SHRINK);
    pack_start(*upload_, Gtk::PACK_SHRINK);
    // The progress map is keyed by message id and shared by the downloads, so each change makes
    // the bar look up its own entry again.
    progressSub_ = container_.get(files::chatDownloadProgressProvider)
                       ->listen([this](const files::ChatDownloadProgress&) { showDownload(); });
    // The upload stream is looked up once, at construction. Without one the upload bar stays
    // hidden until the bubble is built anew; the second callback takes the bar back to zero width.
    if (auto stream = files::UploadManager::instance().progressOf(msgId_)) {
      uploadSub_ = stream->listen([this](double v) { showUpload(v); }, [this] { showUpload(0); });
    }
    showDownload();
    showUpload(0);
  }

 private:
  void showDownload() {
    const auto& progress = container_.get(files::chatDownloadProgressProvider)->get();
    const auto found = progress.find(msgId_);
    const double percent = found == progress.end() ? 0 : found->second;
    // Download progress is a percentage: 50 gives half the bubble's width. The cast rounds down,
    // so a tiny percentage can still give 0 and no bar, and 150 would be wider than the bubble and
    // hides the bar instead of filling it.
    const int width = static_cast<int>(percent * kShareFileBubbleWidth / 100);
    const bool shown = width > 0 && width <= kShareFileBubbleWidth;
    download_->set_size_request(shown ? width : 0, kShareBarHeight);
    download_->set_visible(shown);
  }
  void showUpload(double value) {
    // Upload progress is a fraction, unlike the download's percentage: 0.5 gives half the width,
    // and a value such as 1.2 is clamped to a full bar.
    const int width = static_cast<int>(kShareFileBubbleWidth * std::clamp(value, 0.0, 1.0));
    upload_->set_size_request(width, kShareBarHeight);
    upload_->set_visible(width > 0);
  }

  core::Container& container_;
  std::string msgId_;
  Gtk::Widget* download_ = nullptr;
  Gtk::Widget* upload_ = nullptr;
  core::Subscription progressSub_;
  core::Subscription uploadSub_;
};

// Returns null for a type without a table. The result points into the slot map, so callers look it
// up at each use and do not keep it.
const TypeMessageMenu* shareSlotTable(proto::ContentType type) {
  const auto& tables = messageMenuSlots().shareListMenusByType;
  auto it = tables.find(type);
  return it == tables.end() ? nullptr : &it->second;
}

}  // namespace

ShareListMenu::ShareListMenu(core::Container& container, Gtk::Widget* child,
                             core::MessageItem message, TableOf tableOf)
    : container_(container), message_(std::move(message)), tableOf_(std::move(tableOf)) {
  set_visible_window(false);  // it only listens for the clicks
  add(*child);
  key = message_.msgId;
  // The entries are worked out at each opening, so they follow the user's present level and chat
  // rather than those at the time the row was built.
  itemsOnOpen = [this] {
    std::vector<app::ContextMenuItem> items;
    for (const std::string& title : entriesNow()) {
      items.push_back(app::ContextMenuItem::entry(title));
    }
    return items;
  };
  // Only the label travels back from the menu, so a table's onSelected has to recognise the same
  // titles that its entries function returned.
  onItemSelected = [this](const app::ContextMenuItem& item) { choose(item.label()); };
}

// Gathers what a menu action needs from the state at this moment. It gives nullopt when no chat is
// open, and the callers then show no entries or do nothing.
std::optional<MessageMenuContext> ShareListMenu::contextNow() const {
  conversations::ConversationRow chat = conversations::currentChat(container_);
  if (!chat) return std::nullopt;
  MessageMenuContext context;
  context.container = &container_;
  // The context takes a mutable anchor widget, while this method is const for entriesNow(), hence
  // the cast.
  context.anchor = const_cast<ShareListMenu*>(this);
  context.myLevel = container_.get(chatInfoProvider, chat->chatId)->state().myLevel;
  // The move has to come after the level lookup, which still reads the chat's id.
  context.chat = std::move(chat);
  context.message = message_;
  return context;
}

std::vector<std::string> ShareListMenu::entriesNow() const {
  const TypeMessageMenu* table = tableOf_ ? tableOf_() : nullptr;
  auto context = contextNow();
  if (!table || !table->entries || !context) return {};
  return table->entries(message_, context->chat->chatType, context->myLevel);
}

void ShareListMenu::choose(const std::string& title) {
  // Table and context are fetched again here, since the chat may have changed while the menu was
  // open; if either is gone the choice is dropped.
  const TypeMessageMenu* table = tableOf_ ? tableOf_() : nullptr;
  auto context = contextNow();
  if (table && table->onSelected && context) table->onSelected(*context, title);
}

void ShareListMenu::tap() {
  // Taps have their own slots by content type and do not go through tableOf_. A type with no
  // entry, or with an empty function, ignores the tap.
  const auto& taps = messageMenuSlots().shareListTaps;
  auto it = taps.find(message_.contentType);
  auto context = contextNow();
  if (it != taps.end() && it->second && context) it->second(*context);
}

const TypeMessageMenu& sharePostMenu() {
  // Static, because buildSharePostBubble hands out this table's address and the menu reads through
  // it later.
  static const TypeMessageMenu menu{
      [](const core::MessageItem& message, proto::ChatType chatType, int myLevel) {
        return messageMenuEntries(message, chatType, myLevel);
      },
      [](const MessageMenuContext& context, const std::string& title) {
        // The list is already a multi-selection: 多选 has nothing to add here.
        if (title == kMenuMultiSelect) return;
        runSharedMenuEntry(context, title);
      }};
  return menu;
}

ShareAvatar::ShareAvatar(core::Container& container, std::string avatarUrl, int size, bool other)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      container_(container),
      avatarUrl_(std::move(avatarUrl)),
      size_(size) {
  get_style_context()->add_class("share-avatar");
  set_valign(Gtk::ALIGN_START);
  // The space is reserved at once, so the row does not shift when a delayed picture arrives.
  set_size_request(size_, size_);
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  if (!chat) return;
  // Only the other side's avatar in a group waits for the address book; own avatars and one-to-one
  // chats show theirs immediately.
  group_ = other && chat->chatType == proto::CT_GROUP;
  if (group_) {
    auto book = container_.get(contacts::addressBookProvider);
    bookSub_ = book->listen([this](const auto&) { showIfReady(); });
    // Starts the load if nobody has yet. The future is let go because the listener registered just
    // above brings the result.
    if (book->state().phase == core::AsyncPhase::notRead) book->future().detach();
  }
  // Covers the avatars that need no waiting and a book that is already loaded.
  showIfReady();
}

void ShareAvatar::showIfReady() {
  if (picture_) return;
  // While the book holds no value the space stays empty; each later change of the book tries
  // again.
  if (group_ && !container_.get(contacts::addressBookProvider)->state().value.has_value()) return;
  picture_ = ui::buildAvatar(avatarUrl_, size_);
  pack_start(*picture_, Gtk::PACK_SHRINK);
  picture_->show_all();
  // The picture is built once from the URL given at construction, so further book changes no
  // longer matter.
  bookSub_.reset();
}

// The nesting is menu around tap area around card: the outer menu hears the menu click, the tap
// area the plain one. The top margin and alignment go on the menu because it is the widget that
// the row packs.
Gtk::Widget* buildShareFileBubble(core::Container& container, const core::MessageItem& message) {
  addShareListCss();
  const proto::Content& c = message.content;
  const bool own = message.position == kOwnPosition;
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card->get_style_context()->add_class("share-file-bubble");
  card->set_size_request(kShareFileBubbleWidth, kShareFileMinHeight);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->set_margin_start(10);
  line->set_margin_end(10);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  line->set_vexpand(true);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(c.filename());
  name->get_style_context()->add_class("share-file-name");
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  // Asking for one character keeps a long file name from widening the bubble. hexpand then hands
  // the label the room left beside the icon, where it wraps to two lines and ends in an ellipsis.
  name->set_max_width_chars(1);
  name->set_hexpand(true);
  auto* size = Gtk::make_managed<Gtk::Label>(
      c.filesize() == -1 ? std::string(kFileSizeUnknown) : ui::formatFileSize(c.filesize()));
  size->get_style_context()->add_class("share-file-size");
  size->set_xalign(0);
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  texts->pack_start(*size, Gtk::PACK_SHRINK);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  try {
    icon->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kShareFileIcon), kShareFileIconSize,
                                            kShareFileIconSize, true));
  } catch (const Glib::Error& e) {
    // A missing icon is logged and the bubble is still built; the size request below keeps the
    // icon's place.
    core::appLog("文件图标缺失: " + std::string(e.what()));
  }
  icon->set_size_request(kShareFileIconSize, kShareFileIconSize);
  icon->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*icon, Gtk::PACK_SHRINK);
  card->pack_start(*line, Gtk::PACK_EXPAND_WIDGET);

  // Packed into the card and not into the padded line, so the bars run from the bubble's very
  // edge.
  card->pack_end(*Gtk::make_managed<ShareFileBars>(container, message.msgId), Gtk::PACK_SHRINK);

  // Created without a handler: the handler needs the menu, and the menu needs this widget as its
  // child, so it is set once both exist.
  auto* tap = Gtk::make_managed<ui::TapArea>(nullptr, c.filename());
  tap->add(*card);
  auto* menu = Gtk::make_managed<ShareListMenu>(
      container, tap, message, [] { return shareSlotTable(proto::CONTENT_TYPE_FILE); });
  tap->setOnTap([menu] { menu->tap(); });
  menu->set_margin_top(kShareBubbleTop);
  menu->set_halign(own ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  return menu;
}

Gtk::Widget* buildSharePostBubble(core::Container& container, const core::MessageItem& message) {
  addShareListCss();
  const proto::Content& c = message.content;
  auto* card = Gtk::make_managed<PostCard>(container, c.postcontent(), c.posttitle(),
                                           c.postcontenttype(), c.postid());
  card->get_style_context()->add_class("share-post-bubble");
  // Posts use the fixed table of sharePostMenu(), where files and stickers look theirs up in the
  // slots, and no tap handler is set here.
  auto* menu = Gtk::make_managed<ShareListMenu>(container, card, message,
                                                [] { return &sharePostMenu(); });
  menu->set_halign(message.position == kOwnPosition ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  return menu;
}

Gtk::Widget* buildShareStickerBubble(core::Container& container,
                                     const core::MessageItem& message) {
  const proto::Content& c = message.content;
  const Gtk::Align side = message.position == kOwnPosition ? Gtk::ALIGN_END : Gtk::ALIGN_START;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_halign(side);
  auto* picture = Gtk::make_managed<ui::TapArea>(nullptr, "表情");
  picture->add(*buildStickerImage(c.imageurl(), c.imagewidth(), c.imageheight()));
  auto* menu = Gtk::make_managed<ShareListMenu>(
      container, picture, message, [] { return shareSlotTable(proto::CONTENT_TYPE_EXPRESSION); });
  picture->setOnTap([menu] { menu->tap(); });
  menu->set_margin_top(kShareBubbleTop);
  menu->set_halign(side);
  column->pack_start(*menu, Gtk::PACK_SHRINK);
  // The quote of a reply goes below the picture, in the column and outside the menu, so clicks on
  // it do not reach the sticker's menu or tap.
  if (!message.parentId.empty()) {
    Gtk::Widget* quote = buildLocatableQuote(message);
    quote->set_halign(side);
    column->pack_start(*quote, Gtk::PACK_SHRINK);
  }
  return column;
}

Gtk::Widget* buildShareRow(core::Container& container, const core::MessageItem& message,
                           int index) {
  // Tips come before the chat lookup because they need neither a name nor an avatar, so they show
  // even with no chat open.
  if (message.contentType == proto::CONTENT_TYPE_TIP) return buildTipRow(message);
  const conversations::ConversationRow chat = conversations::currentChat(container);
  // An empty box keeps one widget per selected message.
  if (!chat) return Gtk::make_managed<Gtk::Box>();
  const ChatInfo& info = container.get(chatInfoProvider, chat->chatId)->state();
  // Works on a copy so the provider's state stays untouched. The chat type comes from the
  // conversation row, and shareShownName() relies on it to decide whether the remark applies.
  ChatInfo shown = info;
  shown.chatType = chat->chatType;
  const std::string name = shareShownName(message, shown);

  // Tested before the content type, so a recalled file shows the notice and not its bubble. The
  // avatar is built as the other side's even for an own message, so in a group it waits for the
  // address book.
  if (message.isRecall != 0) {
    auto* avatar = Gtk::make_managed<ShareAvatar>(container, message.avatarUrl, kRecalledAvatarSize, true);
    auto* line = Gtk::make_managed<RecallLine>(avatar, recallNoticeText(name, message.isRecall));
    line->set_margin_top(kShareRowGapY);
    line->set_margin_bottom(kShareRowGapY);
    return line;
  }

  Gtk::Widget* content = nullptr;
  switch (message.contentType) {
    case proto::CONTENT_TYPE_FILE:
      content = buildShareFileBubble(container, message);
      break;
    case proto::CONTENT_TYPE_POST:
      content = buildSharePostBubble(container, message);
      break;
    case proto::CONTENT_TYPE_EXPRESSION:
      content = buildShareStickerBubble(container, message);
      break;
    default:
      content = buildMessageContent(container, message);
      break;
  }
  const bool own = message.position == kOwnPosition;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kShareAvatarGap);
  row->get_style_context()->add_class("share-row");
  row->set_margin_top(kShareRowGapY);
  row->set_margin_bottom(kShareRowGapY);
  row->set_margin_end(kShareRowEnd);
  auto* body = Gtk::make_managed<MessageBody>(message, name, content, shown, index);
  // Own messages have the avatar after the body, the others before it. The last ShareAvatar
  // argument follows the same split, so own avatars never wait.
  if (own) {
    row->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(
        *Gtk::make_managed<ShareAvatar>(container, message.avatarUrl, kAvatarSize, false),
        Gtk::PACK_SHRINK);
  } else {
    row->pack_start(
        *Gtk::make_managed<ShareAvatar>(container, message.avatarUrl, kAvatarSize, true),
        Gtk::PACK_SHRINK);
    row->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
  }
  return row;
}

MessageShareImageList::MessageShareImageList(core::Container& container)
    : container_(container), column_(Gtk::ORIENTATION_VERTICAL) {
  addShareListCss();
  get_style_context()->add_class("share-image-list");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
  column_.get_style_context()->add_class("share-image-column");
  add(column_);
  auto adjustment = get_vadjustment();
  // The newest rows first in view, until the user scrolls.
  adjustment->signal_changed().connect([this] { keepAtEnd(); });
  // Only the user's own scrolling lets go of the end: GTK's clamping moves the value too.
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  // Connected ahead of the default handler, which would otherwise consume the event first.
  // Returning false lets the scrolling itself go on.
  signal_scroll_event().connect(
      [this](GdkEventScroll*) {
        userScrolled_ = true;
        return false;
      },
      false);
  if (Gtk::Scrollbar* bar = get_vscrollbar()) {
    // Dragging the scroll bar sends no scroll event, so a press on it counts as the user's
    // scrolling too.
    bar->signal_button_press_event().connect(
        [this](GdkEventButton*) {
          userScrolled_ = true;
          return false;
        },
        false);
  }
  selectionSub_ = container_.get(selectedMessagesProvider)
                      ->listen([this](const std::vector<core::MessageItem>&) { rebuild(); });
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) { watchChat(); });
  // Follows the chat that is already open and fills the list for the first time.
  watchChat();
}

void MessageShareImageList::watchChat() {
  // Drops the previous chat's info first, so its later changes no longer rebuild this list. With
  // no chat open nothing replaces it.
  infoSub_.reset();
  if (auto chat = conversations::currentChat(container_)) {
    infoSub_ = container_.get(chatInfoProvider, chat->chatId)->listen([this](const ChatInfo&) {
      rebuild();
    });
  }
  rebuild();
}

void MessageShareImageList::rebuild() {
  // Rows are not updated in place; they are thrown away and rebuilt from the current selection.
  // userScrolled_ is left alone, so a rebuild does not pull a user who has scrolled back to the
  // end.
  ui::discardChildren(column_);
  const auto& selection = container_.get(selectedMessagesProvider)->state();
  for (std::size_t i = 0; i < selection.size(); ++i) {
    column_.pack_start(*buildShareRow(container_, selection[i], static_cast<int>(i)),
                       Gtk::PACK_SHRINK);
  }
  column_.show_all();
}

std::vector<Gtk::Widget*> MessageShareImageList::rows() const {
  // The const get_children() yields pointers to const widgets, so the cast is needed to return
  // mutable ones.
  return const_cast<Gtk::Box&>(column_).get_children();
}

void MessageShareImageList::keepAtEnd() {
  if (userScrolled_) return;
  auto adjustment = get_vadjustment();
  // The largest value a scroll position can take is the upper bound less one page: with 900 pixels
  // of rows and 400 in view it is 500, which shows the last 400.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
}

}  // namespace chat
