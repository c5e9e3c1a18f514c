// TextMessageBubble: the body of a text message: its rich text on the side's colours, the
// bot buttons under it, the message's right-click menu around it and the quoted message's
// preview below. While no chat is open it is an empty box. Main loop only.
//
//   auto* bubble = Gtk::make_managed<chat::TextMessageBubble>(container, message, buttons);
#pragma once

#include <gtkmm/box.h>

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/models/message_item.h"
#include "core/proto/bot.pb.h"
#include "core/state/subscription.h"
#include "features/chat/views/bubble_text.h"
#include "features/chat/views/rich_message_text.h"

namespace core {
class Container;
}

namespace Gtk {
class Button;
}

namespace chat {

class MessageButtonsRow;

inline constexpr char kCopyEntry[] = "复制";
inline constexpr char kWholeTextLabel[] = "查看全文";

class TextMessageBubble : public Gtk::Box {
 public:
  TextMessageBubble(core::Container& container, core::MessageItem message, nlohmann::json buttons);
  ~TextMessageBubble() override;

  // Shows another message in place (a recycled row, in this chat or, after a switch, another
  // one) and answers true, when neither message has a quote or buttons; otherwise changes
  // nothing and answers false. The message menu reads the message shown when it opens.
  bool showOtherText(const core::MessageItem& message);
  // Applies a chat switch that came while the bubble was out of sight.
  void catchUp();

  // Copies the selection (or the whole text when nothing or a collapsed range is selected)
  // and shows "复制成功".
  void copyTextSelection();
  // A tapped command word: fires the instruction event when the chat has that instruction.
  void onInstructionTap(const std::string& command);

  // What is shown, for tests; null while no chat is open (the buttons row also without buttons).
  RichMessageText* richText() const { return rich_; }
  MessageButtonsRow* buttonsRow() const { return buttonsRow_; }
  // Opens the whole text; null unless the text is cut.
  Gtk::Button* wholeTextButton() const { return wholeText_; }
  Gtk::Widget* bubbleFrame() const { return frame_; }
  Gtk::Widget* menuRegion() const { return menu_; }
  const core::MessageItem& message() const { return message_; }
  Gtk::Widget* quoteRegion() const { return quote_; }
  int selectionStart() const { return selectionStart_; }
  int selectionEnd() const { return selectionEnd_; }

 protected:
  void on_map() override;

 private:
  void build();
  bool followOpenChat();
  void watchInstructions();
  void setInstructions(const std::vector<proto::Instruction>& instructions);
  void applyColors();
  RichMessageText::Params richParams();
  Gtk::Widget* buildQuote();

  core::Container& container_;
  core::MessageItem message_;
  nlohmann::json buttons_;
  bool own_ = false;
  std::string chatId_;
  std::map<std::string, proto::Instruction> commands_;
  std::vector<std::string> commandNames_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
  bool stale_ = false;

  RichMessageText* rich_ = nullptr;
  MessageButtonsRow* buttonsRow_ = nullptr;
  Gtk::Button* wholeText_ = nullptr;
  Gtk::Widget* frame_ = nullptr;
  Gtk::Widget* menu_ = nullptr;
  Gtk::Widget* quote_ = nullptr;
  core::Subscription chatSub_;
  core::Subscription instructionsSub_;
  core::Subscription themeSub_;
};

}  // namespace chat
