// The picker of the one friend files go to directly: a search field over the friends of
// the address-book cache, shown 20 at a time on a lazy list that cuts the next page when
// scrolled within 100 pixels of its end.
//
//   std::optional<proto::AddressBookInfo> chosen =
//       co_await files::showSelectFriendDialog(anyWidgetInWindow);
//   // none: closed by a click outside (or Escape)
//
// The cache is reloaded once when the dialog opens (not waited for); later pages filter it
// as it is then. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/async/task.h"
#include "core/proto/conversation.pb.h"
#include "features/files/transfer_page_logic.h"

namespace Gtk {
class Entry;
class ScrolledWindow;
}  // namespace Gtk

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace files {

inline constexpr int kSelectFriendWidth = 600;
inline constexpr int kSelectFriendHeight = 420;
// The next page is cut when the list is this close to its end.
inline constexpr double kFriendPageDistance = 100;

class SelectFriendModel;

class SelectFriendDialog : public Gtk::Box {
 public:
  explicit SelectFriendDialog(std::function<void(const proto::AddressBookInfo&)> onChosen);
  ~SelectFriendDialog() override;

  const FriendPickerState& state() const { return state_; }
  Gtk::Entry& searchField() const { return *search_; }
  Gtk::ScrolledWindow& scroller() const { return *scroller_; }
  ui::LazyList& list() const { return *list_; }
  // The rows the list holds: the friends shown and, while more may come, the spinner.
  int rowCount() const;
  // The row of a shown friend, as a tap would choose it (tests).
  void choose(std::size_t index);

 private:
  friend class SelectFriendModel;
  void nextPage();
  void onSearchChanged();
  void checkNearEnd();

  std::function<void(const proto::AddressBookInfo&)> onChosen_;
  FriendPickerState state_;
  std::unique_ptr<SelectFriendModel> model_;
  Gtk::Entry* search_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  bool checkPending_ = false;
  std::vector<sigc::connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the dialog over the window of `context`; `onClose` gets the chosen friend or none.
std::shared_ptr<ui::DialogRoute> pushSelectFriendDialog(
    Gtk::Widget& context, std::function<void(std::optional<proto::AddressBookInfo>)> onClose);
core::Task<std::optional<proto::AddressBookInfo>> showSelectFriendDialog(Gtk::Widget& context);

}  // namespace files
