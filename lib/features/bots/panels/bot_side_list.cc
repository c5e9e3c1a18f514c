/*
 * Runs a searchable list that loads page by page and gives each row a context menu from the
 * subclass's menuFor(). Typing, scrolling to the end and a removal all lead to loadPage(), which
 * numbers the request and spawns runPage(). Only the answer to the latest number may change the
 * rows, so overlapping requests cannot mix their results. currentPage_, hasMore_ and
 * searchKeyword_ have to be set before loadPage() is called, as it reads them.
 */
#include "features/bots/panels/bot_side_list.h"

#include <gtkmm/label.h>

#include <exception>
#include <utility>

#include "app/menus/context_menu_region.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "features/bots/bot_discovery_api.h"
#include "features/bots/bot_followers_api.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/theme/theme_css.h"

namespace bots {

namespace {

constexpr int kVipBadgeSize = 12;
constexpr int kRowGap = 8;
constexpr double kEndSlack = 0.5;

void addSideListCss() {
  ui::addThemeCss("bot-side-list", [](const ui::AppPalette&) {
    std::string css;
    css += ".bot-side-list { background-color: @surface;"
           " box-shadow: 0 1px 4px rgba(0,0,0,0.12); }\n";
    css += "entry.bot-side-search { margin: 10px; background-color: @inputBackground;"
           " border-color: @inputBorder; color: @inputText; }\n";
    css += "entry.bot-side-search image { color: @textHint; }\n";
    css += ".bot-side-row { padding: 8px 12px; }\n";
    css += ".bot-side-row:hover { background-color: @itemHover; }\n";
    css += ".bot-side-name { font-size: 13px; color: @textPrimary; }\n";
    return css;
  });
}

}  // namespace

// botId_ is read from chat_, since the parameter has already been moved from; a null chat gives an
// empty id.
BotSideList::BotSideList(core::Container& container, conversations::ConversationRow chat,
                         Fetch fetch)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      chat_(std::move(chat)),
      botId_(chat_ ? chat_->chatId : std::string()),
      fetch_(std::move(fetch)) {
  addSideListCss();
  get_style_context()->add_class("bot-side-list");
  set_size_request(kBotSidePanelWidth, -1);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  search_.set_placeholder_text("搜索");
  search_.get_style_context()->add_class("bot-side-search");
  content_.pack_start(search_, Gtk::PACK_SHRINK);
  content_.pack_start(rowBox_, Gtk::PACK_SHRINK);
  scroller_.add(content_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  // Every change at once, not the search entry's delayed signal.
  searchChanged_ = search_.signal_changed().connect([this] { onSearchChanged(); });
  scrolled_ = scrollController()->signal_value_changed().connect([this] { onScrolled(); });
  show_all();
}

BotSideList::~BotSideList() {
  *alive_ = false;
  disposeSearchAndScroll();
}

// Cut before the members are destroyed, so that a late change of the entry or the adjustment does
// not call into a dying panel.
void BotSideList::disposeSearchAndScroll() {
  searchChanged_.disconnect();
  scrolled_.disconnect();
}

// Wraps an action that may fire after the panel is gone. The weak pointer covers a destroyed
// panel, the flag one whose destructor has begun.
std::function<void()> BotSideList::whileAlive(std::function<void()> action) {
  return [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
    if (auto live = alive.lock(); live && *live) action();
  };
}

void BotSideList::applyRemovalAnswer(const std::string& body,
                                     const std::function<void()>& thenAlso) {
  if (body.empty()) return;  // logged; the list stays
  // A refused removal ends here, with the list unchanged.
  if (!toastBotAnswer(body, "")) return;
  reloadFirstPage();
  if (thenAlso) thenAlso();
  app::showToast("移除成功");
}

app::ContextMenuRegion* BotSideList::rowRegion(int index) const {
  if (index < 0 || index >= rowCount()) return nullptr;
  return rows_[index];
}

void BotSideList::onSearchChanged() {
  currentPage_ = 1;
  hasMore_ = true;
  // Stored before the load because runPage() compares its keyword with this one. Each keystroke
  // sends a request and outdates the one before.
  searchKeyword_ = search_.get_text();
  loadPage(searchKeyword_);
}

void BotSideList::onScrolled() {
  auto adjustment = scrollController();
  // The largest value the scrollbar can reach: with upper 900 and page size 400 it is 500, and
  // loading starts at 499.5. Content that fits gives 0 or less and loads nothing.
  const double end = adjustment->get_upper() - adjustment->get_page_size();
  if (end <= 0 || adjustment->get_value() < end - kEndSlack) return;
  reachEnd();
}

void BotSideList::reachEnd() {
  if (inFlight_) return;  // the page on its way comes first
  ++currentPage_;
  loadPage(searchKeyword_);
}

void BotSideList::reloadFirstPage() {
  currentPage_ = 1;
  hasMore_ = true;
  loadPage(searchKeyword_);
}

void BotSideList::loadPage(const std::string& keyword) {
  if (!hasMore_) return;
  // A new number makes any request still under way outdated.
  const std::uint64_t id = ++latestRequest_;
  inFlight_ = true;
  tasks_.spawn(runPage(id, keyword, currentPage_));
}

core::Task<void> BotSideList::runPage(std::uint64_t id, std::string keyword, int page) {
  BotSidePage answer;
  bool failed = false;
  try {
    auto request = fetch_(keyword, page);
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[bots] side list page failed: ") + e.what());
    failed = true;
  }
  // Only the latest request speaks; an older keyword's or page's answer is dropped.
  if (id != latestRequest_ || keyword != searchKeyword_) co_return;
  inFlight_ = false;
  // An exception has only been logged, while a refusal by the server also shows its message.
  // Stepping back from page 3 to 2 lets the next reachEnd() ask for 3 again.
  if (failed || answer.code != proto::CS_SUCCESS) {
    if (!failed && !answer.message.empty()) app::showToast(answer.message);
    // The same page is asked again at the next end.
    if (page > 1 && currentPage_ == page) currentPage_ = page - 1;
    co_return;
  }
  // A short page is taken as the last. When the last page is exactly full, one more request is
  // needed, and its empty answer ends the loading.
  const bool fewer = answer.entries.size() < static_cast<std::size_t>(kBotSidePageSize);
  // The old rows stay visible until page 1 has arrived, then are replaced together with entries_.
  if (currentPage_ == 1) {
    entries_ = std::move(answer.entries);
    clearRows();
    appendRows(0);
  } else {
    // Only the new rows are built: with 30 entries held and 10 arriving, those at 30 to 39.
    const std::size_t from = entries_.size();
    for (BotSideEntry& e : answer.entries) entries_.push_back(std::move(e));
    appendRows(from);
  }
  if (fewer) hasMore_ = false;
}

void BotSideList::clearRows() {
  // rows_ holds plain pointers to these children, so both are emptied together.
  ui::discardChildren(rowBox_);
  rows_.clear();
}

void BotSideList::appendRows(std::size_t from) {
  for (std::size_t i = from; i < entries_.size(); ++i) {
    // A copy, because the menu closure below keeps it while entries_ may grow or be replaced.
    const BotSideEntry entry = entries_[i];
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowGap);
    line->get_style_context()->add_class("bot-side-row");
    line->pack_start(*ui::buildAvatar(entry.avatarUrl, kBotSideAvatar), Gtk::PACK_SHRINK);
    if (entry.vip) {
      line->pack_start(*ui::buildVipBadge(true, {}, kVipBadgeSize), Gtk::PACK_SHRINK);
    }
    auto* name = Gtk::make_managed<Gtk::Label>(entry.name);
    name->get_style_context()->add_class("bot-side-name");
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps the natural width minimal, so a long name is cut with an ellipsis in the space the row
    // has and does not widen it.
    name->set_max_width_chars(1);
    line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);

    auto* region = Gtk::make_managed<app::ContextMenuRegion>();
    region->key = entry.id;
    region->add(*line);
    region->itemsOnOpen = [this, entry] { return menuFor(entry); };
    region->onDismissed = [] { core::appLog("onDismissed"); };
    rows_.push_back(region);
    rowBox_.pack_start(*region, Gtk::PACK_SHRINK);
    region->show_all();
  }
}

}  // namespace bots
