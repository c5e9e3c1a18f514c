// The column beside a message's avatar: the sender header (role and tag chips, VIP badge,
// name, send time; mirrored for the user's own messages), the instruction the message
// invoked, the content view, and under it the resend offer, the tip notice and the edited
// mark. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <string>

namespace Gtk {
class Label;
}  // namespace Gtk

namespace core {
struct MessageItem;
}

namespace chat {

struct ChatInfo;
class SenderNameTag;

inline constexpr char kVipBadgeAsset[] = "images/dashboard/vip_on.png";
inline constexpr int kVipBadgeWidth = 21;
inline constexpr int kVipBadgeHeight = 12;

class MessageBody : public Gtk::Box {
 public:
  // `contentView` is managed and placed as the content.
  MessageBody(const core::MessageItem& message, const std::string& shownName,
              Gtk::Widget* contentView, const ChatInfo& info, int index);

  // Shows another message of the same shape (a recycled row): the name and the send time
  // change, the content view follows by itself.
  void setSenderAndTime(const std::string& shownName, std::int64_t sendTime);

  // What is shown, for tests (null when the line is absent).
  Gtk::Box& header() { return *header_; }
  SenderNameTag& name() { return *name_; }
  Gtk::Label& sendTime() { return *time_; }
  Gtk::Widget* vipBadge() const { return vip_; }
  Gtk::Label* instruction() const { return instruction_; }
  Gtk::Widget& content() { return *content_; }
  Gtk::Widget* resendRow() const { return resend_; }
  Gtk::Widget* tipNotice() const { return tip_; }
  Gtk::Widget* editedMark() const { return edited_; }
  // The header's items in the order they are shown.
  std::vector<Gtk::Widget*> headerItems() const;

 private:
  void addHeaderItem(Gtk::Widget* item);

  Gtk::Box* header_ = nullptr;
  SenderNameTag* name_ = nullptr;
  Gtk::Label* time_ = nullptr;
  Gtk::Widget* vip_ = nullptr;
  Gtk::Label* instruction_ = nullptr;
  Gtk::Widget* content_ = nullptr;
  Gtk::Widget* resend_ = nullptr;
  Gtk::Widget* tip_ = nullptr;
  Gtk::Widget* edited_ = nullptr;
};

// A managed MessageBody.
Gtk::Widget* buildMessageBody(const core::MessageItem& message, const std::string& shownName,
                              Gtk::Widget* contentView, const ChatInfo& info, int index);

}  // namespace chat
