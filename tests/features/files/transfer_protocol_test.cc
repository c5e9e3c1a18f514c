// The data-channel protocol of direct transfers in one process: the sending side over a
// recording engine (what went on which channel), the receiving side fed frames by hand and
// writing below a temporary download folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "features/files/transfer_receive.h"
#include "features/files/transfer_send.h"
#include "features/files/transfer_service.h"
#include "tests/features/files/transfer_test_env.h"
#include "tests/support/loop.h"

namespace {

using json = nlohmann::ordered_json;
using transfertest::kMe;
using transfertest::TransferWorld;
namespace fs = std::filesystem;

constexpr char kFriend[] = "u-f";
// entry() falls back to this device, so an item made with its defaults belongs to the session that
// connect("s1", kMe, kDevice) opens.
constexpr char kDevice[] = "dev-b";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Makes missing parent folders first, since an ofstream creates none. The stream is a temporary,
// so it is flushed and closed before the function returns and the service can read the file at
// once.
void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The i / 7 term keeps 20480-byte chunks from looking alike: i * 131 alone repeats after 256
// bytes, so byte 0 and byte 20480 would both be 0. With it byte 20480 is 2925 & 0xFF = 109, and a
// swapped or repeated chunk shows up when contents are compared.
std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// What a session's record holds when a START was answered with READY and nothing else.
std::vector<json> readyOnly() { return {json{{"type", "READY"}}}; }

// The condition is never true, so the loop runs for the whole time. This suits checks that
// something does not happen, where there is nothing to wait for.
void pumpFor(std::chrono::milliseconds time) {
  testsupport::runLoopUntil([] { return false; }, time);
}

// One service plays both roles. As a sender its frames end up in world_.sent; as a receiver it
// gets frames from text() and bytes(), which call its channel handler directly. The far side is
// therefore the test itself, which has to answer START with READY before any content moves.
class TransferProtocolTest : public ::testing::Test {
 protected:
  // The download folder is set but not created, so a test that needs something in it beforehand
  // makes it itself. The preferences stay reachable through prefs_, which lets a test change the
  // folder while the service runs.
  TransferProtocolTest() {
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
    prefs_->setString("fileStoragePath", downloads());
    // The last argument takes a question and two callbacks and runs neither, so no answer ever
    // comes from it. Tests put accepted items into the receive queue with acceptReceive() instead.
    service_ = std::make_unique<files::FileTransferService>(
        peers_, [this] { return &world_.container; },
        [](const std::string&, std::function<void()>, std::function<void()>) {});
  }
  // The service goes first, then the loop runs what it left behind while the preferences and
  // world_ still exist; clearing the store earlier would pull it from under that work.
  // transferCurrent() lives outside the fixture, so it is reset here to keep one test's file out
  // of the next test.
  ~TransferProtocolTest() override {
    service_.reset();
    testsupport::drainLoop();
    core::setPreferencesStore(nullptr);
    files::transferCurrent() = {};
  }

  std::string downloads() const { return dir_.path() + "/downloads"; }

  // A connected data session with its channel; own devices are listed with it.
  calls::SessionPtr connect(const std::string& sessionId, const std::string& peerId,
                            const std::string& deviceId) {
    auto s = std::make_shared<calls::PeerSession>();
    s->sessionId = sessionId;
    s->peerId = peerId;
    s->deviceId = deviceId;
    s->media = calls::kMediaData;
    s->dataChannel = TransferWorld::channel("dc-" + sessionId);
    peers_.sessions[sessionId] = s;
    // A session with another user gets no device entry. Tests that send to a friend set
    // transferFriendProvider by hand.
    if (peerId == kMe) {
      auto devices = world_.container.get(files::transferDevicesProvider);
      auto device = std::make_shared<files::TransferDevice>();
      device->client.set_deviceid(deviceId);
      device->client.set_userid(kMe);
      device->channel = s->dataChannel;
      device->status = files::kTransferConnected;
      // Works on a copy with the new device appended and publishes the whole list, so a second
      // connect() keeps the devices of the first.
      files::TransferDeviceList list = devices->state();
      list.push_back(device);
      devices->publish(list);
    }
    return s;
  }

  std::shared_ptr<files::TransferQueueItem> entry(json item, const std::string& userId = kMe,
                                                  const std::string& deviceId = kDevice) {
    auto e = std::make_shared<files::TransferQueueItem>();
    e->userId = userId;
    e->deviceId = deviceId;
    e->item = std::move(item);
    return e;
  }
  // The size is read when the item is built, so the file must be written before. A missing path
  // gives size 0 instead of the exception file_size would throw, which lets a test queue a file
  // that cannot be read.
  json fileItem(const std::string& uuid, const std::string& path) {
    return {{"uuid", uuid},       {"name", fs::path(path).filename().string()},
            {"path", path},       {"size", fs::exists(path) ? fs::file_size(path) : 0},
            {"isDirectory", 0},   {"count", 1},
            {"current", 1}};
  }
  // Starts the queue by hand and drains the loop. Reading the file may take longer than that, so
  // callers use waitFrames() for what should follow.
  void queueSend(std::shared_ptr<files::TransferQueueItem> e) {
    world_.container.get(files::sendQueueProvider)->addItem(std::move(e));
    service_->sendNextQueued();
    testsupport::drainLoop();
  }
  // Stands for the user's consent: a START is answered when its uuid is in this queue under the
  // sending peer, so this must come before the START frame.
  void acceptReceive(std::shared_ptr<files::TransferQueueItem> e) {
    world_.container.get(files::receiveQueueProvider)->addItem(std::move(e));
  }

  // Drains the loop after the frame, so a test can look at the immediate answer, such as READY or
  // CANCEL, without waiting.
  void text(const calls::SessionPtr& s, const json& frame) {
    core::rtc::DataChannelMessage m;
    m.text = frame.dump();
    service_->onTransferChannelMessage(s, s->dataChannel, m);
    testsupport::drainLoop();
  }
  // Unlike text(), this does not run the loop. Several chunks can thus arrive back to back, and
  // the next text frame may be handled while their writes are still pending.
  void bytes(const calls::SessionPtr& s, const std::string& data) {
    core::rtc::DataChannelMessage m;
    m.binary = true;
    m.data.assign(data.begin(), data.end());
    service_->onTransferChannelMessage(s, s->dataChannel, m);
  }

  // What went out on a session's channel: text frames as JSON, binary ones as {"bytes": n}.
  std::vector<json> frames(const calls::SessionPtr& s) const {
    std::vector<json> out;
    for (const auto& f : world_.sent) {
      // world_.sent holds the frames of all channels in one list. Filtering here makes the indexes
      // in the tests count within one session.
      if (f.channelId != s->dataChannel->id()) continue;
      out.push_back(f.binary ? json{{"bytes", f.data.size()}} : json::parse(f.text));
    }
    return out;
  }
  // Joins the binary frames of all items sent on the channel since world_.sent was last cleared. A
  // folder with files "A", "BB" and "CCC" gives "ABBCCC".
  std::string sentBytes(const calls::SessionPtr& s) const {
    std::string out;
    for (const auto& f : world_.sent) {
      if (f.channelId == s->dataChannel->id() && f.binary) out.append(f.data.begin(), f.data.end());
    }
    return out;
  }
  static std::vector<std::string> types(const std::vector<json>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f.contains("bytes") ? "bytes" : f["type"].get<std::string>());
    return out;
  }
  // Returns at n frames or more, so it cannot prove that nothing extra was sent. Tests that need
  // an exact count drain the loop and check the size separately.
  bool waitFrames(const calls::SessionPtr& s, std::size_t n) {
    return testsupport::runLoopUntil([&] { return frames(s).size() >= n; });
  }
  template <class P>
  std::size_t queued(const P& p) {
    return world_.container.get(p)->state().size();
  }
  // Names in a folder, hidden ones too.
  static std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> out;
    // A missing folder counts as empty, as the download folder may not exist before the first file
    // is received.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to be comparable. Bytewise order
    // puts '.' before letters and Chinese characters, so a hidden file comes first, and '(' before
    // '.', so "报告(1).pdf" precedes "报告.pdf".
    std::sort(out.begin(), out.end());
    return out;
  }
  // Counts finished items since the test began, not files: a folder of two files adds one, and a
  // second item needs n = 2.
  bool waitReceived(std::size_t n) {
    return testsupport::runLoopUntil(
        [&] { return world_.container.get(files::receivedListProvider)->state().size() >= n; });
  }

  // Declared first and so destroyed last, after the members that work with paths below it.
  testsupport::TempDir dir_;
  std::shared_ptr<core::Preferences> prefs_;
  // Besides recording frames it sets how full the channel looks to the sender: with buffered at
  // kMaxBufferedBytes the sender waits, and at 0 it goes on.
  TransferWorld world_;
  calls::PeerSessionManager peers_{kMe};
  // Declared last so that it is destroyed before world_, which its container callback reads.
  std::unique_ptr<files::FileTransferService> service_;
};

// ---------------------------------------------------------------------------------------
// Sending

TEST_F(TransferProtocolTest, AFileGoesInChunksOf20480AfterReadyThenEof) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> chunks;
  };
  // A file of exactly one chunk, one byte more, an empty one, and one with a shorter tail: 50000 =
  // 20480 + 20480 + 9040. The empty file has no binary frame but still gets START and EOF.
  const Case cases[] = {{20480, {20480}}, {20481, {20480, 1}}, {0, {}}, {50000, {20480, 20480, 9040}}};
  auto s = connect("s1", kMe, kDevice);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    world_.sent.clear();
    const std::string path = dir_.file("out/f" + std::to_string(n) + ".bin");
    writeFile(path, pattern(c.size));
    const std::string uuid = "u" + std::to_string(n++);
    queueSend(entry(fileItem(uuid, path)));
    // Nothing but START until READY.
    ASSERT_TRUE(waitFrames(s, 1));
    testsupport::drainLoop();
    ASSERT_EQ(frames(s).size(), 1u);
    // ordered_json compares objects member by member in order, so this also pins the order of the
    // keys in the frame.
    EXPECT_EQ(frames(s)[0], (json{{"type", "START"}, {"uuid", uuid},
                                  {"fileName", json::array({fs::path(path).filename().string()})}}));
    text(s, {{"type", "READY"}});
    // The two extra frames are START and EOF; for 50000 bytes that makes 3 + 2 = 5. START is frame
    // 0, which is why chunk i is looked up at i + 1 below.
    ASSERT_TRUE(waitFrames(s, c.chunks.size() + 2));
    const auto sent = frames(s);
    for (std::size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(sent[i + 1]["bytes"], c.chunks[i]);
    EXPECT_EQ(sent.back(), (json{{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}}));
    EXPECT_EQ(sentBytes(s), pattern(c.size));
    // The case ends once its item has left the queue. The next one clears world_.sent, and a late
    // frame of this item would then be counted as its own.
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return queued(files::sendQueueProvider) == 0; }));
  }
  EXPECT_EQ(world_.container.get(files::sentListProvider)->state().size(), 4u);
}

TEST_F(TransferProtocolTest, AFolderSendsEachFileUnderItsNameAndAShortListStopsAtItsEnd) {
  auto s = connect("s1", kMe, kDevice);
  const std::string root = dir_.file("out/相册");
  writeFile(root + "/a.txt", "A");
  writeFile(root + "/sub/b.txt", "BB");
  writeFile(root + "/c.txt", "CCC");
  const std::vector<std::string> paths = {root + "/a.txt", root + "/sub/b.txt", root + "/c.txt"};
  for (const bool shortList : {false, true}) {
    SCOPED_TRACE(shortList);
    world_.sent.clear();
    const std::string uuid = shortList ? "short" : "full";
    json item = {{"uuid", uuid}, {"name", "相册"}, {"path", root}, {"size", 6},
                 {"isDirectory", 1}, {"count", 3}, {"current", 1}};
    // The short list has two paths while count still says 3. Sending must follow the list and not
    // wait for a third file.
    item["pathList"] = shortList ? std::vector<std::string>(paths.begin(), paths.end() - 1) : paths;
    queueSend(entry(item));
    const std::size_t files = shortList ? 2 : 3;
    const std::vector<std::vector<std::string>> names = {{"相册", "a.txt"}, {"相册", "sub", "b.txt"},
                                                         {"相册", "c.txt"}};
    for (std::size_t i = 0; i < files; ++i) {
      // Each file here is smaller than a chunk and takes three frames: START, bytes, EOF. File i
      // thus starts at frame i * 3, so the second file's START is frame 3 and its EOF frame 5. The
      // next START comes without another call from the test.
      ASSERT_TRUE(waitFrames(s, i * 3 + 1));
      EXPECT_EQ(frames(s)[i * 3]["fileName"], names[i]);
      EXPECT_EQ(frames(s)[i * 3]["uuid"], uuid);
      text(s, {{"type", "READY"}});
      ASSERT_TRUE(waitFrames(s, i * 3 + 3));
      // count stays 3 even with the short list, where the last EOF says current 2.
      EXPECT_EQ(frames(s)[i * 3 + 2],
                (json{{"type", "EOF"}, {"count", 3}, {"current", i + 1}, {"isDirectory", 1}}));
    }
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return queued(files::sendQueueProvider) == 0; }));
    // Gives a START for a further file the chance to show up before the count is taken: 6 frames
    // for the short list, 9 for the full one.
    testsupport::drainLoop();
    EXPECT_EQ(frames(s).size(), files * 3);
    EXPECT_EQ(sentBytes(s), shortList ? "ABB" : "ABBCCC");
  }
  // A folder is one entry in the sent list however many files it has, and the short one counts as
  // sent too.
  EXPECT_EQ(world_.container.get(files::sentListProvider)->state().size(), 2u);
}

TEST_F(TransferProtocolTest, OneFileIsInFlightWhateverCallsSendNextQueued) {
  auto s = connect("s1", kMe, kDevice);
  writeFile(dir_.file("out/one.txt"), "one");
  writeFile(dir_.file("out/two.txt"), "two");
  queueSend(entry(fileItem("u1", dir_.file("out/one.txt"))));
  // A reply (or the timer) during the READY wait starts nothing new.
  queueSend(entry(fileItem("u2", dir_.file("out/two.txt"))));
  // The third call, after the two inside queueSend(). Just the first may send a START; the others
  // find a file in flight and leave the second item queued.
  service_->sendNextQueued();
  testsupport::drainLoop();
  EXPECT_EQ(types(frames(s)), std::vector<std::string>{"START"});
  text(s, {{"type", "READY"}});
  text(s, {{"type", "READY"}});  // a second READY runs nothing
  ASSERT_TRUE(waitFrames(s, 3));
  testsupport::drainLoop();
  EXPECT_EQ(types(frames(s)), (std::vector<std::string>{"START", "bytes", "EOF"}));
  // The next item after the pause.
  ASSERT_TRUE(waitFrames(s, 4));
  EXPECT_EQ(frames(s)[3]["uuid"], "u2");
}

// An item for a friend goes over the channel in transferFriendProvider, but it needs a session of
// that same user holding the channel. Without this check a stale friend connection would hand the
// file to someone else.
TEST_F(TransferProtocolTest, ItemsGoOnlyOnAChannelOfTheirPeer) {
  // The friend connection's channel belongs to another peer's session: nothing is sent.
  auto other = connect("s1", "u-other", "dev-o");
  world_.container.get(files::transferFriendProvider)
      ->replace({std::nullopt, other->dataChannel, "dev-o", files::kTransferConnected});
  writeFile(dir_.file("out/x.txt"), "x");
  queueSend(entry(fileItem("u1", dir_.file("out/x.txt")), kFriend, "dev-f"));
  EXPECT_TRUE(world_.sent.empty());
  // Once the friend's own session holds that channel, the item goes.
  auto mine = connect("s2", kFriend, "dev-f");
  world_.container.get(files::transferFriendProvider)
      ->replace({std::nullopt, mine->dataChannel, "dev-f", files::kTransferConnected});
  // The item was not dropped when no channel fitted, so another call is enough to send it.
  service_->sendNextQueued();
  ASSERT_TRUE(waitFrames(mine, 1));
  EXPECT_EQ(frames(mine)[0]["type"], "START");
  EXPECT_TRUE(frames(other).empty());
}

// Three items are queued: one held up while being sent, one whose file does not exist, and one
// that is fine. Each of the first two has to leave the queue without blocking the one behind it.
TEST_F(TransferProtocolTest, CancelsStopTheFileBeforeItsNextChunkAndTheQueueGoesOn) {
  auto s = connect("s1", kMe, kDevice);
  writeFile(dir_.file("out/big.bin"), pattern(200000));
  writeFile(dir_.file("out/next.txt"), "next");
  queueSend(entry(fileItem("big", dir_.file("out/big.bin"))));
  queueSend(entry(fileItem("gone", dir_.file("out/missing.txt"))));
  queueSend(entry(fileItem("next", dir_.file("out/next.txt"))));
  // The channel's buffer is full: the sender waits after READY.
  world_.buffered = files::kMaxBufferedBytes;
  text(s, {{"type", "READY"}});
  pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(types(frames(s)), std::vector<std::string>{"START"});
  // The receiver gives up the file being sent.
  text(s, {{"type", "CANCEL"}, {"uuid", "big"}, {"action", "receive"}, {"fileName", "big.bin"}});
  // The buffer opens after the cancel. If the sender had missed it, the first chunk would go out
  // now.
  world_.buffered = 0;
  pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(types(frames(s)), std::vector<std::string>{"START"});
  // 100 ms later: the unreadable item is given up with CANCEL "send", the next one starts.
  ASSERT_TRUE(waitFrames(s, 3));
  // The given-up file gets no CANCEL in return, as the receiver already knows. For the missing
  // file it is the sender who gives up, so it has to tell the other side.
  EXPECT_EQ(frames(s)[1], (json{{"type", "CANCEL"}, {"uuid", "gone"}, {"action", "send"},
                                {"fileName", "missing.txt"}}));
  EXPECT_EQ(frames(s)[2]["uuid"], "next");
  EXPECT_EQ(world_.container.get(files::sendQueueProvider)->state().front()->uuid(), "next");

  // The page's cancel of the item awaiting READY: CANCEL "send", and its READY runs nothing.
  auto item = world_.container.get(files::sendQueueProvider)->state().front();
  // item holds its own reference, so it stays valid while the cancel takes it out of the queue.
  service_->cancelTransferItem(*item);
  testsupport::drainLoop();
  text(s, {{"type", "READY"}});
  // Longer than the 100 ms pause between items, so anything the cancel or the late READY had
  // started would be in the record by now.
  pumpFor(std::chrono::milliseconds(150));
  EXPECT_EQ(types(frames(s)), (std::vector<std::string>{"START", "CANCEL", "START", "CANCEL"}));
  EXPECT_EQ(queued(files::sendQueueProvider), 0u);
}

TEST_F(TransferProtocolTest, AFailedSessionEndsTheFileBeingSentAndLeavesItQueued) {
  auto s = connect("s1", kMe, kDevice);
  writeFile(dir_.file("out/big.bin"), pattern(100000));
  queueSend(entry(fileItem("big", dir_.file("out/big.bin"))));
  world_.buffered = files::kMaxBufferedBytes;
  text(s, {{"type", "READY"}});
  peers_.onDataCallStateChange(s, calls::CallState::CallStateFailed);
  // With room in the buffer again a sender still alive would go on with its first chunk; the START
  // must stay the last frame.
  world_.buffered = 0;
  pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(types(frames(s)), std::vector<std::string>{"START"});
  // A lost session is not a cancel: the item stays in the queue, with no progress, as none of its
  // bytes went out.
  ASSERT_EQ(queued(files::sendQueueProvider), 1u);
  EXPECT_EQ(world_.container.get(files::sendQueueProvider)->state().front()->progress, 0.0);
}

// ---------------------------------------------------------------------------------------
// Receiving

TEST_F(TransferProtocolTest, AReceivedFileIsWrittenHiddenAndTakesTheFirstFreeName) {
  auto s = connect("s1", kMe, kDevice);
  writeFile(downloads() + "/报告.pdf", "old");
  acceptReceive(entry({{"uuid", "r1"}, {"name", "报告.pdf"}, {"size", 5}, {"isDirectory", 0}}));
  text(s, {{"type", "START"}, {"uuid", "r1"}, {"fileName", json::array({"报告.pdf"})}});
  ASSERT_EQ(frames(s), readyOnly());
  bytes(s, "he");
  bytes(s, "llo");
  testsupport::drainLoop();
  // While it arrives only a hidden file holds it.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listing(downloads()).size() == 2; }));
  EXPECT_EQ(listing(downloads())[0].front(), '.');
  text(s, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
  ASSERT_TRUE(waitReceived(1));
  // The number goes before the extension, and the existing file keeps its name and content.
  EXPECT_EQ(listing(downloads()), (std::vector<std::string>{"报告(1).pdf", "报告.pdf"}));
  EXPECT_EQ(readAll(downloads() + "/报告(1).pdf"), "hello");
  EXPECT_EQ(readAll(downloads() + "/报告.pdf"), "old");
}

TEST_F(TransferProtocolTest, ThePeersPathStaysInsideTheDownloadFolder) {
  auto s = connect("s1", kMe, kDevice);
  const std::string outside = dir_.file("outside");
  fs::create_directories(outside);
  fs::create_directories(downloads());
  // A link that already sits in the download folder and leads out of it. Cleaning the names alone
  // would not stop a file from being written through it.
  fs::create_directory_symlink(outside, downloads() + "/link");
  struct Case {
    std::vector<std::string> parts;
    std::string expected;  // "" : no file, no READY: the item is refused
  };
  // Parts are split at both kinds of slash, and "..", "." and empty pieces are dropped rather than
  // resolved: "a/../../b" becomes a/b, and "/etc/passwd" becomes etc/passwd below the download
  // folder. A part with a control character is dropped as well, leaving ok.txt. When no part
  // remains, or the path leads through a link, the item is refused.
  const Case cases[] = {
      {{"docs", "..", "..", "x.txt"}, "docs/x.txt"},
      {{"a/../../b"}, "a/b"},
      {{"/etc/passwd"}, "etc/passwd"},
      {{"..\\..\\win.txt"}, "win.txt"},
      {{"..", "", "."}, ""},
      {{"bad\nname", "ok.txt"}, "ok.txt"},
      {{"link", "x.txt"}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    world_.sent.clear();
    const std::string uuid = "p" + std::to_string(n++);
    acceptReceive(entry({{"uuid", uuid}, {"name", "x"}, {"size", 1}, {"isDirectory", 0}}));
    text(s, {{"type", "START"}, {"uuid", uuid}, {"fileName", c.parts}});
    if (c.expected.empty()) {
      // Refused, so the sender goes on instead of waiting for READY.
      EXPECT_EQ(frames(s), (std::vector<json>{{{"type", "CANCEL"}, {"uuid", uuid},
                                               {"action", "receive"}, {"fileName", "x"}}}));
      // A refused item also leaves the receive queue, so it does not linger as something still to
      // come.
      EXPECT_EQ(world_.container.get(files::receiveQueueProvider)->find(uuid), nullptr);
      continue;
    }
    ASSERT_EQ(frames(s).size(), 1u);
    bytes(s, "z");
    text(s, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return fs::exists(downloads() + "/" + c.expected); }));
  }
  // outside is where the link points, and etc beside the download folder is where a path that
  // climbed one level would end up.
  EXPECT_TRUE(listing(outside).empty());
  EXPECT_FALSE(fs::exists(dir_.file("etc")));
}

TEST_F(TransferProtocolTest, WithoutAUsableDownloadFolderTheItemIsRefusedAndTheNextOneComes) {
  auto s = connect("s1", kMe, kDevice);
  writeFile(dir_.file("not-a-folder"), "x");
  // First a path that is a regular file, then no path at all. Both rounds reuse the uuid r1, which
  // works because the refusal has removed the item.
  for (const std::string& folder : {dir_.file("not-a-folder"), std::string()}) {
    SCOPED_TRACE(folder);
    // The running service picks up the changed folder, so the setting is not fixed when the
    // service is created.
    prefs_->setString("fileStoragePath", folder);
    world_.sent.clear();
    acceptReceive(entry({{"uuid", "r1"}, {"name", "a.txt"}, {"size", 1}, {"isDirectory", 0}}));
    text(s, {{"type", "START"}, {"uuid", "r1"}, {"fileName", json::array({"a.txt"})}});
    EXPECT_EQ(frames(s), (std::vector<json>{{{"type", "CANCEL"}, {"uuid", "r1"},
                                             {"action", "receive"}, {"fileName", "a.txt"}}}));
    EXPECT_EQ(queued(files::receiveQueueProvider), 0u);
  }
  // A usable folder again: the next item is received as ever.
  prefs_->setString("fileStoragePath", downloads());
  world_.sent.clear();
  acceptReceive(entry({{"uuid", "r2"}, {"name", "b.txt"}, {"size", 1}, {"isDirectory", 0}}));
  text(s, {{"type", "START"}, {"uuid", "r2"}, {"fileName", json::array({"b.txt"})}});
  EXPECT_EQ(types(frames(s)), (std::vector<std::string>{"READY"}));
  bytes(s, "b");
  text(s, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
  ASSERT_TRUE(waitReceived(1));
  EXPECT_EQ(readAll(downloads() + "/b.txt"), "b");
}

TEST_F(TransferProtocolTest, OnlyAcceptedItemsOfThatPeerGetAFile) {
  auto mine = connect("s1", kMe, kDevice);
  auto stranger = connect("s2", "u-x", "dev-x");
  acceptReceive(entry({{"uuid", "r1"}, {"name", "a.txt"}, {"size", 1}, {"isDirectory", 0}}));
  text(mine, {{"type", "START"}, {"uuid", "not-accepted"}, {"fileName", json::array({"a.txt"})}});
  text(stranger, {{"type", "START"}, {"uuid", "r1"}, {"fileName", json::array({"a.txt"})}});
  // Nor may another peer cancel it.
  text(stranger, {{"type", "CANCEL"}, {"uuid", "r1"}, {"action", "send"}, {"fileName", "a.txt"}});
  // Neither frame gets a READY or even a CANCEL: a START for an unknown uuid or from the wrong
  // peer is ignored, unlike an accepted item that cannot be stored.
  EXPECT_TRUE(world_.sent.empty());
  EXPECT_TRUE(listing(downloads()).empty());
  EXPECT_EQ(queued(files::receiveQueueProvider), 1u);
  // Its own peer's START is answered; bytes from another channel count for nothing.
  text(mine, {{"type", "START"}, {"uuid", "r1"}, {"fileName", json::array({"a.txt"})}});
  EXPECT_EQ(frames(mine).size(), 1u);
  // Sent before the real content, so if it counted, the file would begin with it and the final
  // comparison would fail.
  bytes(stranger, "evil");
  bytes(mine, "a");
  text(stranger, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
  text(mine, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
  ASSERT_TRUE(waitReceived(1));
  EXPECT_EQ(readAll(downloads() + "/a.txt"), "a");
}

TEST_F(TransferProtocolTest, ASenderCancelOrALostSessionRemovesThePartialFile) {
  auto s = connect("s1", kMe, kDevice);
  // Three ways to end: r1 is cancelled while its file is open, r3 while still queued, and r2 loses
  // its session halfway.
  for (const char* uuid : {"r1", "r2", "r3"}) {
    acceptReceive(entry({{"uuid", uuid}, {"name", std::string(uuid) + ".txt"}, {"size", 10},
                         {"isDirectory", 0}}));
  }
  text(s, {{"type", "START"}, {"uuid", "r1"}, {"fileName", json::array({"r1.txt"})}});
  bytes(s, "part");
  // A queued item's cancel leaves the open file growing.
  text(s, {{"type", "CANCEL"}, {"uuid", "r3"}, {"action", "send"}, {"fileName", "r3.txt"}});
  bytes(s, "more");
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    // Size 8 is "part" plus "more", which shows that the cancel of r3 did not touch the open file
    // of r1.
    const auto names = listing(downloads());
    return names.size() == 1 && fs::file_size(downloads() + "/" + names[0]) == 8;
  }));
  text(s, {{"type", "CANCEL"}, {"uuid", "r1"}, {"action", "send"}, {"fileName", "r1.txt"}});
  // A chunk already on its way when the cancel arrived. It must not bring the removed file back.
  bytes(s, "late");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listing(downloads()).empty(); }));
  // r1 and r3 are gone and r2 is still waiting for its START.
  EXPECT_EQ(queued(files::receiveQueueProvider), 1u);

  text(s, {{"type", "START"}, {"uuid", "r2"}, {"fileName", json::array({"r2.txt"})}});
  bytes(s, "part");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listing(downloads()).size() == 1; }));
  peers_.onDataCallStateChange(s, calls::CallState::CallStateFailed);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listing(downloads()).empty(); }));
}

TEST_F(TransferProtocolTest, AFolderKeepsOneFreeTopNameForAllItsFiles) {
  auto s = connect("s1", kMe, kDevice);
  // The name is taken, so the folder becomes 相册(1). It is chosen for the first file and kept for
  // the second; a new choice per file would find 相册(1) taken and split the folder.
  fs::create_directories(downloads() + "/相册");
  acceptReceive(entry({{"uuid", "d1"}, {"name", "相册"}, {"size", 3}, {"isDirectory", 1},
                       {"count", 2}, {"current", 1}}));
  const std::vector<std::vector<std::string>> files = {{"相册", "a.txt"}, {"相册", "sub", "b.txt"}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    text(s, {{"type", "START"}, {"uuid", "d1"}, {"fileName", files[i]}});
    bytes(s, "f" + std::to_string(i));
    text(s, {{"type", "EOF"}, {"count", 2}, {"current", i + 1}, {"isDirectory", 1}});
  }
  // The item counts as received at the EOF whose current equals count, here 2 of 2, and not after
  // the first file.
  ASSERT_TRUE(waitReceived(1));
  EXPECT_EQ(readAll(downloads() + "/相册(1)/a.txt"), "f0");
  EXPECT_EQ(readAll(downloads() + "/相册(1)/sub/b.txt"), "f1");
  EXPECT_TRUE(listing(downloads() + "/相册").empty());
}

TEST_F(TransferProtocolTest, AStartFromASecondChannelWaitsForTheFileBeingReceived) {
  auto a = connect("s1", kMe, kDevice);
  auto b = connect("s2", kMe, "dev-c");
  acceptReceive(entry({{"uuid", "r1"}, {"name", "a.txt"}, {"size", 1}, {"isDirectory", 0}}));
  acceptReceive(entry({{"uuid", "r2"}, {"name", "b.txt"}, {"size", 1}, {"isDirectory", 0}}, kMe, "dev-c"));
  text(a, {{"type", "START"}, {"uuid", "r1"}, {"fileName", json::array({"a.txt"})}});
  text(b, {{"type", "START"}, {"uuid", "r2"}, {"fileName", json::array({"b.txt"})}});
  // No READY yet, but no CANCEL either: the START is held back, not refused.
  EXPECT_TRUE(frames(b).empty());
  bytes(a, "a");
  text(a, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
  // The EOF of the first file releases the held START. The second sender does not have to repeat
  // it, and its READY goes out on its own channel.
  EXPECT_EQ(frames(b), readyOnly());
  bytes(b, "b");
  text(b, {{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}});
  ASSERT_TRUE(waitReceived(2));
  EXPECT_EQ(readAll(downloads() + "/a.txt"), "a");
  EXPECT_EQ(readAll(downloads() + "/b.txt"), "b");
}

}  // namespace
