/*
 * Builds the widgets of the file transfer page and the style sheet they share. Each builder reads
 * one record, packs labels, bars and buttons into a managed container and returns it for the
 * caller to pack, while button presses go back through the callbacks passed in. The builders only
 * attach class names, so their look depends on addTransferPageCss() having registered the rules. A
 * friend card, device row or finished row is a snapshot, built anew when its record changes.
 * QueueRow instead shares its item with the page and rereads it on every refresh().
 */
#include "features/files/views/transfer_page_rows.h"

#include <atk/atk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <algorithm>
#include <cmath>

#include "features/account/devices_api.h"
#include "features/files/transfer_frames.h"
#include "features/files/transfer_page_logic.h"
#include "ui/avatar/avatar.h"
#include "ui/common/draw.h"
#include "ui/controls/svg_icon.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/format/file_size.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme_css.h"

namespace files {

namespace {

constexpr int kFriendAvatarSize = 40;
constexpr int kPlatformIconSize = 28;
constexpr int kCheckIconSize = 20;
constexpr double kTileRadius = 10;
constexpr int kEmptyBandHeight = 100;
constexpr char kCheckIcon[] = "images/transfer/check_circle.svg";

// showUsageNotes() joins these into a single label. The numbers are part of the text, so adding or
// moving a line means renumbering by hand.
const char* const kUsageLines[] = {
    "1、本文件传输功能不限制文件大小，不限制传输速度。",
    "2、传输文件过程中不要退出软件进程。",
    "3、致力于通过多次升级迭代实现最快传输速度，达到跑满带宽或磁盘写入速度。",
    "4、功能仍在开发中，欢迎反馈意见。",
};

std::string nameOf(const TransferQueueItem& item) { return transferText(item.item, "name"); }

// "报告.pdf【接收者：自己】".
std::string rowTitle(const TransferQueueItem& item, bool sending) {
  // item.userId fills the same place in both directions; `sending` only decides whether that peer
  // is titled as receiver or as sender.
  return nameOf(item) + (sending ? "【接收者：" : "【发送者：") + transferPeerLabel(item.userId) +
         "】";
}

// xalign 0 keeps the text at the left edge of whatever width the label is given. Callers that
// build a right-hand column set it back to 1 afterwards.
Gtk::Label* textLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class(cssClass);
  return label;
}

// The colour of a status text as a style class.
const char* statusClass(ui::Argb color) {
  // The classes returned here must have a rule in addTransferPageCss(). A colour without a case of
  // its own takes the primary style, so a new status colour needs both a case and a rule.
  switch (color) {
    case kTransferDarkGrey:
      return "transfer-status-grey";
    case kTransferRed:
      return "transfer-status-red";
    case kTransferGreen:
      return "transfer-status-green";
    default:
      return "transfer-status-primary";
  }
}

// The callback is connected without a test for empty, so callers pass one that can be called.
Gtk::Button* iconButton(const char* icon, const std::string& tooltip, std::function<void()> onPressed,
                        const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_tooltip_text(tooltip);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->get_style_context()->add_class(cssClass);
  button->signal_clicked().connect(std::move(onPressed));
  return button;
}

// The left part of a queue or finished row: the title and, below it, the size.
Gtk::Widget* rowText(const TransferQueueItem& item, bool sending) {
  // Shared by queue and finished rows, so both show the same title and size. The horizontal expand
  // lets this column take the spare width and keeps the values and buttons at the right edge.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = textLabel(rowTitle(item, sending), "transfer-row-title");
  // The title is the file name followed by the peer in brackets. Cutting in the middle keeps both
  // the start of the name and the peer readable in a narrow window.
  title->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  column->pack_start(*textLabel(ui::formatFileSize(transferInt(item.item, "size")), "transfer-row-size"),
                     Gtk::PACK_SHRINK);
  column->set_hexpand(true);
  column->set_valign(Gtk::ALIGN_CENTER);
  return column;
}

// The fraction runs from 0 to 1: a queue row starts at 0 and moves the bar in refresh(), a sent
// row passes 1.0 and leaves it there.
Gtk::ProgressBar* transferBar(double fraction) {
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  bar->get_style_context()->add_class("transfer-bar");
  bar->set_size_request(kTransferBarWidth, kTransferBarHeight);
  bar->set_valign(Gtk::ALIGN_CENTER);
  bar->set_fraction(fraction);
  return bar;
}

Gtk::Box* rowBox() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->get_style_context()->add_class("transfer-row");
  return row;
}

}  // namespace

// May be called any number of times: the static flag lets the first call register the sheet and
// turns later calls into no-ops. The flag has no lock, so calls belong on the GTK thread.
void addTransferPageCss() {
  static bool added = false;
  if (added) return;
  added = true;
  // The palette argument is unused because theme colours are written as @names. Colours given as
  // hex values stay the same in every theme. The trough's 6px by 150px repeat kTransferBarHeight
  // and kTransferBarWidth, so change them together.
  ui::addThemeCss("transfer-page", [](const ui::AppPalette&) {
    return ".transfer-page { background-color: @background; }\n"
           ".transfer-content { padding: 20px 24px 32px 24px; }\n"
           ".transfer-section-title { font-size: 16px; font-weight: 700; color: @textPrimary; }\n"
           ".transfer-card, .transfer-row { background-color: @surface; border-radius: 10px;"
           " padding: 12px 16px; }\n"
           ".transfer-name { font-size: 15px; font-weight: 700; color: @textPrimary; }\n"
           ".transfer-login-time, .transfer-row-size { font-size: 12px; color: @textSecondary; }\n"
           ".transfer-row-title { font-size: 14px; color: @textPrimary; }\n"
           ".transfer-row-value { font-size: 12px; color: @textSecondary; }\n"
           ".transfer-empty { font-size: 14px; color: #9CA3AF; }\n"
           ".transfer-status-grey { color: #374151; }\n"
           ".transfer-status-red { color: #EF4444; }\n"
           ".transfer-status-green { color: #4CAF50; }\n"
           ".transfer-status-primary { color: @primary; }\n"
           ".transfer-this-device { color: @textSecondary; }\n"
           "button.transfer-text-button { padding: 2px 6px; min-height: 0; }\n"
           "button.transfer-text-button label, button.transfer-text-button image {"
           " color: @primary; }\n"
           "button.transfer-primary-icon image { color: @primary; }\n"
           "button.transfer-close image, button.transfer-folder image { color: @textSecondary; }\n"
           "progressbar.transfer-bar trough { min-height: 6px; min-width: 150px;"
           " border-radius: 3px; background-color: @progressTrack; border: none; }\n"
           "progressbar.transfer-bar progress { min-height: 6px; border-radius: 3px;"
           " background-color: @primary; border: none; }\n"
           ".transfer-notes { background-color: @surface; border-radius: 12px; padding: 24px; }\n"
           ".transfer-notes-title { font-size: 16px; font-weight: 700; color: @textPrimary; }\n"
           ".transfer-notes-text { font-size: 14px; color: #4B5563; }\n";
  });
}

Gtk::Label* transferSectionTitle(const std::string& text) {
  return textLabel(text, "transfer-section-title");
}

// The width of -1 leaves the natural width alone, so only the height is reserved and an empty list
// still takes up a visible band.
Gtk::Widget* transferEmptyBand(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("transfer-empty");
  label->set_size_request(-1, kEmptyBandHeight);
  label->set_halign(Gtk::ALIGN_FILL);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  return label;
}

// Used for the friend card and the device rows alike. Here too onPressed is connected unchecked
// and must be callable.
Gtk::Button* transferTextButton(const std::string& label, std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("transfer-text-button");
  button->signal_clicked().connect(std::move(onPressed));
  return button;
}

PlatformTile::PlatformTile(std::string icon) : icon_(std::move(icon)) {
  set_size_request(kPlatformTileSize, kPlatformTileSize);
  set_valign(Gtk::ALIGN_CENTER);
}

// The palette is read at each draw rather than kept, so a repaint after a theme change uses the
// new colours.
bool PlatformTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const ui::AppPalette& palette = ui::palette();
  ui::roundedRectanglePath(cr->cobj(), 0, 0, kPlatformTileSize, kPlatformTileSize, kTileRadius);
  ui::setSourceArgb(cr->cobj(), palette.primarySoft);
  cr->fill();
  if (!icon_.empty()) {
    // Centres the icon: (48 - 28) / 2 = 10 pixels of margin on each side. With an empty icon name
    // just the rounded background is painted.
    const double at = (kPlatformTileSize - kPlatformIconSize) / 2.0;
    ui::paintSvgIcon(cr->cobj(), ui::assetPath(icon_), at, at, kPlatformIconSize,
                     get_scale_factor(), palette.primary);
  }
  return true;
}

// The colour is fixed here, unlike the tile's, so a different colour needs a new widget. Aligning
// to the end places the icon at the right of the column that holds it.
TintedIcon::TintedIcon(std::string icon, int size, ui::Argb color,
                       const std::string& accessibleName)
    : icon_(std::move(icon)), size_(size), color_(color) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_END);
  set_tooltip_text(accessibleName);
  // A drawing area has no text of its own for a screen reader, so the name is set on its
  // accessible object as well as shown as the tooltip.
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), accessibleName.c_str());
}

bool TintedIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ui::paintSvgIcon(cr->cobj(), ui::assetPath(icon_), 0, 0, size_, get_scale_factor(), color_);
  return true;
}

// The right column has up to two lines: a connect button or a status text, then the buttons that
// friendStatusLook() lists for the status. The callbacks are copied into the buttons, so `actions`
// need not outlive this call.
Gtk::Widget* buildFriendCard(const FriendConnectionState& state, const FriendCardActions& actions) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  card->get_style_context()->add_class("transfer-card");
  // Without friend info an empty record stands in, so the card is still built, with an empty name
  // and an empty avatar address.
  const proto::AddressBookInfo info = state.friendInfo.value_or(proto::AddressBookInfo());
  auto* avatar = ui::buildAvatar(info.avatarurl(), kFriendAvatarSize);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  card->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* name = textLabel(info.name(), "transfer-name");
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  card->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  right->set_valign(Gtk::ALIGN_CENTER);
  const FriendStatusLook look = friendStatusLook(state.status);
  // Idle is tested before the text: an idle friend gets the connect button even if the look also
  // carries a text. In other states an empty text adds no line.
  if (state.status == kTransferIdle) {
    auto* connect = transferTextButton(kConnectFriend, actions.connect);
    connect->set_halign(Gtk::ALIGN_END);
    right->pack_start(*connect, Gtk::PACK_SHRINK);
  } else if (!look.text.empty()) {
    auto* line = textLabel(look.text, statusClass(look.color));
    line->set_xalign(1);
    right->pack_start(*line, Gtk::PACK_SHRINK);
  }
  if (!look.buttons.empty()) {
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    buttons->set_halign(Gtk::ALIGN_END);
    // Buttons are told apart by their label. Whatever is neither kPickFile nor kPickFolder
    // disconnects, so a new label in friendStatusLook() needs its own branch here.
    for (const std::string& label : look.buttons) {
      std::function<void()> press;
      if (label == kPickFile) {
        // pick(true) asks for files and pick(false) for a folder. Capturing a copy of the function
        // keeps the press valid after `actions` is gone.
        press = [pick = actions.pick] { pick(true); };
      } else if (label == kPickFolder) {
        press = [pick = actions.pick] { pick(false); };
      } else {
        press = actions.disconnect;
      }
      buttons->pack_start(*transferTextButton(label, press), Gtk::PACK_SHRINK);
    }
    right->pack_start(*buttons, Gtk::PACK_SHRINK);
  }
  card->pack_end(*right, Gtk::PACK_SHRINK);
  card->show_all();
  return card;
}

// `pick` is copied into both buttons. The row for the device the program runs on gets a plain
// label instead of them, as there is nothing to send to itself.
Gtk::Widget* buildDeviceRow(const TransferDevice& device, std::function<void(bool pickFiles)> pick) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->get_style_context()->add_class("transfer-card");
  row->get_style_context()->add_class("transfer-device");
  const std::string& platform = device.client.platform();
  row->pack_start(*Gtk::make_managed<PlatformTile>(platformIcon(platform)), Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  text->set_valign(Gtk::ALIGN_CENTER);
  text->pack_start(*textLabel(account::platformDisplayName(platform), "transfer-name"),
                   Gtk::PACK_SHRINK);
  text->pack_start(*textLabel("登录时间：" + formatTransferLoginTime(device.client.logintime()),
                              "transfer-login-time"),
                   Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  right->set_valign(Gtk::ALIGN_CENTER);
  if (device.isThisDevice) {
    auto* self = textLabel(kThisDevice, "transfer-this-device");
    self->set_xalign(1);
    right->pack_start(*self, Gtk::PACK_SHRINK);
  } else {
    // The check icon wins over the text, so a mark that carries both shows the icon alone; a mark
    // with neither leaves just the buttons.
    const DeviceMarkLook mark = deviceMarkLook(device.status);
    if (mark.checkIcon) {
      right->pack_start(*Gtk::make_managed<TintedIcon>(kCheckIcon, kCheckIconSize, mark.color, "已连接"),
                        Gtk::PACK_SHRINK);
    } else if (!mark.text.empty()) {
      auto* line = textLabel(mark.text, statusClass(mark.color));
      line->set_xalign(1);
      right->pack_start(*line, Gtk::PACK_SHRINK);
    }
    // Always shown; the service acts only for a connected device.
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    buttons->set_halign(Gtk::ALIGN_END);
    buttons->pack_start(*transferTextButton(kPickFile, [pick] { pick(true); }), Gtk::PACK_SHRINK);
    buttons->pack_start(*transferTextButton(kPickFolder, [pick] { pick(false); }), Gtk::PACK_SHRINK);
    right->pack_start(*buttons, Gtk::PACK_SHRINK);
  }
  row->pack_end(*right, Gtk::PACK_SHRINK);
  row->show_all();
  return row;
}

// The row holds a share of the item, so the record stays alive as long as the row does, even if
// the queue drops it first.
QueueRow::QueueRow(std::shared_ptr<TransferQueueItem> item, bool sending,
                   std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), item_(std::move(item)), onClose_(std::move(onClose)) {
  get_style_context()->add_class("transfer-row");
  get_style_context()->add_class("transfer-queue-row");
  // Reads item_ and not the parameter, which was moved from in the initialiser list and is now
  // null.
  pack_start(*rowText(*item_, sending), Gtk::PACK_EXPAND_WIDGET);
  speed_ = textLabel("", "transfer-row-value");
  count_ = textLabel("", "transfer-row-value");
  bar_ = transferBar(0);
  percent_ = textLabel("", "transfer-row-value");
  // Reserves a fixed width with right-aligned text, so the bar beside it does not shift as the
  // percentage gains digits.
  percent_->set_width_chars(7);
  percent_->set_xalign(1);
  // The list type is spelled out because labels and a progress bar have no common type the
  // compiler could deduce.
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{speed_, count_, bar_, percent_}) {
    part->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*part, Gtk::PACK_SHRINK);
  }
  // The button belongs to the row, so capturing `this` is enough. An empty onClose_ makes the
  // press do nothing.
  pack_start(*iconButton("window-close-symbolic", "取消", [this] {
    if (onClose_) onClose_();
  }, "transfer-close"), Gtk::PACK_SHRINK);
  show_all();
  // From here a show_all() on a parent passes the speed label by, and refresh() alone decides
  // whether it is visible. The show_all() above did show it, and refresh(0) hides it again.
  speed_->set_no_show_all();
  // shownValue_ starts at -1, so this 0 counts as a change and fills in the bar and the
  // percentage.
  refresh(0);
}

// The count and speed are handled before the early return because they can change while `value`
// stays the same, for instance when the next file of a folder begins.
void QueueRow::refresh(double value) {
  const std::string count =
      std::to_string(transferInt(item_->item, "current")) + "/" + std::to_string(transferInt(item_->item, "count"));
  // Comparing first avoids a needless relayout on each frame. With current 2 and count 5 the text
  // is "2/5".
  if (count_->get_text() != count) count_->set_text(count);
  // The speed appears only once progress is above 0; a waiting row shows none.
  if (value > 0) {
    const std::string speed = transferSpeedText(item_->speed);
    if (speed_->get_text() != speed) speed_->set_text(speed);
    speed_->show();
  } else {
    speed_->hide();
  }
  if (value == shownValue_) return;
  shownValue_ = value;
  // The bar is held within 0 to 1, while the percentage text is made from the raw value: 1.2 gives
  // a full bar but passes 1.2 to transferPercentText().
  bar_->set_fraction(std::clamp(value, 0.0, 1.0));
  percent_->set_text(transferPercentText(value));
}

// openFolder is used for received items only; for a sent item it is dropped and may be empty.
Gtk::Widget* buildFinishedRow(const TransferQueueItem& item, bool sent,
                              std::function<void()> openFolder) {
  auto* row = rowBox();
  row->get_style_context()->add_class("transfer-finished-row");
  row->pack_start(*rowText(item, sent), Gtk::PACK_EXPAND_WIDGET);
  if (sent) {
    row->pack_start(*transferBar(1.0), Gtk::PACK_SHRINK);
    auto* percent = textLabel("100%", "transfer-row-value");
    percent->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*percent, Gtk::PACK_SHRINK);
  } else {
    row->pack_start(*iconButton("folder-open-symbolic", "打开文件夹", std::move(openFolder),
                                "transfer-folder"),
                    Gtk::PACK_SHRINK);
  }
  row->show_all();
  return row;
}

void showUsageNotes(Gtk::Widget& context) {
  // Registers the styles here as well, so the notes do not depend on the page having done it.
  addTransferPageCss();
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = kUsageNotesWidth;
  ui::pushDialog(context, [](ui::DialogRoute&) -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    box->get_style_context()->add_class("transfer-notes");
    box->set_size_request(kUsageNotesWidth, kUsageNotesHeight);
    box->pack_start(*textLabel("使用说明：", "transfer-notes-title"), Gtk::PACK_SHRINK);
    // The line break goes before every line but the first, which leaves no blank line at the end.
    std::string text;
    for (const char* line : kUsageLines) {
      if (!text.empty()) text += "\n";
      text += line;
    }
    auto* notes = textLabel(text, "transfer-notes-text");
    notes->set_line_wrap(true);
    notes->set_yalign(0);
    // Double line height.
    auto attributes = Pango::AttrList();
    // `false` makes the wrapper take over the new attribute instead of copying it, so it is freed
    // with the wrapper. The list keeps its own copy, and with no range set it covers the whole
    // text.
    Pango::Attribute lineHeight(pango_attr_line_height_new(2.0), false);
    attributes.insert(lineHeight);
    notes->set_attributes(attributes);
    box->pack_start(*notes, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  }, options);
}

}  // namespace files
