// The file transfer page and its select-friend dialog as real widgets: what each section
// shows from the transfer holders, the friend card's buttons, the queue rows following the
// progress stream, the page's opening and leaving, and the friend picker's paging and
// search. The page drives a real transfer service over a fake engine and the stand-in.
#include "features/files/views/transfer_page.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "app/toast/toast_overlay.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "features/contacts/address_book_cache.h"
#include "features/files/file_storage.h"
#include "features/files/transfer_api.h"
#include "features/files/transfer_page_logic.h"
#include "features/files/transfer_service.h"
#include "features/files/views/select_friend_dialog.h"
#include "features/files/views/transfer_page_rows.h"
#include "tests/features/files/transfer_test_env.h"
#include "tests/support/fake_channel.h"
#include "tests/support/file_chooser.h"
#include "tests/support/loop.h"
#include "tests/support/standin_contacts.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"

namespace {

using engine::Value;
using engine::ValueMap;
using transfertest::kMe;

// Id of the one friend the fixture puts in the address book, under the name 小明. It differs from
// the ids numberedFriends() makes ("u-0", "u-1" and so on), so the two sets never collide.
constexpr char kFriend[] = "u-f";
// 2024-03-05 09:07:03 in Shanghai.
constexpr std::int64_t kLoginAt = 1709600823;

// Counts from 0 in both id and name: n = 45 ends with 好友44. The last-row check and the count of
// matches for 好友1 both rest on this numbering.
std::vector<standin::BookEntry> numberedFriends(int n) {
  std::vector<standin::BookEntry> out;
  for (int i = 0; i < n; ++i) out.push_back({"u-" + std::to_string(i), "好友" + std::to_string(i)});
  return out;
}

// Builds an item for the queue and finished lists without touching the disk: the path only has to
// be a string, as these rows are shown and never sent. A count above 1 marks the item as a folder,
// and current starts at 1, so a count of 3 is shown as "1/3".
std::shared_ptr<files::TransferQueueItem> queueItem(const std::string& uuid, const std::string& userId,
                                                    const std::string& name, std::int64_t size,
                                                    int count = 1) {
  auto entry = std::make_shared<files::TransferQueueItem>();
  entry->userId = userId;
  entry->deviceId = "dev-b";
  entry->item = {{"uuid", uuid}, {"name", name}, {"path", "/tmp/" + name}, {"size", size},
                 {"isDirectory", count > 1 ? 1 : 0}, {"count", count}, {"current", 1}};
  return entry;
}

// Every device gets the same login time, so one expected string serves for all rows. The status is
// one of the files::kTransfer* values, and `self` marks the row of the device the page runs on.
std::shared_ptr<files::TransferDevice> device(const std::string& id, const std::string& platform,
                                              int status, bool self = false) {
  auto d = std::make_shared<files::TransferDevice>();
  d->client.set_deviceid(id);
  d->client.set_platform(platform);
  d->client.set_logintime(kLoginAt);
  d->status = status;
  d->isThisDevice = self;
  return d;
}

// Walks from the widget up to its top level, because get_visible() tells only a widget's own flag:
// a label with its flag set inside a hidden section must not count as shown. A null widget gives
// true, so callers check the pointer first.
bool shown(Gtk::Widget* w) {
  for (; w; w = w->get_parent()) {
    if (!w->get_visible()) return false;
  }
  return true;
}

// Matches the whole text, not a part of it, and skips labels inside hidden parents. Gives null
// when there is no match, so the result can stand directly in EXPECT_TRUE, EXPECT_FALSE or a
// runLoopUntil condition.
Gtk::Widget* shownLabel(Gtk::Widget& root, const std::string& text) {
  return uitest::findWidget(root, [&](Gtk::Widget& w) {
    auto* label = dynamic_cast<Gtk::Label*>(&w);
    return label && label->get_text() == text && shown(label);
  });
}

// The button counterpart of shownLabel(). Tests that dereference the result at once depend on the
// button being there; the others assert on it first.
Gtk::Widget* shownButton(Gtk::Widget& root, const std::string& text) {
  return uitest::findWidget(root, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    return button && button->get_label() == text && shown(button);
  });
}

// The shown texts of a section's labels and buttons, in order.
std::vector<std::string> textsOf(Gtk::Widget& root) {
  std::vector<std::string> out;
  // The callback answers false for each widget, so the search never stops early and passes over
  // the whole tree. Collecting happens as a side effect, and the order of `out` is the order of
  // that walk.
  uitest::findWidget(root, [&](Gtk::Widget& w) {
    if (!shown(&w)) return false;
    // A button with text is listed once, through its own label string: the branch below leaves out
    // labels whose parent is a button, which would repeat it. A button without text, such as one
    // with only an icon, adds nothing.
    if (auto* button = dynamic_cast<Gtk::Button*>(&w); button && !button->get_label().empty()) {
      out.push_back(button->get_label());
    } else if (auto* label = dynamic_cast<Gtk::Label*>(&w);
               label && !dynamic_cast<Gtk::Button*>(label->get_parent())) {
      out.push_back(label->get_text());
    }
    return false;
  });
  return out;
}

// Hosts a real page inside a toast overlay in a test window, with the service, engine and
// preferences behind it replaced or kept in a temporary folder. Tests put state straight into the
// holders of world_.container, open the page and read its widgets. The members are built in the
// order they are declared, and several take a reference to an earlier one, so that order matters.
class TransferPageTest : public ::testing::Test {
 protected:
  TransferPageTest() {
    // The page writes login times in local time. With this zone kLoginAt, 01:07:03 in UTC, reads
    // 9:07:03 whatever the machine is set to; tzset() makes the C library take up the change.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    core::setPlatformMessenger(messenger_);
    // Each connection gets an id of its own (pc1, pc2 and so on), and the data channel answer
    // below derives its id from it, so the channels of two connections stay apart.
    engine_.respond["createPeerConnection"] = [this](const Value&) {
      return Value(ValueMap{{"peerConnectionId", "pc" + std::to_string(++connections_)}});
    };
    engine_.respond["createOffer"] = [](const Value&) {
      return Value(ValueMap{{"sdp", "v=0\r\n"}, {"type", "offer"}});
    };
    // The channel is answered as "connecting" and these answers never open it. A test that needs a
    // connected device or friend therefore writes that status into the holder itself.
    engine_.respond["createDataChannel"] = [](const Value& args) {
      return Value(ValueMap{{"dataChannelId", "dc-" + args["peerConnectionId"].asString()},
                            {"label", args["label"]},
                            {"id", 0},
                            {"readyState", "connecting"}});
    };
    // The book is loaded into the cache before any page exists, so a queue row can turn the
    // friend's id into 小明 the first time it is built.
    contacts_.setAddressBook(standin::addressBookOf({{kFriend, "小明"}}, {}, {}));
    core::blockOn(contacts::reloadAddressBookCache());
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
    // The download folder is the temporary one, which the folder button's test compares with the
    // path it gets back.
    prefs_->setString(files::kFileStoragePathKey, dir_.path());
    // Opened folders are recorded instead of handed to the desktop. The launcher is shared beyond
    // this fixture, so the one it replaces is kept and put back in the destructor.
    previousLauncher_ = files::setUriLauncher([this](const std::string& uri) { opened_.push_back(uri); });
    // Managed widgets belong to the container they are added to: the window ends up owning the
    // overlay and the overlay owns the box. toasts_ and host_ are plain pointers, valid while
    // window_ lives.
    toasts_ = Gtk::make_managed<app::ToastOverlay>();
    host_ = Gtk::make_managed<Gtk::Box>();
    toasts_->add(*host_);
    window_.setContent(*toasts_);
  }
  ~TransferPageTest() override {
    // The order counts. The page holds a raw pointer to the service, and the service refers to the
    // peer manager, so they go in that order. The loop is then drained while world_ and the
    // messenger are still in place, for work that was already queued.
    closePage();
    files::setUriLauncher(previousLauncher_);
    core::setPreferencesStore(nullptr);
    service_.reset();
    peers_.reset();
    testsupport::drainLoop();
    core::setPlatformMessenger(nullptr);
    unsetenv("TZ");
    tzset();
  }

  // `settle` false: as built, before any answer could arrive.
  files::FileTransferPage& openPage(bool settle = true) {
    // Only one page is open at a time: a reference returned earlier dangles once openPage() or
    // closePage() runs again. The holders live in world_.container, not in the page, so a second
    // page starts from the state the first one left.
    closePage();
    page_ = std::make_unique<files::FileTransferPage>(world_.container, service_.get());
    host_->pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
    page_->show();
    if (settle) uitest::settle();
    return *page_;
  }
  void closePage() {
    // Does nothing without a page, so the destructor and openPage() can call it freely. The page
    // is taken out of its box before it is destroyed.
    if (!page_) return;
    host_->remove(*page_);
    page_.reset();
    uitest::settle();
  }
  std::shared_ptr<files::TransferFriendNotifier> friendConnection() {
    return world_.container.get(files::transferFriendProvider);
  }
  proto::AddressBookInfo friendInfo(const std::string& id = kFriend, const std::string& name = "小明") {
    proto::AddressBookInfo info;
    info.set_id(id);
    info.set_name(name);
    return info;
  }
  // Counts all offers since the fixture was built and is never reset, so a test that goes on after
  // its first offer compares with the running total.
  std::size_t offers() const { return world_.service.requestsTo(files::kFileOfferPath).size(); }
  // Sets the answer for the device list. All clients belong to the user and share kLoginAt. An
  // empty list is still a successful answer, one that says there are no devices, unlike the 404
  // that comes when no answer is set.
  void answerClients(const std::vector<std::pair<std::string, std::string>>& clients) {
    proto::UserClientsResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    for (const auto& [id, platform] : clients) {
      auto* client = answer.add_wsuserlogindata();
      client->set_deviceid(id);
      client->set_platform(platform);
      client->set_userid(kMe);
      client->set_logintime(kLoginAt);
    }
    world_.service.onBytes("GET", "v1/user/clients", answer.SerializeAsString());
  }

  transfertest::TransferWorld world_;
  standin::ContactsStandin contacts_{world_.service};
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  testsupport::FakeChannel engine_{messenger_, core::rtc::kWebRtcChannel};
  int connections_ = 0;
  // Declared before service_, which takes a reference to it: members are built from top to bottom
  // and destroyed from bottom to top.
  std::unique_ptr<calls::PeerSessionManager> peers_ = std::make_unique<calls::PeerSessionManager>(kMe);
  // The service gets the container through a function, asked when it is needed. The last argument
  // takes a text and two callbacks and calls neither, so nothing that waits for one of them goes
  // on in these tests.
  std::unique_ptr<files::FileTransferService> service_ = std::make_unique<files::FileTransferService>(
      *peers_, [this] { return &world_.container; },
      [](const std::string&, std::function<void()>, std::function<void()>) {});
  testsupport::TempDir dir_;
  std::shared_ptr<core::Preferences> prefs_;
  files::UriLauncher previousLauncher_;
  std::vector<std::string> opened_;
  uitest::TestWindow window_{1040, 720};
  app::ToastOverlay* toasts_ = nullptr;
  Gtk::Box* host_ = nullptr;
  std::unique_ptr<files::FileTransferPage> page_;
};

TEST_F(TransferPageTest, DeviceRowsNameTheirPlatformWithTheirOwnTileAndTheLoginTime) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    std::string platform;
    std::string name;
    bool icon;
  };
  // The platform is matched exactly: "linux" has a name and an icon, while "Linux" falls to
  // "Other" just as the unknown "beos" does. "ohos" and "web" have a name but no icon, so a known
  // name does not imply one.
  const std::vector<Case> cases = {
      {"android", "Android", true}, {"ios", "iOS", true},     {"windows", "Windows", true},
      {"macos", "macOS", true},     {"linux", "Linux", true}, {"ohos", "HamonyOS", false},
      {"web", "Web", false},        {"beos", "Other", false}, {"Linux", "Other", false},
  };
  // The user's own device comes first, so the row of cases[i] is rows[i + 1]. Its row carries 本机
  // where the others have their two pick buttons.
  files::TransferDeviceList list{device("dev-me", "linux", 0, true)};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    list.push_back(device("dev-" + std::to_string(i), cases[i].platform, files::kTransferConnected));
  }
  // The refresh finds no answer (404): the rows stay as they were.
  world_.container.get(files::transferDevicesProvider)->publish(list);
  auto& page = openPage();
  testsupport::drainLoop();

  std::vector<Gtk::Widget*> rows;
  // Answering false for each widget turns the search into a collection of all device rows, in the
  // order shown.
  uitest::findWidget(page.deviceSection(), [&](Gtk::Widget& w) {
    if (w.get_style_context()->has_class("transfer-device")) rows.push_back(&w);
    return false;
  });
  ASSERT_EQ(rows.size(), cases.size() + 1);
  EXPECT_EQ(textsOf(*rows[0]), (std::vector<std::string>{"Linux", "登录时间：2024年3月5日 9:07:03", "本机"}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Gtk::Widget& row = *rows[i + 1];
    EXPECT_EQ(textsOf(row), (std::vector<std::string>{cases[i].name, "登录时间：2024年3月5日 9:07:03",
                                                      files::kPickFile, files::kPickFolder}))
        << cases[i].platform;
    auto* tile = dynamic_cast<files::PlatformTile*>(uitest::findWidget(
        row, [](Gtk::Widget& w) { return dynamic_cast<files::PlatformTile*>(&w) != nullptr; }));
    ASSERT_TRUE(tile);
    EXPECT_EQ(!tile->icon().empty(), cases[i].icon) << cases[i].platform;
  }
  // The minute and second keep their zero, the hour does not.
  EXPECT_EQ(files::formatTransferLoginTime(kLoginAt + 3 * 3600 + 53 * 60 + 56), "2024年3月5日 13:00:59");
}

TEST_F(TransferPageTest, NoOtherDevicesShowsUntilTheClientsArriveAndWhenThereAreNone) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  // Set before the page opens, because the page asks for the clients by itself on opening. The
  // list holds the user's own device and one other, so exactly one connection is to be offered.
  answerClients({{transfertest::kMyDevice, "linux"}, {"dev-b", "android"}});
  auto& page = openPage(false);
  // The answer is on its way: nothing listed yet.
  EXPECT_TRUE(shownLabel(page.deviceSection(), files::kNoOtherDevices));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return shownLabel(page.deviceSection(), "Android") != nullptr; }));
  EXPECT_FALSE(shownLabel(page.deviceSection(), files::kNoOtherDevices));
  EXPECT_TRUE(shownLabel(page.deviceSection(), files::kThisDevice));
  EXPECT_TRUE(shownLabel(page.deviceSection(), "连接中"));
  // The other device was offered a connection; the failed offer shows nothing.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return offers() == 1; }));

  // Replaces the answer for the next request only; the rows on screen stay until the refresh
  // button below asks again. An empty answer must clear them, whereas a failed one leaves them
  // alone.
  answerClients({});
  // The refresh button is looked up by its tooltip.
  Gtk::Widget* refresh = uitest::findWidget(page.deviceSection(), [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "刷新";
  });
  ASSERT_TRUE(refresh);
  uitest::clickMiddle(*refresh);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return shownLabel(page.deviceSection(), files::kNoOtherDevices) != nullptr; }));
  EXPECT_TRUE(toasts_->toastTexts().empty());
}

TEST_F(TransferPageTest, APickedFileIsOfferedToAConnectedDeviceOnlyAndItsAnswerToldInAToast) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  const std::string file = dir_.file("报告.txt");
  std::ofstream(file) << "12345";
  world_.container.get(files::transferDevicesProvider)
      ->publish({device("dev-b", "android", files::kTransferConnected),
                 device("dev-c", "windows", files::kTransferFailed)});
  auto& page = openPage();
  testsupport::drainLoop();
  std::vector<Gtk::Widget*> picks;
  uitest::findWidget(page.deviceSection(), [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == files::kPickFile) picks.push_back(b);
    return false;
  });
  // Both devices have the button, the failed one too: picks[0] belongs to dev-b, which is
  // connected, and picks[1] to dev-c, which is not. The difference lies in what a click does.
  ASSERT_EQ(picks.size(), 2u);
  auto sends = [&] { return world_.service.requestsTo(files::kFileSendPath); };

  // Not connected: no chooser, nothing offered.
  uitest::clickMiddle(*picks[1]);
  testsupport::drainLoop();
  EXPECT_FALSE(testsupport::visibleFileChooser());

  // Two answers to the same request: code 1 leads to the waiting text, code 0 is a refusal whose
  // msg is shown. Either way the file must have been offered exactly once.
  for (const auto& [code, toast] : std::vector<std::pair<int, std::string>>{
           {1, files::kAwaitingPeer}, {0, "对方不在线"}}) {
    world_.service.onJson("POST", files::kFileSendPath, nullptr, code, toast);
    // Requests pile up over both rounds, so each round waits for one more than it found: the first
    // goes from 0 to 1, the second from 1 to 2.
    const std::size_t before = sends().size();
    uitest::clickMiddle(*picks[0]);
    ASSERT_TRUE(testsupport::chooseInFileChooser(file));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return sends().size() == before + 1; }));
    testsupport::drainLoop();
    uitest::settle();
    const auto body = nlohmann::json::parse(sends().back().body);
    EXPECT_EQ(body["userId"], kMe);
    EXPECT_EQ(body["deviceId"], "dev-b");
    // fileData is JSON text inside the JSON body, so it has to be parsed a second time before its
    // name can be read.
    EXPECT_EQ(nlohmann::json::parse(body["fileData"].get<std::string>())["name"], "报告.txt");
    EXPECT_EQ(toasts_->toastTexts(), std::vector<std::string>{toast}) << code;
    // Clears the toast of this round; otherwise the next round would find two texts where it
    // expects one.
    app::closeAllToasts();
  }
}

TEST_F(TransferPageTest, TheFriendCardShowsEachStatusWithItsButtons) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    int status;
    std::vector<std::string> texts;
  };
  // The buttons follow the status: -1 offers to connect, 0 and 1 can be cancelled, and only 2
  // allows files and disconnecting. After a failure (3) or a loss (4) the card has no button at
  // all.
  const std::vector<Case> cases = {
      {-1, {"好友", "小明", "连接"}},
      {0, {"好友", "小明", "请求连接...", "取消连接"}},
      {1, {"好友", "小明", "连接中...", "取消连接"}},
      {2, {"好友", "小明", "连接成功", "选择文件", "选择文件夹", "断开连接"}},
      {3, {"好友", "小明", "连接失败"}},
      {4, {"好友", "小明", "连接已断开"}},
  };
  auto& page = openPage();
  for (const auto& k : cases) {
    friendConnection()->replace({friendInfo(), nullptr, "dev-f", k.status});
    uitest::settle();
    EXPECT_EQ(textsOf(page.friendSection()), k.texts) << k.status;
  }
  // The status line's colour: grey while asking, red after a failure.
  friendConnection()->replace({friendInfo(), nullptr, "dev-f", files::kTransferFailed});
  EXPECT_TRUE(uitest::findByClass(page.friendSection(), "transfer-status-red"));
  friendConnection()->replace({friendInfo(), nullptr, "dev-f", files::kTransferRequested});
  EXPECT_TRUE(uitest::findByClass(page.friendSection(), "transfer-status-grey"));
}

TEST_F(TransferPageTest, SectionsGoInOrderAndTheFriendLeavesWithTheConnection) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  // Reads page_ when called, not when defined, so the same lambda serves after each change. Hidden
  // titles are left out, which is how an absent friend or an empty finished list shows in the
  // result.
  auto titles = [this] {
    std::vector<std::string> out;
    uitest::findWidget(*page_, [&](Gtk::Widget& w) {
      if (w.get_style_context()->has_class("transfer-section-title") && shown(&w)) {
        out.push_back(static_cast<Gtk::Label&>(w).get_text());
      }
      return false;
    });
    return out;
  };
  openPage();
  EXPECT_EQ(titles(), (std::vector<std::string>{"我的设备", "发送队列", "接收队列"}));
  EXPECT_TRUE(shownLabel(*page_, files::kNoSendQueue));
  EXPECT_TRUE(shownLabel(*page_, files::kNoReceiveQueue));

  // One finished item in each list makes the 发送完成 and 接收完成 sections appear on the page that is
  // already open. Both were missing from the first list of titles.
  world_.container.get(files::sentListProvider)->addItem(queueItem("a", kMe, "a.txt", 10));
  world_.container.get(files::receivedListProvider)->addItem(queueItem("b", kMe, "b.txt", 10));
  for (const auto& [status, button] : std::vector<std::pair<int, std::string>>{
           {files::kTransferRequested, "取消连接"}, {files::kTransferConnected, "断开连接"}}) {
    friendConnection()->replace({friendInfo(), nullptr, "", status});
    uitest::settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"好友", "我的设备", "发送队列", "发送完成",
                                                  "接收队列", "接收完成"}));
    Gtk::Widget* press = shownButton(page_->friendSection(), button);
    ASSERT_TRUE(press) << button;
    uitest::clickMiddle(*press);
    testsupport::drainLoop();
    uitest::settle();
    // Cancelling a request and ending a connection come to the same: the holder no longer has a
    // friend, and the friend section goes, leaving 我的设备 as the first title.
    EXPECT_FALSE(friendConnection()->state().friendInfo) << button;
    EXPECT_EQ(titles().front(), "我的设备") << button;
  }

  // The usage notes: 600 by 420, four numbered lines, closed by a click outside.
  uitest::clickMiddle(*shownButton(*page_, files::kUsageNotes));
  auto dialogs = ui::openDialogs(*page_);
  ASSERT_EQ(dialogs.size(), 1u);
  Gtk::Widget& notes = *dialogs[0]->content();
  EXPECT_EQ(notes.get_allocated_width(), files::kUsageNotesWidth);
  EXPECT_EQ(notes.get_allocated_height(), files::kUsageNotesHeight);
  EXPECT_TRUE(uitest::findLabel(notes, "使用说明："));
  auto* text = dynamic_cast<Gtk::Label*>(uitest::findByClass(notes, "transfer-notes-text"));
  ASSERT_TRUE(text);
  const std::string lines = text->get_text();
  // Three line breaks separate four lines, so the text must not end with one.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  EXPECT_EQ(lines.rfind("1、", 0), 0u);
  uitest::clickAt(*dialogs[0]->layer(), 5, 5);
  testsupport::drainLoop();
  EXPECT_TRUE(ui::openDialogs(*page_).empty());
}

TEST_F(TransferPageTest, QueueRowsShowTheirItemsAndFinishedRowsTheirEnd) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  // A peer who is neither the user nor a friend is named by the id.
  world_.container.get(files::sendQueueProvider)->addItem(queueItem("s1", kFriend, "报告.pdf", 2048));
  // A count of 3 gives "1/3", while the single file above gives "1/1". The two also differ in how
  // the peer is named: 接收者 in the send queue, 发送者 in the receive queue.
  world_.container.get(files::receiveQueueProvider)->addItem(queueItem("r1", "u-stranger", "相册", 4096, 3));
  world_.container.get(files::sentListProvider)->addItem(queueItem("s0", kMe, "旧.txt", 10));
  world_.container.get(files::receivedListProvider)->addItem(queueItem("r0", kMe, "收.txt", 20));
  auto& page = openPage();

  ASSERT_EQ(page.sendQueueRows().size(), 1u);
  files::QueueRow& sending = *page.sendQueueRows()[0];
  EXPECT_EQ(textsOf(sending), (std::vector<std::string>{"报告.pdf【接收者：小明】", "2.0 KB", "1/1", "0.00%"}));
  // No item is in transit, so there is no speed to show; the label exists but is hidden, and
  // textsOf() leaves it out above.
  EXPECT_FALSE(sending.speedLabel().get_visible());
  EXPECT_DOUBLE_EQ(sending.bar().get_fraction(), 0.0);
  ASSERT_EQ(page.receiveQueueRows().size(), 1u);
  EXPECT_EQ(textsOf(*page.receiveQueueRows()[0]),
            (std::vector<std::string>{"相册【发送者：u-stranger】", "4.0 KB", "1/3", "0.00%"}));

  // A sent row keeps a full bar and "100%", but has no "1/1" count. A received row, checked
  // further down, has neither bar nor percentage. Sizes below 1 KB are written without a decimal:
  // 10 gives "10 B", 2048 gives "2.0 KB".
  EXPECT_EQ(textsOf(page.sentSection()), (std::vector<std::string>{"发送完成", "旧.txt【接收者：自己】", "10 B", "100%"}));
  auto* sentBar = dynamic_cast<Gtk::ProgressBar*>(uitest::findWidget(
      page.sentSection(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::ProgressBar*>(&w) != nullptr; }));
  ASSERT_TRUE(sentBar);
  EXPECT_DOUBLE_EQ(sentBar->get_fraction(), 1.0);
  EXPECT_EQ(textsOf(page.receivedSection()), (std::vector<std::string>{"接收完成", "收.txt【发送者：自己】", "20 B"}));
  EXPECT_FALSE(uitest::findWidget(page.receivedSection(), [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::ProgressBar*>(&w) != nullptr;
  }));
  // The folder button opens the download folder, as a folder.
  Gtk::Widget* folder = uitest::findByClass(page.receivedSection(), "transfer-folder");
  ASSERT_TRUE(folder);
  uitest::clickMiddle(*folder);
  ASSERT_EQ(opened_.size(), 1u);
  // Returns a newly allocated path, or null when the text is not a file URI. Null is turned into
  // an empty string before the comparison, so the test fails with a message instead of building a
  // string from null; g_free() accepts null.
  gchar* path = g_filename_from_uri(opened_[0].c_str(), nullptr, nullptr);
  EXPECT_EQ(std::string(path ? path : ""), dir_.path());
  g_free(path);
}

TEST_F(TransferPageTest, ProgressEventsChangeTheShownValuesNotTheRowsAtMostOncePerFrame) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  auto queue = world_.container.get(files::receiveQueueProvider);
  // The size is exactly 100 chunks, so each chunk is one percent and the 25 chunks below end at
  // "25.00%" and a fraction of 0.25.
  queue->addItem(queueItem("r1", kMe, "大.bin", 100 * files::kTransferChunkSize));
  queue->addItem(queueItem("r2", kMe, "下一个.bin", 10));
  // Names the item in transit. It is reached through files::transferCurrent() and not through this
  // fixture's container, so the test empties it again at the end.
  files::transferCurrent().currentReceiveUuid = "r1";
  auto& page = openPage();
  ASSERT_EQ(page.receiveQueueRows().size(), 2u);
  // The row and its label are kept as pointers to compare later: progress has to change the text
  // of these same widgets, not put new ones in their place.
  files::QueueRow* row = page.receiveQueueRows()[0];
  Gtk::Label* percent = &row->percentLabel();
  const int before = page.queueRefreshes();

  // 25 chunks in one go: one refresh shows where they ended.
  for (int i = 0; i < 25; ++i) queue->addReceivedBytes("r1", files::kTransferChunkSize);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return percent->get_text() == "25.00%"; }));
  // A refresh for each event would count 25. The limit of 2 leaves room for one extra frame around
  // the burst.
  EXPECT_LE(page.queueRefreshes() - before, 2);
  EXPECT_EQ(page.receiveQueueRows()[0], row);
  EXPECT_EQ(&row->percentLabel(), percent);
  EXPECT_NEAR(row->bar().get_fraction(), 0.25, 1e-9);
  EXPECT_TRUE(row->speedLabel().get_visible());
  EXPECT_EQ(row->speedLabel().get_text(), "0 B/s");
  // The other row is not in transit: its own progress, untouched.
  EXPECT_EQ(page.receiveQueueRows()[1]->percentLabel().get_text(), "0.00%");

  // The first item done: its row goes, the other one stays the same widget.
  files::QueueRow* next = page.receiveQueueRows()[1];
  queue->completeReceivedFile("r1", 1);
  uitest::settle();
  ASSERT_EQ(page.receiveQueueRows().size(), 1u);
  EXPECT_EQ(page.receiveQueueRows()[0], next);
  files::transferCurrent().currentReceiveUuid.clear();
}

TEST_F(TransferPageTest, TheCoverFriendWaitsForConnectAndReopeningKeepsAConnection) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  // The friend arrives as an argument of the cover page, as it would when coming from elsewhere in
  // the app. It only fills the card: the status stays idle and no offer is sent until the button
  // is pressed.
  world_.container.get(app::homeCoverArgsProvider)
      ->set(nlohmann::json{{files::kCoverFriendKey, files::friendCoverArg(friendInfo())}});
  auto& page = openPage();
  testsupport::drainLoop();
  EXPECT_EQ(textsOf(page.friendSection()), (std::vector<std::string>{"好友", "小明", "连接"}));
  EXPECT_EQ(friendConnection()->state().status, files::kTransferIdle);
  EXPECT_EQ(offers(), 0u);

  // The offer is refused by the service: its msg in a toast; the card asks on.
  world_.service.onJson("POST", files::kFileOfferPath, nullptr, 0, "对方不在线");
  uitest::clickMiddle(*shownButton(page.friendSection(), files::kConnectFriend));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return offers() == 1; }));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(nlohmann::json::parse(world_.service.requestsTo(files::kFileOfferPath)[0].body)["userId"], kFriend);
  EXPECT_EQ(toasts_->toastTexts(), std::vector<std::string>{"对方不在线"});
  EXPECT_TRUE(shownLabel(page.friendSection(), "请求连接..."));

  // Leaving closes every toast; a page opened without the argument keeps the connection.
  friendConnection()->replace({friendInfo(), nullptr, "dev-f", files::kTransferConnected});
  app::showToast(files::kAwaitingPeer);
  uitest::settle();
  closePage();
  EXPECT_TRUE(toasts_->toastTexts().empty());
  // An empty argument object means that no friend is handed over, so what the new page shows can
  // only come from the holder, which outlived the first page.
  world_.container.get(app::homeCoverArgsProvider)->set(nlohmann::json::object());
  auto& again = openPage();
  testsupport::drainLoop();
  EXPECT_EQ(friendConnection()->state().status, files::kTransferConnected);
  EXPECT_EQ(friendConnection()->state().deviceId, "dev-f");
  EXPECT_TRUE(shownLabel(again.friendSection(), "连接成功"));
  // Still the one offer from the button press: reopening over an existing connection must not ask
  // the friend again.
  EXPECT_EQ(offers(), 1u);
}

TEST_F(TransferPageTest, SnapshotsOfThePageInLightAndDark) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  world_.container.get(files::transferDevicesProvider)
      ->publish({device("dev-me", "linux", 0, true), device("dev-b", "android", files::kTransferConnected),
                 device("dev-c", "macos", files::kTransferLost)});
  friendConnection()->replace({friendInfo(), nullptr, "dev-f", files::kTransferConnected});
  auto sending = queueItem("s1", kFriend, "季度报告.pdf", 3 * 1048576);
  // A fraction from 0 to 1: 0.375 appears as "37.50%", which is checked before each snapshot is
  // written.
  sending->progress = 0.375;
  world_.container.get(files::sendQueueProvider)->addItem(sending);
  world_.container.get(files::receiveQueueProvider)->addItem(queueItem("r1", kMe, "相册", 52428800, 12));
  world_.container.get(files::sentListProvider)->addItem(queueItem("s0", kMe, "会议记录.docx", 81920));
  world_.container.get(files::receivedListProvider)->addItem(queueItem("r0", kFriend, "照片.zip", 7340032));
  // openPage() closes the page of the round before, so each page is built under the palette just
  // chosen. The holders keep their contents, and both snapshots show the same data.
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    auto& page = openPage();
    testsupport::drainLoop();
    uitest::settle();
    EXPECT_TRUE(shownLabel(page, "37.50%"));
    // The whole column, below the fold too.
    auto* viewport = dynamic_cast<Gtk::Bin*>(page.get_child());
    // A scrolled window wraps a child that cannot scroll by itself in a viewport, so the page's
    // child is that viewport and the column is one level further down.
    ASSERT_TRUE(viewport && viewport->get_child());
    uitest::writeSnapshot(*viewport->get_child(),
                          mode == ui::ChatThemeMode::light ? "files/transfer_page_light"
                                                           : "files/transfer_page_dark",
                          ui::palette().background);
  }
  // The palette is not part of the fixture, so it is set back to light for whatever runs next.
  uitest::usePalette(ui::ChatThemeMode::light);
}

// Opens the friend picker directly on host_, without a page, and keeps its route so that the
// destructor can close it. A test that goes through the page instead leaves route_ null, and the
// destructor then has nothing to pop.
class SelectFriendTest : public TransferPageTest {
 protected:
  ~SelectFriendTest() override {
    // Its result goes to this fixture: closed while the fixture is still there.
    if (route_) route_->pop();
    uitest::settle();
  }
  // The cache holds the book before the dialog opens; the dialog asks it once more.
  void useBook(const std::vector<standin::BookEntry>& friends) {
    contacts_.setAddressBook(standin::addressBookOf(friends, {}, {}));
    core::blockOn(contacts::reloadAddressBookCache());
    // Counted after the cache was loaded, so the request made for loading is not taken for one
    // made by the dialog.
    hashesBefore_ = contacts_.sentHashes().size();
  }
  files::SelectFriendDialog* openDialog(int friends) {
    useBook(numberedFriends(friends));
    return openDialog();
  }
  files::SelectFriendDialog* openDialog() {
    route_ = files::pushSelectFriendDialog(*host_, [this](std::optional<proto::AddressBookInfo> c) {
      closed_ = true;
      chosen_ = std::move(c);
    });
    uitest::settle();
    // The dialog sits somewhere inside the route's content, so it is searched for by type. The
    // result is null when it is not found, which each caller asserts on.
    return dynamic_cast<files::SelectFriendDialog*>(uitest::findWidget(
        *route_->content(), [](Gtk::Widget& w) { return dynamic_cast<files::SelectFriendDialog*>(&w) != nullptr; }));
  }
  void scrollToEnd(files::SelectFriendDialog& dialog) {
    auto adjustment = dialog.scroller().get_vadjustment();
    // The largest value an adjustment can take is its upper bound less one visible page. Reaching
    // it is what makes the dialog fetch its next page of friends.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    uitest::settle();
  }
  bool spinnerShown(files::SelectFriendDialog& dialog) {
    // The spinner is a row of the list itself, placed after the results: 20 results with a spinner
    // give 21 rows, and 45 without one give 45.
    return dialog.rowCount() == static_cast<int>(dialog.state().results.size()) + 1;
  }

  std::shared_ptr<ui::DialogRoute> route_;
  std::size_t hashesBefore_ = 0;
  bool closed_ = false;
  std::optional<proto::AddressBookInfo> chosen_;
};

TEST_F(SelectFriendTest, FortyFiveFriendsComeInPagesOfTwentyAndTheSpinnerGoesAtTheEnd) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  // The 45 friends come as 20, 40 and then 45 results. The last step adds only 5, after which
  // hasMore is false and the spinner row goes.
  auto* dialog = openDialog(45);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->get_allocated_width(), files::kSelectFriendWidth);
  EXPECT_EQ(dialog->get_allocated_height(), files::kSelectFriendHeight);
  EXPECT_EQ(dialog->state().results.size(), 20u);
  EXPECT_TRUE(spinnerShown(*dialog));
  uitest::writeSnapshot(*window_.window().get_child(), "files/select_friend_dialog",
                        ui::palette().background);
  scrollToEnd(*dialog);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return dialog->state().results.size() == 40; }));
  EXPECT_TRUE(dialog->state().hasMore);
  scrollToEnd(*dialog);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return dialog->state().results.size() == 45; }));
  uitest::settle();
  EXPECT_FALSE(dialog->state().hasMore);
  EXPECT_FALSE(spinnerShown(*dialog));
  EXPECT_EQ(dialog->state().results.back().name(), "好友44");
  // Opening asked the address book once more, and only once.
  EXPECT_EQ(contacts_.sentHashes().size(), hashesBefore_ + 1);
  route_->pop();
}

TEST_F(SelectFriendTest, ExactlyOnePageShowsNoSpinner) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  // A full page alone is no sign that more follows: with 20 friends the first page already holds
  // them all, so hasMore must be false at once and not after an empty second page.
  auto* dialog = openDialog(20);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->state().results.size(), 20u);
  EXPECT_FALSE(dialog->state().hasMore);
  EXPECT_FALSE(spinnerShown(*dialog));
  route_->pop();
}

TEST_F(SelectFriendTest, TheKeywordMatchesNameOrNicknameInAnyCaseFromTheFirstPage) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  auto friends = numberedFriends(45);
  friends.push_back({"u-abc", "ABC"});
  friends.push_back({"u-nick", "老王"});
  // Done by hand instead of through useBook(), because the nickname has to be set after the book
  // and before the cache is loaded.
  contacts_.setAddressBook(standin::addressBookOf(friends, {}, {}));
  contacts_.setEntryDetails("u-nick", "Abby", 1);
  core::blockOn(contacts::reloadAddressBookCache());
  auto* dialog = openDialog();
  ASSERT_TRUE(dialog);
  testsupport::drainLoop();
  // Moves on to the second page first, so that the search has something to reset: afterwards the
  // page must be 1 and the offset 0.
  scrollToEnd(*dialog);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return dialog->state().results.size() == 40; }));

  dialog->searchField().set_text("ab");
  uitest::settle();
  std::vector<std::string> names;
  for (const auto& f : dialog->state().results) names.push_back(f.name());
  // ABC matches by its name and 老王 by the nickname Abby, both against a lower-case "ab". A match
  // on the nickname still lists the friend's own name here.
  EXPECT_EQ(names, (std::vector<std::string>{"ABC", "老王"}));
  EXPECT_EQ(dialog->state().page, 1);
  EXPECT_FALSE(dialog->state().hasMore);
  EXPECT_DOUBLE_EQ(dialog->list().offset(), 0.0);
  dialog->searchField().set_text("好友1");
  uitest::settle();
  EXPECT_EQ(dialog->state().results.size(), 11u);  // 好友1, 好友10 .. 好友19
  route_->pop();
}

TEST_F(SelectFriendTest, AClickOutsideChangesNothingAndAPickedFriendIsAsked) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  useBook({{kFriend, "小明"}, {"u-g", "小红"}});
  auto& page = openPage();
  testsupport::drainLoop();
  // Opens the picker the way a user does and gives the topmost dialog, or null if none opened. The
  // route is kept in a local variable, not in route_.
  auto openFromPage = [&] {
    uitest::clickMiddle(*shownButton(page, files::kSendToFriend));
    testsupport::drainLoop();
    auto dialogs = ui::openDialogs(page);
    return dialogs.empty() ? nullptr : dialogs.back();
  };
  auto route = openFromPage();
  ASSERT_TRUE(route);
  uitest::clickAt(*route->layer(), 5, 5);
  testsupport::drainLoop();
  EXPECT_TRUE(ui::openDialogs(page).empty());
  // Closing without a choice must leave the friend holder empty and send nothing.
  EXPECT_FALSE(friendConnection()->state().friendInfo);
  EXPECT_EQ(offers(), 0u);

  route = openFromPage();
  ASSERT_TRUE(route);
  auto* dialog = dynamic_cast<files::SelectFriendDialog*>(uitest::findWidget(
      *route->content(), [](Gtk::Widget& w) { return dynamic_cast<files::SelectFriendDialog*>(&w) != nullptr; }));
  ASSERT_TRUE(dialog);
  // Rows count from 0 in the order of the book, so this is the second friend, 小红.
  Gtk::Widget* row = dialog->list().rowWidget(1);
  ASSERT_TRUE(row);
  uitest::clickMiddle(*row);
  // A friend picked here is asked at once, unlike one handed over as a cover argument, who waits
  // for the connect button. The card stays at the requesting text, since no peer answers in this
  // test.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return offers() == 1; }));
  EXPECT_TRUE(ui::openDialogs(page).empty());
  ASSERT_TRUE(friendConnection()->state().friendInfo);
  EXPECT_EQ(friendConnection()->state().friendInfo->name(), "小红");
  EXPECT_EQ(friendConnection()->state().status, files::kTransferRequested);
  uitest::settle();
  EXPECT_TRUE(shownLabel(page.friendSection(), "请求连接..."));
}

}  // namespace
