// The transfer service's safety rules where no connection is needed: which signals it acts
// on and which sessions reach the friend connection. Sessions are put in the manager's map
// by hand; the engine is never asked for anything.
#include "features/files/transfer_service.h"

#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "features/files/transfer_api.h"
#include "features/contacts/address_book_cache.h"
#include "tests/features/files/transfer_test_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_contacts.h"

namespace {

using transfertest::kMe;
using transfertest::TransferWorld;

constexpr char kFriend[] = "u-f";
constexpr char kOtherFriend[] = "u-g";
constexpr char kFormerFriend[] = "u-old";

proto::FileSend signal(const std::string& typ, const std::string& userId, const std::string& chatId,
                       const std::string& sessionId, const std::string& data = "",
                       const std::string& sendDid = "dev-peer") {
  proto::FileSend s;
  s.set_typ(typ);
  s.set_userid(userId);
  s.set_chatid(chatId);
  s.set_sessionid(sessionId);
  s.set_data(data);
  s.set_senddid(sendDid);
  return s;
}

class TransferServiceTest : public ::testing::Test {
 protected:
  TransferServiceTest() {
    contacts_.setAddressBook(standin::addressBookOf({{kFriend, "小明"}, {kOtherFriend, "小红"}}, {}, {}));
    core::blockOn(contacts::reloadAddressBookCache());
    // The service replaces the world's fake sessions owner with itself.
    service_ = std::make_unique<files::FileTransferService>(
        peers_, [this] { return &world_.container; },
        [this](const std::string& q, std::function<void()> yes, std::function<void()> no) {
          questions_.push_back(q);
          yes_ = std::move(yes);
          no_ = std::move(no);
        });
  }
  ~TransferServiceTest() override {
    service_.reset();
    testsupport::drainLoop();
  }

  calls::SessionPtr session(const std::string& id, const std::string& peerId,
                            std::optional<std::string> deviceId = std::nullopt) {
    auto s = std::make_shared<calls::PeerSession>();
    s->sessionId = id;
    s->peerId = peerId;
    s->deviceId = std::move(deviceId);
    s->media = calls::kMediaData;
    peers_.sessions[id] = s;
    return s;
  }
  void handle(const proto::FileSend& s) {
    core::blockOn(service_->handleFileSendSignal(s));
    testsupport::drainLoop();
  }
  std::shared_ptr<files::TransferFriendNotifier> friendConnection() {
    return world_.container.get(files::transferFriendProvider);
  }
  void chooseFriend(const std::string& id, int status) {
    proto::AddressBookInfo info;
    info.set_id(id);
    friendConnection()->replace({.friendInfo = info, .status = status});
  }

  TransferWorld world_;
  standin::ContactsStandin contacts_{world_.service};
  calls::PeerSessionManager peers_{kMe};
  std::unique_ptr<files::FileTransferService> service_;
  std::vector<std::string> questions_;
  std::function<void()> yes_, no_;
};

TEST_F(TransferServiceTest, OnlyTheUsersOwnDevicesAreTakenUnaskedAndStrangersAreIgnored) {
  // userId equal to chatId is not enough: it must be the signed-in user.
  handle(signal("offer", kFormerFriend, kFormerFriend, "s1", R"({"sdp":"v=0","type":"offer"})"));
  handle(signal("send", kFormerFriend, kMe, "", R"({"uuid":"x"})"));
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(peers_.sessions.empty());
  EXPECT_TRUE(world_.service.requestsTo(files::kFileReplyPath).empty());

  handle(signal("offer", kFriend, kMe, "s2", R"({"sdp":"v=0","type":"offer"})"));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "好友【小明】请求文件传输连接，是否同意？");
  no_();  // "关 闭": nothing is answered
  testsupport::drainLoop();
  EXPECT_TRUE(peers_.sessions.empty());

  handle(signal("send", kFriend, kMe, "", R"([{"uuid":"a"},{"uuid":"b"}])"));
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[1], "是否接收文件？");
  no_();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !world_.service.requestsTo(files::kFileReplyPath).empty(); }));
  EXPECT_EQ(world_.service.requestsTo(files::kFileReplyPath)[0].body,
            R"({"deviceId":"dev-peer","isAccept":"0","userId":"u-f","fileData":""})");
  EXPECT_TRUE(world_.container.get(files::receiveQueueProvider)->state().empty());
}

TEST_F(TransferServiceTest, AnswersAndDisconnectsActOnlyOnTheirPostersSessions) {
  chooseFriend(kFriend, files::kTransferRequested);
  auto offered = session("s-f", kFriend);
  // A former friend answers the friend's session: nothing changes.
  handle(signal("answer", kMe, kFormerFriend, "s-f", R"({"sdp":"v=0","type":"answer"})", "dev-old"));
  EXPECT_EQ(friendConnection()->state().status, files::kTransferRequested);
  EXPECT_EQ(friendConnection()->state().deviceId, "");
  EXPECT_FALSE(offered->deviceId);
  // The friend's own answer is taken; a second device of the friend comes too late.
  handle(signal("answer", kMe, kFriend, "s-f", R"({"sdp":"v=0","type":"answer"})", "dev-f"));
  EXPECT_EQ(friendConnection()->state().status, files::kTransferAnswered);
  EXPECT_EQ(friendConnection()->state().deviceId, "dev-f");
  EXPECT_EQ(offered->deviceId, "dev-f");
  handle(signal("answer", kMe, kFriend, "s-f", R"({"sdp":"v=0","type":"answer"})", "dev-f2"));
  EXPECT_EQ(offered->deviceId, "dev-f");
  EXPECT_EQ(friendConnection()->state().deviceId, "dev-f");

  handle(signal("disconnect", kMe, kOtherFriend, "s-f", "s-f"));
  EXPECT_EQ(peers_.sessions.count("s-f"), 1u) << "not the poster's session";
  handle(signal("disconnect", kMe, kFriend, "s-f", "s-f"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return peers_.sessions.count("s-f") == 0; }));
}

TEST_F(TransferServiceTest, ASessionOfAnotherPeerLeavesTheFriendConnectionAlone) {
  chooseFriend(kFriend, files::kTransferAnswered);
  auto mine = session("s-f", kFriend, "dev-f");
  auto other = session("s-g", kOtherFriend, "dev-g");
  auto own = session("s-own", kMe, "dev-b");
  auto device = std::make_shared<files::TransferDevice>();
  device->client.set_deviceid("dev-b");
  world_.container.get(files::transferDevicesProvider)->publish({device});

  service_->onTransferChannelOpen(other, TransferWorld::channel("ch-g"));
  service_->onTransferCallState(other, calls::CallState::CallStateConnected);
  EXPECT_FALSE(friendConnection()->state().channel);
  EXPECT_EQ(friendConnection()->state().status, files::kTransferAnswered);
  EXPECT_EQ(friendConnection()->state().friendInfo->id(), kFriend);

  service_->onTransferChannelOpen(mine, TransferWorld::channel("ch-f"));
  service_->onTransferCallState(mine, calls::CallState::CallStateConnected);
  EXPECT_EQ(friendConnection()->state().channel->id(), "ch-f");
  EXPECT_EQ(friendConnection()->state().status, files::kTransferConnected);
  service_->onTransferCallState(mine, calls::CallState::CallStateFailed);
  EXPECT_EQ(friendConnection()->state().status, files::kTransferLost);

  // An own device's session goes to its entry, never to the friend.
  service_->onTransferChannelOpen(own, TransferWorld::channel("ch-b"));
  service_->onTransferCallState(own, calls::CallState::CallStateFailed);
  EXPECT_EQ(device->channel->id(), "ch-b");
  EXPECT_EQ(device->status, files::kTransferFailed);
  EXPECT_EQ(friendConnection()->state().channel->id(), "ch-f");
}

TEST_F(TransferServiceTest, TheAcceptingSideTakesThePeerAsItsFriend) {
  auto accepted = session("s-f", kFriend, "dev-f");
  service_->onTransferChannelOpen(accepted, TransferWorld::channel("ch-f"));
  service_->onTransferCallState(accepted, calls::CallState::CallStateConnected);
  const auto& state = friendConnection()->state();
  ASSERT_TRUE(state.friendInfo);
  EXPECT_EQ(state.friendInfo->id(), kFriend);
  EXPECT_EQ(state.friendInfo->name(), "小明");
  EXPECT_EQ(state.deviceId, "dev-f");
  EXPECT_EQ(state.channel->id(), "ch-f");
  EXPECT_EQ(state.status, files::kTransferConnected);
  // Then another friend's session does not take the connection over.
  auto later = session("s-g", kOtherFriend, "dev-g");
  service_->onTransferChannelOpen(later, TransferWorld::channel("ch-g"));
  EXPECT_EQ(friendConnection()->state().channel->id(), "ch-f");
}

TEST_F(TransferServiceTest, ARefusedReplyIsToldAndAnAcceptedOneQueuesTheRecordedItem) {
  world_.service.onJson("POST", files::kFileSendPath, nullptr);
  nlohmann::ordered_json description = {{"path", "/home/me/a.txt"}, {"size", 5}, {"name", "a.txt"},
                                        {"isDirectory", 0}, {"count", 1}, {"current", 1}};
  core::blockOn(service_->offerItem(description, kFriend, "dev-f"));
  ASSERT_EQ(service_->offeredItems().size(), 1u);
  const std::string uuid = service_->offeredItems().begin()->first;
  const auto sent = nlohmann::json::parse(world_.service.requestsTo(files::kFileSendPath)[0].body);
  EXPECT_EQ(nlohmann::json::parse(sent["fileData"].get<std::string>())["uuid"], uuid);

  handle(signal("reply", kMe, kFriend, "", "0", "dev-f"));
  EXPECT_TRUE(world_.container.get(files::sendQueueProvider)->state().empty());
  // From the right user and device: queued once, from the recorded path.
  const std::string changed =
      R"({"uuid":")" + uuid + R"(","path":"/etc/passwd","name":"passwd","size":1,"isDirectory":0})";
  handle(signal("reply", kMe, kOtherFriend, "", changed, "dev-f"));
  handle(signal("reply", kMe, kFriend, "", changed, "dev-other"));
  EXPECT_TRUE(world_.container.get(files::sendQueueProvider)->state().empty());
  handle(signal("reply", kMe, kFriend, "", changed, "dev-f"));
  handle(signal("reply", kMe, kFriend, "", changed, "dev-f"));
  const auto queue = world_.container.get(files::sendQueueProvider)->state();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0]->item["path"], "/home/me/a.txt");
  EXPECT_EQ(queue[0]->userId, kFriend);
  EXPECT_EQ(queue[0]->deviceId, "dev-f");
}

}  // namespace
