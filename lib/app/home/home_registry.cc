#include "app/home/home_registry.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"

namespace app {

namespace {

struct PlacedPage {
  RegisteredPage page;
  RegisteredBy by;
};

struct PlacedEntry {
  DashboardEntry entry;
  RegisteredBy by;
};

struct Registry {
  std::map<TabPage, PlacedPage> tabs;
  std::map<HomeCover, PlacedPage> covers;
  std::map<std::string, PlacedPage, std::less<>> drawers;
  std::map<std::string, PlacedPage, std::less<>> overlays;
  std::map<std::string, PlacedEntry, std::less<>> dashboard;
  std::map<int, PlacedPage> signIn;  // one entry at most
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string callerText(const RegisteredBy& by) {
  std::string file = by.file ? by.file : "?";
  // The path from the source tree down, not the build machine's folders.
  for (const char* root : {"/lib/", "/tests/"}) {
    if (auto at = file.rfind(root); at != std::string::npos) {
      file.erase(0, at + 1);
      break;
    }
  }
  return file + ":" + std::to_string(by.line);
}

// The same line registering again is one install run twice (tests do that), not two
// callers: its newer entry replaces its older one.
bool sameCaller(const RegisteredBy& a, const RegisteredBy& b) {
  return a.line == b.line && a.file && b.file && std::string_view(a.file) == b.file;
}

[[noreturn]] void failTwice(const std::string& what, const RegisteredBy& first,
                            const RegisteredBy& second) {
  throw std::logic_error("home registry: " + what + " is registered twice, by " +
                         callerText(first) + " and by " + callerText(second));
}

template <class Map, class Key>
void place(Map& map, const Key& key, const std::string& what, PageBuilder build,
           PageLifetime lifetime, RegisteredBy by) {
  if (!build) throw std::logic_error("home registry: " + what + " has no builder");
  PlacedPage placed{{std::move(build), lifetime}, by};
  auto [at, added] = map.try_emplace(key, placed);
  if (added) return;
  if (!sameCaller(at->second.by, by)) failTwice(what, at->second.by, by);
  at->second = std::move(placed);
}

template <class Map, class Key>
const RegisteredPage* lookup(const Map& map, const Key& key) {
  auto at = map.find(key);
  return at == map.end() ? nullptr : &at->second.page;
}

OverlayLayer* shownLayer() {
  HomeFrame* frame = homeScaffold();
  return frame ? &frame->overlays() : nullptr;
}

}  // namespace

const char* tabPageLabel(TabPage page) {
  switch (page) {
    case TabPage::messages:
      return "消息";
    case TabPage::contacts:
      return "通讯录";
    case TabPage::community:
      return "社区";
    case TabPage::bots:
      return "机器人";
    case TabPage::dashboard:
      return "仪表盘";
  }
  return "消息";
}

const char* coverLabel(HomeCover cover) {
  switch (cover) {
    case HomeCover::post:
      return "帖子详情";
    case HomeCover::postCreate:
      return "发布帖子";
    case HomeCover::postEdit:
      return "编辑帖子";
    case HomeCover::file:
      return "文件传输";
    case HomeCover::bot:
      return "机器人详情";
    case HomeCover::none:
      break;
  }
  return "";
}

std::string endDrawerLabel(const std::string& key) {
  if (key == kChatInfoDrawer) return "聊天信息";
  return key;
}

void registerTabPage(TabPage page, PageBuilder build, PageLifetime lifetime, RegisteredBy by) {
  place(registry().tabs, page, std::string("the tab page ") + tabPageLabel(page), std::move(build),
        lifetime, by);
}

void registerCoverPage(HomeCover cover, PageBuilder build, PageLifetime lifetime, RegisteredBy by) {
  if (cover == HomeCover::none) throw std::logic_error("home registry: no page for no cover");
  place(registry().covers, cover, std::string("the cover page ") + coverLabel(cover),
        std::move(build), lifetime, by);
}

void registerEndDrawerPage(const std::string& key, PageBuilder build, PageLifetime lifetime,
                           RegisteredBy by) {
  place(registry().drawers, key, "the end-drawer page \"" + key + "\"", std::move(build), lifetime,
        by);
}

void registerOverlay(const std::string& key, PageBuilder build, RegisteredBy by) {
  // An overlay lives from show to remove; there is nothing to keep it for.
  place(registry().overlays, key, "the overlay \"" + key + "\"", std::move(build),
        PageLifetime::dropOnLeave, by);
}

void registerDashboardEntry(DashboardEntry entry, RegisteredBy by) {
  const std::string key = entry.key;
  if (!entry.action) {
    throw std::logic_error("home registry: the dashboard entry \"" + key + "\" has no action");
  }
  PlacedEntry placed{std::move(entry), by};
  auto [at, added] = registry().dashboard.try_emplace(key, placed);
  if (added) return;
  if (!sameCaller(at->second.by, by))
    failTwice("the dashboard entry \"" + key + "\"", at->second.by, by);
  at->second = std::move(placed);
}

const RegisteredPage* registeredTabPage(TabPage page) { return lookup(registry().tabs, page); }

const RegisteredPage* registeredCoverPage(HomeCover cover) {
  return lookup(registry().covers, cover);
}

const RegisteredPage* registeredEndDrawerPage(const std::string& key) {
  return lookup(registry().drawers, key);
}

const RegisteredPage* registeredOverlay(const std::string& key) {
  return lookup(registry().overlays, key);
}

void registerSignInPage(PageBuilder build, RegisteredBy by) {
  // Built afresh at each sign-out; the shell owns it while it is shown.
  place(registry().signIn, 0, "the sign-in page", std::move(build), PageLifetime::dropOnLeave,
        by);
}

const RegisteredPage* registeredSignInPage() { return lookup(registry().signIn, 0); }

std::vector<DashboardEntry> dashboardEntries() {
  std::vector<DashboardEntry> entries;
  for (const auto& [key, placed] : registry().dashboard) entries.push_back(placed.entry);
  // The map already orders by key, so a stable sort by order breaks ties by key.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const DashboardEntry& a, const DashboardEntry& b) { return a.order < b.order; });
  return entries;
}

bool showHomeOverlay(const std::string& key) {
  OverlayLayer* layer = shownLayer();
  if (!layer) return false;
  layer->show(key);
  return true;
}

void raiseHomeOverlay(const std::string& key) {
  if (OverlayLayer* layer = shownLayer()) layer->raise(key);
}

void removeHomeOverlay(const std::string& key) {
  if (OverlayLayer* layer = shownLayer()) layer->remove(key);
}

namespace detail {

void clearHomeRegistry() { registry() = Registry{}; }

}  // namespace detail

}  // namespace app
