// One row of the conversation list: the badged avatar with its certification mark, the
// title with the membership badge, the two-line preview (with "[@你]" while the user is
// mentioned), the time and the bell-off mark. Rows are recycled: bind() shows another
// conversation in the same widget. The right-click menu is the region's.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <string>

#include "app/menus/context_menu_region.h"
#include "features/conversations/conversation_item.h"

namespace conversations {

class AssetPicture;
class EllipsizedLabel;
class MuteMark;

inline constexpr char kMentionMark[] = "[@你]";

class ConversationRowView : public app::ContextMenuRegion {
 public:
  ConversationRowView();

  void bind(const ConversationItem& item, bool selected);
  // A left click on the row.
  std::function<void()> onOpen;

  // What is shown, for tests.
  const std::string& chatId() const { return chatId_; }
  bool selected() const { return selected_; }
  Gtk::Widget* avatar() const { return avatar_; }
  const Gtk::Label& title() const;
  const Gtk::Label& subtitle() const;
  const Gtk::Label& time() const { return time_; }
  const MuteMark& muteMark() const { return *mute_; }
  const AssetPicture& certificationMark() const { return *certification_; }
  const AssetPicture& vipBadge() const { return *vip_; }

 private:
  bool onRelease(GdkEventButton* event);
  void setAvatar(const std::string& url, bool showBadge, int count);

  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Overlay avatarBox_;
  Gtk::Widget* avatar_ = nullptr;
  std::string avatarKey_;
  AssetPicture* certification_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box titleLine_{Gtk::ORIENTATION_HORIZONTAL};
  AssetPicture* vip_;
  EllipsizedLabel& title_;
  EllipsizedLabel& subtitle_;
  Gtk::Box side_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label time_;
  MuteMark* mute_;
  std::string subtitleMarkup_;
  std::string chatId_;
  bool selected_ = false;
};

}  // namespace conversations
