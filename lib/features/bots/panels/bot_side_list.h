// The list that a bot's users panel and its groups panel share: 300 wide on a slightly
// raised surface, a search field ("搜索") over one row per entry, all scrolling together.
// Every change of the search text asks page 1 for it at once; reaching the end of the
// scroll asks the next page (20 a page). Rows open their context menu on a right click.
//
// Answers: only the answer to the latest request is applied, so an answer for an older
// keyword or an older page is dropped. While a request is on its way, reaching the end again
// asks nothing and leaves the page number, so pages arrive in order and none is skipped or
// appended twice. A failed page is asked again at the next end. A refusing answer toasts
// its message and keeps the list; a failed request shows nothing and keeps it. Main loop
// only; nothing answers into the panel once it is gone.
#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/enums.pb.h"
#include "features/conversations/conversation_item.h"

namespace app {
class ContextMenuRegion;
struct ContextMenuItem;
}  // namespace app

namespace core {
class Container;
}

namespace bots {

inline constexpr int kBotSidePanelWidth = 300;
inline constexpr int kBotSideAvatar = 28;

// One row: a follower (its userId) or a group (its groupId).
struct BotSideEntry {
  std::string id;
  std::string name;
  std::string avatarUrl;
  bool vip = false;
};

struct BotSidePage {
  proto::StatusCode code = proto::CS_UNKNOWN;
  std::string message;
  std::vector<BotSideEntry> entries;
};

class BotSideList : public Gtk::Box {
 public:
  // Asks one page for a keyword; raises a failed request.
  using Fetch = std::function<core::Task<BotSidePage>(std::string keyword, int page)>;

  BotSideList(core::Container& container, conversations::ConversationRow chat, Fetch fetch);
  ~BotSideList() override;

  const std::string& botId() const { return botId_; }
  const std::string& searchKeyword() const { return searchKeyword_; }
  int currentPage() const { return currentPage_; }
  bool hasMore() const { return hasMore_; }
  bool requestInFlight() const { return inFlight_; }
  const std::vector<BotSideEntry>& entries() const { return entries_; }

  Gtk::SearchEntry& searchField() { return search_; }
  Glib::RefPtr<Gtk::Adjustment> scrollController() { return scroller_.get_vadjustment(); }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  app::ContextMenuRegion* rowRegion(int index) const;

  // The first request, with the search text as it is.
  void loadFirst() { loadPage(searchKeyword_); }
  // What reaching the end of the scroll does.
  void reachEnd();
  // Page 1 of the current keyword again, replacing the list when it arrives.
  void reloadFirstPage();
  // Cuts the search field's and the scroll position's handlers.
  void disposeSearchAndScroll();

 protected:
  // The row's menu, asked each time it opens (empty: a right click opens nothing).
  virtual std::vector<app::ContextMenuItem> menuFor(const BotSideEntry& entry) = 0;
  // A removal's answer: a failed request (empty) shows nothing, a refusal its msg; code 1
  // asks page 1 again, runs `thenAlso`, and toasts "移除成功".
  void applyRemovalAnswer(const std::string& body, const std::function<void()>& thenAlso = {});
  // Runs `action` later only while the panel lives (dialog answers).
  std::function<void()> whileAlive(std::function<void()> action);

  core::Container& container_;
  conversations::ConversationRow chat_;
  core::TaskScope tasks_;

 private:
  void loadPage(const std::string& keyword);
  core::Task<void> runPage(std::uint64_t id, std::string keyword, int page);
  void onSearchChanged();
  void onScrolled();
  void appendRows(std::size_t from);
  void clearRows();

  std::string botId_;
  Fetch fetch_;
  std::string searchKeyword_;
  int currentPage_ = 1;
  bool hasMore_ = true;
  bool inFlight_ = false;
  std::uint64_t latestRequest_ = 0;
  std::vector<BotSideEntry> entries_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box rowBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::SearchEntry search_;
  std::vector<app::ContextMenuRegion*> rows_;
  sigc::connection searchChanged_;
  sigc::connection scrolled_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Puts the users and groups panels beside a bot chat's information page.
void installBotSidePanels();

}  // namespace bots
