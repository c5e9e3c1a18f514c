// The contacts pages' world: a window over the toast overlay, the stand-in service with the
// address book, the add-by-ID lookups, the users' information and a conversation list, a
// fresh container, and the slots the pages fill at start-up.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell_slots.h"
#include "app/toast/toast_overlay.h"
#include "core/proto/user.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/pages/add_friend_info_page.h"
#include "features/contacts/pages/install_pages.h"
#include "tests/app/app_test_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_add_friend.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_conversations.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace pagestest {

inline constexpr char kApplyPath[] = "v1/friend/apply";

// Every widget of a tree of type T, depth first, visible ones only.
template <class T>
void collect(Gtk::Widget& w, std::vector<T*>& out) {
  // A hidden widget cuts off everything below it. This is the widget's own flag, not whether it is
  // on the screen, so the pages of a stack that are not in front are still walked.
  if (!w.get_visible()) return;
  // The walk goes on below a match, so a T inside another T is found too, the outer one first.
  if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) collect(*child, out);
  }
}

inline std::vector<std::string> labelTexts(Gtk::Widget& w) {
  std::vector<Gtk::Label*> labels;
  collect(w, labels);
  std::vector<std::string> out;
  for (auto* l : labels) out.push_back(l->get_text());
  return out;
}

inline std::vector<Gtk::Button*> buttonsLabelled(Gtk::Widget& w, const std::string& label) {
  std::vector<Gtk::Button*> buttons;
  collect(w, buttons);
  std::vector<Gtk::Button*> out;
  for (auto* b : buttons) {
    // A button built around its own child widgets has no label property, so its inner labels are
    // searched next. The continue and the break keep a button from being listed twice.
    if (b->get_label() == label) {
      out.push_back(b);
      continue;
    }
    for (const auto& text : labelTexts(*b)) {
      if (text == label) {
        out.push_back(b);
        break;
      }
    }
  }
  return out;
}

class PagesTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp here with all the pointers below still null. A derived SetUp must test
    // IsSkipped() before it uses them.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    core::saveSessionToken("token-pages");
    core::currentUser.set_userid("u-me");
    book_ = std::make_unique<standin::ContactsStandin>(*service_);
    lookups_ = std::make_unique<standin::AddFriendStandin>(*service_);
    info_ = std::make_unique<standin::ChatInfoStandin>(*service_);
    conversations_ = std::make_unique<standin::ConversationsStandin>(
        *service_, std::vector<standin::ConversationEntry>{
                       standin::conversationEntry("c-first", proto::CT_P2P, "第一个会话")});
    container_ = std::make_unique<core::Container>();
    contacts::installPages();
    window_ = std::make_unique<uitest::TestWindow>(1000, 720);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    overlay_->add(*Gtk::make_managed<Gtk::Box>());
    window_->setContent(*overlay_);
    uitest::settle();
  }

  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when nothing was built.
    if (!testsupport::haveDisplay()) return;
    if (overlay_) {
      for (auto& route : ui::openDialogs(*overlay_)) route->pop();
    }
    testsupport::drainLoop();
    // The window goes first, while the container its widgets read still exists. The loop is then
    // drained so that callbacks queued by the closing run before the container is freed; the other
    // order would let them reach freed state.
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    // The slots are global and outlive the container, so they are emptied to keep one test's pages
    // from showing up in the next.
    app::shellSlots() = {};
    chat::chatPageSlots() = {};
    conversations_.reset();
    info_.reset();
    lookups_.reset();
    book_.reset();
    core::currentUser.Clear();
    AppTest::TearDown();
  }

  void putUser(const std::string& id, const std::string& name, const std::string& intro = "") {
    proto::User2 user;
    user.set_userid(id);
    user.set_nickname(name);
    user.mutable_attr()->set_introduction(intro);
    info_->putUser(user);
  }

  // The address book, loaded into the container's holder.
  void setBook(std::vector<standin::BookEntry> friends, std::vector<standin::BookEntry> groups,
               std::vector<standin::BookEntry> bots) {
    // The service gets the book first and the holder is refreshed after it. Without the refresh
    // the pages would go on seeing the book loaded before.
    book_->setAddressBook(
        standin::addressBookOf(std::move(friends), std::move(groups), std::move(bots)));
    auto holder = container_->get(contacts::addressBookProvider);
    core::blockOn(holder->refresh());
  }

  std::vector<std::shared_ptr<ui::DialogRoute>> dialogs() { return ui::openDialogs(*overlay_); }

  // The card on top, once its view is not empty (or null).
  contacts::AddFriendInfoPage* card() {
    // The last route is the one on top. Null is returned when no dialog is open, when the top one
    // has no content, or when it holds no visible card.
    auto open = dialogs();
    if (open.empty() || !open.back()->content()) return nullptr;
    Gtk::Widget* content = open.back()->content();
    std::vector<contacts::AddFriendInfoPage*> found;
    collect(*content, found);
    return found.empty() ? nullptr : found.front();
  }

  bool waitForCardView(contacts::AddTargetView view) {
    // The card is looked up again on each turn, since it may not exist yet when the wait begins.
    return testsupport::runLoopUntil([&] { return card() && card()->view() == view; });
  }

  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  bool waitForToast(const std::string& text) {
    return testsupport::runLoopUntil([&] { return toasted(text); });
  }

  // The bodies of the applications in the order they were sent, so back() is the latest one.
  std::vector<nlohmann::json> applies() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : service_->requestsTo(kApplyPath))
      out.push_back(nlohmann::json::parse(r.body));
    return out;
  }

  // Sets the answer for the applications sent from now on; its data is null, and only the code and
  // the message count.
  void answerApply(int code, const std::string& msg) {
    service_->onJson("POST", kApplyPath, nullptr, code, msg);
  }

  std::unique_ptr<standin::ContactsStandin> book_;
  std::unique_ptr<standin::AddFriendStandin> lookups_;
  std::unique_ptr<standin::ChatInfoStandin> info_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  // Owned by GTK through the window, so it dangles once window_ is reset and must not be deleted
  // here.
  app::ToastOverlay* overlay_ = nullptr;
};

// The open group "g-open" (ID "g-open", no passphrase), the group "g-b" whose passphrase is
// "g-open", and the open group "g-pass" found only by the passphrase "口令一".
inline std::vector<standin::FindableGroup> findableGroups() {
  // A lookup of "g-open" matches the first group by its ID and the second by its passphrase, which
  // is how a test gets the list view.
  return {{"g-open", "骑行俱乐部", "", "周末骑行", 1, ""},
          {"g-b", "咖啡社", "g-open", "入群需审核", 0, ""},
          {"g-pass", "硬件小组", "口令一", "", 1, ""}};
}

}  // namespace pagestest
