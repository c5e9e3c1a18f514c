// Adding by ID: the lookups of each kind, the card's views and rows, its remark and
// "进入聊天" rules, the answers to an application, and a refusal from the dialog and from
// a link's card.
#include <algorithm>

#include "core/async/launch.h"
#include "features/contacts/pages/add_friend_dialog.h"
#include "features/contacts/pages/add_target.h"
#include "tests/features/contacts/pages/pages_test_env.h"

namespace pagestest {
namespace {

using contacts::AddTargetResult;
using contacts::AddTargetView;

// Sets up what can be found: some groups, one bot and one user. The tests add their own address
// book and apply answers, then go in either through the dialog or straight to the card, and judge
// the result by the requests recorded and the dialogs left open.
class AddFriendTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    if (IsSkipped()) return;
    lookups_->setGroups(findableGroups());
    lookups_->setBots({{"b-new", "汇率助手", "查询汇率", ""}});
    putUser("u-new", "苏晴", "前端工程师");
  }

  // Runs a lookup to its end without any widget. The info it returns can be checked directly or
  // handed to showAddFriendInfoPage as the result of a search.
  contacts::AddTargetLookup lookup(proto::ChatType kind, const std::string& text) {
    return core::blockOn(contacts::lookupAddTarget(kind, text));
  }

  // Searches the dialog opened last, and gives null if none is open or it holds no
  // AddFriendDialog.
  contacts::AddFriendDialog* openDialog() {
    contacts::showAddFriendDialog(*container_, *overlay_);
    uitest::settle();
    auto open = dialogs();
    if (open.empty()) return nullptr;
    std::vector<contacts::AddFriendDialog*> found;
    collect(*open.back()->content(), found);
    return found.empty() ? nullptr : found.front();
  }
};

TEST_F(AddFriendTest, LookupsOfEachKindBuildTheCardsInformation) {
  const auto user = lookup(proto::CT_P2P, "u-new");
  EXPECT_FALSE(user.refused);
  // The whole object is compared, so an extra key would fail as well: a user's info carries no
  // always_agree.
  EXPECT_EQ(
      user.info,
      (nlohmann::json{
          {"nickname", "苏晴"}, {"avatar_url", ""}, {"id", "u-new"}, {"desc", "前端工程师"}}));
  const auto bot = lookup(proto::CT_BOT, "b-new");
  EXPECT_EQ(
      bot.info,
      (nlohmann::json{
          {"nickname", "汇率助手"}, {"avatar_url", ""}, {"id", "b-new"}, {"desc", "查询汇率"}}));
  EXPECT_EQ(contacts::addTargetViewOf(bot.info), AddTargetView::single);

  const auto byId = lookup(proto::CT_GROUP, "g-pass");
  EXPECT_EQ(contacts::addTargetViewOf(byId.info), AddTargetView::single);
  EXPECT_EQ(contacts::infoNumber(byId.info, "always_agree"), 1);
  EXPECT_EQ(contacts::infoText(byId.info, "id_keyword"), "");  // written, empty

  // Found by passphrase, the group has no id_keyword key at all, where a match by ID had it empty.
  // The text typed is then not an ID, so singleTargetId must turn the passphrase into "g-pass".
  const auto byPassphrase = lookup(proto::CT_GROUP, "口令一");
  EXPECT_EQ(contacts::infoText(byPassphrase.info, "id"), "g-pass");
  EXPECT_FALSE(byPassphrase.info.contains("id_keyword"));
  EXPECT_EQ(contacts::singleTargetId("口令一", byPassphrase.info), "g-pass");

  // "g-open" is the ID of one group and the passphrase of another, so both come back. The ID match
  // is the first row with its last field false; the passphrase match, g-b, is the second with
  // true, and each row keeps its own always_agree, 1 and 0.
  const auto both = lookup(proto::CT_GROUP, "g-open");
  EXPECT_EQ(contacts::addTargetViewOf(both.info), AddTargetView::list);
  EXPECT_EQ(contacts::buildAddTargetResults(both.info),
            (std::vector<AddTargetResult>{{"骑行俱乐部", "", "g-open", "周末骑行", 1, false},
                                          {"咖啡社", "", "g-b", "入群需审核", 0, true}}));

  // For groups, finding nothing is an answer with empty info and no refusal. The unknown bot below
  // is refused with a message instead.
  const auto none = lookup(proto::CT_GROUP, "没有这个群");
  EXPECT_FALSE(none.refused);
  EXPECT_TRUE(none.info.empty());
  EXPECT_EQ(contacts::addTargetViewOf(none.info), AddTargetView::empty);

  const auto unknownBot = lookup(proto::CT_BOT, "b-none");
  EXPECT_TRUE(unknownBot.refused);
  EXPECT_EQ(unknownBot.message, standin::kBotNotFound);
  // A text is sent as typed, an empty one too.
  lookup(proto::CT_GROUP, "");
  EXPECT_EQ(lookups_->groupTexts().back(), "");
}

TEST(AddTargetResults, KeywordRowFallsBackToTheIdRowsValues) {
  const nlohmann::json info = {
      {"nickname", "甲"},       {"avatar_url", "a.png"}, {"id", "1"},
      {"desc", "简介甲"},       {"always_agree", 1},     {"id_keyword", "2"},
      {"nickname_keyword", ""}, {"desc_keyword", ""}};
  // The second row has an ID of its own, "2". Its name and description are empty and its avatar
  // and flag are missing, so those four are taken from the first row: "甲", "a.png", "简介甲" and 1.
  const auto rows = contacts::buildAddTargetResults(info);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (AddTargetResult{"甲", "a.png", "2", "简介甲", 1, true}));
  // Wrong types read as empty, never throw.
  const nlohmann::json odd = {{"nickname", 5}, {"id", nullptr}, {"always_agree", "1"}};
  // The number 5 becomes the text "5", the null ID becomes "", and the flag given as the text "1"
  // counts as 0. There is no id_keyword, so a single row is built.
  EXPECT_EQ(contacts::buildAddTargetResults(odd),
            (std::vector<AddTargetResult>{{"5", "", "", "", 0, false}}));
}

TEST_F(AddFriendTest, BothMatchesShowTwoRowsAndTheBadgedRowAppliesWithItsOwnId) {
  answerApply(1, "申请已发送");
  auto* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->idField().get_placeholder_text(), "请输入用户ID");
  // The kinds go by index: 0 is a user, 1 a group and 2 a bot. The choice also changes the field's
  // placeholder, and the buttons exclude one another.
  dialog->kindButton(1).clicked();
  EXPECT_EQ(dialog->kind(), proto::CT_GROUP);
  EXPECT_TRUE(dialog->kindButton(1).get_active());
  EXPECT_FALSE(dialog->kindButton(0).get_active());
  EXPECT_EQ(dialog->idField().get_placeholder_text(), "请输入群ID、群口令");
  dialog->idField().set_text("g-open");
  buttonsLabelled(*dialog, "搜索").front()->clicked();
  ASSERT_TRUE(waitForCardView(AddTargetView::list));
  EXPECT_EQ(dialogs().size(), 1u) << "the dialog closed before the card opened";
  auto texts = labelTexts(*card());
  // Two rows are shown but one badge, so the row found by ID does not carry it.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "口令"), 1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "ID：g-b"), texts.end());
  ASSERT_NE(card()->remarkField(), nullptr);
  // One remark field serves both rows; its text goes out with whichever row is applied for.
  card()->remarkField()->set_text("想加入");
  auto adds = buttonsLabelled(*card(), "添 加");
  ASSERT_EQ(adds.size(), 2u);
  // The second row is the passphrase match, so the application must name g-b, although "g-open"
  // was typed.
  adds[1]->clicked();
  ASSERT_TRUE(waitForToast("请求已发送"));
  // The parsed comparison proves there was exactly one application but cannot see the order of its
  // keys, so the raw body is compared as well.
  EXPECT_EQ(
      applies(),
      (std::vector<nlohmann::json>{{{"chatId", "g-b"}, {"chatType", 2}, {"remark", "想加入"}}}));
  // Keys in this order on the wire.
  EXPECT_EQ(service_->requestsTo(kApplyPath).front().body,
            R"({"chatId":"g-b","chatType":2,"remark":"想加入"})");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dialogs().empty(); }));
}

TEST_F(AddFriendTest, AGroupFoundByPassphraseIsJoinedAndOpenedByItsId) {
  // The answer has to be this very message: together with the group's always_agree of 1 it is what
  // leads on to the chat, as the cases in ApplyAnswersPerKind show.
  answerApply(1, contacts::kJoinedGroupMessage);
  conversations_->setConversations({standin::conversationEntry("c-first", proto::CT_P2P, "第一"),
                                    standin::conversationEntry("g-pass", proto::CT_GROUP, "硬件")});
  auto found = lookup(proto::CT_GROUP, "口令一");
  // The page gets the passphrase as its text, so the ID on the card and in the application can
  // come only from the info found.
  contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_GROUP, "口令一", found.info);
  ASSERT_TRUE(waitForCardView(AddTargetView::single));
  auto texts = labelTexts(*card());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "ID：g-pass"), texts.end());
  EXPECT_EQ(card()->remarkField(), nullptr) << "anyone may join: no remark";
  buttonsLabelled(*card(), "添 加").front()->clicked();
  ASSERT_TRUE(waitForToast(contacts::kJoinedGroupMessage));
  EXPECT_EQ(applies().front()["chatId"], "g-pass");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !conversations_->sortChanges().empty(); }));
  EXPECT_EQ(conversations_->sortChanges(), std::vector<std::string>{"g-pass"});
}

TEST_F(AddFriendTest, NoMatchOpensAnEmptyCardThatLooksTheTextUpAgain) {
  auto* dialog = openDialog();
  dialog->selectKind(1);
  dialog->idField().set_text("无此群");
  buttonsLabelled(*dialog, "搜索").front()->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return card() != nullptr; }));
  // Two lookups are due: the dialog's search sends the first, and the card, handed an empty info,
  // sends the second. The view is checked after that, so the empty card is its final state and not
  // a passing one.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lookups_->groupTexts().size() == 2; }));
  testsupport::drainLoop();
  EXPECT_EQ(card()->view(), AddTargetView::empty);
  EXPECT_TRUE(labelTexts(*card()).empty());
  EXPECT_TRUE(buttonsLabelled(*card(), "添 加").empty());
}

TEST_F(AddFriendTest, ARefusalKeepsTheDialogAndClosesALinksCard) {
  auto* dialog = openDialog();
  dialog->selectKind(2);
  dialog->idField().set_text("b-none");
  buttonsLabelled(*dialog, "搜索").front()->clicked();
  ASSERT_TRUE(waitForToast(standin::kBotNotFound));
  // Drained before the dialog is counted, so a close that comes late after the toast would be
  // noticed.
  testsupport::drainLoop();
  ASSERT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(dialog->idField().get_text(), "b-none");
  // Closed so that the later waits for no open dialogs speak of the link's card alone.
  dialogs().front()->pop();
  testsupport::drainLoop();

  // A link's card (the slot the link opener calls) looks up and closes on a refusal.
  lookups_->setGroupRefusal(proto::CS_GROUP_NOT_FOUND, "群不存在");
  ASSERT_TRUE(app::shellSlots().addFriendInfoPage);
  app::shellSlots().addFriendInfoPage(proto::CT_GROUP, "g-x", &window_->window());
  ASSERT_TRUE(waitForToast("群不存在"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dialogs().empty(); }));
  // A card with an empty id and no information looks nothing up.
  contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_GROUP, "");
  testsupport::drainLoop();
  // The one text recorded is "g-x" from the link's card. The bot search was no group lookup, and
  // the card opened with an empty ID added none.
  EXPECT_EQ(lookups_->groupTexts().size(), 1u);
  EXPECT_EQ(card()->view(), AddTargetView::empty);
}

TEST(AddTargetRules, RemarkFieldShowsForStrangersThatAreNotOpenGroupsOrBots) {
  struct Case {
    proto::ChatType kind;
    nlohmann::json info;
    bool inBook;
    bool shows;
  };
  // For a user the address book decides. A bot never gets the field, as there is nobody to read a
  // remark. A group hides it when always_agree is 1 and shows it when the flag is 0 or missing.
  const Case cases[] = {
      {proto::CT_P2P, {{"id", "u"}}, false, true},
      {proto::CT_P2P, {{"id", "u"}}, true, false},
      {proto::CT_BOT, {{"id", "b"}}, false, false},
      {proto::CT_GROUP, {{"id", "g"}, {"always_agree", 1}}, false, false},
      {proto::CT_GROUP, {{"id", "g"}, {"always_agree", 0}}, false, true},
      {proto::CT_GROUP, {{"id", "g"}}, false, true},  // a community card has no flag
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contacts::singleViewShowsRemark(c.kind, c.info, c.inBook), c.shows)
        << c.kind << " " << c.info.dump() << " " << c.inBook;
  }
}

TEST_F(AddFriendTest, TargetsInTheAddressBookOfferTheirChatInstead) {
  setBook({{"u-new", "苏晴"}}, {{"g-open", "骑行俱乐部"}}, {});
  // No info is passed, so the card looks "u-new" up by itself before it shows the single view.
  contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_P2P, "u-new");
  ASSERT_TRUE(waitForCardView(AddTargetView::single));
  testsupport::drainLoop();
  EXPECT_EQ(card()->remarkField(), nullptr);
  auto enter = buttonsLabelled(*card(), "进入聊天");
  // The chat button takes the place of the add button; the two are not shown together for one
  // target.
  ASSERT_EQ(enter.size(), 1u);
  EXPECT_TRUE(buttonsLabelled(*card(), "添 加").empty());
  enter.front()->clicked();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dialogs().empty(); }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !conversations_->sortChanges().empty(); }));
  EXPECT_EQ(conversations_->sortChanges(), std::vector<std::string>{"u-new"});
  // Entering the chat of a known contact must not send an application.
  EXPECT_TRUE(applies().empty());

  // The list view keeps its remark while one of its two groups is not in the book; both in
  // the book, it has none.
  auto both = lookup(proto::CT_GROUP, "g-open");
  contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_GROUP, "g-open", both.info);
  ASSERT_TRUE(waitForCardView(AddTargetView::list));
  testsupport::drainLoop();
  EXPECT_NE(card()->remarkField(), nullptr);
  // g-open is in the book and offers its chat, while g-b still has to be applied for, which is why
  // the remark stays.
  EXPECT_EQ(buttonsLabelled(*card(), "进入聊天").size(), 1u);
  // The book changes while the card is open, and the card must follow without being reopened: the
  // second row turns to the chat button and the remark goes.
  setBook({{"u-new", "苏晴"}}, {{"g-open", "骑行俱乐部"}, {"g-b", "咖啡社"}}, {});
  testsupport::drainLoop();
  EXPECT_EQ(card()->remarkField(), nullptr);
  EXPECT_EQ(buttonsLabelled(*card(), "进入聊天").size(), 2u);
}

TEST(AddTargetRules, ApplyAnswersPerKind) {
  struct Case {
    proto::ChatType kind;
    int alwaysAgree;
    std::string answer;
    bool closes;
    std::string toast;
    std::string opens;
  };
  // A group's chat opens only with a flag of 1 and exactly the joined message: one trailing space,
  // or a flag of 0, gives the general toast and no chat. A user gets that toast even with the same
  // message. A bot's success opens its chat whatever the message. Code 0 keeps the card and shows
  // the server's words; text that is not JSON, or a code given as the text "1", keeps it silently.
  const Case cases[] = {
      {proto::CT_P2P, 0, R"({"code":1,"msg":"已成功进入群聊"})", true, "请求已发送", ""},
      {proto::CT_GROUP, 1, R"({"code":1,"msg":"已成功进入群聊"})", true, "已成功进入群聊", "x"},
      {proto::CT_GROUP, 1, R"({"code":1,"msg":"已成功进入群聊 "})", true, "请求已发送", ""},
      {proto::CT_GROUP, 0, R"({"code":1,"msg":"已成功进入群聊"})", true, "请求已发送", ""},
      {proto::CT_BOT, 0, R"({"code":1,"msg":"ok"})", true, "添加成功", "x"},
      {proto::CT_P2P, 0, R"({"code":0,"msg":"对方拒绝"})", false, "对方拒绝", ""},
      {proto::CT_P2P, 0, "不是 JSON", false, "", ""},
      {proto::CT_P2P, 0, R"({"code":"1"})", false, "", ""},
  };
  for (const Case& c : cases) {
    // "x" stands for the target's ID, so an expected "x" means that the target's chat is to be
    // opened and "" that none is.
    const auto out = contacts::addTargetApplyOutcome(c.kind, c.alwaysAgree, "x", c.answer);
    EXPECT_EQ(out.closeCard, c.closes) << c.answer;
    EXPECT_EQ(out.toast, c.toast) << c.answer;
    EXPECT_EQ(out.openChatId, c.opens) << c.answer;
  }
  // Each row of the list view is judged by its own group's flag; a card without the flag
  // (a community card) never counts as open.
  const nlohmann::json both = {
      {"id", "a"}, {"always_agree", 0}, {"id_keyword", "b"}, {"always_agree_keyword", 1}};
  // The ID picks the flag: "a" matches id and reads always_agree, 0, while "b" matches id_keyword
  // and reads always_agree_keyword, 1.
  EXPECT_EQ(contacts::targetAlwaysAgree(both, "a"), 0);
  EXPECT_EQ(contacts::targetAlwaysAgree(both, "b"), 1);
  EXPECT_EQ(contacts::targetAlwaysAgree({{"id", "c"}}, "c"), 0);
}

TEST_F(AddFriendTest, ARefusedApplicationKeepsTheCardAndItsRemark) {
  answerApply(0, "对方拒绝添加");
  contacts::showAddFriendInfoPage(*container_, *overlay_, proto::CT_P2P, "u-new");
  ASSERT_TRUE(waitForCardView(AddTargetView::single));
  ASSERT_NE(card()->remarkField(), nullptr);
  card()->remarkField()->set_text("你好");
  buttonsLabelled(*card(), "添 加").front()->clicked();
  ASSERT_TRUE(waitForToast("对方拒绝添加"));
  // Work still queued after the toast gets its turn first, so a card that closed late would be
  // caught. The remark must survive too, letting the user try again without retyping it.
  testsupport::drainLoop();
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(card()->remarkField()->get_text(), "你好");
}

}  // namespace
}  // namespace pagestest
