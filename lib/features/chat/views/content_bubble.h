// What the picture, video, file, HTML and Markdown bubbles share: they follow the open chat
// (an empty box while none is open, built again when another chat opens), carry the side
// and the message's bot buttons, and put their body into the message's right-click menu.
// A bubble out of sight when the chat changes catches up when it is shown. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/models/message_item.h"
#include "core/state/subscription.h"
#include "features/conversations/conversation_item.h"

namespace core {
class Container;
}

namespace chat {

class ContentBubble : public Gtk::Box {
 public:
  const core::MessageItem& message() const { return message_; }
  bool own() const { return own_; }
  // Whether the message may name a file of this device (the send path of this run made it).
  bool createdHere() const { return createdHere_; }
  // Null while no chat is open.
  Gtk::Widget* menuRegion() const { return menu_; }
  Gtk::Widget* quoteRegion() const { return quote_; }

 protected:
  ContentBubble(core::Container& container, core::MessageItem message, nlohmann::json buttons);
  ~ContentBubble() override;

  // Builds the children for the open `chat`; the children of the last build are gone.
  virtual void buildFor(const conversations::ConversationRow& chat) = 0;
  // Forgets the pointers into the children of the last build, which are about to go.
  virtual void forgetChildren() {}
  // Called once at the end of the derived constructor.
  void start();
  void on_map() override;

  // The bot buttons under the body, or null when the message has none.
  Gtk::Widget* buttonsRow();
  // `body` in the message menu (`copySelection`: its 复制; empty: none) and packed here.
  Gtk::Widget* packInMessageMenu(Gtk::Widget* body, std::function<void()> copySelection = {});
  // The quote preview under the body on a right-click menu (picture, Markdown), or on the
  // toolbar kind (HTML); nothing when the message quotes nothing.
  void packQuote(bool toolbarMenu);

  core::Container& container_;
  core::MessageItem message_;
  nlohmann::json buttons_;
  bool own_ = false;
  bool createdHere_ = false;
  std::string chatId_;
  Gtk::Widget* menu_ = nullptr;
  Gtk::Widget* quote_ = nullptr;

 private:
  void rebuild();

  bool built_ = false;
  bool stale_ = false;
  core::Subscription chatSub_;
};

}  // namespace chat
