// The member list's menu actions end to end: the confirm line, the request body, the toast,
// the row change and the refetch of both holders; a refusal shows its msg and changes
// nothing; a level action whose member changed level meanwhile sends nothing; "@Ta" puts
// the mention at the caret, or at the end of a draft without a selection; the
// administrator list's placeholder, "移除" and "添加管理员".
#include "features/composer/mention_text_controller.h"
#include "features/composer/row_mention.h"
#include "features/groups/group_member_actions.h"
#include "features/groups/views/group_admin_list_page.h"
#include "features/groups/views/group_member_list_page.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_members_rows.h"
#include "tests/features/groups/members/members_env.h"

namespace {

using memberstest::kGroup;

// Every test starts with the same four members, seen by the group's owner. Menu items are run
// through choose() without opening a menu, and the results are read from the list holder, the
// recorded requests and the toasts.
class MemberActionsTest : public memberstest::GroupMembersTest {
 protected:
  void SetUp() override {
    GroupMembersTest::SetUp();
    // A skip in the base class returns from the base's SetUp alone. Without this check the code
    // below would run on a fixture that was not built.
    if (IsSkipped()) return;
    // One member for each case: the user with level 100, an administrator with level 2, and two
    // ordinary members, of whom p2 starts out muted.
    std::vector<proto::GroupMember> list = {
        standin::groupMember(kGroup, chattest::kMyUserId, "我", 100),
        standin::groupMember(kGroup, "a1", "阿管", 2),
        standin::groupMember(kGroup, "p1", "小明", 0),
        standin::groupMember(kGroup, "p2", "小红", 0),
    };
    list[3].set_isgagging(1700000000);
    members_->putMembers(kGroup, list);
    // p1 is a friend and p2 is not, which is why the friend request test uses p2.
    contacts_->setAddressBook(standin::addressBookOf({{"p1", "小明"}}, {}, {}));
    loadInfo(kGroup);
  }

  groups::GroupMemberListPage& openMembers() {
    auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
    // EXPECT and not ASSERT, because a function that returns a value cannot leave through a fatal
    // assertion.
    EXPECT_TRUE(waitFor([&] { return page.members().state().size() == 4; }));
    uitest::settle();
    return page;
  }
  // The shared list of the pickers holds something, so its refresh shows.
  void fillSharedList() {
    // One entry is enough: an accepted action has to leave this list empty, and a refused one has
    // to keep it.
    container_->get(groups::groupMembersProvider, kGroup)
        ->setState(groups::toMemberList({standin::groupMember(kGroup, "x", "x")}));
  }
  bool sharedListEmptied() {
    return container_->get(groups::groupMembersProvider, kGroup)->state().empty();
  }
  // Chooses the item `label` (in a submenu too) of the row of `userId`.
  void choose(groups::GroupMemberListPage& page, const std::string& userId,
              const std::string& label) {
    // The menu is built anew for each call, so it reflects the member's current level and mute.
    // The temporary list lives until the loop ends, which keeps the item alive while its action
    // runs.
    for (const auto& item : page.menuFor(userId)) {
      if (item.isEntry() && item.label() == label && item.onTap) return item.onTap();
      // Reached for the mute durations such as 10分钟 and 1小时, which sit one level down.
      for (const auto& sub : item.items) {
        if (sub.label() == label) return sub.onTap();
      }
    }
    ADD_FAILURE() << userId << " offers no " << label;
  }
  // Null once the member is gone, which is how a removal is seen. Callers look the member up again
  // in each poll instead of keeping the pointer across updates.
  const proto::GroupMember* member(groups::GroupMemberListPage& page, const std::string& id) {
    return page.members().findMember(id);
  }
};

TEST_F(MemberActionsTest, EachActionSendsToastsChangesTheRowAndRefetches) {
  auto& page = openMembers();
  // The row check gets null for a member who is no longer in the list, so each check tests for
  // that first.
  struct Case {
    std::string userId;
    std::string item;
    std::string question;  // "" without a dialog
    const char* path;
    nlohmann::json sent;
    std::string toast;
    std::function<bool(const proto::GroupMember*)> row;
  };
  // The rows build on each other and their order matters: p1 is made administrator and demoted,
  // muted, unmuted and muted for good, and is left muted for the check after the loop. A mute of
  // 3600 seconds and one of -1 both put 9999999999 into the row, while 0 clears it.
  const Case cases[] = {
      {"p1", "设置管理员", "确认设置 小明为管理员 ?", standin::kManageSettingPath,
       {{"groupId", kGroup}, {"userId", "p1"}, {"userLevel", 2}}, "设置成功",
       [](const proto::GroupMember* m) { return m && m->userlevel() == 2; }},
      {"p1", "取消管理员", "确认移除 小明的管理员身份 ?", standin::kManageSettingPath,
       {{"groupId", kGroup}, {"userId", "p1"}, {"userLevel", 0}}, "移除成功",
       [](const proto::GroupMember* m) { return m && m->userlevel() == 0; }},
      {"p1", "1小时", "", standin::kGagMemberPath,
       {{"groupId", kGroup}, {"userId", "p1"}, {"gag", 3600}}, "禁言成功",
       [](const proto::GroupMember* m) { return m && m->isgagging() == 9999999999; }},
      {"p1", "取消禁言", "", standin::kGagMemberPath,
       {{"groupId", kGroup}, {"userId", "p1"}, {"gag", 0}}, "禁言已取消",
       [](const proto::GroupMember* m) { return m && m->isgagging() == 0; }},
      {"p1", "永久", "", standin::kGagMemberPath,
       {{"groupId", kGroup}, {"userId", "p1"}, {"gag", -1}}, "禁言成功",
       [](const proto::GroupMember* m) { return m && m->isgagging() == 9999999999; }},
      {"p2", "移出本群", "确认将 小红移出群聊？ ?", standin::kRemoveMemberPath,
       {{"groupId", kGroup}, {"userId", "p2"}}, "已移出本群",
       [](const proto::GroupMember* m) { return m == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Filled again on each round, because every accepted action empties the list.
    fillSharedList();
    // Several cases share a path, so each one counts from the requests already made and not from
    // zero.
    const std::size_t sent = requestsTo(c.path);
    const std::size_t adminFetches = requestsTo(standin::kListManagePath);
    choose(page, c.userId, c.item);
    if (!c.question.empty()) {
      EXPECT_EQ(dialogText(), c.question);
      confirmDialog();
    }
    // Must hold before the body is read, or lastJson() would look at an earlier case's request.
    ASSERT_TRUE(waitRequests(c.path, sent + 1));
    EXPECT_EQ(lastJson(c.path), c.sent);
    EXPECT_TRUE(waitToast(c.toast));
    EXPECT_TRUE(waitFor([&] { return c.row(member(page, c.userId)); }));
    EXPECT_TRUE(waitRequests(standin::kListManagePath, adminFetches + 1));
    EXPECT_TRUE(sharedListEmptied());
  }
  // The muted row shows "禁言中" at once.
  page.listView().list().jumpToIndex(0);
  uitest::settle();
  bool mutedShown = false;
  // A row that has not been built gives null and is passed over. The member row lies inside a
  // wrapper, so it is searched for within it.
  for (int i = 0; i < page.listView().rowCount(); ++i) {
    if (auto* w = page.listView().memberRow(i)) {
      auto* r = dynamic_cast<groups::MemberRow*>(
          uitest::findWidget(*w, [](Gtk::Widget& x) { return dynamic_cast<groups::MemberRow*>(&x); }));
      if (r && r->userId() == "p1") mutedShown = r->muted().get_visible();
    }
  }
  EXPECT_TRUE(mutedShown);
}

TEST_F(MemberActionsTest, ARefusalShowsItsMsgAndChangesNothing) {
  auto& page = openMembers();
  for (const char* path : {standin::kGagMemberPath, standin::kManageSettingPath,
                           standin::kRemoveMemberPath}) {
    // The path becomes part of the message, so each toast can be traced to its own request and a
    // wait cannot be satisfied by an earlier refusal.
    manage_->setRefusal(path, std::string("权限不足") + path);
  }
  fillSharedList();
  const std::size_t adminFetches = requestsTo(standin::kListManagePath);
  choose(page, "p1", "10分钟");
  EXPECT_TRUE(waitToast(std::string("权限不足") + standin::kGagMemberPath));
  choose(page, "p1", "设置管理员");
  confirmDialog();
  EXPECT_TRUE(waitToast(std::string("权限不足") + standin::kManageSettingPath));
  choose(page, "p1", "移出本群");
  confirmDialog();
  EXPECT_TRUE(waitToast(std::string("权限不足") + standin::kRemoveMemberPath));
  // The checks below expect that nothing happened, so late answers get their chance to arrive
  // first.
  settleAnswers();
  ASSERT_NE(member(page, "p1"), nullptr);
  EXPECT_EQ(member(page, "p1")->userlevel(), 0);
  EXPECT_EQ(member(page, "p1")->isgagging(), 0);
  EXPECT_EQ(requestsTo(standin::kListManagePath), adminFetches);
  EXPECT_FALSE(sharedListEmptied());

  // A failed request shows nothing either.
  manage_->setRefusal(standin::kGagMemberPath, std::nullopt);
  // Offline differs from a refusal in that there is no message to show, so no toast is expected.
  manage_->setOffline(true);
  const std::size_t toasts = toastTexts().size();
  choose(page, "p1", "10分钟");
  // Two requests in all: the refused one from above and this one.
  ASSERT_TRUE(waitRequests(standin::kGagMemberPath, 2));
  settleAnswers();
  EXPECT_EQ(toastTexts().size(), toasts);
  EXPECT_EQ(member(page, "p1")->isgagging(), 0);
}

TEST_F(MemberActionsTest, ALevelActionIsDroppedWhenTheMemberChangedMeanwhile) {
  auto& page = openMembers();
  choose(page, "p1", "设置管理员");
  // Comes between opening the dialog and confirming it. The action was offered for level 0, and
  // the member has level 2 by the time of the confirmation, so the request is dropped.
  page.members().updateMember("p1", 2, std::nullopt);  // another answer made them one
  confirmDialog();
  settleAnswers();
  EXPECT_EQ(requestsTo(standin::kManageSettingPath), 0u);
}

TEST_F(MemberActionsTest, MentionGoesAtTheCaretOrAtTheEndOfTheDraft) {
  // Connects the menu's mention action with the composer; it has to be in place before the item is
  // chosen.
  composer::installRowMention();
  auto& page = openMembers();
  auto controller = container_->get(composer::mentionTextControllerProvider, kGroup);
  // The caret stands after 你好, so the mention splits the text there. It brings a trailing space of
  // its own, which is the one before 世界.
  controller->setText("你好世界", composer::TextSelection::collapsed(2));
  choose(page, "p1", "@Ta");
  EXPECT_EQ(controller->text(), "你好@小明(p1) 世界");

  controller->applySyncedInput("草稿");  // no selection
  choose(page, "p2", "@Ta");
  EXPECT_EQ(controller->text(), "草稿@小红(p2) ");
}

TEST_F(MemberActionsTest, AddFriendToastsTheAnswer) {
  auto& page = openMembers();
  // With code 1 the toast is the client's own text and not the answer's "success"; with code 0,
  // further down, the answer's message is shown.
  service_->onJson("POST", "v1/friend/apply", nullptr, 1, "success");
  choose(page, "p2", "添加好友");
  EXPECT_TRUE(waitToast("申请成功"));
  EXPECT_EQ(lastJson("v1/friend/apply")["chatId"], "p2");
  service_->onJson("POST", "v1/friend/apply", nullptr, 0, "已申请过");
  choose(page, "p2", "添加好友");
  EXPECT_TRUE(waitToast("已申请过"));
}

TEST_F(MemberActionsTest, AdminListPlaceholderRemovalAndAddEntry) {
  // The first page is opened offline, so its only fetch fails: it shows the placeholder and hides
  // the add button.
  manage_->setOffline(true);
  auto& failed = showPage<groups::GroupAdminListPage>(row(kGroup));
  ASSERT_TRUE(waitRequests(standin::kListManagePath, 1));
  settleAnswers();
  EXPECT_TRUE(failed.showsPlaceholder());
  EXPECT_FALSE(failed.addButton()->get_visible());

  manage_->setOffline(false);
  auto& page = showPage<groups::GroupAdminListPage>(row(kGroup));
  // Both conditions are polled, since the placeholder is also gone for a list that is empty. One
  // administrator is expected, as the owner is not listed.
  ASSERT_TRUE(waitFor([&] { return !page.showsPlaceholder() && page.admins().size() == 1; }));
  EXPECT_EQ(page.admins()[0]->user().userid(), "a1");
  page.addButton()->clicked();
  EXPECT_EQ(container_->get(chat::chatInfoSubPanelProvider)->get(), chat::kSubPanelSelectMember);
  // The button works as a switch: a second click clears the sub panel key again.
  page.addButton()->clicked();
  EXPECT_EQ(container_->get(chat::chatInfoSubPanelProvider)->get(), "");

  fillSharedList();
  // The rows have to be laid out before their remove buttons can be looked up; a missing one gives
  // null.
  uitest::settle();
  Gtk::Button* remove = page.removeButton(0);
  ASSERT_NE(remove, nullptr);
  snap(*host_, "admin_list");
  remove->clicked();
  EXPECT_EQ(dialogText(), "确认移除 阿管 的管理员身份 ?");
  confirmDialog();
  EXPECT_TRUE(waitToast("移除成功"));
  // Removal is the same request as a change of level, with userLevel 0.
  EXPECT_EQ(lastJson(standin::kManageSettingPath),
            (nlohmann::json{{"groupId", kGroup}, {"userId", "a1"}, {"userLevel", 0}}));
  EXPECT_TRUE(waitFor([&] { return page.admins().empty(); }));
  EXPECT_TRUE(sharedListEmptied());
}

}  // namespace
