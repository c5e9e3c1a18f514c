// ChatInfoPage: the end drawer of the home frame beside the open chat. It shows the chat held
// by currentChatProvider: nothing without one; the notice bot's short layout (304 wide); else
// the second-level view, the first-level view and the scrolling main panel, 304 wide plus 300
// for each view shown. It follows the open chat, its ChatInfo and both panel keys; a change
// rebuilds the main panel once the loop is idle (a row's own tap may start it), while a side
// view is built again only when its key or the chat changes. The instructions of the shown
// chat reload when the page opens and when another chat is shown. Main loop only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "core/state/subscription.h"
#include "features/conversations/conversation_item.h"

namespace core {
class Container;
}

namespace chat {

inline constexpr int kInfoMainWidth = 304;
inline constexpr int kInfoSideWidth = 300;

class ChatInfoPage : public Gtk::Box {
 public:
  explicit ChatInfoPage(core::Container& container);
  ~ChatInfoPage() override;

  // The width the drawer takes.
  int drawerWidth() const { return width_; }
  bool editing() const { return editing_; }
  // The views shown beside the main panel (null when none).
  Gtk::Widget* firstLevelView() const { return firstView_; }
  Gtk::Widget* secondLevelView() const { return secondView_; }
  Gtk::Widget* mainPanel() { return &scroll_; }
  // The rebuild that waits for the idle loop, now.
  void rebuildNow();

 private:
  void followChat();
  void scheduleRebuild();
  void rebuild();
  void showSideView(Gtk::Box& slot, Gtk::Widget*& view, std::string& shownKey,
                    const std::string& key, const conversations::ConversationRow& row);
  Gtk::Widget* buildHeader(const struct InfoPageView& view);
  void saveName();

  core::Container& container_;
  Gtk::Box secondSlot_, firstSlot_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box holder_;
  Gtk::Box* panel_ = nullptr;
  Gtk::Widget* firstView_ = nullptr;
  Gtk::Widget* secondView_ = nullptr;
  std::string firstKey_, secondKey_;  // "<key>@<chat id>" of the views shown
  int width_ = 0;
  bool editing_ = false;
  std::string editText_;
  std::string shownChatId_;   // the chat the subscriptions and the side views are for
  std::string loadedChatId_;  // the chat whose instructions were last reloaded
  core::Subscription chatSub_, infoSub_, panelSub_, subPanelSub_;
  sigc::connection idle_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace chat
