// The community search: the keyword history, the highlighted runs, and the page over the
// stand-in: Enter and its modifiers, a new search dropping the old one, closing during a
// request, the first board only, paging after a failed page, re-highlighting while typing.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>

#include <chrono>

#include "core/async/launch.h"
#include "features/community/board_info.h"
#include "features/community/community_search.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/search_highlight.h"
#include "features/community/search_history.h"
#include "features/community/views/community_search_page.h"
#include "tests/features/community/find/find_env.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/theme_mode.h"

namespace findtest {
namespace {

using namespace std::chrono_literals;
using community::CommunitySearchPage;
using community::HighlightRun;
using Keywords = std::vector<std::string>;

// Histories run from newest to oldest, so k0 is the latest keyword here and k9 the first to be
// dropped.
Keywords tenKeywords() {
  Keywords out;
  for (int i = 0; i < 10; ++i) out.push_back("k" + std::to_string(i));
  return out;
}

TEST(SearchHistory, NewestFirstAtMostTenNoDuplicates) {
  struct Case {
    const char* what;
    Keywords before;
    std::string keyword;
    Keywords after;
  };
  // "new" makes eleven, so k9 falls off the end.
  Keywords tenDropped = {"new", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"};
  // k9 is taken out of its old place before it goes to the front, so the count stays at ten and k8
  // survives.
  Keywords tenMoved = {"k9", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"};
  const std::vector<Case> cases = {
      {"first", {}, "a", {"a"}},
      {"repeat moves to the front", {"a", "b", "c"}, "b", {"b", "a", "c"}},
      {"eleventh drops the oldest", tenKeywords(), "new", tenDropped},
      {"repeat in a full list keeps ten", tenKeywords(), "k9", tenMoved},
      {"exact comparison", {"Rust"}, "rust", {"rust", "Rust"}},
      {"blanks kept", {"a"}, " a ", {" a ", "a"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(community::withSearchKeyword(c.before, c.keyword), c.after) << c.what;
}

// The store takes no arguments and works on the preferences that FindTest sets, so prefs_ shows
// what it wrote.
class SearchStoreTest : public FindTest {};

TEST_F(SearchStoreTest, StoredUnderTheKeyAndCleared) {
  community::SearchHistoryStore store;
  EXPECT_TRUE(core::blockOn(store.loadSearchHistory()).empty());
  core::blockOn(store.addSearchHistory("桌面"));
  core::blockOn(store.addSearchHistory("摄影 "));
  // The newest keyword comes first, and its trailing blank is stored as typed.
  EXPECT_EQ(prefs_->getStringList(community::kSearchHistoryKey), (Keywords{"摄影 ", "桌面"}));
  EXPECT_EQ(core::blockOn(store.loadSearchHistory()), (Keywords{"摄影 ", "桌面"}));
  core::blockOn(store.clearSearchHistory());
  EXPECT_EQ(prefs_->getStringList(community::kSearchHistoryKey), Keywords{});
}

TEST(SearchHighlight, RunsKeepTheTextsOwnPositions) {
  struct Case {
    const char* what;
    std::string text;
    std::string keyword;
    std::vector<HighlightRun> runs;
  };
  // A run is {start, end, match} in UTF-8 bytes with the end left out. "社区" is two characters of
  // three bytes, so its first match is 0 to 6, the three characters between take 6 to 15, and the
  // second match is 15 to 21. In "İstanbul İST" the İ takes two bytes, which makes the first match
  // four bytes long. An empty keyword gives one plain run over the text, and an empty text gives
  // no runs.
  const std::vector<Case> cases = {
      {"letter case", "Hello hello", "HELLO", {{0, 5, true}, {5, 6, false}, {6, 11, true}}},
      {"no overlap", "aaa", "aa", {{0, 2, true}, {2, 3, false}}},
      // İ lowers to one i here; a full lower case would make it two and shift the rest.
      {"dotted capital I", "İstanbul İST", "ist", {{0, 4, true}, {4, 10, false}, {10, 14, true}}},
      {"Chinese", "社区搜索与社区", "社区", {{0, 6, true}, {6, 15, false}, {15, 21, true}}},
      {"empty keyword", "abc", "", {{0, 3, false}}},
      {"keyword longer than text", "ab", "abc", {{0, 2, false}}},
      {"empty text", "", "a", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(community::highlightRuns(c.text, c.keyword), c.runs) << c.what;
}

// The texts of `label` drawn in the accent colour.
std::vector<std::string> highlighted(Gtk::Label& label) {
  std::vector<std::string> out;
  PangoAttrList* list = gtk_label_get_attributes(label.gobj());
  // A label without attributes has no list at all, which counts as nothing highlighted.
  if (!list) return out;
  // Kept as a std::string because Pango's start and end indexes are bytes; substr on the label's
  // Glib::ustring would count characters and cut Chinese text in the wrong place.
  const std::string text = label.get_text();
  const ui::Argb accent = ui::palette().accent;
  // Pango hands out copies of the attributes in a new list, and the caller frees both, as done
  // below.
  GSList* attrs = pango_attr_list_get_attributes(list);
  for (GSList* at = attrs; at; at = at->next) {
    auto* attr = static_cast<PangoAttribute*>(at->data);
    if (attr->klass->type != PANGO_ATTR_FOREGROUND) continue;
    const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attr)->color;
    // Pango channels have 16 bits, so the high byte of each is taken: 0xFFFF becomes 0xFF. Pango's
    // colour has no alpha, so the accent's alpha is masked off before the two are compared.
    const ui::Argb rgb = (ui::Argb(c.red >> 8) << 16) | (ui::Argb(c.green >> 8) << 8) | (c.blue >> 8);
    if (rgb == (accent & 0xFFFFFF)) out.push_back(text.substr(attr->start_index, attr->end_index - attr->start_index));
  }
  g_slist_free_full(attrs, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return out;
}

class SearchPageTest : public FindTest {
 protected:
  // Destroying the page also cancels a search still under way, so it has to happen while the
  // container and the window exist.
  void TearDown() override {
    page_.reset();
    FindTest::TearDown();
  }
  // Does not wait for anything, since an opened page sends no search by itself. Boards handed over
  // by the page end up in tapped_.
  CommunitySearchPage& open() {
    page_ = std::make_unique<CommunitySearchPage>(container(), [this](Json b) { tapped_.push_back(b); });
    show(*page_);
    return *page_;
  }
  // Calls the submit directly instead of sending a key, so the input needs no focus.
  void searchFor(const std::string& text) {
    page_->input().set_text(text);
    page_->submitCommunitySearch();
    waitIdle();
  }
  // Asks only about loading(), since a failed or refused search brings no new page. Call it after
  // a request has begun; with none under way it returns at once.
  void waitIdle() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page_->search().pager().loading(); }));
    settle();
  }
  void scrollToEnd() {
    // Leaves the end first. After a failed page the list may already stand there, and the loop
    // below would then not scroll at all, so the page would not be asked again.
    page_->list().scrollToOffset(0);
    settle();
    // The rows' real heights replace the estimates as they show: scroll until at the end.
    for (int i = 0; i < 5 && !page_->paging().atEnd(); ++i) {
      page_->list().scrollToOffset(page_->list().maxExtent());
      settle();
    }
  }
  std::vector<int> pagesAsked() const {
    std::vector<int> out;
    for (const Json& b : bodiesOf(standin::kCommunitySearchPath)) out.push_back(b["page"].get<int>());
    return out;
  }
  std::unique_ptr<CommunitySearchPage> page_;
  std::vector<Json> tapped_;
};

TEST_F(SearchPageTest, EnterWithoutModifierSearchesAndKeepsTheKeyword) {
  find_->addSearchPosts(searchPosts(1, 3, "桌面技巧"));
  open();
  // The plain Return further down is sent to the window, so the input must hold the focus to
  // receive it.
  page_->input().grab_focus();
  page_->input().set_text("桌面");
  // Shift+Enter is no search.
  GdkEvent* shifted = gdk_event_new(GDK_KEY_PRESS);
  // The event owns a reference to its window, and gdk_event_free() releases it; without
  // g_object_ref() the window would lose a reference that belongs to someone else.
  shifted->key.window = GDK_WINDOW(g_object_ref(window().get_window()->gobj()));
  shifted->key.keyval = GDK_KEY_Return;
  shifted->key.state = GDK_SHIFT_MASK;
  gtk_widget_event(GTK_WIDGET(page_->input().gobj()), shifted);
  gdk_event_free(shifted);
  settle();
  EXPECT_TRUE(bodiesOf(standin::kCommunitySearchPath).empty());
  uitest::pressKey(window(), GDK_KEY_Return);
  waitIdle();
  ASSERT_EQ(bodiesOf(standin::kCommunitySearchPath).size(), 1u);
  EXPECT_EQ(bodiesOf(standin::kCommunitySearchPath)[0],
            (Json{{"typ", 3}, {"keyword", "桌面"}, {"size", 10}, {"page", 1}}));
  // A search gives up the input's focus.
  EXPECT_FALSE(page_->input().has_focus());
  EXPECT_EQ(page_->rowKinds(), (Keywords{"heading", "post", "post", "post"}));
  EXPECT_EQ(page_->headingText(), "相关文章 3");
  // The keyword is saved asynchronously and may come after the search's answer, so this waits for
  // it separately.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->history().size() == 1; }));
  EXPECT_EQ(page_->history(), Keywords{"桌面"});
  // An empty input is no search.
  page_->input().set_text("");
  page_->submitCommunitySearch();
  settle();
  EXPECT_EQ(bodiesOf(standin::kCommunitySearchPath).size(), 1u);
}

TEST_F(SearchPageTest, EnterTwiceShowsOnlyTheSecondAnswer) {
  find_->addSearchPosts(searchPosts(1, 2, "alpha"));
  find_->addSearchPosts(searchPosts(10, 4, "beta"));
  // Keeps the answer for "alpha" back until after "beta" has been submitted.
  find_->setSearchDelay("alpha", 200ms);
  open();
  page_->input().set_text("alpha");
  page_->submitCommunitySearch();
  // Copied now, because the second submit replaces the latest token. The copy still reports what
  // happens to the first search.
  const core::CancelToken first = *page_->search().latestToken();
  page_->input().set_text("beta");
  page_->submitCommunitySearch();
  // Checked without running the loop: the second submit cancels the first search before it
  // returns.
  EXPECT_EQ(first.reason(), community::kNewSearchCancelReason);
  waitIdle();
  EXPECT_EQ(page_->headingText(), "相关文章 4");
  // rfind("beta", 0) looks at position 0 only, so a result of 0 means that the title starts with
  // "beta".
  for (const auto& post : page_->search().posts()) EXPECT_EQ(post.title().rfind("beta", 0), 0u);
}

TEST_F(SearchPageTest, ClosingDuringARequestCancelsIt) {
  find_->addSearchPosts(searchPosts(1, 2, "slow"));
  // Long enough that the request is still open when the page is destroyed.
  find_->setDelay(standin::kCommunitySearchPath, 5s);
  open();
  page_->input().set_text("slow");
  page_->submitCommunitySearch();
  // A copy that outlives the page, so the reason can be read after page_ is gone.
  const core::CancelToken token = *page_->search().latestToken();
  EXPECT_FALSE(token.isCancelled());
  page_.reset();
  settle();
  EXPECT_EQ(token.reason(), community::kSearchPageClosedReason);
}

TEST_F(SearchPageTest, BoardsWithoutPostsShowOnlyTheFirstBoardAndEndPaging) {
  find_->addSearchBoards({searchBoard(7, "摄影分享", "光与影"), searchBoard(8, "摄影器材"),
                          searchBoard(9, "手机摄影")});
  open();
  searchFor("摄影");
  // All three boards match the keyword, yet there is one board row and, without posts, no heading.
  EXPECT_EQ(page_->rowKinds(), Keywords{"board"});
  EXPECT_EQ(page_->shownBoardName(), "摄影分享");
  EXPECT_EQ(page_->headingText(), "");
  EXPECT_FALSE(page_->search().pager().hasMore());
  EXPECT_EQ(page_->shownSection(), "results");
  // "进入" closes the page and hands the board over.
  container().get(community::communitySearchOpenProvider)->set(true);
  ASSERT_NE(page_->enterButton(), nullptr);
  page_->enterButton()->clicked();
  settle();
  // The flag was set to true by hand above, so false here comes from the button.
  EXPECT_FALSE(container().get(community::communitySearchOpenProvider)->get());
  ASSERT_EQ(tapped_.size(), 1u);
  EXPECT_EQ(tapped_[0]["id"], 7);
}

TEST_F(SearchPageTest, NothingFoundShowsTheEmptyStateAndTheInputChoosesTheSection) {
  find_->addSearchPosts(searchPosts(1, 2, "found"));
  open();
  searchFor("missing");
  EXPECT_EQ(page_->shownSection(), "empty");
  searchFor("found");
  EXPECT_EQ(page_->shownSection(), "results");
  // Emptying the input shows the history; a letter shows the results again, unasked.
  page_->input().set_text("");
  EXPECT_EQ(page_->shownSection(), "history");
  page_->input().set_text("f");
  EXPECT_EQ(page_->shownSection(), "results");
  EXPECT_EQ(page_->headingText(), "相关文章 2");
  // One request each for "missing" and "found"; neither clearing the input nor typing a letter
  // sent another.
  EXPECT_EQ(pagesAsked().size(), 2u);
}

TEST_F(SearchPageTest, AFailedPageIsAskedAgainAtTheNextEnd) {
  // Fifteen posts make a full page of ten and a short page of five.
  find_->addSearchPosts(searchPosts(1, 15, "paging"));
  open();
  searchFor("paging");
  // The heading counts the posts loaded so far, not all the matches.
  EXPECT_EQ(page_->headingText(), "相关文章 10");
  // Later pages belong to the shown results, whatever the input says now.
  page_->input().set_text("pag");
  find_->setFailing(standin::kCommunitySearchPath, true);
  scrollToEnd();
  waitIdle();
  // The page number moves on only with a good answer, so after the failure page 2 is still the
  // next one.
  EXPECT_EQ(page_->search().pager().page(), 1);
  EXPECT_EQ(page_->headingText(), "相关文章 10");
  find_->setFailing(standin::kCommunitySearchPath, false);
  scrollToEnd();
  waitIdle();
  EXPECT_EQ(page_->headingText(), "相关文章 15");
  EXPECT_FALSE(page_->search().pager().hasMore());
  page_->list().scrollToOffset(0);
  settle();
  // Reads the heading from the row itself: it must have been updated from 10 to 15 when page 2 was
  // added, not only the text the page reports.
  auto* heading = dynamic_cast<Gtk::Label*>(page_->list().rowWidget(0));
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->get_text(), "相关文章 15");
  ASSERT_TRUE(page_->shownPost(0));
  EXPECT_EQ(page_->shownPost(0)->title->get_text(), "paging 1");
  // Page 2 again after its failure, never page 3.
  const std::vector<int> pages = pagesAsked();
  // At least page 1, the failed page 2 and its repeat. The failed page may be asked more than once
  // while the list scrolls, so the exact count is left open.
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages.front(), 1);
  for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_EQ(pages[i], 2) << i;
  for (const Json& body : bodiesOf(standin::kCommunitySearchPath)) EXPECT_EQ(body["keyword"], "paging");
  // A refused page shows its msg and is asked again too.
  find_->setCode(standin::kCommunitySearchPath, 0, "搜索太频繁");
  searchFor("paging");
  EXPECT_EQ(toasts().back(), "搜索太频繁");
  // The refused search leaves the fifteen posts of the earlier one in place.
  EXPECT_EQ(page_->headingText(), "相关文章 15");
}

TEST_F(SearchPageTest, EditingWithoutEnterReHighlightsTheShownRows) {
  find_->addSearchPosts({searchPost(1, "Apple pie", "apple and PIE"), searchPost(2, "apple tart")});
  open();
  searchFor("APPLE");
  auto row = page_->shownPost(0);
  ASSERT_TRUE(row);
  // Matching ignores letter case, while the shown text keeps its own: "APPLE" marks "Apple" in the
  // title and "apple" in the content.
  EXPECT_EQ(highlighted(*row->title), Keywords{"Apple"});
  EXPECT_EQ(highlighted(*row->content), Keywords{"apple"});
  // The trailing blank does not count for highlighting: the title ends in "pie" with nothing after
  // it and still matches.
  page_->input().set_text("pie ");
  settle();
  // The row is fetched again, since the labels held from before the edit may no longer be the ones
  // shown.
  row = page_->shownPost(0);
  ASSERT_TRUE(row);
  EXPECT_EQ(highlighted(*row->title), Keywords{"pie"});
  EXPECT_EQ(highlighted(*row->content), Keywords{"PIE"});
  EXPECT_EQ(pagesAsked().size(), 1u);
}

TEST_F(SearchPageTest, HistoryChipsSearchAndClearEmptiesTheStore) {
  find_->addSearchPosts(searchPosts(1, 2, "chip"));
  // Written before the page opens, because the page reads its history from the store when it is
  // opened.
  prefs_->setStringList(community::kSearchHistoryKey, {"chip", "older"});
  open();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->historyChips().size() == 2; }));
  EXPECT_EQ(page_->shownSection(), "history");
  EXPECT_EQ(page_->historyChips()[0]->get_label(), "chip");
  page_->historyChips()[1]->clicked();
  waitIdle();
  EXPECT_EQ(page_->input().get_text(), "older");
  EXPECT_EQ(bodiesOf(standin::kCommunitySearchPath).back()["keyword"], "older");
  // A search from a chip keeps the order; had the keyword been added again, "older" would now
  // stand first.
  EXPECT_EQ(page_->history(), (Keywords{"chip", "older"}));
  page_->input().set_text("");
  page_->clearHistoryButton().clicked();
  settle();
  EXPECT_TRUE(page_->history().empty());
  // An empty input shows the history only if there is one; with none left the section is blank.
  EXPECT_EQ(page_->shownSection(), "blank");
  EXPECT_EQ(prefs_->getStringList(community::kSearchHistoryKey), Keywords{});
}

TEST_F(SearchPageTest, Snapshots) {
  find_->addSearchBoards({searchBoard(1, "桌面客户端", "客户端使用心得与问题反馈")});
  find_->addSearchPosts({searchPost(1, "桌面客户端的快捷键", "发送 Enter，换行 Shift+Enter，桌面通知可以关闭。"),
                         searchPost(2, "托盘图标不显示？", "在部分桌面上需要安装状态通知扩展。"),
                         searchPost(3, "一个很长很长的标题，用来看两行之后的省略号是不是出现在桌面客户端的搜索结果里", "")});
  // Each round takes three pictures: results, history and the empty state.
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    open();
    searchFor("桌面");
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::writeSnapshot(*page_, dark ? "community/search_results_dark" : "community/search_results_light",
                          ui::palette().background);
    // The history under an empty input, and the empty state.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page_->history().empty(); }));
    // Goes straight into the store, so a new page has to be opened to show it. The four keywords
    // are the four chips awaited below.
    prefs_->setStringList(community::kSearchHistoryKey, {"桌面", "快捷键", "一个很长的历史关键词", "摄影"});
    page_.reset();
    open();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->historyChips().size() == 4; }));
    settle();
    uitest::writeSnapshot(*page_, dark ? "community/search_history_dark" : "community/search_history_light",
                          ui::palette().background);
    searchFor("没有的词");
    uitest::writeSnapshot(*page_, dark ? "community/search_empty_dark" : "community/search_empty_light",
                          ui::palette().background);
    page_.reset();
  }
  // Leaves the light palette for later tests, whichever mode came last in the loop.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace findtest
