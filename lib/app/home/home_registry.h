// Where features put their screens into the home frame, each from its own install.cc:
//
//   // A tab page, built each time its tab is shown and dropped when the frame leaves it:
//   app::registerTabPage(app::TabPage::contacts, [](core::Container& c) {
//     return std::make_unique<contacts::ContactsPage>(c);
//   });
//   // A page that keeps its state between visits (dropped at sign-out all the same):
//   app::registerTabPage(app::TabPage::messages, &buildMessagesPage, app::PageLifetime::keep);
//   // A cover page; it reads its arguments from homeCoverArgsProvider and closes itself by
//   // writing HomeCover::none:
//   app::registerCoverPage(app::HomeCover::post, [](core::Container& c) {
//     return std::make_unique<community::PostDetailPage>(c);
//   });
//   // An end-drawer page, opened with app::homeScaffold()->openEndDrawer(key):
//   app::registerEndDrawerPage(app::kChatInfoDrawer, [](core::Container& c) {
//     return std::make_unique<conversations::ChatInfoPage>(c);
//   });
//   // An overlay above the whole frame (a call banner, a floating call window, a popup
//   // that outlives the page under it), shown, raised and removed at run time:
//   app::registerOverlay("callBanner", [](core::Container& c) {
//     return std::make_unique<calls::CallBanner>(c);  // placed by its own halign/valign
//   });
//   app::showHomeOverlay("callBanner");  // on top, with the focus
//   app::removeHomeOverlay("callBanner");  // the focus goes back to where it was
//   // The signed-out page of the shell (the account feature's sign-in page):
//   app::registerSignInPage([](core::Container& c) {
//     return std::make_unique<account::LoginPage>(c);
//   });
//   // A row of the dashboard's menu, ordered by `order`:
//   app::registerDashboardEntry({"addById", 40, "images/dashboard/add.svg",
//                                "添加好友/群/机器人",
//                                [](core::Container& c, Gtk::Window* parent) {
//                                  contacts::openAddByIdDialog(c, parent);
//                                }});
//
// A place with nothing registered shows a placeholder with its label. Registering a key
// twice throws std::logic_error naming both callers, so the program stops at start-up (the
// same line registering again, an install run twice, replaces its own entry).
// Register before the root view is built; main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace core {
class Container;
}

namespace app {

// What the right-hand area shows under the cover.
enum class TabPage { messages, contacts, community, bots, dashboard };

// Whether a page survives the frame leaving it (another tab, the cover closed, the drawer
// closed). Kept pages wait for their next visit until the session reset drops them.
enum class PageLifetime { dropOnLeave, keep };

using PageBuilder = std::function<std::unique_ptr<Gtk::Widget>(core::Container&)>;

// The code that registered an entry, filled in at the caller by the default argument.
struct RegisteredBy {
  const char* file;
  int line;
  static RegisteredBy here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
  }
};

// The end drawer's page beside the open chat.
inline constexpr char kChatInfoDrawer[] = "chatInfo";

struct DashboardEntry {
  std::string key;
  int order = 0;     // rows go by ascending order, then by key
  std::string icon;  // asset path; "" for none
  std::string label;
  // `parent`: the window the dashboard is in, for a dialog the action opens.
  std::function<void(core::Container&, Gtk::Window* parent)> action;
};

void registerTabPage(TabPage page, PageBuilder build,
                     PageLifetime lifetime = PageLifetime::dropOnLeave,
                     RegisteredBy by = RegisteredBy::here());
void registerCoverPage(HomeCover cover, PageBuilder build,
                       PageLifetime lifetime = PageLifetime::dropOnLeave,
                       RegisteredBy by = RegisteredBy::here());
void registerEndDrawerPage(const std::string& key, PageBuilder build,
                           PageLifetime lifetime = PageLifetime::dropOnLeave,
                           RegisteredBy by = RegisteredBy::here());
void registerOverlay(const std::string& key, PageBuilder build,
                     RegisteredBy by = RegisteredBy::here());
void registerDashboardEntry(DashboardEntry entry, RegisteredBy by = RegisteredBy::here());
// The page the shell shows instead of the home frame while no one is signed in.
void registerSignInPage(PageBuilder build, RegisteredBy by = RegisteredBy::here());

// The overlays of the home frame now on screen. showHomeOverlay builds the key's overlay
// and puts it on top with the focus (a key already shown is raised instead); false when no
// home frame is shown. Removing one gives the focus back to what had it before.
bool showHomeOverlay(const std::string& key);
void raiseHomeOverlay(const std::string& key);
void removeHomeOverlay(const std::string& key);

// What the frame reads.
struct RegisteredPage {
  PageBuilder build;
  PageLifetime lifetime = PageLifetime::dropOnLeave;
};
const RegisteredPage* registeredTabPage(TabPage page);
const RegisteredPage* registeredCoverPage(HomeCover cover);
const RegisteredPage* registeredEndDrawerPage(const std::string& key);
const RegisteredPage* registeredOverlay(const std::string& key);
const RegisteredPage* registeredSignInPage();
// In display order.
std::vector<DashboardEntry> dashboardEntries();

// The placeholder labels: "消息", "帖子详情", "聊天信息"; a text key nobody named shows itself.
const char* tabPageLabel(TabPage page);
const char* coverLabel(HomeCover cover);
std::string endDrawerLabel(const std::string& key);

namespace detail {
// Tests start from an empty registry.
void clearHomeRegistry();
}  // namespace detail

}  // namespace app
