// The forward dialog over the stand-in's address book: pages as the list nears its end,
// the search, the limit of ten, the order sent and shown, the answers of each kind, and the
// share card that closes with it.
#include <gdk/gdkkeysyms.h>

#include <map>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "features/chat/forward_dialog.h"
#include "tests/features/chat/message_dialogs/dialogs_test_env.h"
#include "ui/share/share_card_dialog.h"
#include "ui/share/share_services.h"
#include "ui/theme/palette.h"

namespace {

constexpr char kMessagePath[] = "v1/msg/msg-forward";
constexpr char kCardPath[] = "v1/friend/share";
constexpr char kPostPath[] = "v1/community/posts/post-forward";
constexpr char kBoardPath[] = "v1/community/ba/forward";

class ForwardDialogTest : public dialogstest::DialogsTest {
 protected:
  // Must run before open, which waits for the friend rows of this book and fails if they do not
  // come.
  void setBook(std::vector<standin::BookEntry> friends, std::vector<standin::BookEntry> groups = {},
               std::vector<standin::BookEntry> bots = {}) {
    contacts_->setAddressBook(standin::addressBookOf(std::move(friends), std::move(groups),
                                                     std::move(bots)));
  }

  // Opens the dialog and waits for the address book it loads.
  chat::ForwardDialog* open(chat::ForwardArgs args, std::size_t expectFriendRows) {
    // Replaces the route of any earlier dialog, so route_ speaks for the newest one, while
    // results_ keeps growing across the whole test.
    route_ = chat::pushForwardDialog(*content_, *container_, std::move(args),
                                     [this](bool shared) { results_.push_back(shared); });
    uitest::settle();
    auto* dialog = topDialogWidget<chat::ForwardDialog>();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    // The book arrives after the dialog is built, so the friends' tab is polled. The count to pass
    // is that of the first page and not of the book: 20 for a book of 52 friends.
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return dialog->shownEntries(0).size() == expectFriendRows; }))
        << dialog->shownEntries(0).size();
    uitest::settle();
    return dialog;
  }

  // The rows on screen in a tab, by name.
  std::map<std::string, ui::TapArea*> rows(chat::ForwardDialog& dialog, int tab) {
    std::map<std::string, ui::TapArea*> out;
    collectRows(dialog.tabList(tab), out);
    return out;
  }
  static void collectRows(Gtk::Widget& w, std::map<std::string, ui::TapArea*>& out) {
    // A parent can hold back a child that is itself marked visible, so both flags are asked. A
    // hidden widget takes its whole subtree out of the result.
    if (!w.get_child_visible() || !w.get_visible()) return;
    if (auto* tap = dynamic_cast<ui::TapArea*>(&w);
        tap && tap->get_style_context()->has_class("forward-target-row")) {
      auto* name = uitest::findByClass(*tap, "forward-target-name");
      // Keyed by name, so two rows with one name in a tab would leave just the later one. The
      // books in these tests keep names distinct within a tab.
      if (auto* label = dynamic_cast<Gtk::Label*>(name)) out[label->get_text()] = tap;
      return;
    }
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) collectRows(*child, out);
    }
  }
  bool ticked(ui::TapArea& row) {
    // A row in which no check button is found counts as not ticked.
    auto* check = uitest::findWidget(row, [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::CheckButton*>(&w) != nullptr;
    });
    return check && static_cast<Gtk::CheckButton*>(check)->get_active();
  }
  void tap(chat::ForwardDialog& dialog, int tab, const std::string& name) {
    // The rows are looked up anew for each tap, so a pointer taken before the list changed is not
    // clicked. A name that is not on screen ends this helper only, and the calling test runs on
    // with the failure recorded.
    auto shown = rows(dialog, tab);
    ASSERT_TRUE(shown.count(name)) << name;
    uitest::clickMiddle(*shown[name]);
  }

  void scrollToEnd(chat::ForwardDialog& dialog, int tab) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&dialog.tabList(tab));
    auto adjustment = scroller->get_vadjustment();
    // The largest value an adjustment takes is its upper bound less one page, which is the very
    // end of the list. Settling afterwards lets the page that this asks for come in.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    uitest::settle();
  }

  std::vector<std::string> selectedNames(chat::ForwardDialog& dialog) {
    std::vector<std::string> names;
    // Follows the order of the pane's children, which is what lets a test check how the pane
    // sorts. Children without a name label are passed over.
    for (auto* row : dialog.selectedPane().get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(uitest::findByClass(*row, "forward-selected-name"))) {
        names.push_back(label->get_text());
      }
    }
    return names;
  }

  std::size_t forwards() const {
    std::size_t n = 0;
    // A running total over the test, so compare it with a count taken earlier unless nothing has
    // been sent yet.
    for (const char* p : {kMessagePath, kPostPath, kBoardPath, kCardPath}) {
      n += service_->requestsTo(p).size();
    }
    return n;
  }

  void sendAndWait(chat::ForwardDialog& dialog) {
    // Taken before the press so that an earlier send in the same test does not satisfy the wait.
    const std::size_t before = forwards();
    dialog.sendButton().clicked();
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return forwards() > before; }));
    // Any toast ends this wait, so one left from an earlier step must be closed beforehand. The
    // new toast stays up for the test to read.
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
    uitest::settle();
  }

  // Lets a test close the dialog from outside and click on the layer around it.
  std::shared_ptr<ui::DialogRoute> route_;
  // One entry for each dialog that reported back, in the order they did.
  std::vector<bool> results_;
};

// Names with "ab" in any case at any place, and some without.
std::vector<std::string> abNames() {
  std::vector<std::string> names;
  const char* shapes[] = {"ab%02d", "AB%02d", "xAb%02d", "z%02daB", "好ab友%02d"};
  // The five shapes take turns, nine names each: i = 7 has remainder 2 and gives "xAb07", i = 8
  // gives "z08aB".
  for (int i = 0; i < 45; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, shapes[i % 5], i);
    names.push_back(name);
  }
  // These seven bring the book to 52 names, so the full list and the 45 matches both need more
  // than two pages.
  for (int i = 0; i < 7; ++i) names.push_back("无关" + std::to_string(i));
  return names;
}

TEST_F(ForwardDialogTest, PagesOfTwentyLoadAsTheListNearsItsEndAndTheSearchMatchesAnyCase) {
  setBook(dialogstest::bookEntries("u-", abNames()),
          dialogstest::bookEntries("g-", {"家庭群", "读书会"}), {});
  // 20 of the 52 friends are there at first, the size of one page.
  auto* dialog = open({.chatId = "g-9", .chatType = proto::CT_GROUP}, 20);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->selectedCount().get_text(), "已选择（0/10）");
  EXPECT_TRUE(dialog->hasMore(0));
  // Two groups fit into one page, so this tab has nothing more to load from the start.
  EXPECT_EQ(dialog->shownEntries(1).size(), 2u);
  EXPECT_FALSE(dialog->hasMore(1));

  // "AB" matches 45 names; they come in as the list nears its end.
  dialog->searchField(0).set_text("AB");
  uitest::settle();
  // The new search begins with one page again. Each scroll then adds up to 20: 20, 40, and 45 when
  // the last five come. The third scroll finds nothing more and the count holds.
  std::vector<std::size_t> seen = {dialog->shownEntries(0).size()};
  for (int i = 0; i < 3; ++i) {
    scrollToEnd(*dialog, 0);
    seen.push_back(dialog->shownEntries(0).size());
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{20, 40, 45, 45}));
  EXPECT_FALSE(dialog->hasMore(0)) << "no spinner row after the last page";
  for (const auto& e : dialog->shownEntries(0)) {
    // find gives 0 only for a name that starts with these characters, which is how the seven names
    // without a match are built.
    EXPECT_NE(e.name().find("无关"), 0u) << e.name();
  }
  // Shown sorted by the lower-cased name.
  const auto& shown = dialog->shownEntries(0);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    // Equal is allowed, since names that differ only in case compare as the same.
    EXPECT_LE(chat::compareByLowerName(shown[i - 1].name(), shown[i].name()), 0);
  }

  // Clearing the search starts again from the first page of everything.
  dialog->searchField(0).set_text("");
  uitest::settle();
  EXPECT_EQ(dialog->shownEntries(0).size(), 20u);
  EXPECT_TRUE(dialog->hasMore(0));
  // The groups' tab kept its own state.
  EXPECT_EQ(dialog->shownEntries(1).size(), 2u);
}

TEST_F(ForwardDialogTest, CompareByLowerName) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Plain byte order would put "Bob" before "alice", because capitals come first; lower-cased, "b"
  // follows "a" and the sign is 1. A name that is the start of another sorts ahead of it, and
  // Latin letters sort ahead of Chinese ones.
  for (const auto& c : std::vector<Case>{{"abc", "ABD", -1},
                                         {"Bob", "alice", 1},
                                         {"ab", "AB", 0},
                                         {"ab", "abc", -1},
                                         {"", "a", -1},
                                         {"Z", "张", -1}}) {
    const int r = chat::compareByLowerName(c.a, c.b);
    // Only the sign of the result is relied on, so it is brought down to -1, 0 or 1 before
    // comparing.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(ForwardDialogTest, TenTickedGreyTheRestUntilOneIsUnticked) {
  std::vector<std::string> names;
  // Fourteen names stay under one page of twenty, so every row can be tapped without scrolling,
  // and four are left over once ten are ticked.
  for (int i = 0; i < 14; ++i) names.push_back("好友" + std::to_string(10 + i));
  setBook(dialogstest::bookEntries("u-", names));
  auto* dialog = open({.chatId = "g-9", .chatType = proto::CT_GROUP}, 14);
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 10; ++i) tap(*dialog, 0, names[i]);
  EXPECT_EQ(dialog->selectedCount().get_text(), "已选择（10/10）");
  auto shown = rows(*dialog, 0);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(shown.count(names[i]));
    // The ticked rows must stay sensitive at the limit, or there would be no way to untick them in
    // the list.
    EXPECT_EQ(shown[names[i]]->is_sensitive(), i < 10);
    EXPECT_EQ(ticked(*shown[names[i]]), i < 10);
  }
  // A grey row takes no tick.
  uitest::clickMiddle(*shown[names[12]]);
  EXPECT_EQ(dialog->selection().size(), 10u);

  // Unticking one in the list makes the rest tickable again.
  tap(*dialog, 0, names[3]);
  // Looked up again, as the earlier map was taken while the limit was in force.
  shown = rows(*dialog, 0);
  EXPECT_TRUE(shown[names[12]]->is_sensitive());
  tap(*dialog, 0, names[12]);
  EXPECT_EQ(dialog->selection().size(), 10u);
  // The two have changed places: names[12] holds the tenth tick and names[3] is now among the grey
  // rows.
  EXPECT_FALSE(rows(*dialog, 0)[names[3]]->is_sensitive());

  // So does the close icon of the right pane.
  auto* remove = uitest::findWidget(dialog->selectedPane(), [](Gtk::Widget& w) {
    // Takes whichever remove button is found first. It cannot belong to names[3], which is not
    // selected at this point, so the checks below hold whatever entry goes.
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "移除";
  });
  ASSERT_NE(remove, nullptr);
  static_cast<Gtk::Button*>(remove)->clicked();
  uitest::settle();
  EXPECT_EQ(dialog->selection().size(), 9u);
  EXPECT_EQ(dialog->selectedCount().get_text(), "已选择（9/10）");
  EXPECT_TRUE(rows(*dialog, 0)[names[3]]->is_sensitive());
}

TEST_F(ForwardDialogTest, TheOrderTickedIsSentWhileThePaneListsByName) {
  histories_->setHistory("u-3", {});
  setBook(dialogstest::bookEntries("u-", {"Alice", "bob", "Carol"}),
          dialogstest::bookEntries("g-", {"读书会"}));
  auto* dialog = open({.chatId = "g-9", .chatType = proto::CT_GROUP}, 3);
  ASSERT_NE(dialog, nullptr);

  // Nothing ticked: the toast and no request.
  dialog->sendButton().clicked();
  // The dialog answers by itself here, so sendAndWait would not do: it also waits for a request.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardNoTarget});
  EXPECT_EQ(forwards(), 0u);
  // Without this the old toast would end the wait in sendAndWait before the service's answer had
  // been shown.
  toasts_->closeAll();

  // The order is chosen to differ from the order by name, and to go from friends to groups and
  // back, so that neither sorting nor grouping by tab could pass for the order of ticking.
  tap(*dialog, 0, "Carol");
  tap(*dialog, 0, "Alice");
  dialog->tabs().set_current_page(1);
  uitest::settle();
  tap(*dialog, 1, "读书会");
  dialog->tabs().set_current_page(0);
  uitest::settle();
  tap(*dialog, 0, "bob");
  // By name across both tabs, with case ignored: "bob" stands between "Alice" and "Carol".
  EXPECT_EQ(selectedNames(*dialog), (std::vector<std::string>{"Alice", "bob", "Carol", "读书会"}));

  // A refusal keeps the dialog and its selection.
  actions_->refuseJson(0, "对方已关闭消息接收");
  sendAndWait(*dialog);
  // The words of the answer are shown as they came.
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"对方已关闭消息接收"});
  EXPECT_EQ(openDialogCount(), 1u);
  EXPECT_EQ(dialog->selection().size(), 4u);
  // The last request recorded is the one just sent.
  const auto body = nlohmann::json::parse(service_->requestsTo(kCardPath).back().body);
  // JSON arrays compare in order, so this pins the order of ticking: Carol is u-3, Alice u-1, the
  // group g-1 and bob u-2, ids being numbered from 1 by place in the book.
  EXPECT_EQ(body["receive"], nlohmann::json::parse(R"([{"chatId":"u-3","chatType":1},)"
                                                   R"({"chatId":"u-1","chatType":1},)"
                                                   R"({"chatId":"g-1","chatType":2},)"
                                                   R"({"chatId":"u-2","chatType":1}])"));
  // Beside the targets, the body names the chat whose card is being shared.
  EXPECT_EQ(body["chatId"], "g-9");
  EXPECT_EQ(body["chatType"], 2);
}

TEST_F(ForwardDialogTest, ACardShareReloadsEveryTargetAndClosesTheShareCardToo) {
  for (const char* id : {"u-1", "u-2", "g-1"}) histories_->setHistory(id, {});
  setBook(dialogstest::bookEntries("u-", {"Alice", "bob"}),
          dialogstest::bookEntries("g-", {"读书会"}));
  // The services are shared by the whole program, so a copy is kept here and put back at the end
  // of the test.
  ui::ShareCardServices saved = ui::shareCardServices();
  ui::shareCardServices().openForwardDialog = [this](std::string chatId, ui::ShareChatType type) {
    // The cast goes through int, so it relies on both enums giving the same number to the same
    // kind of chat.
    return chat::showForwardDialog(
        *content_, *container_,
        {.chatId = chatId, .chatType = static_cast<proto::ChatType>(static_cast<int>(type))});
  };
  auto card = ui::showShareCardDialog(
      *content_, {.name = "Dev", .chatId = "g-9", .chatType = ui::ShareChatType::group});
  uitest::settle();
  auto* share = topDialogWidget<ui::ShareCardDialog>();
  ASSERT_NE(share, nullptr);
  // The share runs as a task that waits for the forward dialog, so it is started here and only
  // checked for completion after the send.
  auto sharing = core::launch(share->shareToApp());
  uitest::settle();
  auto* dialog = topDialogWidget<chat::ForwardDialog>();
  ASSERT_NE(dialog, nullptr);
  // The card opened this dialog and not the fixture's open, so the wait for its rows is repeated
  // here and route_ is not set.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return dialog->shownEntries(0).size() == 2; }));
  uitest::settle();
  tap(*dialog, 0, "Alice");
  dialog->tabs().set_current_page(1);
  uitest::settle();
  tap(*dialog, 1, "读书会");
  sendAndWait(*dialog);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return sharing.done(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardSucceeded});
  EXPECT_EQ(openDialogCount(), 0u) << "the forward dialog and then the share card closed";
  // Both targets show the card; the chat not ticked was not reloaded.
  for (const char* id : {"u-1", "g-1"}) {
    // The histories began empty, so a list with something in it has both been reloaded and
    // received the card.
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      return !container_->get(chat::messageListProvider, std::string(id))->state().empty();
    })) << id;
  }
  // u-2 is in the book and has a history as well; it differs from the other two only in not being
  // ticked.
  EXPECT_TRUE(container_->get(chat::messageListProvider, std::string("u-2"))->state().empty());
  ui::shareCardServices() = saved;
}

TEST_F(ForwardDialogTest, AMessageForwardReloadsItsOwnChatOnly) {
  // The chat starts with one message, so a reload after forwarding into it must show two.
  histories_->setHistory(actionstest::kPeer, {standin::messageEntry("m1", 1, "转发我")});
  histories_->setHistory("u-2", {});
  setBook({{actionstest::kPeer, actionstest::kPeerName}, {"u-2", "bob"}});
  // The chat type code is given separately from the chat type. The last part of the test leaves it
  // out to get the refusal.
  const chat::ForwardArgs into = {.msgId = "m1",
                                  .chatId = actionstest::kPeer,
                                  .chatType = proto::CT_P2P,
                                  .chatTypeCode = 1};
  struct Case {
    const char* what;
    std::vector<std::string> tick;
    bool ownReloaded;
  };
  for (const auto& c : std::vector<Case>{{"elsewhere", {"bob"}, false},
                                         {"into its own chat", {actionstest::kPeerName}, true}}) {
    SCOPED_TRACE(c.what);
    // The list is emptied so that anything in it later can only come from a reload.
    messages()->clearMessages();
    toasts_->closeAll();
    auto* dialog = open(into, 2);
    ASSERT_NE(dialog, nullptr);
    for (const auto& name : c.tick) tap(*dialog, 0, name);
    sendAndWait(*dialog);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardSucceeded});
    EXPECT_EQ(openDialogCount(), 0u);
    if (c.ownReloaded) {
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return messages()->state().size() == 2; }))
          << "the message and its forward";
    } else {
      // Something that must not happen cannot be waited for, so the loop runs for 200 ms with a
      // condition that is never true, which gives an unwanted reload time to show.
      testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
      EXPECT_TRUE(messages()->state().empty());
    }
    // Empty even in the first case, where bob was the target: forwarding a message does not reload
    // the chats it goes to.
    EXPECT_TRUE(container_->get(chat::messageListProvider, std::string("u-2"))->state().empty());
  }
  // Both dialogs reported false although both forwards succeeded, so this value does not tell
  // whether a message was sent.
  EXPECT_EQ(results_, (std::vector<bool>{false, false}));

  // A message without a chat type code is refused before any request.
  toasts_->closeAll();
  // Two forwards have gone out already, so "no request" means that the total stays the same.
  const std::size_t before = forwards();
  auto* dialog = open({.msgId = "m1", .chatId = actionstest::kPeer}, 2);
  ASSERT_NE(dialog, nullptr);
  // A target is ticked so that the refusal cannot be the one for an empty selection.
  tap(*dialog, 0, "bob");
  dialog->sendButton().clicked();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardNoChatType});
  EXPECT_EQ(forwards(), before);
}

TEST_F(ForwardDialogTest, AClickOutsideSendsNothingAndASecondSendWaitsForTheFirst) {
  histories_->setHistory("u-1", {});
  setBook(dialogstest::bookEntries("u-", {"Alice"}));
  auto* dialog = open({.postId = 42}, 1);
  ASSERT_NE(dialog, nullptr);
  tap(*dialog, 0, "Alice");
  // A point near the corner of the layer lies outside the dialog itself.
  uitest::clickAt(*route_->layer(), 4, 4);
  EXPECT_EQ(openDialogCount(), 0u);
  // The total can be compared with zero, as nothing was sent earlier in this test. The tick alone
  // does not send.
  EXPECT_EQ(forwards(), 0u);
  EXPECT_EQ(results_, std::vector<bool>{false});

  // An answer that is slow: the second press sends nothing; the dialog closed meanwhile is
  // left alone, and the answer still reloads and toasts.
  service_->on("POST", kPostPath, [](const standin::RecordedRequest&) {
    // The delay keeps the first send unanswered long enough for the later presses and the closing
    // to fall within it.
    return standin::Reply{.body = standin::jsonEnvelope(nullptr),
                          .delay = std::chrono::milliseconds(300)};
  });
  dialog = open({.postId = 42}, 1);
  ASSERT_NE(dialog, nullptr);
  tap(*dialog, 0, "Alice");
  // Two presses come before the loop has had a chance to run, and a third once the dialog says
  // that it is sending. These are different moments, and both must be held back.
  dialog->sendButton().clicked();
  dialog->sendButton().clicked();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dialog->sending(); }));
  dialog->sendButton().clicked();
  // Closes the dialog while its request is still out. The old pointer is not used again until a
  // new dialog has been opened.
  route_->pop();
  uitest::settle();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardSucceeded});
  // Three presses made one request. The exact count works because the first part of the test sent
  // none.
  EXPECT_EQ(service_->requestsTo(kPostPath).size(), 1u);
  // The reload of the target chat is seen as a request for its messages.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return service_->requestsTo("v1/msg/list-message-by-seq").size() >= 1;
  }));

  // An answer that is not an envelope.
  toasts_->closeAll();
  service_->on("POST", kPostPath, [](const standin::RecordedRequest&) {
    // The reply carries no error status of its own, so the body alone has to be recognised as
    // unusable.
    return standin::Reply{.body = "<html>bad gateway</html>"};
  });
  dialog = open({.postId = 42}, 1);
  ASSERT_NE(dialog, nullptr);
  tap(*dialog, 0, "Alice");
  sendAndWait(*dialog);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardBadAnswer});
  // As with a refusal, the dialog stays open when the send did not succeed.
  EXPECT_EQ(openDialogCount(), 1u);
}

TEST_F(ForwardDialogTest, Snapshots) {
  // Chinese and Latin names in both cases, so that the pictures show the sorting too.
  std::vector<std::string> names = {"李明", "王芳", "Abby Chen", "bob", "张伟", "CABIN",
                                    "刘洋", "陈静", "Daniel", "emma"};
  setBook(dialogstest::bookEntries("u-", names), dialogstest::bookEntries("g-", {"读书会"}));
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    auto* dialog = open({.chatId = "g-9", .chatType = proto::CT_GROUP}, names.size());
    ASSERT_NE(dialog, nullptr);
    tap(*dialog, 0, "bob");
    tap(*dialog, 0, "李明");
    uitest::writeSnapshot(*content_->get_toplevel(),
                          mode == ui::ChatThemeMode::light ? "chat/forward_dialog_light"
                                                           : "chat/forward_dialog_dark",
                          ui::palette().background);
    // Closed in each round, so that the dark picture does not have the light dialog beneath it.
    route_->pop();
    uitest::settle();
  }
  // The palette outlasts the test, so the light one is set again for those that follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
