// The sender card against the stand-in: where it opens, what it shows for friends, bots and
// system senders, its boards, its action icon and a load that fails.
#include "core/proto/bot.pb.h"
#include "core/proto/user.pb.h"
#include "features/chat/chat_info.h"
#include "features/chat/user_boards.h"
#include "features/chat/views/sender_card.h"
#include "features/community/api.h"
#include "features/contacts/address_book_holders.h"
#include "tests/features/chat/record_bubbles/record_env.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_contacts.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"

namespace {

constexpr char kBoardsPath[] = "v1/community/ba/list-by-create";
constexpr char kApplyPath[] = "v1/friend/apply";

// An empty list and no value mean different things: the service answered without boards, or the
// request failed. An entry with no id gets 0, and a blank or missing name becomes 未知板块, so
// {"id":9} turns into {9, 未知板块}.
TEST(CreatedBoards, FromTheAnswer) {
  using Boards = std::vector<chat::CreatedBoard>;
  EXPECT_EQ(chat::createdBoardsFromAnswer(
                R"({"code":1,"data":{"ba":[{"id":7,"name":"摄影"},{"name":""},{"id":9}]}})"),
            (Boards{{7, "摄影"}, {0, "未知板块"}, {9, "未知板块"}}));
  EXPECT_EQ(chat::createdBoardsFromAnswer(R"({"code":0,"msg":"no","data":{"ba":[{"id":1}]}})"),
            Boards{});  // another code: an empty list
  EXPECT_EQ(chat::createdBoardsFromAnswer(R"({"code":1,"data":null})"), Boards{});
  EXPECT_FALSE(chat::createdBoardsFromAnswer(""));  // a failed request: no value
  EXPECT_FALSE(chat::createdBoardsFromAnswer("<html>"));
}

class SenderCardTest : public recordtest::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    // The skip in the base only leaves the base's SetUp. Going on would use the container that was
    // not created.
    if (IsSkipped()) return;
    info_ = std::make_unique<standin::ChatInfoStandin>(*service_);
    contacts_ = std::make_unique<standin::ContactsStandin>(*service_);
    contacts_->setAddressBook(standin::addressBookOf({{"u-friend", "老同学"}}, {}, {}));
    chat::boardsByCreatorSlot() = [](std::string id) {
      return community::getBoardsByCreator(std::move(id));
    };
    // No boards by default; a test that wants some registers another answer for the same path
    // before it opens a card.
    service_->onJson("POST", kBoardsPath, {{"ba", nlohmann::json::array()}});
    proto::User2 friendUser;
    friendUser.set_userid("u-friend");
    friendUser.set_nickname("林小北");
    friendUser.mutable_remarks()->set_name("老同学");
    friendUser.set_onlineday(120);
    friendUser.set_isvip(1);
    friendUser.add_medals()->set_name("早期用户");
    friendUser.set_country("浙江");
    info_->putUser(friendUser);
    proto::User2 stranger;
    stranger.set_userid("u-new");
    stranger.set_nickname("陌生人");
    info_->putUser(stranger);
    proto::Bot bot;
    bot.set_botid("b-stop");
    bot.set_botname("停用的机器人");
    bot.set_isstop(1);
    info_->putBot(bot);
    proto::Bot system;
    system.set_botid("sys-1");
    system.set_botname("系统通知");
    info_->putBot(system);
    openChat("g-1", proto::CT_GROUP);
    // The book is fully loaded before any card opens, so whether a sender is a contact is settled
    // from the start and no late load disturbs the request counts.
    auto book = container_->get(contacts::addressBookProvider);
    core::blockOn(book->future());
  }
  void TearDown() override {
    chat::closeSenderCard();
    chat::boardsByCreatorSlot() = {};
    info_.reset();
    contacts_.reset();
    RecordTest::TearDown();
  }

  // Opens the card of a message by `senderId` with the pointer at (x, y) of the window.
  chat::SenderCard* open(const std::string& senderId, proto::SenderType type,
                         const std::string& position, int x = 360, int y = 80) {
    core::MessageItem m = message("m-" + senderId, proto::CONTENT_TYPE_TEXT, position);
    m.senderId = senderId;
    m.senderType = type;
    // showSenderCard is given screen coordinates, so the window's origin is added. With the window
    // at (100, 50), the default point (360, 80) becomes (460, 130).
    int ox = 0, oy = 0;
    window_->window().get_window()->get_origin(ox, oy);
    chat::showSenderCard(*container_, *box_, ox + x, oy + y, m);
    uitest::settle();
    auto route = chat::senderCardEntry();
    // Null when no card was opened; callers have to check before they use the result.
    if (!route) return nullptr;
    // The route's content is the layer around the card, not the card itself, so the card is looked
    // up inside it.
    return dynamic_cast<chat::SenderCard*>(uitest::findWidget(
        *route->content(), [](Gtk::Widget& w) { return dynamic_cast<chat::SenderCard*>(&w); }));
  }
  // The skeleton stands in for the content while the sender loads, so its absence marks the end of
  // loading. False means the wait ran out.
  static bool loaded(chat::SenderCard& card) {
    return testsupport::runLoopUntil([&] { return !card.skeleton(); });
  }
  // The card's left and right edge in the window.
  std::pair<int, int> edges(chat::SenderCard& card) {
    // The card's own (0, 0) translated into the window is its left edge, and adding the width
    // gives the right one. A card at 360 that is 300 wide has the edges 360 and 660.
    int x = 0, y = 0;
    card.translate_coordinates(window_->window(), 0, 0, x, y);
    return {x, x + card.get_allocated_width()};
  }

  std::unique_ptr<standin::ChatInfoStandin> info_;
  std::unique_ptr<standin::ContactsStandin> contacts_;
};

TEST_F(SenderCardTest, OpensBesideThePointerBySideAndShowsTheRemark) {
  // The pointer is at x = 360, the middle of the 720 px window, so there is room on both sides.
  // For a "left" message the card starts at the pointer; for a "right" one, further down, it ends
  // there.
  chat::SenderCard* left = open("u-friend", proto::SENDER_TYPE_USER, "left");
  ASSERT_NE(left, nullptr);
  ASSERT_TRUE(loaded(*left));
  // The layer places the card once laid out, which may take more than one turn when busy.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return edges(*left).first == 360; }))
      << edges(*left).first;
  EXPECT_NE(uitest::findLabel(*left, "老同学"), nullptr);
  // The remark replaces the nickname instead of standing beside it.
  EXPECT_EQ(uitest::findLabel(*left, "林小北"), nullptr);
  EXPECT_NE(uitest::findLabel(*left, "ID：u-friend"), nullptr);
  EXPECT_NE(uitest::findLabel(*left, "早期用户"), nullptr);
  EXPECT_NE(uitest::findLabel(*left, "在线天数"), nullptr);
  EXPECT_EQ(uitest::findLabel(*left, "Ta的板块："), nullptr);  // no boards
  // The first card has to be gone before the next opens, because open() takes whatever card the
  // current entry holds.
  chat::closeSenderCard();
  uitest::settle();

  chat::SenderCard* right = open("u-friend", proto::SENDER_TYPE_USER, "right");
  ASSERT_NE(right, nullptr);
  ASSERT_TRUE(loaded(*right));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return edges(*right).second == 360; }))
      << edges(*right).second;
}

TEST_F(SenderCardTest, StoppedBotsAndSystemSenders) {
  chat::SenderCard* bot = open("b-stop", proto::SENDER_TYPE_BOT, "left");
  ASSERT_NE(bot, nullptr);
  ASSERT_TRUE(loaded(*bot));
  EXPECT_NE(uitest::findLabel(*bot, "ID：b-stop（已停用）"), nullptr);
  EXPECT_EQ(uitest::findLabel(*bot, "在线天数"), nullptr);
  EXPECT_NE(bot->actionIcon(), nullptr);
  chat::closeSenderCard();
  uitest::settle();

  chat::SenderCard* system = open("sys-1", proto::SENDER_TYPE_SYSTEM, "left");
  ASSERT_NE(system, nullptr);
  ASSERT_TRUE(loaded(*system));
  EXPECT_NE(uitest::findLabel(*system, "系统通知"), nullptr);
  EXPECT_EQ(system->actionIcon(), nullptr);
  const auto asked = info_->requestedIds(standin::InfoKind::bot);
  EXPECT_NE(std::find(asked.begin(), asked.end(), "sys-1"), asked.end());  // loaded as a bot
}

TEST_F(SenderCardTest, BoardsShowUnderTheirLabelAndAFailedLoadSaysSo) {
  // Replaces the empty default from SetUp. The second board has a blank name, so the fallback name
  // is checked on screen as well.
  service_->onJson("POST", kBoardsPath,
                   {{"ba", {{{"id", 7}, {"name", "摄影"}}, {{"name", ""}}}}});
  chat::SenderCard* card = open("u-new", proto::SENDER_TYPE_USER, "left");
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return uitest::findLabel(*card, "Ta的板块：") != nullptr; }));
  EXPECT_NE(uitest::findLabel(*card, "摄影"), nullptr);
  EXPECT_NE(uitest::findLabel(*card, "未知板块"), nullptr);
  const auto sent = service_->requestsTo(kBoardsPath);
  ASSERT_FALSE(sent.empty());
  // Compares the whole body, so an additional key would fail as much as a wrong id.
  EXPECT_EQ(nlohmann::json::parse(sent.back().body), (nlohmann::json{{"userId", "u-new"}}));
  chat::closeSenderCard();
  uitest::settle();

  // Only user lookups go offline. The id is one that no earlier card used, so nothing already
  // loaded can take the place of the failed request.
  info_->setOffline(standin::InfoKind::user, true);
  chat::SenderCard* failed = open("u-gone", proto::SENDER_TYPE_USER, "left");
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return failed->failed(); }));
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*failed, "加载失败，请稍后重试"), nullptr);
}

TEST_F(SenderCardTest, TheActionAddsAStrangerAndOpensAContactsChat) {
  service_->onJson("POST", kApplyPath, nullptr);
  chat::SenderCard* stranger = open("u-new", proto::SENDER_TYPE_USER, "left");
  ASSERT_NE(stranger, nullptr);
  ASSERT_TRUE(loaded(*stranger));
  ASSERT_NE(stranger->actionIcon(), nullptr);
  // Taken after the book was loaded in SetUp, so a larger count later can only come from a new
  // request for it.
  const std::size_t booksBefore = contacts_->sentHashes().size();
  uitest::clickMiddle(*stranger->actionIcon());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasted("申请成功"); }));
  const auto sent = service_->requestsTo(kApplyPath);
  // Exactly one request: a single click must not apply twice.
  ASSERT_EQ(sent.size(), 1u);
  const auto body = nlohmann::json::parse(sent[0].body);
  // The application names the sender, not g-1, the group in which the card was opened.
  EXPECT_EQ(body["chatId"], "u-new");
  EXPECT_EQ(body["chatType"], 1);
  EXPECT_EQ(body["remark"], "");
  // The address book is asked for again.
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return contacts_->sentHashes().size() > booksBefore; }));
  chat::closeSenderCard();
  uitest::settle();

  // The answer is in place before the action, because opening the chat sends this request.
  service_->onJson("POST", "v1/conversation/sort-change", nullptr);
  chat::SenderCard* contact = open("u-friend", proto::SENDER_TYPE_USER, "left");
  ASSERT_NE(contact, nullptr);
  ASSERT_TRUE(loaded(*contact));
  contact->onSenderCardAction();
  // Checked without running the loop in between, so the action itself has to close the card.
  EXPECT_EQ(chat::senderCardEntry(), nullptr);
  // Opening the chat by id starts with moving it to the top of the list on the service.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !service_->requestsTo("v1/conversation/sort-change").empty(); }));
  const auto moved = nlohmann::json::parse(service_->requestsTo("v1/conversation/sort-change")[0].body);
  // value() gives an empty string when the key is missing, so a wrong body fails the comparison
  // instead of throwing.
  EXPECT_EQ(moved.value("userId", ""), "u-friend");
}

TEST_F(SenderCardTest, APressAroundTheCardClosesIt) {
  // The card opens at (100, 100), which leaves the layer's upper left corner free for the press at
  // (20, 20): inside the layer but outside the card.
  chat::SenderCard* card = open("u-friend", proto::SENDER_TYPE_USER, "left", 100, 100);
  ASSERT_NE(card, nullptr);
  auto route = chat::senderCardEntry();
  ASSERT_NE(route, nullptr);
  uitest::clickAt(*route->content(), 20, 20);
  uitest::settle();
  EXPECT_EQ(chat::senderCardEntry(), nullptr);
}

}  // namespace
