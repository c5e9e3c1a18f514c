/*
 * Shows a searchable list of friends and hands the chosen one back through a dialog route. state_
 * holds the search results and whether more may follow; SelectFriendModel reads it to describe and
 * fill the rows, and the dialog tells the lazy list about every change it makes there. Scrolling
 * and layout changes lead to checkNearEnd, which calls nextPage while the end is near. A tap goes
 * from the row through choose to the route's pop, whose result becomes the friend or none for the
 * caller.
 */
#include "features/files/views/select_friend_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <any>

#include "core/async/completer.h"
#include "core/log/log.h"
#include "features/contacts/address_book_cache.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/theme_css.h"

namespace files {

namespace {

constexpr int kRowHeight = 44;
constexpr int kAvatarSize = 28;
constexpr int kSpinnerSize = 24;
constexpr int kFriendKind = 0;
constexpr int kSpinnerKind = 1;

void addSelectFriendCss() {
  // Later openings return here, so the rules are registered once per process.
  static bool added = false;
  if (added) return;
  added = true;
  ui::addThemeCss("select-friend", [](const ui::AppPalette&) {
    return ".select-friend { background-color: @surface; border-radius: 12px; padding: 16px; }\n"
           ".select-friend-search { min-height: 36px; border-radius: 8px; }\n"
           ".select-friend-search image { color: @textHint; }\n"
           ".select-friend-search:focus image { color: @primary; }\n"
           ".select-friend-row { border-radius: 8px; }\n"
           ".select-friend-row:hover, .select-friend-row.hovered {"
           " background-color: @hoverBackground; }\n"
           ".select-friend-name { font-size: 14px; color: @textPrimary; }\n"
           ".select-friend-spinner { color: @primary; }\n";
  });
}

// Gives an empty list while there is no cache, so callers can dereference the result unchecked.
// The returned pointer keeps the list alive for the whole expression it is used in.
std::shared_ptr<const contacts::AddressBookList> friendSource() {
  auto friends = contacts::cachedFriends();
  return friends ? friends : std::make_shared<const contacts::AddressBookList>();
}

// A failed refresh leaves the cache as it was and says nothing.
core::Task<void> reloadFriendsQuietly() {
  // The task is detached, so nobody awaits it to receive an exception; it has to be caught here.
  try {
    co_await contacts::reloadAddressBookCache();
  } catch (const std::exception& e) {
    core::appLog(std::string("select friend: address book refresh failed: ") + e.what());
  }
}

// A row the list can bind to one friend after another. index is its current place in the results,
// or -1 while it is bound to none.
class FriendRow : public ui::TapArea {
 public:
  FriendRow() {
    get_style_context()->add_class("select-friend-row");
    set_size_request(-1, kRowHeight);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    box->set_margin_start(8);
    box->set_margin_end(8);
    avatar = ui::buildAvatar("", kAvatarSize);
    avatar->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*avatar, Gtk::PACK_SHRINK);
    name = Gtk::make_managed<Gtk::Label>();
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->get_style_context()->add_class("select-friend-name");
    box->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    add(*box);
    setHandCursor(true);
    show_all();
  }
  Gtk::Widget* avatar = nullptr;
  Gtk::Label* name = nullptr;
  int index = -1;
};

// The row after the last friend while more may come. It shows no data, so bindRow and unbindRow
// pass over it.
class SpinnerRow : public Gtk::Box {
 public:
  SpinnerRow() {
    get_style_context()->add_class("select-friend-more");
    set_size_request(-1, kRowHeight);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->get_style_context()->add_class("select-friend-spinner");
    spinner->set_size_request(kSpinnerSize, kSpinnerSize);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }
};

}  // namespace

class SelectFriendModel : public ui::LazyListModel {
 public:
  explicit SelectFriendModel(SelectFriendDialog& dialog) : dialog_(dialog) {}

  // With 20 results and more to come this is 21, the spinner being row 20; with 13 results and no
  // more it is 13.
  int rowCount() const override {
    const auto& state = dialog_.state_;
    return static_cast<int>(state.results.size()) + (state.hasMore ? 1 : 0);
  }
  int rowKind(int index) const override {
    return index < static_cast<int>(dialog_.state_.results.size()) ? kFriendKind : kSpinnerKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kSpinnerKind) return Gtk::make_managed<SpinnerRow>();
    auto* row = Gtk::make_managed<FriendRow>();
    // The handler reads the index at the time of the tap, because the row may have been bound to
    // another friend since it was created. The check for -1 matters: cast to size_t it would
    // become a huge number.
    row->setOnTap([this, row] {
      if (row->index >= 0) dialog_.choose(static_cast<std::size_t>(row->index));
    });
    return row;
  }
  void bindRow(Gtk::Widget& widget, int index) override {
    // A spinner row fails this cast and is left alone; for a friend row, rowKind has already put
    // the index below results.size().
    auto* row = dynamic_cast<FriendRow*>(&widget);
    if (!row) return;
    const auto& entry = dialog_.state_.results[static_cast<std::size_t>(index)];
    row->index = index;
    ui::updateAvatar(*row->avatar, entry.avatarurl(), kAvatarSize);
    row->name->set_text(entry.name());
    row->setAccessibleName(entry.name());
  }
  void unbindRow(Gtk::Widget& widget) override {
    // Until it is bound again, a tap on this row does nothing.
    if (auto* row = dynamic_cast<FriendRow*>(&widget)) row->index = -1;
  }

 private:
  SelectFriendDialog& dialog_;
};

SelectFriendDialog::SelectFriendDialog(std::function<void(const proto::AddressBookInfo&)> onChosen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      onChosen_(std::move(onChosen)),
      model_(std::make_unique<SelectFriendModel>(*this)) {
  addSelectFriendCss();
  get_style_context()->add_class("select-friend");
  set_size_request(kSelectFriendWidth, kSelectFriendHeight);

  search_ = Gtk::make_managed<Gtk::Entry>();
  search_->set_placeholder_text("搜索");
  search_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_->get_style_context()->add_class("select-friend-search");
  connections_.push_back(search_->signal_changed().connect([this] { onSearchChanged(); }));
  pack_start(*search_, Gtk::PACK_SHRINK);

  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kRowHeight;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, options);
  scroller_->add(*list_);
  auto adjustment = scroller_->get_vadjustment();
  connections_.push_back(adjustment->signal_value_changed().connect([this] { checkNearEnd(); }));
  // A page that does not fill the view cannot be scrolled: look again after its layout.
  connections_.push_back(adjustment->signal_changed().connect([this] {
    // One layout can change the adjustment several times; the flag folds these into a single idle
    // check.
    if (checkPending_) return;
    checkPending_ = true;
    Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive_)] {
      // The idle call may run after the dialog is destroyed, when the weak pointer no longer
      // locks.
      if (!alive.lock()) return;
      checkPending_ = false;
      checkNearEnd();
    });
  }));
  pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // Once per opening, not waited for: the pages cut later see the refreshed cache.
  reloadFriendsQuietly().detach();
  nextPage();
}

SelectFriendDialog::~SelectFriendDialog() {
  *alive_ = false;
  // The child widgets are torn down after this body, by the base class; their signals must not
  // reach a half-destroyed dialog by then.
  for (auto& connection : connections_) connection.disconnect();
}

// Cuts one more page into state_ and reports the difference to the list. From 20 friends to 40,
// inserted(20, 20) pushes the spinner from row 20 to row 40. If just 5 come and they are the last,
// inserted(20, 5) is followed by removed(25, 1), which takes the spinner away. The insertion must
// be reported first, since the removed index already counts the new rows.
void SelectFriendDialog::nextPage() {
  const std::size_t before = state_.results.size();
  const bool hadMore = state_.hasMore;
  filterFriendPage(state_, *friendSource());
  const std::size_t added = state_.results.size() - before;
  // A first page replaces the lone spinner row, which would otherwise keep the view on it.
  if (before == 0) {
    list_->reset();
    return;
  }
  if (added > 0) list_->inserted(static_cast<int>(before), static_cast<int>(added));
  if (hadMore && !state_.hasMore) list_->removed(static_cast<int>(state_.results.size()), 1);
}

void SelectFriendDialog::onSearchChanged() {
  // Back to the top first: a list left at its end would cut the next page at once.
  list_->scrollToOffset(0);
  scroller_->get_vadjustment()->set_value(0);
  restartFriendSearch(state_, search_->get_text(), *friendSource());
  // A new search can change any row, so the list starts over instead of being told of single
  // insertions.
  list_->reset();
}

// With a maxExtent of 500 the next page is cut from offset 400 on. A page that leaves the list
// short changes the adjustment, which leads back here until the view is filled or hasMore turns
// false.
void SelectFriendDialog::checkNearEnd() {
  if (!state_.hasMore) return;
  // Not laid out yet: the size signal looks again.
  if (list_->get_allocated_height() <= 1) return;
  if (list_->offset() >= list_->maxExtent() - kFriendPageDistance) nextPage();
}

int SelectFriendDialog::rowCount() const { return model_->rowCount(); }

void SelectFriendDialog::choose(std::size_t index) {
  if (index >= state_.results.size() || !onChosen_) return;
  onChosen_(state_.results[index]);
}

std::shared_ptr<ui::DialogRoute> pushSelectFriendDialog(
    Gtk::Widget& context, std::function<void(std::optional<proto::AddressBookInfo>)> onClose) {
  auto build = [](ui::DialogRoute& route) -> Gtk::Widget* {
    std::weak_ptr<ui::DialogRoute> weak = route.shared_from_this();
    return Gtk::make_managed<SelectFriendDialog>([weak](const proto::AddressBookInfo& chosen) {
      // The weak pointer keeps the callback from prolonging the route's life, and isOpen ignores a
      // second tap once the first has popped it.
      if (auto r = weak.lock(); r && r->isOpen()) r->pop(chosen);
    });
  };
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = kSelectFriendWidth;
  return ui::pushDialog(context, build, options, [onClose](std::any result) {
    // The pointer form of any_cast gives null for an empty or different result, so a dismissal
    // arrives as nullopt. It needs the exact type that pop was given above.
    const auto* chosen = std::any_cast<proto::AddressBookInfo>(&result);
    if (onClose) onClose(chosen ? std::optional<proto::AddressBookInfo>(*chosen) : std::nullopt);
  });
}

// Not a coroutine itself: the dialog opens at the call, not at the co_await. The callback holds
// its own copy of the completer, as the local one ends with this function.
core::Task<std::optional<proto::AddressBookInfo>> showSelectFriendDialog(Gtk::Widget& context) {
  core::Completer<std::optional<proto::AddressBookInfo>> done;
  auto result = done.task();
  pushSelectFriendDialog(context, [done](std::optional<proto::AddressBookInfo> chosen) {
    done.complete(std::move(chosen));
  });
  return result;
}

}  // namespace files
