/*
 * Builds the widgets that group member lists are made of, and the style sheet behind them.
 * Constructors only lay out empty parts; bind then fills them from a record, and may be called
 * again with another one when a list recycles the row. For that reason bind sets every changing
 * part each time, hiding what the new record lacks. Member and entry rows share padding, height
 * and avatar size, so they line up, and the member rows draw their membership mark from one shared
 * pixbuf.
 */
#include "features/groups/views/group_members_rows.h"

#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "core/proto/group.pb.h"
#include "features/groups/group_members_api.h"
#include "ui/avatar/avatar.h"
#include "ui/avatar/vip_badge.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme_css.h"

namespace groups {

namespace {

constexpr int kMemberVipWidth = 21;
constexpr int kMemberVipHeight = 12;
constexpr int kMemberRowPadding = 8;

// Loaded once: binding a row must not read a file.
Glib::RefPtr<Gdk::Pixbuf> memberVipPixbuf() {
  // The first call's result is kept, a failed load included: later calls return the same null
  // pointer without trying the file again.
  static Glib::RefPtr<Gdk::Pixbuf> pixbuf = [] {
    try {
      // The last argument turns off keeping the aspect ratio, so the picture is 21 by 12 whatever
      // the proportions of the file.
      return Gdk::Pixbuf::create_from_file(ui::assetPath(ui::kVipOnAsset), kMemberVipWidth,
                                           kMemberVipHeight, false);
    } catch (const Glib::Error&) {
      return Glib::RefPtr<Gdk::Pixbuf>();
    }
  }();
  return pixbuf;
}

Gtk::Label* rowLabel(const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->get_style_context()->add_class(cssClass);
  return label;
}

void padRow(Gtk::Box& row) {
  row.set_spacing(kMemberRowPadding);
  // 8 + 4 leaves 12 pixels at either end, equal to the side padding of .group-member-title, so
  // rows start in line with the title.
  row.set_margin_start(kMemberRowPadding + 4);
  row.set_margin_end(kMemberRowPadding + 4);
  row.set_size_request(-1, kMemberRowHeight);
  row.get_style_context()->add_class("group-member-row");
}

}  // namespace

// Never returns null, which lets bind build a std::string straight from the result.
const char* memberRoleLabel(int level) {
  if (level == kOwnerLevel) return "群主";
  if (level == kAdminLevel) return "管理员";
  return "";
}

void addGroupMembersCss() {
  // The palette argument is unused because the rules refer to colours by name, such as @surface.
  ui::addThemeCss("group-members", [](const ui::AppPalette&) {
    return ".group-member-page { background-color: @surface; }\n"
           ".group-member-title { font-size: 14px; font-weight: 500; color: @textPrimary;"
           " padding: 10px 12px 4px 12px; }\n"
           ".group-member-row:hover { background-color: @itemHover; }\n"
           ".group-member-name { font-size: 13px; color: @textPrimary; }\n"
           ".group-member-role { font-size: 12px; color: @textSecondary; }\n"
           ".group-member-muted { font-size: 12px; color: @danger; }\n"
           ".group-member-search { margin: 6px 12px; min-height: 30px; }\n"
           ".group-member-link { color: @primary; background: none; border: none;"
           " box-shadow: none; padding: 2px 6px; }\n"
           ".group-member-placeholder { color: @textHint; margin: 12px; }\n";
  });
}

MemberRow::MemberRow(bool showsMute)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), showsMute_(showsMute) {
  padRow(*this);
  avatar_ = ui::buildAvatar("", kMemberAvatarSize);
  avatar_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*avatar_, Gtk::PACK_SHRINK);
  vip_ = Gtk::make_managed<Gtk::Image>();
  // Without this the show_all below, or one called on a parent, would reveal the mark before bind
  // has decided on it. The role and mute labels are kept out of show_all for the same reason.
  vip_->set_no_show_all();
  vip_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*vip_, Gtk::PACK_SHRINK);
  nickname_ = rowLabel("group-member-name");
  pack_start(*nickname_, Gtk::PACK_EXPAND_WIDGET);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The column asks for its 80 pixels even while both labels are hidden, so nicknames get the same
  // width on rows with and without a role.
  column->set_size_request(kMemberRoleColumnWidth, -1);
  column->set_valign(Gtk::ALIGN_CENTER);
  role_ = rowLabel("group-member-role");
  role_->set_xalign(1);
  role_->set_no_show_all();
  muted_ = rowLabel("group-member-muted");
  muted_->set_xalign(1);
  muted_->set_text(kMutedLabel);
  muted_->set_no_show_all();
  column->pack_start(*role_, Gtk::PACK_SHRINK);
  column->pack_start(*muted_, Gtk::PACK_SHRINK);
  pack_end(*column, Gtk::PACK_SHRINK);
  show_all();
}

void MemberRow::bind(const proto::GroupMember& member) {
  userId_ = member.user().userid();
  ui::updateAvatar(*avatar_, member.user().avatarurl(), kMemberAvatarSize);
  const bool vip = member.user().isvip() == 1;
  // The picture is set the first time this widget shows a member with isvip 1 and then stays; for
  // other members the image is only hidden. After a failed load the image is visible but empty.
  if (vip && !vip_->get_pixbuf()) {
    if (auto pixbuf = memberVipPixbuf()) vip_->set(pixbuf);
  }
  vip_->set_visible(vip);
  nickname_->set_text(member.user().nickname());
  const std::string role = memberRoleLabel(member.userlevel());
  role_->set_text(role);
  role_->set_visible(!role.empty());
  // A row built with showsMute false keeps this label hidden even for a muted member.
  muted_->set_visible(showsMute_ && member.isgagging() > 0);
}

bool MemberRow::vipShown() const { return vip_->get_visible(); }

EntryRow::EntryRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  padRow(*this);
  avatar_ = ui::buildAvatar("", kMemberAvatarSize);
  avatar_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*avatar_, Gtk::PACK_SHRINK);
  name_ = rowLabel("group-member-name");
  pack_start(*name_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

void EntryRow::bind(const std::string& avatarUrl, const std::string& name) {
  ui::updateAvatar(*avatar_, avatarUrl, kMemberAvatarSize);
  name_->set_text(name);
}

Gtk::Widget* buildListProgressRow() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // As high as a member row, so the list's end keeps the same rhythm.
  row->set_size_request(-1, kMemberRowHeight);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kListProgressSize, kListProgressSize);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  if (auto atk = spinner->get_accessible()) atk->set_name("加载中");
  row->set_center_widget(*spinner);
  row->show_all();
  return row;
}

TapMemberRow::TapMemberRow() {
  // False: rows in a tap target never show the mute label.
  row_ = Gtk::make_managed<MemberRow>(false);
  add(*row_);
  show_all();
}

Gtk::Entry* buildMemberSearchField() {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_placeholder_text(kMemberSearchHint);
  entry->set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  entry->get_style_context()->add_class("group-member-search");
  if (auto atk = entry->get_accessible()) atk->set_name(kMemberSearchHint);
  return entry;
}

Gtk::Widget* buildSidePageTitle(const std::string& title) {
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->get_style_context()->add_class("group-member-title");
  return label;
}

}  // namespace groups
