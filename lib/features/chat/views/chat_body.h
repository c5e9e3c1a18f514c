// ChatBody: the pane of one open chat. A vertical split: on top the header, the risk strip,
// the message area (bot board and LLM parameter elements, the message list with the
// composer's pop-ups over it) and the bot menu bar; below it the mute banner, the
// multi-select bar or the composer. Each region follows the holders it reads; the split
// goes back to 0.82 / 0.18 with every new chat information, every switch of multi-select
// mode and every new height. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>

#include "core/state/subscription.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_split.h"

namespace app {
class ChatLayoutNotifier;
}

namespace chat {

struct ChatInfo;

// Where the message area puts the bot board (B) and the LLM parameter (L) elements, from
// the board's expanded flag, whether its list is empty and the panel's open flag.
struct MessageAreaPlacement {
  enum class Anchored { nothing, llm, board, llmAndBoard };
  bool boardOnTop = false;
  bool llmOnTop = false;
  Anchored anchored = Anchored::nothing;
  bool operator==(const MessageAreaPlacement&) const = default;
};
MessageAreaPlacement placeMessageArea(bool boardExpanded, bool boardsEmpty, bool llmOpen);

// Whether the bottom area shows the mute banner: a group in which the user is muted.
bool showsMuteBanner(const ChatRef& chat, const ChatInfo& info);

class ChatBody : public Gtk::Box {
 public:
  // `layout` null: the chat layout of the home around the body.
  ChatBody(core::Container& container, ChatRef chat, app::ChatLayoutNotifier* layout = nullptr);
  ~ChatBody() override;

  const ChatRef& chat() const { return chat_; }
  WeightedSplit& split() { return split_; }
  Gtk::Box& headerArea() { return headerArea_; }
  Gtk::Box& stripArea() { return stripArea_; }
  Gtk::Box& bottomArea() { return bottomArea_; }
  Gtk::Widget* messageList() { return messageList_.get(); }

 private:
  app::ChatLayoutNotifier* layout();
  void onInfo(const ChatInfo& info);
  void showHeader();
  void showStrip();
  void showBottom();
  enum class Bottom { none, muteBanner, multiSelectBar, composer };
  void placePanels();

  core::Container& container_;
  ChatRef chat_;
  app::ChatLayoutNotifier* layoutOverride_;
  WeightedSplit split_;
  Gtk::Box top_;
  Gtk::Box headerArea_;
  Gtk::Box stripArea_;
  Gtk::Box topPanels_;
  Gtk::Overlay stack_;
  Gtk::Box anchored_;
  Gtk::Box menuBarArea_;
  Gtk::Box bottomArea_;
  Bottom bottom_ = Bottom::none;
  std::optional<MessageAreaPlacement> placed_;
  std::unique_ptr<Gtk::Widget> messageList_;
  core::Subscription infoSub_, riskSub_, multiSub_, boardSub_, llmSub_, roomsSub_;
};

}  // namespace chat
