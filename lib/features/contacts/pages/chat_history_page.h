// The open chat's history search: a modal dialog (583 wide, at most 90 % of the window's
// height, a press outside does not close it) with the chat's avatar and name, the search
// field (Enter searches), the filters 全部/图片/视频/文件, and the hits newest first on a
// lazy list that loads the next page when scrolled to its end. A row shows "定位" while the
// pointer is over it: that asks the chat page to scroll to the message and closes the
// dialog. Main loop only.
//
//   contacts::showChatHistoryPage(container, widget, conversation);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "features/contacts/pages/chat_history_search.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class ScrolledWindow;
class Stack;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace contacts {

inline constexpr int kChatHistoryWidth = 583;
inline constexpr double kChatHistoryHeightShare = 0.9;
inline constexpr char kChatHistoryIdle[] = "搜索历史记录";
inline constexpr char kChatHistoryNone[] = "无结果";
inline constexpr char kChatHistoryLocate[] = "定位";
inline constexpr char kChatHistoryHint[] = "搜索";

class ChatHistoryRow;

class ChatHistoryPage : public Gtk::Box {
 public:
  ChatHistoryPage(core::Container& container, const conversations::ConversationItem& conversation,
                  std::function<void()> close);
  ~ChatHistoryPage() override;

  ChatHistorySearch& search() { return *search_; }
  Gtk::Entry& entry() { return *entry_; }
  Gtk::Button& filterButton(int index) { return *filters_.at(static_cast<std::size_t>(index)); }
  Gtk::Button& closeButton() { return *close_button_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }
  ui::LazyList& list() { return *list_; }
  // The centred text shown instead of the list ("搜索历史记录", "无结果"), or "" with hits.
  std::string placeholderText() const;
  // The row bound to hit `index`, when it is in the list's range.
  ChatHistoryRow* row(int index) const;

  // Enter in the field: it loses the focus and a new search starts.
  void submitSearch();
  // A filter press.
  void pressFilter(int index);
  // The list reached its end.
  void onListEnd();
  int hoveredRow() const { return hovered_; }
  void setHoveredRow(int index);
  // "定位" of hit `index`.
  void locate(int index);

 private:
  class Model;
  void onSearchChanged(const ChatHistoryChange& change);
  void showFilters();
  void showPlaceholder();
  const std::string& voiceIdOf(const std::string& hitId);

  core::Container& container_;
  conversations::ConversationItem conversation_;
  std::function<void()> close_;
  std::unique_ptr<ChatHistorySearch> search_;
  std::unique_ptr<Model> model_;
  Gtk::Entry* entry_ = nullptr;
  Gtk::Button* close_button_ = nullptr;
  std::vector<Gtk::Button*> filters_;
  Gtk::Stack* stack_ = nullptr;
  Gtk::Label* placeholder_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  int hovered_ = -1;
  std::map<std::string, std::string> voiceIds_;
};

// One hit: avatar, name and time, "定位" while hovered, then the content.
class ChatHistoryRow : public Gtk::EventBox {
 public:
  ChatHistoryRow();

  void bind(int index, const nlohmann::json& hit, Gtk::Widget* content, bool hovered);
  void setHovered(bool hovered);
  int index() const { return index_; }
  Gtk::Button& locateButton() { return *locate_; }
  Gtk::Label& nameLabel() { return *name_; }
  Gtk::Widget* content() const { return content_; }

  std::function<void(int index, bool inside)> onHover;
  std::function<void(int index)> onLocate;

 protected:
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  int index_ = -1;
  Gtk::Box* avatarSlot_ = nullptr;
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* time_ = nullptr;
  Gtk::Button* locate_ = nullptr;
  Gtk::Box* contentSlot_ = nullptr;
  Gtk::Widget* content_ = nullptr;
};

// Opens the dialog over the window of `context`; null when it is in no window.
std::shared_ptr<ui::DialogRoute> showChatHistoryPage(
    core::Container& container, Gtk::Widget& context,
    const conversations::ConversationItem& conversation);

// Fills the chat's "聊天记录" slot. Called by the contacts pages' install.
void installChatHistory();

}  // namespace contacts
