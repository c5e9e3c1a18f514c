// The call member picker: paging through a group's members, the search at each keystroke,
// the own row, the limit of five, and what "通话" does in each mode.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/proto/group.pb.h"
#include "features/calls/call_member_picker.h"
#include "features/conversations/current_chat.h"
#include "tests/features/calls/call_controller_test_env.h"
#include "tests/support/standin_group_members.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class MemberPickerTest : public callstest::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    if (IsSkipped()) return;
    members_ = std::make_unique<standin::GroupMembersStandin>(*service_);
    // An invitation is answered with null data; what the tests look at is the request.
    service_->onJson("POST", "v1/live/invite", nullptr);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    for (auto& route : ui::openDialogs(window_->window())) route->pop();
    controllerOrNull();
    testsupport::drainLoop();
    members_.reset();
    ControllerTest::TearDown();
  }
  // Drops the in-room picker's overlay and returns nothing. The container check covers a set-up
  // that did not get far enough to have a controller.
  void controllerOrNull() {
    if (container_) controller().inviteOverlay.reset();
  }

  // `count` members of g1, the own user the 10th; nicknames "成员<n>".
  void putMembers(int count) {
    std::vector<proto::GroupMember> list;
    for (int i = 1; i <= count; ++i) {
      // Member n has the id u<n>, except for the tenth, which is the own user. There is therefore
      // no u10, and the own row falls on the first page.
      const std::string id = i == 10 ? callstest::kSelf : "u" + std::to_string(i);
      list.push_back(standin::groupMember("g1", id, "成员" + std::to_string(i)));
    }
    members_->putMembers("g1", std::move(list));
  }
  // Counts since the last clearRequests(), so the numbers given to waitForAnswers are running
  // totals and not the requests of one step.
  std::size_t listRequests() { return service_->requestsTo("v1/group/list-member").size(); }

  // The dialog is looked up right after showDialog, without running the loop. The member rows
  // arrive later, so callers wait for the first answer before using them.
  calls::CallMemberPicker* openStart() {
    calls::CallMemberPicker::showDialog(*container_, {.chatId = "g1"});
    auto dialogs = ui::openDialogs(window_->window());
    return dialogs.empty() ? nullptr
                           : dynamic_cast<calls::CallMemberPicker*>(dialogs.back()->content());
  }
  // The in-room picker is not a dialog route; it is reached through the controller's overlay. Null
  // means that no overlay was made or that it holds something else.
  calls::CallMemberPicker* openInRoom() {
    calls::CallMemberPicker::showInRoom(*container_, "g1", "room-7");
    return controller().inviteOverlay
               ? dynamic_cast<calls::CallMemberPicker*>(controller().inviteOverlay->content())
               : nullptr;
  }
  // Waits until the total number of list requests is reached, then drains the loop so that the
  // answers are taken in and the rows laid out. An ASSERT here leaves this helper alone; the test
  // goes on.
  void waitForAnswers(std::size_t requests) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return listRequests() >= requests; }));
    testsupport::drainLoop();
    window_->settle();
  }
  // Makes g1 the current chat, which the start mode needs before it will open a room.
  void openChat() {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = "g1";
    row->chatType = proto::CT_GROUP;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // The member of the candidate list with this id.
  static proto::GroupMember member(calls::CallMemberPicker& p, const std::string& id) {
    // Searches the rows loaded so far, so an id on a later page or outside the search result
    // counts as a failure. The empty member returned then lets the test run on.
    for (const auto& m : p.candidates())
      if (m.user().userid() == id) return m;
    ADD_FAILURE() << id;
    return {};
  }
  // Counts check buttons, not candidates. The own row has none, so a full page of 50 gives 49.
  static std::size_t visibleRows(calls::CallMemberPicker& p) {
    std::size_t n = 0;
    uitest::findWidget(p, [&](Gtk::Widget& w) {
      n += dynamic_cast<Gtk::CheckButton*>(&w) != nullptr;
      return false;
    });
    return n;
  }

  // Lets the stand-in's held answers arrive (it holds them in real time).
  static void waitOut(std::chrono::milliseconds time) {
    // The condition is never true, so the loop runs for the whole time given.
    testsupport::runLoopUntil([] { return false; }, time);
  }

  std::unique_ptr<standin::GroupMembersStandin> members_;
};

TEST_F(MemberPickerTest, PagesOfFiftyUntilAShortOneAndTheOwnRowIsEmptyButCounted) {
  struct Case {
    int members;
    std::vector<std::size_t> pages;
  };
  // With 120 members the third page is short and ends the paging. With 100 the second page is
  // full, so the end is not known yet: a third request is made and its empty answer ends it.
  for (const Case& c : {Case{120, {50, 50, 20}}, Case{100, {50, 50, 0}}}) {
    SCOPED_TRACE(c.members);
    // The request totals below start at zero for each case.
    service_->clearRequests();
    putMembers(c.members);
    calls::CallMemberPicker* picker = openStart();
    ASSERT_NE(picker, nullptr);
    waitForAnswers(1);
    ASSERT_EQ(picker->candidates().size(), 50u);
    EXPECT_EQ(visibleRows(*picker), 49u) << "the own row is empty";
    EXPECT_TRUE(picker->hasMore());
    // The end of the column, as the user scrolls there.
    auto adj = picker->candidateScroller().get_vadjustment();
    // There has to be something to scroll, otherwise setting the value would change nothing and no
    // page would be asked for.
    ASSERT_GT(adj->get_upper(), adj->get_page_size());
    // The largest value an adjustment can take is its upper bound less the visible page.
    adj->set_value(adj->get_upper() - adj->get_page_size());
    waitForAnswers(2);
    EXPECT_EQ(picker->candidates().size(), 100u);
    // The third page is asked for directly; the way from the scroller to this call was covered by
    // the second.
    picker->reachedEnd();
    waitForAnswers(3);
    EXPECT_EQ(picker->candidates().size(), 100u + c.pages[2]);
    EXPECT_FALSE(picker->hasMore());
    picker->reachedEnd();
    testsupport::drainLoop();
    EXPECT_EQ(listRequests(), 3u) << "nothing asked after a short page";
    const auto sent = service_->requestsTo("v1/group/list-member");
    proto::GroupMemberListRequest last;
    // The third request must carry page 3 with the same size of 50, so pages count from 1.
    ASSERT_TRUE(last.ParseFromString(sent[2].body));
    EXPECT_EQ(last.groupid(), "g1");
    EXPECT_EQ(last.pagination().size(), 50);
    EXPECT_EQ(last.pagination().page(), 3);
    ui::openDialogs(window_->window()).back()->pop();
    testsupport::drainLoop();
  }
}

TEST_F(MemberPickerTest, EachKeystrokeAsksPageOneAndOnlyTheNewestAnswerCounts) {
  putMembers(120);
  calls::CallMemberPicker* picker = openStart();
  ASSERT_NE(picker, nullptr);
  waitForAnswers(1);
  // Chosen before the search and not part of its result, to show that replacing the candidates
  // leaves the choice alone.
  picker->onCandidateToggled(member(*picker, "u3"), true);
  // "a" answers after "ab": its rows must not replace the newer ones.
  members_->setDelay([](const std::string& keyword, int) {
    return keyword == "成" ? 300ms : 0ms;
  });
  // Each change of text sends a request at once. With the first load that makes three: the empty
  // keyword, the short one and the long one.
  picker->searchField().set_text("成");
  picker->searchField().set_text("成员11");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return listRequests() == 3; }));
  std::vector<std::string> asked;
  for (const auto& r : service_->requestsTo("v1/group/list-member")) {
    proto::GroupMemberListRequest request;
    ASSERT_TRUE(request.ParseFromString(r.body));
    asked.push_back(request.membername());
    EXPECT_EQ(request.pagination().page(), 1);
  }
  // The two keystrokes' requests race each other on their own connections.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"", "成", "成员11"}));
  // Longer than the 300 ms hold, so the outdated answer has come in by now and had its chance to
  // do damage.
  waitOut(500ms);
  ASSERT_EQ(members_->keywords().size(), 3u) << "the older answer came, last";
  // 成员11 and 成员110 to 成员119, not the first fifty of "成".
  ASSERT_EQ(picker->candidates().size(), 11u);
  for (const auto& m : picker->candidates())
    EXPECT_NE(m.user().nickname().find("成员11"), std::string::npos);
  EXPECT_EQ(picker->selectedIds(), std::vector<std::string>{"u3"}) << "the choice survives";

  // While a page is on its way, the end of the list asks nothing more.
  picker->searchField().set_text("");
  // Clearing the field is a search as well: request four brings back the first page of the full
  // list.
  waitForAnswers(4);
  members_->setDelay([](const std::string&, int) { return 300ms; });
  // The second call comes while the answer to the first is held, so the pair adds a single
  // request: four becomes five, and the list grows from 50 to 100.
  picker->reachedEnd();
  picker->reachedEnd();
  waitOut(500ms);
  EXPECT_EQ(listRequests(), 5u);
  EXPECT_EQ(picker->page(), 2);
  EXPECT_EQ(picker->candidates().size(), 100u);

  // A refusal keeps the list and shows its message.
  members_->setDelay({});
  members_->setRefusal(proto::CS_NO_PERMISSION, "没有权限");
  picker->reachedEnd();
  // The sixth request is for the third page. Its refusal adds no rows, so the 100 already loaded
  // stay.
  waitForAnswers(6);
  EXPECT_EQ(picker->candidates().size(), 100u);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有权限"});
}

TEST_F(MemberPickerTest, AtMostFiveAndTheHeadingFollowsEveryChange) {
  putMembers(20);
  calls::CallMemberPicker* picker = openStart();
  ASSERT_NE(picker, nullptr);
  waitForAnswers(1);
  EXPECT_NE(uitest::findLabel(*picker, "已选择（0）"), nullptr);
  // Fills the choice to its limit; the heading is then checked against the new count.
  for (const char* id : {"u1", "u2", "u3", "u4", "u5"}) {
    picker->onCandidateToggled(member(*picker, id), true);
  }
  EXPECT_NE(uitest::findLabel(*picker, "已选择（5）"), nullptr);
  // The sixth, ticked as the user does.
  auto* sixth = dynamic_cast<Gtk::CheckButton*>(uitest::findWidget(
      *picker, [](Gtk::Widget& w) { return w.get_tooltip_text() == "成员6"; }));
  ASSERT_NE(sixth, nullptr);
  // Goes through the check button and not the method, so the row's own signal is covered too.
  sixth->set_active(true);
  testsupport::drainLoop();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"最多选择5人"});
  EXPECT_EQ(picker->selectedMembers().size(), 5u);
  // Removed from the chosen list by its close icon, then the sixth fits.
  dynamic_cast<Gtk::Button*>(uitest::findWidget(*picker, [](Gtk::Widget& w) {
    return w.get_tooltip_text() == "移除成员2";
  }))->clicked();
  testsupport::drainLoop();
  EXPECT_NE(uitest::findLabel(*picker, "已选择（4）"), nullptr);
  // A new choice goes to the end: with u2 removed, u6 follows u5 and does not take the free place.
  picker->onCandidateToggled(member(*picker, "u6"), true);
  EXPECT_EQ(picker->selectedIds(), (std::vector<std::string>{"u1", "u3", "u4", "u5", "u6"}));
  uitest::writeSnapshot(*picker, "calls/member_picker", 0xFFFFFFFF);
}

TEST_F(MemberPickerTest, CallInRoomModeInvitesInTheOrderChosen) {
  struct Case {
    std::string name;
    std::vector<std::string> untickRetick;
    std::vector<std::string> ticks;
    std::string userIds;
  };
  // Order follows the latest tick. Ticking u1, u2, u3 and then unticking and ticking u1 again
  // gives u2#u3#u1. With nobody chosen the request is still sent, with an empty string.
  const std::vector<Case> cases = {
      {"B, C, A", {"u1"}, {"u1", "u2", "u3"}, "u2#u3#u1"},
      {"one", {}, {"u4"}, "u4"},
      {"nobody", {}, {}, ""},
  };
  // Twenty members fit on one page, so a single answer is enough before ticking.
  putMembers(20);
  openChat();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same chat and room are used for each case, so earlier requests must go or index 0 would
    // be stale.
    service_->clearRequests();
    calls::CallMemberPicker* picker = openInRoom();
    ASSERT_NE(picker, nullptr);
    waitForAnswers(1);
    for (const auto& id : c.ticks) picker->onCandidateToggled(member(*picker, id), true);
    for (const auto& id : c.untickRetick) {
      picker->onCandidateToggled(member(*picker, id), false);
      picker->onCandidateToggled(member(*picker, id), true);
    }
    uitest::clickMiddle(*uitest::findButton(*picker, "通话"));
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !service_->requestsTo("v1/live/invite").empty(); }));
    const auto sent = service_->requestsTo("v1/live/invite");
    EXPECT_EQ(json::parse(sent[0].body), json({{"roomId", "room-7"}, {"userIds", c.userIds}}));
    EXPECT_EQ(sent[0].header("device-id"), "own-device");
    // Checked before the loop is drained, so the overlay must be gone by the time the invitation
    // has arrived.
    EXPECT_FALSE(controller().inviteOverlay) << "the overlay closes";
    testsupport::drainLoop();
  }
  // Closing sends nothing.
  service_->clearRequests();
  calls::CallMemberPicker* picker = openInRoom();
  ASSERT_NE(picker, nullptr);
  window_->settle();
  uitest::clickMiddle(*uitest::findButton(*picker, "关 闭"));
  testsupport::drainLoop();
  EXPECT_FALSE(controller().inviteOverlay);
  EXPECT_TRUE(service_->requestsTo("v1/live/invite").empty());
}

TEST_F(MemberPickerTest, CallInStartModeOpensARingingRoomForTheOpenChat) {
  putMembers(20);
  calls::CallMemberPicker* picker = openStart();
  ASSERT_NE(picker, nullptr);
  waitForAnswers(1);
  // Ticked against the order of the list, so the ids below show that the order of choice is what
  // counts.
  picker->onCandidateToggled(member(*picker, "u2"), true);
  picker->onCandidateToggled(member(*picker, "u1"), true);
  // No chat open: nothing happens and the picker stays.
  uitest::clickMiddle(*uitest::findButton(*picker, "通话"));
  testsupport::drainLoop();
  EXPECT_EQ(ui::openDialogs(window_->window()).size(), 1u);
  EXPECT_TRUE(rooms.empty());

  // With a current chat set, the same picker with the same choice now goes through.
  openChat();
  uitest::clickMiddle(*uitest::findButton(*picker, "通话"));
  testsupport::drainLoop();
  EXPECT_TRUE(ui::openDialogs(window_->window()).empty());
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].chatId, "g1");
  EXPECT_EQ(rooms[0].userIds, (std::vector<std::string>{"u2", "u1"}));
  // No room exists on the server yet: the room page gets an empty id, no token and the calling
  // flag, along with the users to ring.
  EXPECT_TRUE(rooms[0].isCalling);
  EXPECT_FALSE(rooms[0].showVideo);
  EXPECT_EQ(rooms[0].roomId, "");
  EXPECT_FALSE(rooms[0].addToken.has_value());
  EXPECT_TRUE(controller().roomOverlay);
  // Unlike the in-room mode, the picker sends no invitation itself; the chosen ids travel with the
  // opened room.
  EXPECT_TRUE(service_->requestsTo("v1/live/invite").empty());
}

}  // namespace
