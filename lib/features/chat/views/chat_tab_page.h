// ChatTabPage: the messages tab of the home frame. A split of the page's width: on the left
// the search header over the conversation column (or the header search results while the
// search panel is open), on the right the open chat: nothing without one, the ban notice for
// a banned chat, else the chat body inside a file-drop target. The split goes back to its
// computed weight whenever another chat opens or the page is resized; a drag moves it
// between 25 % and 50 % and tells the chat layout the chat pane's new width. Over the chat
// pane lies its end drawer (chatPageSlots().groupPostsDrawer), opened by a drag from the
// pane's right edge and closed by a click beside it, a drag back or another chat opening;
// its page is built at each opening and dropped at each closing. Main loop only.
//
//   auto page = std::make_unique<chat::ChatTabPage>(container);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/overlay.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>

#include "core/async/clock.h"
#include "core/state/subscription.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_split.h"

namespace app {
class ChatLayoutNotifier;
}

namespace conversations {
class ConversationListView;
}

namespace chat {

class ChatBody;
struct ChatInfo;

class ChatTabPage : public Gtk::Box {
 public:
  // `layout` null: the chat layout of the home around the page.
  explicit ChatTabPage(core::Container& container, app::ChatLayoutNotifier* layout = nullptr);
  ~ChatTabPage() override;

  WeightedSplit& split() { return split_; }
  Gtk::SearchEntry& searchEntry() { return search_; }
  Gtk::Stack& leftStack() { return leftStack_; }
  conversations::ConversationListView& conversationList() { return *conversations_; }
  // The open chat's body; null without an open chat or for a banned one.
  ChatBody* body() { return body_; }
  // The ban notice while the open chat is banned, else null.
  Gtk::Widget* banNotice() { return banNotice_; }
  Gtk::EventBox* dropTarget() { return dropTarget_; }

  // The end drawer: what a drag from the chat pane's right edge, a drag back and a click
  // beside it do. Its page while open, else null.
  bool endDrawerOpen() const { return drawerOpen_; }
  void openEndDrawer();
  void closeEndDrawer();
  Gtk::Widget* endDrawerPage() const { return drawerPage_; }
  // A drag from `startX` (in the chat pane) by `dx`, as the pointer gesture reports it.
  void draggedOnChatPane(double startX, double dx);

 private:
  app::ChatLayoutNotifier* layout();
  void buildLeftPane();
  void onSearchFocus(bool focused);
  void onSearchText();
  bool onSearchKey(const GdkEventKey* key);
  void onCurrentChat();
  void onInfo(const ChatInfo& info);
  void showRightPane();
  Gtk::EventBox* buildDropTarget();
  void buildEndDrawer();

  core::Container& container_;
  app::ChatLayoutNotifier* layoutOverride_;
  WeightedSplit split_;
  Gtk::Box left_;
  Gtk::Box searchHeader_;
  Gtk::SearchEntry search_;
  Gtk::Stack leftStack_;
  std::unique_ptr<conversations::ConversationListView> conversations_;
  Gtk::Box right_;
  Gtk::Overlay rightOverlay_;
  Gtk::EventBox drawerBarrier_;
  Gtk::Box drawer_;
  Gtk::Widget* drawerPage_ = nullptr;
  bool drawerOpen_ = false;
  Glib::RefPtr<Gtk::GestureDrag> edgeDrag_;
  Glib::RefPtr<Gtk::GestureDrag> drawerDrag_;
  ChatRef open_;
  bool banned_ = false;
  ChatBody* body_ = nullptr;
  Gtk::Widget* banNotice_ = nullptr;
  Gtk::EventBox* dropTarget_ = nullptr;
  bool dragInside_ = false;
  core::TimerHandle searchCloseTimer_;
  sigc::connection searchChanged_, searchFocusIn_, searchFocusOut_;
  core::Subscription chatSub_, infoSub_, panelSub_;
};

}  // namespace chat
