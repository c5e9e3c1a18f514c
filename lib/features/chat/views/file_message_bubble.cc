/*
 * Shows a file message as a card whose look follows two progress sources: the shared map of
 * download percentages and the upload stream of this one message. Both listeners end in rebuild(),
 * which derives the state, compares it with the state last shown and replaces the whole card only
 * on a difference. The cancel actions act directly on the download controller or through
 * cancelFileUpload(), while a tap elsewhere on the card goes through tap() to the onFileTap slot.
 * Child pointers such as status_ and actionTap_ belong to the latest card and change with each new
 * one.
 */
#include "features/chat/views/file_message_bubble.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <cmath>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/text_bubble_style.h"
#include "features/conversations/current_chat.h"
#include "features/files/download_controller.h"
#include "features/files/upload_manager.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/format/file_size.h"

namespace chat {

namespace {

constexpr int kFileBadgeSize = 44;
// Twice the 16px border-radius of .file-action, which is what makes the action a circle; change
// the two together.
constexpr int kFileActionSize = 32;
constexpr double kFileBarHeight = 2.5;
constexpr double kFileBadgeTint = 0.12;

// The sign's background is the accent colour with its alpha byte replaced by 0x24, that is 36 of
// 255 or about 14 %. It is computed here from the palette, while the other theme colours are named
// in the CSS.
std::string fileBubbleCss(const ui::AppPalette& p) {
  return R"(
.file-bubble { background-color: @cardBackground; border-radius: 4px 12px 12px 12px; padding: 12px;
  margin-top: 4px; box-shadow: 2px 2px 5px 1px rgba(128,128,128,0.10); }
.file-bubble.own { border-radius: 12px 4px 12px 12px; }
.file-name { font-size: 14px; font-weight: 500; color: @textPrimary; }
.file-status { font-size: 12px; color: #9CA3AF; }
.file-percent { font-size: 12px; font-weight: 500; color: @accent; }
.file-badge { border-radius: 10px; }
.file-badge label { font-size: 12px; font-weight: 600; letter-spacing: 0.2px; }
.file-action { border-radius: 16px; font-size: 16px; }
.file-action.cancel { background-color: @progressTrack; color: #9CA3AF; }
.file-action.sign { background-color: )" +
         ui::cssColor((p.accent & 0x00FFFFFFu) | 0x24000000u) + R"(; color: @accent; }
.file-dot { background-color: #9CA3AF; border-radius: 2px; }
progressbar.file-bar trough { min-height: 2.5px; background-color: @progressTrack; border: none; }
progressbar.file-bar progress { min-height: 2.5px; background-color: @accent; border: none; }
)";
}

// Takes a fraction, not a percentage; both callers pass a value strictly between 0 and 1.
Gtk::ProgressBar* fileBar(double fraction) {
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  bar->get_style_context()->add_class("file-bar");
  bar->set_fraction(fraction);
  bar->set_margin_top(8);
  return bar;
}

}  // namespace

Gtk::Widget* buildFileTypeBadge(const std::string& label, ui::Argb color) {
  auto* badge = Gtk::make_managed<Gtk::Box>();
  badge->set_size_request(kFileBadgeSize, kFileBadgeSize);
  badge->get_style_context()->add_class("file-badge");
  auto css = Gtk::CssProvider::create();
  // The alpha is 0.12 * 255 = 30.6, rounded to 31 (0x1F), so the PDF colour 0xFFE53935 gives the
  // tint 0x1FE53935.
  const ui::Argb tint =
      (color & 0x00FFFFFFu) | (static_cast<ui::Argb>(std::lround(kFileBadgeTint * 255)) << 24);
  css->load_from_data(".file-badge { background-color: " + ui::cssColor(tint) +
                      "; } label { color: " + ui::cssColor(color) + "; }");
  // A provider added to a style context styles that widget alone and not its children, so the
  // label below gets the same one. The priority, one above the application's, lets these colours
  // win over the shared stylesheet.
  badge->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  badge->set_hexpand(false);  // the label's expansion must not widen the badge
  badge->set_valign(Gtk::ALIGN_START);
  badge->set_center_widget(*text);
  return badge;
}

FileAction fileActionOf(bool uploading, bool downloaded, bool downloading) {
  // An upload wins over everything else, and a running download wins over a finished one:
  // downloaded and downloading together give cancelDownload, not openSign.
  if (uploading) return FileAction::cancelUpload;
  if (!downloading) return downloaded ? FileAction::openSign : FileAction::downloadSign;
  return FileAction::cancelDownload;
}

Gtk::Widget* buildFileActionButton(bool uploading, bool downloaded, bool downloading,
                                   std::function<void()> onCancelDownload,
                                   std::function<void()> onCancelUpload) {
  const FileAction action = fileActionOf(uploading, downloaded, downloading);
  const bool cancel = action == FileAction::cancelUpload || action == FileAction::cancelDownload;
  const char* glyph = cancel ? "✕" : action == FileAction::openSign ? "↗" : "↓";
  auto* label = Gtk::make_managed<Gtk::Label>(glyph);
  label->set_size_request(kFileActionSize, kFileActionSize);
  label->get_style_context()->add_class("file-action");
  label->get_style_context()->add_class(cancel ? "cancel" : "sign");
  std::function<void()> onTap;
  // At most one of the callbacks is taken; for the two signs onTap stays empty and is not used.
  if (action == FileAction::cancelUpload) onTap = std::move(onCancelUpload);
  if (action == FileAction::cancelDownload) onTap = std::move(onCancelDownload);
  label->set_valign(Gtk::ALIGN_START);
  // A sign has no tap of its own: a press on it reaches the bubble's tap.
  if (!cancel) return label;
  // The cancel kinds get a tap area of their own inside the bubble's, so that a press on them runs
  // the cancel callback.
  auto* tap = Gtk::make_managed<ui::TapArea>(
      std::move(onTap), action == FileAction::cancelUpload     ? "取消上传"
                        : action == FileAction::cancelDownload ? "取消下载"
                        : action == FileAction::openSign       ? "打开文件"
                                                               : "下载文件");
  tap->set_visible_window(false);
  tap->add(*label);
  tap->set_valign(Gtk::ALIGN_START);
  return tap;
}

void cancelFileUpload(core::Container& container, const std::string& msgId) {
  files::UploadManager::instance().cancelUpload(msgId);
  const auto chat = conversations::currentChat(container);
  if (chat) {
    // The cancel tap comes from a widget inside the message's own bubble, so the removal waits for
    // the idle loop and the tap handler can return first. The ids are copied: the message leaves
    // the list of the chat that was open at the tap, even if another opens before the idle call.
    // The container is held by reference and must outlive that call.
    Glib::signal_idle().connect_once([&container, chatId = chat->chatId, msgId] {
      container.get(messageListProvider, chatId)->removeMessage(msgId);
    });
  }
  app::showToast(kUploadCancelledToast);
}

FileMessageBubble::FileMessageBubble(core::Container& container, core::MessageItem message)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      message_(std::move(message)),
      own_(message_.position == kOwnPosition) {
  ui::ensureKitCss("chat-file-bubble", fileBubbleCss);
  set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  progressSub_ = container_.get(files::chatDownloadProgressProvider)
                     ->listen([this](const files::ChatDownloadProgress&) { rebuild(); });
  watchUpload();
  // Builds the card if no listener has done so yet; with an unchanged state it returns early.
  rebuild();
}

void FileMessageBubble::watchUpload() {
  auto stream = files::UploadManager::instance().progressOf(message_.msgId);
  // Without a stream uploadValue_ stays -1, so no upload bar is drawn.
  if (!stream) return;
  uploadSub_ = stream->listen(
      [this](double v) {
        uploadValue_ = v;
        rebuild();
      },
      [this] {
        // The end of the stream takes the bar away, since -1 lies outside the range rebuild()
        // draws.
        uploadValue_ = -1;
        rebuild();
      });
}

// Reads only the size label; the percentage and the downloaded mark are labels of their own and
// are not part of this text.
std::string FileMessageBubble::statusText() const {
  return status_ ? std::string(status_->get_text()) : std::string();
}

void FileMessageBubble::rebuild() {
  const std::string& msgId = message_.msgId;
  const files::ChatDownloadProgress& map =
      container_.get(files::chatDownloadProgressProvider)->get();
  // The map holds percentages. A missing entry counts as 0, and both 0 and 100 mean that no
  // download is running; 42.5 gives a fraction of 0.425.
  const auto it = map.find(msgId);
  const double p = it == map.end() ? 0 : it->second;
  downloading_ = p > 0 && p < 100;
  downloadFraction_ = downloading_ ? p / 100 : 0;
  const bool downloaded =
      message_.downloadRecord && !message_.downloadRecord->downloadPath.empty();
  uploading_ = files::UploadManager::instance().progressOf(msgId) != nullptr;
  action_ = fileActionOf(uploading_, downloaded, downloading_);
  // The bar needs a value strictly between 0 and 1. An upload still at 0 already has its cancel
  // action but no bar.
  uploadBar_ = uploading_ && uploadValue_ > 0 && uploadValue_ < 1 ? uploadValue_ : -1;
  // Every download's progress reaches every file bubble: only a change of this one's shown
  // state builds it again.
  const std::string shown = std::to_string(downloading_ ? std::lround(p * 10) : -1) + "/" +
                            std::to_string(downloaded) + std::to_string(uploading_) + "/" +
                            std::to_string(std::lround(uploadBar_ * 1000));
  // The key rounds a download to a tenth of a percent and an upload to a thousandth. A download at
  // 42.37 with no upload gives "424/00/-1000", and an upload at 0.5 gives "-1/01/500". Anything
  // new that changes the card's look must go into this key, or the old card stays.
  if (card_ && shown == shownState_) return;
  shownState_ = shown;

  ui::discardChildren(*this);
  const proto::Content& c = message_.content;
  card_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card_->get_style_context()->add_class("file-bubble");
  if (own_) card_->get_style_context()->add_class("own");
  card_->set_size_request(kFileBubbleWidth, -1);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  const std::string label = fileTypeLabel(c.filename());
  line->pack_start(*buildFileTypeBadge(label, fileTypeColor(label)), Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_margin_start(10);
  column->set_margin_end(4);
  column->set_spacing(4);
  auto* name = Gtk::make_managed<Gtk::Label>(c.filename());
  name->get_style_context()->add_class("file-name");
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The two-line limit works only together with wrapping and ellipsizing. The width of one
  // character keeps a long name from asking for more than the card's width, and hexpand then gives
  // the label the room that is left.
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_max_width_chars(1);
  name->set_hexpand(true);
  column->pack_start(*name, Gtk::PACK_SHRINK);
  auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  status->set_spacing(6);
  // A size of -1 stands for one not known yet; any other value, 0 included, is formatted.
  status_ = Gtk::make_managed<Gtk::Label>(c.filesize() == -1 ? std::string(kFileSizeUnknown)
                                                             : ui::formatFileSize(c.filesize()));
  status_->get_style_context()->add_class("file-status");
  status->pack_start(*status_, Gtk::PACK_SHRINK);
  // Only the downloading branch sets it again, so without this it would point at a label of the
  // discarded card.
  percent_ = nullptr;
  if (downloading_) {
    percent_ = Gtk::make_managed<Gtk::Label>(std::to_string(std::lround(p)) + "%");
    percent_->get_style_context()->add_class("file-percent");
    status->pack_start(*percent_, Gtk::PACK_SHRINK);
  } else if (downloaded) {
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->set_size_request(4, 4);
    dot->set_valign(Gtk::ALIGN_CENTER);
    dot->get_style_context()->add_class("file-dot");
    status->pack_start(*dot, Gtk::PACK_SHRINK);
    auto* done = Gtk::make_managed<Gtk::Label>(kFileDownloaded);
    done->get_style_context()->add_class("file-status");
    status->pack_start(*done, Gtk::PACK_SHRINK);
  }
  column->pack_start(*status, Gtk::PACK_SHRINK);
  line->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  // The callbacks capture the container and a copy of the message id instead of the bubble, so
  // they do not depend on its members.
  Gtk::Widget* action = buildFileActionButton(
      uploading_, downloaded, downloading_,
      [&container = container_] {
        container.get(files::downloadControllerProvider)->cancelDownload();
      },
      [&container = container_, msgId] { cancelFileUpload(container, msgId); });
  // Null for the open and download signs, which come back as a plain label.
  actionTap_ = dynamic_cast<ui::TapArea*>(action);
  line->pack_start(*action, Gtk::PACK_SHRINK);
  card_->pack_start(*line, Gtk::PACK_SHRINK);
  if (downloading_) card_->pack_start(*fileBar(downloadFraction_), Gtk::PACK_SHRINK);
  if (uploadBar_ > 0) card_->pack_start(*fileBar(uploadBar_), Gtk::PACK_SHRINK);

  // The tap area covers the whole card, and the message menu goes around it. Its event window is
  // invisible so that the card's own background and shadow are what shows.
  auto* area = Gtk::make_managed<ui::TapArea>([this] { tap(); }, c.filename());
  area->set_visible_window(false);
  area->add(*card_);
  pack_start(*withMessageMenu(container_, area, message_), Gtk::PACK_SHRINK);
  show_all();
}

// Does nothing while no chat is open or the slot is not set. The slot also gets the bubble itself,
// so it can ask for the current state and choose between starting, opening and stopping.
void FileMessageBubble::tap() {
  const auto chat = conversations::currentChat(container_);
  auto& onTap = bubbleSlots().onFileTap;
  if (!chat || !onTap) return;
  onTap(container_, *this, chat->chatId, message_);
}

Gtk::Widget* buildFileMessageBubble(core::Container& container, const core::MessageItem& message) {
  // The open chat is checked only at creation: the bubble does not follow later changes, and tap()
  // asks for the chat again.
  if (!conversations::currentChat(container)) return Gtk::make_managed<Gtk::Box>();
  return Gtk::make_managed<FileMessageBubble>(container, message);
}

}  // namespace chat
