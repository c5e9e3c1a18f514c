// What the user sees of the signalling: a friend's request to connect in the simple
// confirm dialog, with the friend's name from the address book ("关 闭" closes it and
// nothing is answered), the toast of a refused offer of files, and the file and folder
// choosers of an offer.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtkmm/label.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/toast/toast_overlay.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "features/contacts/address_book_cache.h"
#include "features/files/transfer_api.h"
#include "features/files/transfer_service.h"
#include "tests/features/files/transfer_test_env.h"
#include "tests/support/file_chooser.h"
#include "tests/support/loop.h"
#include "tests/support/standin_contacts.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"

namespace {

TEST(TransferQuestion, AFriendsRequestIsAskedInTheConfirmDialog) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  transfertest::TransferWorld world;
  standin::ContactsStandin contacts(world.service);
  contacts.setAddressBook(standin::addressBookOf({{"u-f", "小明"}}, {}, {}));
  core::blockOn(contacts::reloadAddressBookCache());
  uitest::TestWindow win(720, 480);
  auto* page = Gtk::make_managed<Gtk::Label>("文件传输");
  win.setContent(*page);
  calls::PeerSessionManager peers(transfertest::kMe);
  files::FileTransferService service(
      peers, [&] { return &world.container; },
      [page](const std::string& q, std::function<void()> yes, std::function<void()> no) {
        ui::SimpleConfirmDialog::show(*page, q, std::move(yes), std::move(no), ui::palette().surface);
      });

  proto::FileSend offer;
  offer.set_typ("offer");
  offer.set_userid("u-f");
  offer.set_chatid(transfertest::kMe);
  offer.set_sessionid("s-1");
  offer.set_senddid("dev-f");
  offer.set_data(R"({"sdp":"v=0","type":"offer"})");
  core::blockOn(service.handleFileSendSignal(offer));
  uitest::settle();
  Gtk::Widget& root = *win.window().get_child();
  ASSERT_EQ(ui::openDialogs(*page).size(), 1u);
  EXPECT_TRUE(uitest::findLabel(root, "好友【小明】请求文件传输连接，是否同意？"));
  uitest::writeSnapshot(root, "files/transfer_friend_question", ui::palette().background);

  Gtk::Widget* close = uitest::findButton(root, "关 闭");
  ASSERT_TRUE(close);
  uitest::clickMiddle(*close);
  testsupport::drainLoop();
  EXPECT_TRUE(ui::openDialogs(*page).empty());
  EXPECT_TRUE(peers.sessions.empty());
  EXPECT_TRUE(world.service.requestsTo(files::kFileAnswerPath).empty());
}

TEST(TransferQuestion, ARefusedOfferIsToldInAToastAndQueuesNothing) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  transfertest::TransferWorld world;
  uitest::TestWindow win(720, 480);
  auto* toasts = Gtk::make_managed<app::ToastOverlay>();
  toasts->add(*Gtk::make_managed<Gtk::Label>("文件传输"));
  win.setContent(*toasts);
  calls::PeerSessionManager peers(transfertest::kMe);
  files::FileTransferService service(
      peers, [&] { return &world.container; },
      [](const std::string&, std::function<void()>, std::function<void()>) {});
  proto::FileSend reply;
  reply.set_typ("reply");
  reply.set_userid(transfertest::kMe);
  reply.set_chatid("u-f");
  reply.set_senddid("dev-f");
  reply.set_data("0");
  core::blockOn(service.handleFileSendSignal(reply));
  uitest::settle();
  EXPECT_EQ(toasts->toastTexts(), std::vector<std::string>{"对方拒绝"});
  EXPECT_TRUE(world.container.get(files::sendQueueProvider)->state().empty());
}

TEST(TransferQuestion, PickingAFileOrFolderOffersItAndCancellingOffersNothing) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  transfertest::TransferWorld world;
  world.service.onJson("POST", files::kFileSendPath, nullptr);
  uitest::TestWindow win(720, 480);
  auto* toasts = Gtk::make_managed<app::ToastOverlay>();
  toasts->add(*Gtk::make_managed<Gtk::Label>("文件传输"));
  win.setContent(*toasts);
  calls::PeerSessionManager peers(transfertest::kMe);
  files::FileTransferService service(
      peers, [&] { return &world.container; },
      [](const std::string&, std::function<void()>, std::function<void()>) {});
  testsupport::TempDir dir;
  const std::string file = dir.file("报告.txt");
  std::ofstream(file) << "12345";
  g_mkdir(dir.file("空").c_str(), 0700);
  auto offers = [&] { return world.service.requestsTo(files::kFileSendPath); };

  // Not connected: no chooser at all.
  core::blockOn(service.queueFilesForSend(false, "u-f", "dev-f", true));
  EXPECT_FALSE(testsupport::visibleFileChooser());
  // The chooser closed without a choice.
  auto cancelled = core::launch(service.queueFilesForSend(true, "u-f", "dev-f", true));
  ASSERT_TRUE(testsupport::runLoopUntil([] { return testsupport::visibleFileChooser() != nullptr; }));
  testsupport::cancelFileChooser();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cancelled.done(); }));
  EXPECT_TRUE(offers().empty());

  auto picked = core::launch(service.queueFilesForSend(true, "u-f", "dev-f", true));
  ASSERT_TRUE(testsupport::chooseInFileChooser(file));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return picked.done(); }));
  ASSERT_EQ(offers().size(), 1u);
  const auto body = nlohmann::json::parse(offers()[0].body);
  EXPECT_EQ(body["userId"], "u-f");
  EXPECT_EQ(body["deviceId"], "dev-f");
  const auto item = nlohmann::json::parse(body["fileData"].get<std::string>());
  EXPECT_EQ(item["path"], file);
  EXPECT_EQ(item["size"], 5);
  EXPECT_EQ(item["name"], "报告.txt");
  EXPECT_EQ(item["isDirectory"], 0);
  EXPECT_EQ(item["count"], 1);
  EXPECT_EQ(item["current"], 1);
  EXPECT_EQ(item["uuid"].get<std::string>().size(), 32u);
  EXPECT_EQ(service.offeredItems().count(item["uuid"]), 1u);
  uitest::settle();
  EXPECT_EQ(toasts->toastTexts(), std::vector<std::string>{"等待对方应答..."});

  auto folder = core::launch(service.queueFilesForSend(true, "u-me", "dev-b", false));
  ASSERT_TRUE(testsupport::chooseInFileChooser(dir.file("空")));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return folder.done(); }));
  ASSERT_EQ(offers().size(), 2u);
  const auto folderItem = nlohmann::json::parse(
      nlohmann::json::parse(offers()[1].body)["fileData"].get<std::string>());
  EXPECT_EQ(folderItem["name"], "空");
  EXPECT_EQ(folderItem["isDirectory"], 1);
  EXPECT_EQ(folderItem["size"], 0);
  EXPECT_EQ(folderItem["count"], 0);
}

// The receiving side's one text for a finished item: a file, or a folder after its last file.
TEST(TransferQuestion, AFinishedReceiveShowsTransferSucceededOnce) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  transfertest::TransferWorld world;
  testsupport::TempDir dir;
  auto prefs = core::blockOn(core::Preferences::open(dir.file("preferences.json")));
  core::setPreferencesStore(prefs);
  prefs->setString("fileStoragePath", dir.file("downloads"));
  uitest::TestWindow win(720, 480);
  auto* toasts = Gtk::make_managed<app::ToastOverlay>();
  toasts->add(*Gtk::make_managed<Gtk::Label>("文件传输"));
  win.setContent(*toasts);
  calls::PeerSessionManager peers(transfertest::kMe);
  auto service = std::make_unique<files::FileTransferService>(
      peers, [&] { return &world.container; },
      [](const std::string&, std::function<void()>, std::function<void()>) {});
  auto session = std::make_shared<calls::PeerSession>();
  session->sessionId = "s-1";
  session->peerId = transfertest::kMe;
  session->deviceId = "dev-b";
  session->media = calls::kMediaData;
  session->dataChannel = transfertest::TransferWorld::channel("dc-1");
  peers.sessions["s-1"] = session;
  const auto accept = [&](nlohmann::ordered_json item) {
    auto e = std::make_shared<files::TransferQueueItem>();
    e->userId = transfertest::kMe;
    e->deviceId = "dev-b";
    e->item = std::move(item);
    world.container.get(files::receiveQueueProvider)->addItem(std::move(e));
  };
  const auto frame = [&](nlohmann::ordered_json f) {
    core::rtc::DataChannelMessage m;
    if (f.is_string()) {
      m.binary = true;
      const std::string bytes = f.get<std::string>();
      m.data.assign(bytes.begin(), bytes.end());
    } else {
      m.text = f.dump();
    }
    service->onTransferChannelMessage(session, session->dataChannel, m);
  };
  const auto receivedCount = [&] { return world.container.get(files::receivedListProvider)->state().size(); };

  accept({{"uuid", "d1"}, {"name", "相册"}, {"size", 4}, {"isDirectory", 1}, {"count", 2}});
  for (int current = 1; current <= 2; ++current) {
    frame({{"type", "START"}, {"uuid", "d1"}, {"fileName", {"相册", "f" + std::to_string(current)}}});
    frame("ab");
    frame({{"type", "EOF"}, {"count", 2}, {"current", current}, {"isDirectory", 1}});
    // The first file done moves the folder on to its second; the last finishes it.
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      if (current == 2) return receivedCount() == 1;
      auto item = world.container.get(files::receiveQueueProvider)->find("d1");
      return item && item->item.value("current", 0) == 2;
    }));
    uitest::settle();
    EXPECT_EQ(toasts->toastTexts(), current == 1 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"传输成功"});
  }
  uitest::writeSnapshot(*win.window().get_child(), "files/transfer_received_toast",
                        ui::palette().background);
  service.reset();
  testsupport::drainLoop();
  core::setPreferencesStore(nullptr);
  files::transferCurrent() = {};
}

}  // namespace
