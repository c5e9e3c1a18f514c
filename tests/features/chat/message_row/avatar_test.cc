// The avatar of a row: its menu in groups by the sender and the group's settings, the tap
// that opens the sender card, waiting for the address book, and the menu's actions.

#include "core/async/launch.h"
#include "core/imagecache/image_cache.h"
#include "features/chat/group_bots.h"
#include "features/contacts/address_book_holders.h"
#include "tests/features/chat/message_row/row_test_env.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/freed_watch.h"
#include "ui/images/memory_cache.h"
#include "ui/images/network_image_view.h"

namespace {

using chat::ChatInfo;
using rowtest::kGroupId;
using standin::BookEntry;
using Titles = std::vector<std::string>;

// An empty image cache of its own (disk and decoded pictures) while it lives.
struct FreshImageCache {
  // The members are made before this body runs, so `dir` is ready although it is declared last.
  // Both levels are emptied together: a picture left in either one could be shown without any
  // request, and a test that counts downloads would then see none.
  FreshImageCache() {
    core::ImageCacheOptions options;
    options.directory = dir.file("images");
    core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(options));
    ui::decodedImageCache().clear();
  }
  // This body runs before `dir` is destroyed, so the manager is let go of while the directory
  // object still exists. The shared slot is left null; a manager that was set before this object
  // is not put back.
  ~FreshImageCache() {
    core::setImageCacheManager(nullptr);
    ui::decodedImageCache().clear();
  }
  testsupport::TempDir dir;
};

class AvatarTest : public rowtest::MessageRowTest {
 protected:
  // The address book holds the friend "u-friend" and the bot "b-friend"; the group has the
  // bots "b-group" and "b-friend".
  void SetUp() override {
    rowtest::MessageRowTest::SetUp();
    // A skip in the base set-up returns only from that function, so it has to be asked about again
    // here. Without this line a skipped test would go on to use what the base did not set up.
    if (IsSkipped()) return;
    contacts_->setAddressBook(standin::addressBookOf({{"u-friend", "好友"}}, {{kGroupId, "群"}},
                                                     {{"b-friend", "常用机器人"}}));
    // The bot b-friend is in the address book as well as among the group's bots, so a test can
    // tell which of the two decides its menu. b-group is only in the group.
    bots_->setBots(kGroupId, {{"b-group", "群机器人"}, {"b-friend", "常用机器人"}});
  }

  // Opening the group again within one test publishes the new setting for the same chat id, which
  // is how the menu test goes from 0 to 1.
  void openGroup(int blockFriends) {
    ChatInfo info;
    info.blockFriends = blockFriends;
    openChat(kGroupId, proto::CT_GROUP, info);
  }

  // The menu of a left row of `senderId` once the address book and the bots are loaded.
  Titles menuOf(const std::string& senderId) {
    auto* r = row(message("m-" + senderId, "left", senderId, "成员"));
    EXPECT_TRUE(avatarShown(*r));
    // isLoadedGroupBot answers false until the list has come, so a menu opened before the value
    // phase could treat b-group as a person and offer 添加好友.
    auto bots = container_->get(chat::groupBotsProvider, kGroupId);
    EXPECT_TRUE(
        testsupport::runLoopUntil([&] { return bots->state().phase == core::AsyncPhase::value; }));
    uitest::settle();
    Titles titles = menuTitles(*r->avatar());
    clear();
    return titles;
  }
};

// The address book decides first: a sender found there gets 聊天, bot or not. Otherwise a bot gets
// 添加机器人 even at setting 1, while a person gets 添加好友 only at setting 0. A person outside the book
// at setting 1 or 2 is therefore left with @Ta alone.
TEST(AvatarMenu, TitlesBySenderAndGroupSetting) {
  struct Case {
    bool bot;
    bool inBook;
    int blockFriends;
    Titles titles;
  };
  const Case cases[] = {
      {true, false, 0, {"@Ta", "添加机器人"}},
      {true, true, 0, {"@Ta", "聊天"}},
      {true, false, 1, {"@Ta", "添加机器人"}},
      {false, false, 0, {"@Ta", "添加好友"}},
      {false, true, 0, {"@Ta", "聊天"}},
      {false, false, 1, {"@Ta"}},
      {false, false, 2, {"@Ta"}},
      {false, true, 2, {"@Ta", "聊天"}},
  };
  for (const Case& c : cases) {
    // The three inputs are printed side by side, so 001 in a failure stands for a person outside
    // the address book with the setting at 1.
    EXPECT_EQ(chat::avatarMenuTitles(c.bot, c.inBook, c.blockFriends), c.titles)
        << c.bot << c.inBook << c.blockFriends;
  }
}

TEST_F(AvatarTest, GroupMenusFollowTheAddressBookAndTheGroupsBots) {
  openGroup(0);
  EXPECT_EQ(menuOf("u-other"), (Titles{"@Ta", "添加好友"}));
  EXPECT_EQ(menuOf("u-friend"), (Titles{"@Ta", "聊天"}));
  EXPECT_EQ(menuOf("b-group"), (Titles{"@Ta", "添加机器人"}));
  EXPECT_EQ(menuOf("b-friend"), (Titles{"@Ta", "聊天"}));
  // Going to 1 takes an entry away from the stranger only; the friend and the bot keep both of
  // theirs.
  openGroup(1);
  EXPECT_EQ(menuOf("u-other"), (Titles{"@Ta"}));
  EXPECT_EQ(menuOf("u-friend"), (Titles{"@Ta", "聊天"}));
  EXPECT_EQ(menuOf("b-group"), (Titles{"@Ta", "添加机器人"}));
  // Seven menus were opened, four at setting 0 and three at setting 1, yet the service was asked
  // for one list. The provider keeps the list per group id, and a changed setting does not make it
  // load again.
  EXPECT_EQ(bots_->askedGroups(), (std::vector<std::string>{kGroupId}));  // loaded once
}

TEST_F(AvatarTest, OutsideGroupsThePictureHasNoMenu) {
  openChat("u2", proto::CT_P2P);
  auto* r = row(message("m1", "left", "u2", "王五"));
  ASSERT_NE(r->avatar()->picture(), nullptr);  // at once: no address book to wait for
  // There is no region at all, not one with an empty menu, so a caller of menuRegion() has to
  // expect null outside groups.
  EXPECT_EQ(r->avatar()->menuRegion(), nullptr);
  EXPECT_EQ(r->avatar()->get_allocated_width(), chat::kAvatarSize);
}

// Just one pairing stops the tap in a group: setting 1 on a left row. Setting 2 removes 添加好友 from
// the menu but still lets the card open, so the menu and the tap cannot share one comparison of
// the setting.
TEST_F(AvatarTest, BlockFriendsOneStopsTheCardTapOnOthersOnly) {
  struct Case {
    int blockFriends;
    const char* position;
    bool opens;
  };
  const Case cases[] = {
      {1, "left", false}, {1, "right", true}, {2, "left", true}, {0, "left", true}};
  for (const Case& c : cases) {
    openGroup(c.blockFriends);
    // The cases share the message id m1, so an entry left by one case would look like the answer
    // to the next.
    asked_.clear();
    auto* r = row(message("m1", c.position, "u-other", "成员"));
    ASSERT_TRUE(avatarShown(*r));
    pressAvatar(*r);
    EXPECT_EQ(asked_, c.opens ? Titles{"card m1"} : Titles{})
        << c.blockFriends << " " << c.position;
    clear();
  }
  // Outside groups the setting does not apply.
  ChatInfo info;
  info.blockFriends = 1;
  openChat("u2", proto::CT_P2P, info);
  asked_.clear();
  pressAvatar(*row(message("m2", "left", "u2", "王五")));
  EXPECT_EQ(asked_, (Titles{"card m2"}));
}

TEST_F(AvatarTest, GroupAvatarsAppearOnceTheAddressBookHasAValue) {
  // Set before the rows are built, so that the first checks below run while the address book is
  // still loading.
  contacts_->setDelay(std::chrono::milliseconds(300));
  openGroup(0);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* r = Gtk::make_managed<chat::MessageRow>(*container_,
                                                message("m1", "left", "u-friend", "好友"), 0);
  auto* own =
      Gtk::make_managed<chat::MessageRow>(*container_, message("m2", "right", "me", "我"), 1);
  page->pack_start(*r, Gtk::PACK_SHRINK);
  page->pack_start(*own, Gtk::PACK_SHRINK);
  show(*page);
  EXPECT_EQ(r->avatar()->picture(), nullptr);
  // The user's own avatar waits too, although its sender is not one of the address book's entries.
  EXPECT_EQ(own->avatar()->picture(), nullptr);
  int minimum = 0;
  int natural = 0;
  // GTK reports a width of 1 for a widget that has not been given its place yet, so the allocated
  // width could not prove that nothing is reserved. The natural width can be exactly 0.
  r->avatar()->get_preferred_width(minimum, natural);
  EXPECT_EQ(natural, 0);  // no place kept
  ASSERT_TRUE(avatarShown(*r));
  ASSERT_TRUE(avatarShown(*own));
  uitest::settle();
  EXPECT_EQ(r->avatar()->get_allocated_width(), chat::kAvatarSize);
  EXPECT_EQ(menuTitles(*r->avatar()), (Titles{"@Ta", "聊天"}));
}

TEST_F(AvatarTest, APictureBuiltAgainShowsAndTheReplacedOneIsFreed) {
  // Downloaded anew, so the load is still running while the address book comes and goes.
  FreshImageCache images;
  const std::string png = uitest::pngBytes(8, 8, 0xFF0000FF);  // opaque blue
  // The answer takes 300 ms and the address book's second load only 100 ms, so the picture is
  // replaced while its download is still under way.
  service_->on("GET", "avatars/u-friend.png", [png](const standin::RecordedRequest&) {
    return standin::Reply{200, "image/png", png, std::chrono::milliseconds(300)};
  });
  openGroup(0);
  auto m = message("m1", "left", "u-friend", "好友");
  m.avatarUrl = service_->baseUrl() + "avatars/u-friend.png";
  auto* r = row(m);
  ASSERT_TRUE(avatarShown(*r));
  // Goes from the avatar's picture through its frame to the network view inside. A null picture or
  // an unexpected widget gives null at the end, since dynamic_cast passes null on.
  auto stillOf = [](Gtk::Widget* picture) {
    auto* frame = dynamic_cast<Gtk::Bin*>(picture);
    auto* view = frame ? dynamic_cast<ui::NetworkImageView*>(frame->get_child()) : nullptr;
    return view ? view->still() : nullptr;
  };
  ASSERT_NE(stillOf(r->avatar()->picture()), nullptr);
  // The watch has to start now: once the address book is dropped, picture() gives null and the old
  // widget can no longer be reached from the row.
  uitest::FreedWatch replaced(*r->avatar()->picture());

  // A new session drops the address book (the picture goes); its load brings it back (the
  // picture is built anew).
  contacts_->setDelay(std::chrono::milliseconds(100));
  ++core::sessionGeneration;
  // Detached and not waited for, because the next check needs the moment when the book is loading
  // and the row has no picture.
  container_->get(contacts::addressBookProvider)->future().detach();
  EXPECT_EQ(r->avatar()->picture(), nullptr);
  ASSERT_TRUE(avatarShown(*r));
  ui::CachedNetworkImage* still = stillOf(r->avatar()->picture());
  ASSERT_NE(still, nullptr);
  // Either end stops the wait, so a failed download is reported below with its error text and not
  // as a mere timeout.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return still->phase() == ui::CachedNetworkImage::Phase::shown ||
           still->phase() == ui::CachedNetworkImage::Phase::failed;
  }));
  EXPECT_EQ(still->phase(), ui::CachedNetworkImage::Phase::shown) << still->errorText();
  EXPECT_NE(still->image().surface, nullptr);
  // One download, started by the replaced picture and finished for the new one.
  EXPECT_EQ(service_->requestsTo("avatars/u-friend.png").size(), 1u);
  // The last references to the old picture may be held by work still queued in the main loop, so
  // the loop is drained before asking whether it was freed.
  testsupport::drainLoop();
  EXPECT_TRUE(replaced.freed());
}

TEST_F(AvatarTest, AddFriendAndAddBotSendTheRequestAndToastTheAnswer) {
  service_->onJson("POST", "v1/friend/apply", nullptr);
  openGroup(0);
  const chat::AvatarChat group{kGroupId, proto::CT_GROUP, 0};
  chat::onAvatarMenuSelected(*container_, group, {"", "u-other", "成员"}, "添加好友");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasted("申请成功"); }));
  // The second answer is put in place only after the first toast was seen, so the first request
  // cannot receive it.
  service_->onJson("POST", "v1/friend/apply", nullptr, 0, "已经申请过了");
  chat::onAvatarMenuSelected(*container_, group, {"", "b-group", "群机器人"}, "添加机器人");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasted("已经申请过了"); }));
  const auto sent = service_->requestsTo("v1/friend/apply");
  ASSERT_EQ(sent.size(), 2u);
  // The bodies are compared as parsed JSON, so key order and spacing do not matter. The two
  // entries share one path and are told apart by chatType, 1 for the person and 3 for the bot;
  // remark is sent even when it is empty.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body),
            (nlohmann::json{{"chatId", "u-other"}, {"chatType", 1}, {"remark", ""}}));
  EXPECT_EQ(nlohmann::json::parse(sent[1].body),
            (nlohmann::json{{"chatId", "b-group"}, {"chatType", 3}, {"remark", ""}}));
}

TEST_F(AvatarTest, AFailedFriendRequestShowsNoToast) {
  service_->on("POST", "v1/friend/apply", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  openGroup(0);
  chat::onAvatarMenuSelected(*container_, {kGroupId, proto::CT_GROUP, 0}, {"", "u-other", "成员"},
                             "添加好友");
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/friend/apply").size() == 1; }));
  // A failure shows nothing that could be waited for, so the test waits for the request and then
  // lets the loop run out before it looks at the toasts.
  testsupport::drainLoop();
  EXPECT_TRUE(overlay_->toastTexts().empty());
}

// Five answers give three toasts. The number 1 toasts the fixed 申请成功 and not the service's own
// "success"; another code toasts its msg. The text "1" is not the number 1, so its msg is shown as
// well. Text that is not JSON and an answer without a msg toast nothing.
TEST_F(AvatarTest, ApplyResultToastsSuccessOrTheServicesMessage) {
  chat::showApplyResult(R"({"code":1,"msg":"success"})");
  chat::showApplyResult(R"({"code":-1,"msg":"对方已是你的好友"})");
  chat::showApplyResult(R"({"code":"1","msg":"编码不是数字"})");
  chat::showApplyResult("not json");
  chat::showApplyResult(R"({"code":2})");
  uitest::settle();
  EXPECT_EQ(overlay_->toastTexts(),
            (std::vector<std::string>{"申请成功", "对方已是你的好友", "编码不是数字"}));
}

TEST_F(AvatarTest, MentionAsksTheComposerForTheSendersToken) {
  std::vector<std::string> mentions;
  chat::rowSlots().mentionInComposer = [&](core::Container& c, const std::string& chatId,
                                           const std::string& label, const std::string& userId) {
    // Compared by address: the slot must be given the very container the action was called with,
    // since the composer's state is looked up in it.
    EXPECT_EQ(&c, container_.get());
    mentions.push_back(chatId + " " + label + " " + userId);
  };
  openGroup(0);
  chat::onAvatarMenuSelected(*container_, {kGroupId, proto::CT_GROUP, 0}, {"", "42", "小明"},
                             "@Ta");
  EXPECT_EQ(mentions, (std::vector<std::string>{"g1 @小明 42"}));
}

TEST_F(AvatarTest, ChatOpensTheSendersChat) {
  openGroup(0);
  service_->onJson("POST", "v1/conversation/sort-change", nullptr);
  chat::onAvatarMenuSelected(*container_, {kGroupId, proto::CT_GROUP, 0}, {"", "u-friend", "好友"},
                             "聊天");
  // Opening a chat by id starts by moving it to the top of the server's list.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/conversation/sort-change").size() == 1; }));
  // Only the id is searched for, which leaves the rest of the request's body free to change.
  EXPECT_NE(service_->requestsTo("v1/conversation/sort-change")[0].body.find("u-friend"),
            std::string::npos);
}

TEST_F(AvatarTest, GroupBotsLoadFromTheServiceAndAFailureIsNoBots) {
  auto bots = container_->get(chat::groupBotsProvider, kGroupId);
  const auto list = core::blockOn(bots->future());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].botid(), "b-group");
  EXPECT_EQ(list[1].botname(), "常用机器人");
  EXPECT_TRUE(chat::isLoadedGroupBot(*bots, "b-friend"));
  EXPECT_FALSE(chat::isLoadedGroupBot(*bots, "u-friend"));

  bots_->setOffline(true);
  // A group not asked for before in this test, so there is no kept list to answer with and the
  // load has to meet the offline service.
  auto other = container_->get(chat::groupBotsProvider, "g2");
  EXPECT_FALSE(chat::isLoadedGroupBot(*other, "b-group"));  // nothing loaded yet
  EXPECT_TRUE(core::blockOn(other->future()).empty());
  // A failed load ends in the value phase with an empty list, so code that waits for that phase,
  // as menuOf does, also finishes when the service cannot be reached.
  EXPECT_EQ(other->state().phase, core::AsyncPhase::value);
}

}  // namespace
