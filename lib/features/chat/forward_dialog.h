// ForwardDialog: picks up to 10 friends, groups and bots of the cached address book and
// sends one message, post, board or chat card into all of them (sendForward). Each tab has
// its own search, pages of 20 and scroll position; the right pane lists what is ticked.
//
//   chat::openForwardDialog(widget, container, chatId, chatType, msgId);   // a message
//   bool shared = co_await chat::showForwardDialog(widget, container, args);  // a card
//
// The dialog closes itself on a successful answer (true for a post or a chat card). An answer
// that arrives after the dialog was closed still reloads what it changed and shows its
// toast. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/conversation.pb.h"
#include "features/chat/forwarding.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class Notebook;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace chat {

inline constexpr char kForwardDialogTitle[] = "发送至";
inline constexpr char kForwardSucceeded[] = "转发成功";
inline constexpr char kForwardBadAnswer[] = "网络错误，请稍后重试";
inline constexpr char kForwardSendLabel[] = "发送";
inline constexpr char kForwardCloseLabel[] = "关 闭";
inline constexpr int kForwardPageSize = 20;
// A tab loads its next page this close to the end of its list.
inline constexpr double kForwardLoadMoreDistance = 100;

// Names lower-cased and compared by UTF-16 code units; a prefix sorts first. <0, 0 or >0.
int compareByLowerName(const std::string& a, const std::string& b);

// The chat type of a tab code: 1 one-to-one, 2 group, 3 bot, anything else unknown.
proto::ChatType chatTypeOfTabCode(int code);

// "已选择（n/10）".
std::string forwardSelectedText(std::size_t count);

// What the dialog does with the answer body of a post, board or card forward
// (onForwardDone) and of a message forward (onMessageForwardDone): true when it succeeded
// (the dialog closes). The reloads go through `container`.
bool onForwardDone(core::Container& container, const std::vector<ForwardTarget>& receive,
                   const std::string& body);
bool onMessageForwardDone(core::Container& container, const ForwardArgs& args,
                          const std::vector<ForwardTarget>& receive, const std::string& body);

class ForwardTabModel;

class ForwardDialog : public Gtk::Box {
 public:
  // `close` closes the dialog with its result (true: shared).
  ForwardDialog(core::Container& container, ForwardArgs args, std::function<void(bool)> close);
  ~ForwardDialog() override;

  // The tabs: 0 friends, 1 groups, 2 bots.
  static constexpr int kTabCount = 3;

  void resetForwardTabs();
  void loadMoreForwardFriends();
  void loadMoreForwardGroups();
  void loadMoreForwardBots();
  void onForwardSearchChanged(int tab, const std::string& text);
  void onForwardTabScroll(int tab);
  // A row's check box now reads `ticked`.
  void toggleForwardTarget(int tab, const proto::AddressBookInfo& entry, bool ticked);
  void removeForwardTarget(const std::string& id);
  // "发送"; a second press while a request is in flight does nothing.
  void send();

  // What the screen shows, for tests.
  const std::vector<proto::AddressBookInfo>& shownEntries(int tab) const;
  bool hasMore(int tab) const;
  const std::vector<proto::AddressBookInfo>& selectedEntries() const { return selectedEntries_; }
  const std::vector<ForwardTarget>& selection() const { return selection_; }
  bool isSelected(const std::string& id) const;
  bool sending() const { return *inFlight_; }
  Gtk::Notebook& tabs() const { return *tabs_; }
  Gtk::Entry& searchField(int tab) const;
  Gtk::Widget& tabList(int tab) const;
  Gtk::Label& selectedCount() const { return *count_; }
  Gtk::Button& sendButton() const { return *sendButton_; }
  Gtk::Button& closeButton() const { return *closeButton_; }
  Gtk::Box& selectedPane() const { return *selectedBox_; }

 private:
  friend class ForwardTabModel;
  void loadMore(int tab);
  void refreshRows();
  void rebuildSelectedPane();
  Gtk::Widget* buildTab(int tab);

  core::Container& container_;
  ForwardArgs args_;
  std::function<void(bool)> close_;
  std::vector<std::unique_ptr<ForwardTabModel>> tabModels_;
  std::vector<ForwardTarget> selection_;
  std::vector<proto::AddressBookInfo> selectedEntries_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> inFlight_ = std::make_shared<bool>(false);
  Gtk::Notebook* tabs_ = nullptr;
  Gtk::Label* count_ = nullptr;
  Gtk::Box* selectedBox_ = nullptr;
  Gtk::Button* sendButton_ = nullptr;
  Gtk::Button* closeButton_ = nullptr;
};

// Shows the dialog (a click outside closes it and sends nothing); `onResult` gets true when
// a post or a chat card was shared, false otherwise. The address book is refreshed meanwhile.
std::shared_ptr<ui::DialogRoute> pushForwardDialog(Gtk::Widget& context,
                                                   core::Container& container, ForwardArgs args,
                                                   std::function<void(bool)> onResult = {});
core::Task<bool> showForwardDialog(Gtk::Widget& context, core::Container& container,
                                   ForwardArgs args);

// The message menu's "转发": closes the toasts, then the dialog for that one message of the
// chat (its chat type code by forwardChatTypeCode).
std::shared_ptr<ui::DialogRoute> openForwardDialog(Gtk::Widget& context,
                                                   core::Container& container,
                                                   const std::string& chatId,
                                                   proto::ChatType chatType,
                                                   const std::string& msgId);

// Start-up: the share card opens from the chat header and shares through this dialog, with
// the toast layer's toasts and loading indicator; a sticker message opens its dialog.
void installForwardDialogs();

}  // namespace chat
