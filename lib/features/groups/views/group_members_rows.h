// The rows and parts the member, administrator, invitation and picker pages share: a member
// row (avatar, membership mark, nickname, role and mute labels), an address-book entry row,
// the progress row at a list's end, the search field and the page header.
#pragma once

#include <gtkmm/box.h>

#include <string>

#include "ui/common/tap_area.h"

namespace Gtk {
class Entry;
class Image;
class Label;
}  // namespace Gtk

namespace proto {
class GroupMember;
}

namespace groups {

inline constexpr int kMemberAvatarSize = 28;
inline constexpr int kMemberRoleColumnWidth = 80;
inline constexpr int kMemberRowHeight = 44;
inline constexpr int kListProgressSize = 24;
inline constexpr char kMemberSearchHint[] = "搜索";
inline constexpr char kMutedLabel[] = "禁言中";

// "群主" for 100, "管理员" for 2, "" for any other level.
const char* memberRoleLabel(int level);

void addGroupMembersCss();

class MemberRow : public Gtk::Box {
 public:
  explicit MemberRow(bool showsMute);
  void bind(const proto::GroupMember& member);

  const std::string& userId() const { return userId_; }
  Gtk::Label& nickname() { return *nickname_; }
  Gtk::Label& role() { return *role_; }
  Gtk::Label& muted() { return *muted_; }
  bool vipShown() const;

 private:
  bool showsMute_;
  std::string userId_;
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Image* vip_ = nullptr;
  Gtk::Label* nickname_ = nullptr;
  Gtk::Label* role_ = nullptr;
  Gtk::Label* muted_ = nullptr;
};

// A member row that is a tap target (the pickers').
class TapMemberRow : public ui::TapArea {
 public:
  TapMemberRow();
  MemberRow& row() { return *row_; }

 private:
  MemberRow* row_;
};

// An address-book entry: avatar and name.
class EntryRow : public Gtk::Box {
 public:
  EntryRow();
  void bind(const std::string& avatarUrl, const std::string& name);
  Gtk::Label& name() { return *name_; }

 private:
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Label* name_ = nullptr;
};

// The row with a small spinner that stands at the end while more may come.
Gtk::Widget* buildListProgressRow();

// A one-line field with the search icon and the hint "搜索".
Gtk::Entry* buildMemberSearchField();

// The title line of a side page.
Gtk::Widget* buildSidePageTitle(const std::string& title);

}  // namespace groups
