/*
 * Keeps both sides of the messages tab in step with shared state. On the right, a reported row is
 * compared with open_; another chat closes the drawer, moves the chat info subscription, rebuilds
 * the pane and restores the split. Later info changes rebuild the pane only when a ban is
 * involved. On the left, focus in the search entry writes searchPanelOpenProvider, and the
 * listener on that provider picks the stack page. The split's callbacks pass the chat pane's width
 * on to the chat layout.
 */
#include "features/chat/views/chat_tab_page.h"

#include <gtkmm.h>

#include <chrono>
#include <vector>

#include "app/shell/chat_layout.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/chat_banners.h"
#include "features/chat/views/chat_body.h"
#include "features/chat/views/chat_tab_page_css.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/views/conversation_list_view.h"
#include "features/files/upload_key.h"
#include "ui/common/discard.h"

namespace chat {

namespace {

using namespace std::chrono_literals;

constexpr double kLeftWeightMax = 0.5;
constexpr double kChatAreaShare = 0.7;  // the chat pane's width at a build, whatever the split
constexpr int kSearchHeaderHeight = 54;
constexpr auto kSearchCloseDelay = 250ms;
constexpr char kListPage[] = "list";
constexpr char kSearchPage[] = "search";
// A drag that starts this close to the chat pane's right edge and goes this far opens the
// end drawer; one as far back closes it.
constexpr int kDrawerEdge = 24;
constexpr int kDrawerDrag = 40;

// Only file: URIs of this host: a file URI naming another host is no local file.
std::vector<std::string> localPaths(const Gtk::SelectionData& data) {
  std::vector<std::string> paths;
  for (const Glib::ustring& uri : data.get_uris()) {
    // An item without a usable local path is skipped, so a mixed drop still yields its other
    // files.
    if (auto path = files::pathOfDroppedItem(uri); path && !path->empty()) {
      paths.push_back(std::move(*path));
    }
  }
  return paths;
}

}  // namespace

ChatTabPage::ChatTabPage(core::Container& container, app::ChatLayoutNotifier* layoutOverride)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      container_(container),
      layoutOverride_(layoutOverride),
      split_(Gtk::ORIENTATION_HORIZONTAL, kLeftPaneWeightMin, kLeftWeightMax),
      left_(Gtk::ORIENTATION_VERTICAL),
      searchHeader_(Gtk::ORIENTATION_HORIZONTAL),
      right_(Gtk::ORIENTATION_VERTICAL),
      drawer_(Gtk::ORIENTATION_VERTICAL) {
  addChatPageCss();
  get_style_context()->add_class("chat-tab-page");
  split_.get_style_context()->add_class("chat-split");
  buildLeftPane();
  right_.get_style_context()->add_class("chat-right-pane");
  right_.set_hexpand(true);
  // Not resizing but shrinkable: extra width goes to the chat pane, and the divider may go below
  // the pane's requested width, so the weight decides.
  split_.pack1(left_, false, true);
  rightOverlay_.add(right_);
  buildEndDrawer();
  split_.pack2(rightOverlay_, true, true);
  // Reports the fixed share, not the real split: at 1680 px the left weight is 1400 / 1680 * 0.3 =
  // 0.25, which leaves the chat pane 1260 px, yet 1176 is reported.
  split_.onRestored = [this](int width) {
    if (auto* l = layout()) l->setChatAreaWidth(width * kChatAreaShare);
  };
  split_.onDragged = [this](int width, double rightWeight) {
    if (auto* l = layout()) l->setChatAreaWidth(width * rightWeight);
  };
  // Setting the rule calls restore() at once. The extent is still 0 here, so nothing is reported
  // until the first allocation schedules another restore.
  split_.setWeightRule([](int width) { return computeLeftPaneWeight(width); });
  pack_start(split_, Gtk::PACK_EXPAND_WIDGET);

  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) { onCurrentChat(); });
  // Shows the chat that was already open before this page began to listen.
  onCurrentChat();
  show_all();
}

ChatTabPage::~ChatTabPage() {
  // The entry loses the focus as GTK takes the page down, after our members are gone: a
  // timer started then would fire into a freed page.
  searchFocusIn_.disconnect();
  searchFocusOut_.disconnect();
  // A pending close timer holds this page's pointer, so it must not outlive the page.
  searchCloseTimer_.cancel();
  core::appLog("home dispose");
}

// Looked up at each use and possibly null, so callers check the result before they report a width.
app::ChatLayoutNotifier* ChatTabPage::layout() {
  return layoutOverride_ ? layoutOverride_ : app::chatLayoutOf(*this);
}

void ChatTabPage::buildLeftPane() {
  left_.get_style_context()->add_class("chat-left-pane");
  searchHeader_.get_style_context()->add_class("chat-search-header");
  searchHeader_.set_size_request(-1, kSearchHeaderHeight);
  search_.set_placeholder_text("搜索");
  search_.set_valign(Gtk::ALIGN_CENTER);
  search_.set_hexpand(true);
  searchHeader_.pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
  // Connected ahead of the entry's own handler; returning false lets the entry still do its normal
  // focus work. The connections are kept so that the destructor can cut them.
  searchFocusIn_ = search_.signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        onSearchFocus(true);
        return false;
      },
      false);
  searchFocusOut_ = search_.signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        onSearchFocus(false);
        return false;
      },
      false);
  searchChanged_ = search_.signal_changed().connect([this] { onSearchText(); });
  // Enter repeats the search for the current text, even when that text has not changed.
  search_.signal_activate().connect([this] { onSearchText(); });
  search_.signal_key_press_event().connect([this](GdkEventKey* key) { return onSearchKey(key); },
                                           false);
  left_.pack_start(searchHeader_, Gtk::PACK_SHRINK);

  conversations_ = std::make_unique<conversations::ConversationListView>(container_);
  leftStack_.add(*conversations_, kListPage);
  Gtk::Widget* results = nullptr;
  if (auto& slot = chatPageSlots().headerSearchResults) results = slot(container_);
  // The stack needs a child under the search name even when the slot is empty or answers null;
  // otherwise showPanel(true) would have no page to switch to.
  if (!results) results = Gtk::make_managed<Gtk::Box>();
  leftStack_.add(*results, kSearchPage);
  leftStack_.set_vexpand(true);
  left_.pack_start(leftStack_, Gtk::PACK_EXPAND_WIDGET);

  auto panel = container_.get(searchPanelOpenProvider);
  auto showPanel = [this](bool open) {
    leftStack_.set_visible_child(open ? kSearchPage : kListPage);
  };
  panelSub_ = panel->listen(showPanel);
  // Must come before showPanel: a GtkStack does not switch to a child that is still hidden.
  leftStack_.show_all();
  // The provider outlives the page, so the panel may already be open when the page is built.
  showPanel(panel->get());
}

void ChatTabPage::onSearchFocus(bool focused) {
  if (focused) {
    // Focus back before the panel closed: it stays open.
    searchCloseTimer_.cancel();
    container_.get(searchPanelOpenProvider)->set(true);
    return;
  }
  // The panel stays up for 250 ms after the focus leaves. When the timer fires, the provider's
  // listener brings back the list and the search is cleared; the entry's text is not touched here.
  searchCloseTimer_ = core::clock().schedule(kSearchCloseDelay, [this] {
    container_.get(searchPanelOpenProvider)->set(false);
    if (auto& clearSearch = chatPageSlots().clearHeaderSearch) clearSearch(container_);
  });
}

bool ChatTabPage::onSearchKey(const GdkEventKey* key) {
  if (key->keyval != GDK_KEY_Escape) return false;
  // Ours alone: the entry's own Escape would stop a search it never started.
  constexpr guint kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK;
  // Escape with Control, Shift or Alt is swallowed too, but leaves the text and the focus alone.
  if (key->state & kModifiers) return true;
  // The text goes without a search; the focus handling then closes the panel.
  searchChanged_.block();
  search_.set_text("");
  // The block covers only set_text; without it, onSearchText would see the empty text and clear
  // the results at once instead of when the timer fires.
  searchChanged_.unblock();
  // Dropping the focus triggers the focus-out handler, which starts the close timer. The cast
  // gives null while the page is not inside a window.
  if (auto* window = dynamic_cast<Gtk::Window*>(search_.get_toplevel())) window->unset_focus();
  return true;
}

void ChatTabPage::onSearchText() {
  const std::string text = search_.get_text();
  auto& slots = chatPageSlots();
  // Empty text clears directly, without going through the debounced slot. An unfilled slot makes
  // its branch do nothing.
  if (text.empty()) {
    if (slots.clearHeaderSearch) slots.clearHeaderSearch(container_);
  } else if (slots.searchDebounced) {
    slots.searchDebounced(container_, text);
  }
}

void ChatTabPage::onCurrentChat() {
  conversations::ConversationRow row = conversations::currentChat(container_);
  ChatRef next;
  if (row) next = {row->chatId, row->chatType, row->conversationName, row->avatarUrl};
  const bool sameChat = next.chatId == open_.chatId && next.chatType == open_.chatType;
  // A repeated row for the chat on show must not rebuild the pane, as that would throw away the
  // live ChatBody. Id and type alone decide; a new name or avatar does not get past this line.
  if (sameChat && (body_ || banNotice_ || next.chatId.empty())) return;
  // The drawer's page belongs to the chat it was built for.
  if (!sameChat) closeEndDrawer();
  open_ = std::move(next);
  // Ended before the new chat is read, so the former chat's info can no longer reach onInfo, also
  // when no chat follows.
  infoSub_.reset();
  if (!open_.chatId.empty()) {
    auto info = container_.get(chatInfoProvider, open_.chatId);
    banned_ = info->state().banId >= 1;
    infoSub_ = info->listen([this](const ChatInfo& i) { onInfo(i); });
  } else {
    banned_ = false;
  }
  showRightPane();
  // Opening another chat undoes an earlier drag and, once the split has an extent, reports the
  // width again.
  split_.restore();
}

void ChatTabPage::onInfo(const ChatInfo& info) {
  const bool banned = info.banId >= 1;
  // The notice reads the record itself: rebuilt for each change while it shows.
  if (banned == banned_ && !banned) return;
  banned_ = banned;
  showRightPane();
}

void ChatTabPage::showRightPane() {
  // The children are managed widgets that go away here, so the raw pointers to them are nulled
  // before a branch sets its own. At most one of body_ and banNotice_ is set afterwards.
  ui::discardChildren(right_);
  body_ = nullptr;
  banNotice_ = nullptr;
  dropTarget_ = nullptr;
  if (open_.chatId.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>();
    right_.pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
  } else if (banned_) {
    const ChatInfo& info = container_.get(chatInfoProvider, open_.chatId)->state();
    banNotice_ = buildBanNotice(container_, open_, info);
    right_.pack_start(*banNotice_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    dropTarget_ = buildDropTarget();
    body_ = Gtk::make_managed<ChatBody>(container_, open_, layoutOverride_);
    dropTarget_->add(*body_);
    right_.pack_start(*dropTarget_, Gtk::PACK_EXPAND_WIDGET);
  }
  right_.show_all();
}

void ChatTabPage::buildEndDrawer() {
  // Without a visible window the barrier takes clicks while the chat beneath stays in view.
  drawerBarrier_.set_visible_window(false);
  // Keeps the constructor's show_all() from revealing the closed drawer's barrier; drawer_ needs
  // the same.
  drawerBarrier_.set_no_show_all(true);
  drawerBarrier_.signal_button_press_event().connect([this](GdkEventButton*) {
    closeEndDrawer();
    return true;
  });
  rightOverlay_.add_overlay(drawerBarrier_);
  drawer_.get_style_context()->add_class("chat-end-drawer");
  drawer_.set_halign(Gtk::ALIGN_END);
  drawer_.set_no_show_all(true);
  // Added after the barrier and so stacked above it: clicks inside the drawer do not close it.
  rightOverlay_.add_overlay(drawer_);
  edgeDrag_ = Gtk::GestureDrag::create(rightOverlay_);
  // The capture phase lets the gesture see the pointer before the widgets inside the chat pane do.
  edgeDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  edgeDrag_->signal_drag_begin().connect([this](double x, double) {
    // In a pane 900 px wide, a press left of x = 876 is denied at once and stays with the widgets
    // below.
    if (drawerOpen_ || x < rightOverlay_.get_allocated_width() - kDrawerEdge)
      edgeDrag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
  });
  edgeDrag_->signal_drag_update().connect([this](double dx, double) {
    double x = 0, y = 0;
    // Leftward movement is negative, so dx = -40 is the first value that claims the drag and opens
    // the drawer.
    if (edgeDrag_->get_start_point(x, y) && -dx >= kDrawerDrag) {
      edgeDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      draggedOnChatPane(x, dx);
    }
  });
  drawerDrag_ = Gtk::GestureDrag::create(drawer_);
  drawerDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drawerDrag_->signal_drag_update().connect([this](double dx, double) {
    if (dx >= kDrawerDrag) {
      drawerDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      closeEndDrawer();
    }
  });
}

void ChatTabPage::openEndDrawer() {
  if (drawerOpen_) return;
  drawerOpen_ = true;
  auto& slot = chatPageSlots().groupPostsDrawer;
  drawerPage_ = slot ? slot(container_, open_) : nullptr;
  if (!drawerPage_) drawerPage_ = Gtk::make_managed<Gtk::Box>();
  drawer_.pack_start(*drawerPage_, Gtk::PACK_EXPAND_WIDGET);
  // Only the page itself is shown, not its descendants: a slot's builder has to show those.
  drawerPage_->show();
  drawerBarrier_.show();
  drawer_.show();
}

void ChatTabPage::closeEndDrawer() {
  if (!drawerOpen_) return;
  drawerOpen_ = false;
  drawer_.hide();
  drawerBarrier_.hide();
  // The page goes with the drawer; the next opening builds it for the chat open then.
  if (drawerPage_) ui::discardChild(drawer_, *drawerPage_);
  drawerPage_ = nullptr;
}

// Checks the limits itself, since callers other than the gesture may use it. With a width of 900,
// startX 880 and dx -40 open the drawer, while startX 870 does nothing. Closing needs only dx of
// 40 or more, wherever the drag began.
void ChatTabPage::draggedOnChatPane(double startX, double dx) {
  if (!drawerOpen_ && startX >= rightOverlay_.get_allocated_width() - kDrawerEdge &&
      -dx >= kDrawerDrag)
    openEndDrawer();
  else if (drawerOpen_ && dx >= kDrawerDrag)
    closeEndDrawer();
}

Gtk::EventBox* ChatTabPage::buildDropTarget() {
  auto* target = Gtk::make_managed<Gtk::EventBox>();
  target->set_visible_window(false);
  dragInside_ = false;
  // With all defaults on, GTK checks the type, requests the data and finishes the drag, so the
  // handlers below do none of that.
  target->drag_dest_set({Gtk::TargetEntry("text/uri-list")}, Gtk::DEST_DEFAULT_ALL,
                        Gdk::ACTION_COPY);
  target->signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) {
        // Motion events repeat while the pointer moves; the flag reduces them to one log entry per
        // visit.
        if (!dragInside_) {
          dragInside_ = true;
          core::appLog("entered");
        }
        return false;
      },
      false);
  target->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::DragContext>&, guint) {
    if (!dragInside_) return;
    dragInside_ = false;
    core::appLog("exited");
  });
  target->signal_drag_data_received().connect([this](const Glib::RefPtr<Gdk::DragContext>&, int,
                                                     int, const Gtk::SelectionData& data, guint,
                                                     guint) {
    std::vector<std::string> paths = localPaths(data);
    if (paths.empty()) return;
    // Uses open_ as it is when the data arrives.
    if (auto& drop = chatPageSlots().handleChatPageDrop) drop(container_, open_, paths);
  });
  return target;
}

}  // namespace chat
