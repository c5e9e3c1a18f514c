// The member pages against the stand-in: a group record per test group, the member list
// and its management endpoints, the address book and the group bot lists, a shown window
// that holds one side page at a time (300 wide, as beside the information drawer) and the
// toast overlay.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/proto/group.pb.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/contacts/address_book_cache.h"
#include "features/conversations/conversation_item.h"
#include "features/groups/group_members.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_group_manage.h"
#include "tests/support/standin_group_members.h"
#include "tests/features/groups/group_snapshots.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace memberstest {

inline constexpr char kGroup[] = "g-100";       // the viewer owns it
inline constexpr char kMemberGroup[] = "g-200";  // the viewer is a plain member
inline constexpr int kSidePageWidth = 300;

class GroupMembersTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    // GoogleTest still calls TearDown after a skip in SetUp, so TearDown repeats this check;
    // without it, it would use a host_ that is still null.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    members_ = std::make_unique<standin::GroupMembersStandin>(*service_);
    // Works through the editor of members_, so members_ has to be created first and released after
    // it.
    manage_ = std::make_unique<standin::GroupManageStandin>(*service_, members_->editor());
    contacts_ = std::make_unique<standin::ContactsStandin>(*service_);
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    putGroup(kGroup, 100, 0);
    putGroup(kMemberGroup, 0, 0);
    window_ = std::make_unique<uitest::TestWindow>(kSidePageWidth, 700);
    host_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    host_->set_size_request(kSidePageWidth, 700);
    window_->setContent(*host_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Dialogs are looked up through host_, so they are closed while it is still in the window;
    // settling lets the closing finish before the page goes.
    for (auto& d : ui::openDialogs(*host_)) d->pop();
    uitest::settle();
    // Pages are built on the base fixture's container_, so they are deleted before the base
    // TearDown runs.
    clearHost();
    window_.reset();
    testsupport::drainLoop();
    // This cache is reached through a free function and not held by the fixture, so its entries
    // would otherwise carry over into the next test.
    contacts::clearAddressBookCache();
    ChatServiceTest::TearDown();
    lists_.reset();
    contacts_.reset();
    manage_.reset();
    members_.reset();
  }

  void putGroup(const std::string& id, int myLevel, int blockFriends) {
    proto::Group group;
    group.set_groupid(id);
    group.set_name("群" + id);
    group.set_mylevel(myLevel);
    group.set_blockfriends(blockFriends);
    info_->putGroup(group);
  }
  // The group's record as the information page holds it.
  void loadInfo(const std::string& id) {
    countPublishes(id);
    // The count is taken before the load starts, so an earlier publish cannot satisfy the wait.
    const int before = publishes_[id];
    notifier(id)->loadGroupChatInfo();
    ASSERT_TRUE(waitForPublishes(id, before + 1)) << id;
  }

  // Ids are m0, m1 and so on whatever the prefix; the prefix alters the names alone, which lets a
  // search test choose what its keywords match.
  static std::vector<proto::GroupMember> numberedMembers(const std::string& groupId, int count,
                                                         const std::string& prefix = "成员") {
    std::vector<proto::GroupMember> list;
    for (int i = 0; i < count; ++i) {
      list.push_back(standin::groupMember(groupId, "m" + std::to_string(i),
                                          prefix + std::to_string(i)));
    }
    return list;
  }

  conversations::ConversationRow row(const std::string& chatId) {
    auto item = std::make_shared<conversations::ConversationItem>();
    item->chatId = chatId;
    item->chatType = proto::CT_GROUP;
    item->conversationName = "群" + chatId;
    return item;
  }

  void clearHost() {
    // The loop runs over the vector that get_children returned, so removing a child does not
    // disturb it. The delete ends the page at once instead of leaving it to whoever held it last.
    for (Gtk::Widget* child : host_->get_children()) {
      host_->remove(*child);
      delete child;
    }
  }
  // The returned reference holds until the next showPage or clearHost, which deletes the page.
  // Settling here means a test starts with the page laid out.
  template <class Page, class... Args>
  Page& showPage(Args&&... args) {
    clearHost();
    auto* page = Gtk::make_managed<Page>(*container_, std::forward<Args>(args)...);
    page->set_size_request(kSidePageWidth, 700);
    host_->pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
    host_->show_all();
    uitest::settle();
    return *page;
  }

  // Settles first, so that a dialog opened by the last click is counted; null when none is open.
  std::shared_ptr<ui::DialogRoute> top() {
    uitest::settle();
    auto open = ui::openDialogs(*host_);
    return open.empty() ? nullptr : open.back();
  }
  // The predicate returns false throughout because the walk is used to visit the labels; the last
  // one with the question class gives the text. Without a dialog the text is empty.
  std::string dialogText() {
    auto route = top();
    if (!route || !route->content()) return "";
    std::string text;
    uitest::findWidget(*route->content(), [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w);
          l && l->get_style_context()->has_class("small-confirm-question")) {
        text = l->get_text();
      }
      return false;
    });
    return text;
  }
  // A failed ASSERT leaves this helper only, not the calling test, which goes on with its next
  // line.
  void confirmDialog() {
    auto route = top();
    ASSERT_TRUE(route && route->content());
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*route->content(), "确 认"));
    ASSERT_NE(button, nullptr);
    button->clicked();
    uitest::settle();
  }
  bool waitFor(const std::function<bool()>& done) { return testsupport::runLoopUntil(done); }
  // Waits for a total on this path, not for new requests: a test that has already seen two must
  // pass 3 to wait for the next.
  bool waitRequests(const char* path, std::size_t count) {
    return waitFor([&] { return requestsTo(path) >= count; });
  }
  bool waitToast(const std::string& text) {
    return waitFor([&] {
      for (const auto& t : toastTexts()) {
        if (t == text) return true;
      }
      return false;
    });
  }
  // Lets answers that must change nothing arrive and be handled.
  void settleAnswers() {
    // Handling one answer can queue further work, so draining and settling alternate for several
    // rounds.
    for (int i = 0; i < 5; ++i) {
      testsupport::drainLoop();
      uitest::settle();
    }
  }
  nlohmann::json lastJson(const char* path) {
    auto sent = service_->requestsTo(path);
    // The last argument turns off exceptions: a malformed body gives a discarded value and no
    // request gives null, so a comparison with the expected object fails instead of throwing.
    return sent.empty() ? nlohmann::json() : nlohmann::json::parse(sent.back().body, nullptr, false);
  }
  std::vector<proto::GroupMemberListRequest> listRequests() {
    std::vector<proto::GroupMemberListRequest> out;
    for (const auto& r : service_->requestsTo(standin::kGroupMemberListPath)) {
      proto::GroupMemberListRequest m;
      m.ParseFromString(r.body);
      out.push_back(m);
    }
    return out;
  }
  // The edge of the list reached as a fling would report it, `times` over.
  static void reachEnd(Gtk::ScrolledWindow& scroller, int times = 1) {
    // The signal is emitted directly, wherever the scroller stands, and the main loop does not run
    // between the emissions, so no answer can arrive within a burst.
    for (int i = 0; i < times; ++i) {
      g_signal_emit_by_name(G_OBJECT(scroller.gobj()), "edge-reached", GTK_POS_BOTTOM);
    }
  }

  void snap(Gtk::Widget& widget, const std::string& name) {
    groupstest::snapLightAndDark(widget, "group_members/" + name);
  }

  std::unique_ptr<standin::GroupMembersStandin> members_;
  std::unique_ptr<standin::GroupManageStandin> manage_;
  std::unique_ptr<standin::ContactsStandin> contacts_;
  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<uitest::TestWindow> window_;
  // A managed widget that goes with its parent, so it must not be used once window_ has been
  // reset.
  Gtk::Box* host_ = nullptr;
};

}  // namespace memberstest
