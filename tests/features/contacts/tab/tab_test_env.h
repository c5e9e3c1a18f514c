// The contacts tab's world: a window over the toast overlay, the stand-in service with the
// address book, the applications, the users' and chats' information, the instruction lists
// and a conversation list, a fresh container, and the tab built as the home frame builds it.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/bus/event_bus.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/contacts/pages/contact_detail.h"
#include "features/contacts/pages/contacts_page.h"
#include "features/contacts/pages/contacts_selection.h"
#include "features/contacts/pages/contacts_tab.h"
#include "tests/app/app_test_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_applications.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_conversations.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace tabtest {

// Walks the tree depth first, parents before children, and appends to `out` without clearing it. A
// hidden widget cuts off its whole subtree, so text on a hidden page is not found. The cast also
// accepts classes derived from T: collecting Gtk::Button brings in toggle buttons too.
template <class T>
void collect(Gtk::Widget& w, std::vector<T*>& out) {
  if (!w.get_visible()) return;
  if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) collect(*child, out);
  }
}

// get_text() gives the text as displayed, without markup, so expected strings are written plain.
inline std::vector<std::string> labelTexts(Gtk::Widget& w) {
  std::vector<Gtk::Label*> labels;
  collect(w, labels);
  std::vector<std::string> out;
  for (auto* l : labels) out.push_back(l->get_text());
  return out;
}

// Compares whole labels, not parts: "天气" does not match a label "/天气". A null widget counts as
// showing nothing, which lets a test poll detail() before a pane exists.
inline bool showsText(Gtk::Widget* w, const std::string& text) {
  if (!w) return false;
  for (const auto& t : labelTexts(*w)) {
    if (t == text) return true;
  }
  return false;
}

// Returns the first match in tree order, or null; with two buttons of the same label, pass a
// narrower widget to reach the second.
inline Gtk::Button* buttonLabelled(Gtk::Widget* w, const std::string& label) {
  if (!w) return nullptr;
  std::vector<Gtk::Button*> buttons;
  collect(*w, buttons);
  for (auto* b : buttons) {
    // get_label() is empty for a button built around its own child widgets, so the visible labels
    // inside it are compared as well.
    if (b->get_label() == label || showsText(b, label)) return b;
  }
  return nullptr;
}

// The application kinds, one of each, unanswered, with request ids 1..6.
inline std::vector<proto::FriendRequestItem> oneOfEachKind() {
  using standin::applicationItem;
  // Tests pick items by position, so keep the order: the item at index i has request id i + 1.
  return {applicationItem(1, 1, 1, "u-ask", "求友"),
          applicationItem(2, 1, 2, "u-join", "求入", "g-mine", "我的群"),
          applicationItem(3, 2, 1, "u-inv", "邀请人", "g-inv", "邀你的群"),
          applicationItem(4, 2, 3, "u-bot", "邀机器人", "g-bot", "机器人的群"),
          applicationItem(5, 3, 2, "u-gone", "解散者", "g-gone", "散了的群"),
          applicationItem(6, 1, 3, "u-odd", "无此类")};
}

// `n` friend applications with ids from `first`.
inline std::vector<proto::FriendRequestItem> friendApplications(int n, int first = 100) {
  std::vector<proto::FriendRequestItem> out;
  for (int i = 0; i < n; ++i) {
    // With the defaults, n = 3 gives ids 100, 101 and 102 for users u-a0, u-a1 and u-a2, clear of
    // the ids 1..6 above. User ids and names count from 0 whatever `first` is, so two batches with
    // different `first` values still repeat the same applicants.
    out.push_back(standin::applicationItem(first + i, 1, 1, "u-a" + std::to_string(i),
                                           "申请人" + std::to_string(i)));
  }
  return out;
}

class TabTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // Skipping returns before anything below is built, yet GoogleTest still calls TearDown(),
    // which therefore makes the same check.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    core::saveSessionToken("token-tab");
    core::currentUser.set_userid("u-me");
    book_ = std::make_unique<standin::ContactsStandin>(*service_);
    applications_ = std::make_unique<standin::ApplicationsStandin>(*service_);
    info_ = std::make_unique<standin::ChatInfoStandin>(*service_);
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    conversations_ = std::make_unique<standin::ConversationsStandin>(
        *service_, std::vector<standin::ConversationEntry>{
                       standin::conversationEntry("c-first", proto::CT_P2P, "第一个会话")});
    book_->setAddressBook(standin::addressBookOf(
        {{"f-1", "Abby Chen"}, {"f-2", "李明"}, {"f-3", "bob"}},
        {{"g-1", "读书会"}, {"g-2", "跑步打卡"}, {"g-3", "AI Lab"}}, {{"b-1", "天气小助手"}}));
    book_->setIsMine("g-1", 100);
    book_->setIsMine("g-2", 2);
    book_->setIsMine("g-3", 1);
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(1100, 720);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    // An empty box is the overlay's child from the start; openTab() looks it up there and puts the
    // tab inside.
    overlay_->add(*Gtk::make_managed<Gtk::Box>());
    window_->setContent(*overlay_);
    uitest::settle();
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    if (overlay_) {
      // Dialogs are popped while the window and overlay still exist, and the drain below lets the
      // closing finish before the widgets go.
      for (auto& route : ui::openDialogs(*overlay_)) route->pop();
    }
    testsupport::drainLoop();
    // The window's widget tree owns the tab, so the pointer is cleared before the window is
    // destroyed; detail() then answers null instead of following it.
    tab_ = nullptr;
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    conversations_.reset();
    lists_.reset();
    info_.reset();
    applications_.reset();
    book_.reset();
    core::currentUser.Clear();
    AppTest::TearDown();
  }

  // The tab in the window; waits for both first loads to be shown.
  contacts::ContactsTab& openTab(bool waitForLoads = true) {
    auto* box = dynamic_cast<Gtk::Box*>(overlay_->get_child());
    // Emptying the box first allows a second openTab() in one test: the new tab replaces the old
    // one but shares the same container, and so its state.
    for (Gtk::Widget* child : box->get_children()) box->remove(*child);
    tab_ = Gtk::make_managed<contacts::ContactsTab>(*container_);
    box->pack_start(*tab_, Gtk::PACK_EXPAND_WIDGET);
    tab_->show();
    uitest::settle();
    if (waitForLoads) {
      EXPECT_TRUE(testsupport::runLoopUntil([&] {
        // The section count is tested before the index [1] is used, since fewer sections may be
        // shown while loading. A timeout is recorded as a failure but does not stop the test, and
        // the tab is returned all the same.
        return page().model().shownSections().size() == 4 &&
               !page().model().shownSections()[1].items.empty() &&
               applications_->pagesAsked().size() >= 1;
      }));
      testsupport::drainLoop();
      uitest::settle();
    }
    return *tab_;
  }

  // Needs a prior openTab(); unlike detail(), it does not check for a missing tab.
  contacts::ContactsPage& page() { return tab_->list(); }

  // The lines of the list as text: "# title" for a header, the name for a row, and the
  // footer's "+" (load more) or "." (no more).
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    auto& model = page().model();
    for (const auto& e : page().entries()) {
      switch (e.kind) {
        case contacts::ContactEntryKind::header:
          // sectionIndex counts within shownSections(), so entries and model have to be read in
          // the same state, with no loop run between them.
          out.push_back("# " + model.shownSections()[e.sectionIndex].title);
          break;
        case contacts::ContactEntryKind::friend_:
          out.push_back(model.itemOf(e).name);
          break;
        case contacts::ContactEntryKind::loadMore:
          out.push_back("+");
          break;
        case contacts::ContactEntryKind::noMore:
          out.push_back(".");
          break;
      }
    }
    return out;
  }

  // Expands the shown section of that title.
  void expand(const std::string& title) {
    const auto& shown = page().model().shownSections();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].title == title) {
        // The index is looked up by title at each call because toggleSection() takes a position
        // among the shown sections, which can shift as sections come and go.
        page().toggleSection(static_cast<int>(i));
        return;
      }
    }
    ADD_FAILURE() << "no section " << title;
  }

  // The shown row of that name, or null.
  const contacts::ContactItem* row(const std::string& name) {
    // Searches the model rather than the widgets and returns the first match over the shown
    // sections, so names in the test data should be distinct. The pointer is borrowed from the
    // list; look the row up again after a reload.
    for (const auto& section : page().model().shownSections()) {
      for (const auto& item : section.items) {
        if (item->name == name) return item.get();
      }
    }
    return nullptr;
  }

  // Taps the row as the user does and waits for the selection to follow.
  void tap(const std::string& name) {
    const contacts::ContactItem* item = row(name);
    ASSERT_NE(item, nullptr) << name;
    // The data is copied because handling the tap may change the list and drop the row; the copy
    // lives until blockOn() has returned.
    const nlohmann::json raw = item->raw;
    auto call = page().onContactTap(raw);
    core::blockOn(std::move(call));
    testsupport::drainLoop();
    uitest::settle();
  }

  Gtk::Widget* detail() { return tab_ ? tab_->detail() : nullptr; }

  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }

  std::vector<nlohmann::json> bodiesTo(const std::string& path) const {
    std::vector<nlohmann::json> out;
    // parse() throws on a body that is not JSON, so use this only for paths that are sent JSON,
    // not protobuf.
    for (const auto& r : service_->requestsTo(path)) out.push_back(nlohmann::json::parse(r.body));
    return out;
  }

  std::unique_ptr<standin::ContactsStandin> book_;
  std::unique_ptr<standin::ApplicationsStandin> applications_;
  std::unique_ptr<standin::ChatInfoStandin> info_;
  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  // Both raw pointers are borrowed: GTK's managed widgets belong to their parents and die with
  // window_.
  app::ToastOverlay* overlay_ = nullptr;
  contacts::ContactsTab* tab_ = nullptr;
};

}  // namespace tabtest
