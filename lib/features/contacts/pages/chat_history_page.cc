/*
 * Shows the searchable history of one conversation in a modal dialog. The page passes the typed
 * word and the chosen filter to ChatHistorySearch, which reports changes through onChange;
 * onSearchChanged then updates the lazy list and picks between list and placeholder. The list
 * pulls its rows from Model, which reads the search's current results on each call, so it must be
 * told of every change to them. Rows report hovering and the locate button by index, and the page
 * keeps the single hovered index. Locating fires an event on the bus and then closes the dialog.
 */
#include "features/contacts/pages/chat_history_page.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "features/chat/chat_history_slot.h"
#include "features/contacts/pages/chat_history_content.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/format/ids.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/palette.h"

namespace contacts {

namespace {

constexpr int kHistoryHeaderAvatar = 34;
constexpr int kHistoryRowAvatar = 30;
constexpr int kHistoryFieldWidth = 343;
constexpr int kHistoryFieldHeight = 34;
// Handed to the lazy list as its estimated row height; real rows vary with their content.
constexpr int kHistoryRowGuess = 96;
constexpr int kHistoryDefaultHeight = 640;
constexpr char kHistoryListPage[] = "list";
constexpr char kHistoryPlaceholderPage[] = "placeholder";

std::string chatHistoryCss(const ui::AppPalette&) {
  return ".chat-history { background-color: @surface; border-radius: 10px; }\n"
         ".chat-history-title { font-size: 15px; font-weight: 500; color: @textPrimary; }\n"
         ".chat-history-placeholder { font-size: 14px; color: #9E9E9E; }\n"
         "button.chat-history-filter { background-image: none; box-shadow: none; border: none;"
         " color: @textSecondary; font-size: 14px; }\n"
         "button.chat-history-filter.selected { color: @accent; font-weight: 500; }\n"
         ".chat-history-row { padding: 8px 16px; }\n"
         ".chat-history-row.hovered { background-color: @hoverBackground; }\n"
         ".chat-history-name { font-size: 13px; color: @textSecondary; }\n"
         ".chat-history-time { font-size: 12px; color: #9E9E9E; }\n"
         "button.chat-history-locate { background-image: none; box-shadow: none; border: none;"
         " padding: 0 4px; min-height: 0; color: @accent; font-size: 12px; }\n"
         "button.chat-history-close { background-image: none; box-shadow: none; border: none; }\n";
}

}  // namespace

// Builds an empty shell with no hit in it. bind fills it and can be called again with another hit,
// so whatever depends on the hit has to be set there.
ChatHistoryRow::ChatHistoryRow() {
  // The event box gets no drawn window of its own but still receives events. The crossing events
  // must be asked for explicitly, or the hover handlers would not run.
  set_visible_window(false);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->get_style_context()->add_class("chat-history-row");
  avatarSlot_ = Gtk::make_managed<Gtk::Box>();
  avatarSlot_->set_valign(Gtk::ALIGN_START);
  avatar_ = ui::buildAvatar("", kHistoryRowAvatar);
  avatarSlot_->pack_start(*avatar_, Gtk::PACK_SHRINK);
  line->pack_start(*avatarSlot_, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  name_ = Gtk::make_managed<Gtk::Label>();
  name_->get_style_context()->add_class("chat-history-name");
  name_->set_ellipsize(Pango::ELLIPSIZE_END);
  name_->set_single_line_mode(true);
  name_->set_xalign(0);
  head->pack_start(*name_, Gtk::PACK_EXPAND_WIDGET);
  time_ = Gtk::make_managed<Gtk::Label>();
  time_->get_style_context()->add_class("chat-history-time");
  head->pack_end(*time_, Gtk::PACK_SHRINK);
  column->pack_start(*head, Gtk::PACK_SHRINK);

  locate_ = Gtk::make_managed<Gtk::Button>(kChatHistoryLocate);
  locate_->get_style_context()->add_class("chat-history-locate");
  locate_->set_relief(Gtk::RELIEF_NONE);
  locate_->set_halign(Gtk::ALIGN_END);
  locate_->set_can_focus(false);
  locate_->signal_clicked().connect([this] {
    // Locating closes the page, which can destroy this row and the callback stored in it. The copy
    // keeps the running function alive until it returns.
    auto copy = onLocate;
    if (copy) copy(index_);
  });
  // Kept in the layout while hidden, so the row does not change height under the pointer.
  locate_->set_child_visible(false);
  column->pack_start(*locate_, Gtk::PACK_SHRINK);

  contentSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*contentSlot_, Gtk::PACK_SHRINK);
  line->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  add(*line);
  show_all();
}

void ChatHistoryRow::bind(int index, const nlohmann::json& hit, Gtk::Widget* content,
                          bool hovered) {
  // The callbacks report this index, so it has to be renewed whenever the row is given another
  // hit.
  index_ = index;
  ui::updateAvatar(*avatar_, historyText(hit, "avatarUrl"), kHistoryRowAvatar);
  name_->set_text(historyText(hit, "name"));
  time_->set_text(historyText(hit, "timeText"));
  // The previous hit's widget is dropped before the new one is packed; otherwise a reused row
  // would show both. Null content leaves the slot empty.
  ui::discardChildren(*contentSlot_);
  content_ = content;
  if (content_) contentSlot_->pack_start(*content_, Gtk::PACK_SHRINK);
  setHovered(hovered);
}

void ChatHistoryRow::setHovered(bool hovered) {
  // Switches only the drawing of the button. Hiding the widget itself would take its space out of
  // the layout.
  locate_->set_child_visible(hovered);
  auto* line = get_child();
  if (!line) return;
  ui::markHovered(*line, hovered);
}

bool ChatHistoryRow::on_enter_notify_event(GdkEventCrossing* event) {
  // GDK_NOTIFY_INFERIOR means the pointer crossed between the row and a child window inside it,
  // such as the locate button's. Acting on it would drop the hover, and hide the button, just as
  // the pointer reaches it.
  if (event->detail != GDK_NOTIFY_INFERIOR && onHover) onHover(index_, true);
  return false;
}

bool ChatHistoryRow::on_leave_notify_event(GdkEventCrossing* event) {
  // The same filter as on entering. Returning false lets other handlers see the event too.
  if (event->detail != GDK_NOTIFY_INFERIOR && onHover) onHover(index_, false);
  return false;
}

// Adapts the page's search results to the lazy list. It holds no data, only a reference to the
// page that owns it, so an index is good only until the results change.
class ChatHistoryPage::Model : public ui::LazyListModel {
 public:
  explicit Model(ChatHistoryPage& page) : page_(page) {}

  int rowCount() const override {
    const auto& results = page_.search_->results();
    // Before the first search there is no result list at all, which counts as zero rows, like a
    // search that found nothing.
    return results ? static_cast<int>(results->size()) : 0;
  }
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<ChatHistoryRow>();
    ChatHistoryPage* page = &page_;
    row->onHover = [page](int index, bool inside) {
      // Entering always takes over the hover, but leaving clears it only if this row still holds
      // it. If the pointer enters row 4 before row 3 reports its leave, the hovered index is
      // already 4 and the late leave from 3 changes nothing.
      if (inside) {
        page->setHoveredRow(index);
      } else if (page->hoveredRow() == index) {
        page->setHoveredRow(-1);
      }
    };
    row->onLocate = [page](int index) { page->locate(index); };
    return row;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const nlohmann::json& hit = page_.search_->results()->at(static_cast<std::size_t>(index));
    // The id is kept per hit, not per widget, so a voice that is scrolled away and bound again
    // gets the id it had before.
    const std::string& voiceId = page_.voiceIdOf(historyText(hit, "id"));
    Gtk::Widget* content =
        buildChatHistoryContent(page_.container_, hit, page_.conversation_.chatId, voiceId);
    // The hover state is set on each binding, because the widget may have served another index
    // before.
    static_cast<ChatHistoryRow&>(row).bind(index, hit, content, index == page_.hovered_);
  }
  void unbindRow(Gtk::Widget& row) override {
    auto& historyRow = static_cast<ChatHistoryRow&>(row);
    // Binding an empty hit discards the content widget and clears the hover, so an idle row holds
    // no media. Index -1 matches no result, and locate rejects it.
    historyRow.bind(-1, nlohmann::json::object(), nullptr, false);
  }
  std::string rowKey(int index) const override {
    return historyText(page_.search_->results()->at(static_cast<std::size_t>(index)), "id");
  }

 private:
  ChatHistoryPage& page_;
};

// Builds header, search field, filters and the stack of placeholder and list, in that order from
// top to bottom. No search is started here, so the page opens on the idle hint.
ChatHistoryPage::ChatHistoryPage(core::Container& container,
                                 const conversations::ConversationItem& conversation,
                                 std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      conversation_(conversation),
      close_(std::move(close)),
      search_(std::make_unique<ChatHistorySearch>(conversation.chatId, conversation.chatType)),
      model_(std::make_unique<Model>(*this)) {
  ui::ensureDialogCss();
  ui::ensureKitCss("contacts-chat-history", chatHistoryCss);
  get_style_context()->add_class("chat-history");
  // Makes the page itself able to take the focus, which submitSearch and the Escape handler use to
  // move it out of the text field.
  set_can_focus(true);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  header->set_margin_start(16);
  header->set_margin_end(8);
  header->set_margin_top(10);
  header->pack_start(*ui::buildAvatar(conversation_.avatarUrl, kHistoryHeaderAvatar),
                     Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>(conversation_.conversationName);
  title->get_style_context()->add_class("chat-history-title");
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_xalign(0);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  close_button_ = Gtk::make_managed<Gtk::Button>();
  close_button_->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_button_->get_style_context()->add_class("chat-history-close");
  close_button_->set_tooltip_text("关闭");
  close_button_->get_accessible()->set_name("关闭");
  close_button_->signal_clicked().connect([this] {
    // Closing can destroy the page together with close_, so a copy is called.
    auto copy = close_;
    if (copy) copy();
  });
  header->pack_end(*close_button_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  entry_ = Gtk::make_managed<Gtk::Entry>();
  entry_->set_placeholder_text(kChatHistoryHint);
  entry_->set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  entry_->set_size_request(kHistoryFieldWidth, kHistoryFieldHeight);
  entry_->set_halign(Gtk::ALIGN_CENTER);
  entry_->set_margin_top(10);
  entry_->set_margin_bottom(10);
  entry_->get_accessible()->set_name(kChatHistoryHint);
  entry_->signal_activate().connect([this] { submitSearch(); });
  // The `false` below connects this ahead of the entry's own key handling. Returning true for
  // Escape ends the event there, so it does not travel on to the dialog; other keys go on to the
  // entry.
  entry_->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        grab_focus();  // the field only lets go of the focus
        return true;
      },
      false);
  pack_start(*entry_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);

  auto* filters = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  filters->set_homogeneous(true);
  int index = 0;
  // The buttons are stored in the order of kChatHistoryFilters, and showFilters and pressFilter
  // rely on equal indices. The index is captured by value, so each button keeps its own.
  for (const ChatHistoryFilter& filter : kChatHistoryFilters) {
    auto* button = Gtk::make_managed<Gtk::Button>(filter.title);
    button->get_style_context()->add_class("chat-history-filter");
    button->set_relief(Gtk::RELIEF_NONE);
    button->signal_clicked().connect([this, index] { pressFilter(index); });
    filters->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    filters_.push_back(button);
    ++index;
  }
  pack_start(*filters, Gtk::PACK_SHRINK);

  stack_ = Gtk::make_managed<Gtk::Stack>();
  placeholder_ = Gtk::make_managed<Gtk::Label>(kChatHistoryIdle);
  placeholder_->get_style_context()->add_class("chat-history-placeholder");
  stack_->add(*placeholder_, kHistoryPlaceholderPage);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kHistoryRowGuess;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, options);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the rows have to fit the width of the view, which makes long
  // labels wrap.
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->add(*list_);
  // Reaching the bottom asks for the next batch of hits; the top edge is ignored.
  scroller_->signal_edge_reached().connect([this](Gtk::PositionType position) {
    if (position == Gtk::POS_BOTTOM) onListEnd();
  });
  stack_->add(*scroller_, kHistoryListPage);
  stack_->set_vexpand(true);
  pack_start(*stack_, Gtk::PACK_EXPAND_WIDGET);

  // Connected only after the stack, list and placeholder exist, since onSearchChanged uses all
  // three.
  search_->onChange = [this](const ChatHistoryChange& change) { onSearchChanged(change); };
  // Has to come before showPlaceholder: a GTK stack does not switch to a child that is not itself
  // visible.
  show_all();
  showFilters();
  showPlaceholder();
}

// The search goes first (it cancels its request and tells nobody); the list, destroyed with
// the box, asks the model for nothing on the way out.
ChatHistoryPage::~ChatHistoryPage() { search_.reset(); }

std::string ChatHistoryPage::placeholderText() const {
  // While the list is up the label may still hold an old text, so the visible page is checked
  // first.
  if (stack_->get_visible_child_name() != kHistoryPlaceholderPage) return {};
  return placeholder_->get_text();
}

ChatHistoryRow* ChatHistoryPage::row(int index) const {
  // The cast also passes null through, so callers have to test the result before using it.
  return dynamic_cast<ChatHistoryRow*>(list_->rowWidget(index));
}

void ChatHistoryPage::submitSearch() {
  // Takes the focus out of the field. The word must then be set before the search starts, because
  // searchChatHistory takes no argument.
  grab_focus();
  search_->setWord(entry_->get_text());
  search_->searchChatHistory();
}

void ChatHistoryPage::pressFilter(int index) {
  const auto count = static_cast<int>(std::size(kChatHistoryFilters));
  if (index < 0 || index >= count) return;
  // Picks up text that was typed but not yet submitted with Enter, so the filter is applied
  // together with the word now in the field.
  search_->setWord(entry_->get_text());
  search_->selectFilter(kChatHistoryFilters[index].type);
  showFilters();
}

void ChatHistoryPage::onListEnd() { search_->loadMoreChatHistory(); }

void ChatHistoryPage::setHoveredRow(int index) {
  // Repeated reports for the same row cost nothing. Beyond this point the old row is looked up
  // before hovered_ changes, as its index would otherwise be lost; -1 stands for no row on either
  // side, and a row with no widget is skipped.
  if (index == hovered_) return;
  if (ChatHistoryRow* old = hovered_ >= 0 ? row(hovered_) : nullptr) old->setHovered(false);
  hovered_ = index;
  if (ChatHistoryRow* now = hovered_ >= 0 ? row(hovered_) : nullptr) now->setHovered(true);
}

void ChatHistoryPage::locate(int index) {
  const auto& results = search_->results();
  // Rejects -1 from an unbound row and an index beyond the results as they now stand.
  if (!results || index < 0 || index >= static_cast<int>(results->size())) return;
  const nlohmann::json& hit = (*results)[static_cast<std::size_t>(index)];
  core::MsgLocationEvent event;
  // The event takes copies of what it needs, because `hit` refers into results that go away with
  // the page. It is fired before closing for the same reason.
  event.index = historyNumber(hit, "sequence");
  event.msgId = historyText(hit, "id");
  core::fireEvent(std::move(event));
  auto close = close_;  // closing may take this page with it
  if (close) close();
}

void ChatHistoryPage::onSearchChanged(const ChatHistoryChange& change) {
  if (change.reset) {
    // Cleared directly, not through setHoveredRow, because the old index no longer names the same
    // hit. It must precede the reset, since bindRow compares each index with hovered_ and would
    // otherwise highlight a new hit.
    hovered_ = -1;
    list_->reset();
    list_->scrollToOffset(0);
  } else if (change.count > 0) {
    // Added hits are reported as a range, so the list is not reset or scrolled back to the top:
    // from 20 with count 10 adds rows 20 to 29. A change with count 0 only rechecks the
    // placeholder.
    list_->inserted(change.from, change.count);
  }
  showPlaceholder();
}

void ChatHistoryPage::showFilters() {
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    auto style = filters_[i]->get_style_context();
    // The highlight follows the filter the search holds, not the button last pressed, so it cannot
    // differ from what is searched.
    if (search_->filter() == kChatHistoryFilters[i].type) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
}

void ChatHistoryPage::showPlaceholder() {
  const auto& results = search_->results();
  // Three cases: hits show the list, an empty result shows the "none" text, and no result at all
  // shows the idle hint.
  if (results && !results->empty()) {
    stack_->set_visible_child(kHistoryListPage);
    return;
  }
  placeholder_->set_text(results ? kChatHistoryNone : kChatHistoryIdle);
  stack_->set_visible_child(kHistoryPlaceholderPage);
}

const std::string& ChatHistoryPage::voiceIdOf(const std::string& hitId) {
  // try_emplace inserts only when the hit is new, so the random id is made once and later calls
  // return the stored one.
  auto [it, added] = voiceIds_.try_emplace(hitId);
  if (added) it->second = std::string(kHistoryVoicePrefix) + ui::compactUuid();
  return it->second;
}

// Returns null when `context` is not inside a window, as the dialog then has nothing to stand
// over.
std::shared_ptr<ui::DialogRoute> showChatHistoryPage(
    core::Container& container, Gtk::Widget& context,
    const conversations::ConversationItem& conversation) {
  auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  if (!window) return nullptr;
  const int windowHeight = window->get_allocated_height();
  // GTK reports a height of 1 for a window that has not been laid out yet, which would give a
  // useless size, so the default is used instead.
  const int height =
      windowHeight > 1 ? static_cast<int>(windowHeight * kChatHistoryHeightShare)
                       : kHistoryDefaultHeight;
  ui::ModalOptions options;
  // A click beside the dialog does not close it; the close button and locating a message do,
  // through the callback made from the route.
  options.barrierDismissible = false;
  options.maxWidth = kChatHistoryWidth;
  options.maxHeightFraction = kChatHistoryHeightShare;
  options.opaqueBackground = true;  // the page's own surface colour
  return ui::pushDialog(
      context,
      [&container, &conversation, height](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* page = Gtk::make_managed<ChatHistoryPage>(container, conversation,
                                                        ui::popWith(route));
        // The requested height stops at 640 even in a tall window: a share of 800 is cut to 640,
        // while 500 stays 500.
        page->set_size_request(kChatHistoryWidth, std::min(height, kHistoryDefaultHeight));
        return page;
      },
      options);
}

void installChatHistory() {
  // Fills the slot through which the chat feature opens the history, so that code needs no direct
  // call into this page. Until this has run, the slot does not lead here.
  chat::chatHistorySlot().open = [](core::Container& container, Gtk::Widget& context,
                                    const conversations::ConversationItem& conversation) {
    if (!showChatHistoryPage(container, context, conversation))
      core::appLog("[聊天记录] 没有窗口: " + conversation.chatId);
  };
}

}  // namespace contacts
