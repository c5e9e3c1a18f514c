// Direct-transfer signalling between real clients: transfer_peer processes (the app's own
// service, session manager and WebRTC engine) signed in against one stand-in, which relays
// their requests as pushes. ICE stays on 127.0.0.1 with coturn as STUN.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "features/files/transfer_api.h"
#include "features/files/transfer_service.h"
#include "tests/features/files/transfer_peers_env.h"

namespace {

using json = nlohmann::json;
using testsupport::LinePeer;
using namespace transfertest;
using TransferPeersTest = PeersFixture;

TEST_F(TransferPeersTest, OwnDevicesConnectUnaskedAndARefreshKeepsAConnectedOne) {
  LinePeer& a = peer(kMe, "d-a");
  LinePeer& b = peer(kMe, "d-b");
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, "d-b", files::kTransferConnected)) << a.errors();
  b.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(b, "d-a", files::kTransferConnected)) << b.errors();
  EXPECT_TRUE(a.seen("asked").empty());
  EXPECT_TRUE(b.seen("asked").empty());

  const std::size_t offersBefore = bodies(files::kFileOfferPath, "d-a").size();
  a.send({{"cmd", "refresh"}});
  const json list = a.take("devices", [](const json& e) {
    return e["list"].size() == 2 && e["list"][1]["status"] == files::kTransferConnected;
  });
  ASSERT_FALSE(list.is_null());
  EXPECT_EQ(list["list"][0]["deviceId"], "d-a");
  EXPECT_EQ(list["list"][0]["self"], true);
  EXPECT_EQ(list["list"][1]["channel"], true) << "the channel is kept";
  for (const auto& d : list["list"]) EXPECT_EQ(d["token"], "") << "no token is kept";
  testsupport::drainLoop();
  EXPECT_EQ(bodies(files::kFileOfferPath, "d-a").size(), offersBefore);
}

TEST_F(TransferPeersTest, AFriendIsAskedAndARefusalLeavesTheOffererWaiting) {
  LinePeer& a = peer(kMe, "d-a");
  LinePeer& f = peer(kFriend, "d-f", "refuse");
  a.send({{"cmd", "connectFriend"}, {"id", kFriend}, {"name", "小明"}});
  const json asked = f.take("asked");
  ASSERT_FALSE(asked.is_null());
  EXPECT_EQ(asked["question"], "好友【我】请求文件传输连接，是否同意？");
  testsupport::drainLoop();
  EXPECT_TRUE(bodies(files::kFileAnswerPath).empty());
  const auto states = a.seen("friend");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back()["status"], files::kTransferRequested);
  EXPECT_EQ(states.back()["friend"], kFriend);
}

TEST_F(TransferPeersTest, AcceptedFriendConnectsAndAStrangersOfferGetsNoAnswer) {
  LinePeer& a = peer(kMe, "d-a");
  LinePeer& f = peer(kFriend, "d-f");
  LinePeer& x = peer(kStranger, "d-x");
  x.send({{"cmd", "connectFriend"}, {"id", kMe}, {"name", "我"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !bodies(files::kFileOfferPath, "d-x").empty(); }));

  a.send({{"cmd", "connectFriend"}, {"id", kFriend}, {"name", "小明"}});
  ASSERT_FALSE(f.take("asked").is_null());
  ASSERT_FALSE(a.take("friend", [](const json& e) {
                  return e["status"] == files::kTransferConnected && e["channel"] == true &&
                         e["deviceId"] == "d-f";
                }, kConnectTimeout).is_null()) << a.errors();
  // The side that accepted keeps the offerer as its friend, with the channel.
  ASSERT_FALSE(f.take("friend", [](const json& e) {
                  return e["status"] == files::kTransferConnected && e["channel"] == true &&
                         e["friend"] == kMe;
                }, kConnectTimeout).is_null()) << f.errors();
  // The stranger's offer was neither asked about nor answered.
  EXPECT_TRUE(a.seen("asked").empty());
  for (const auto& answer : bodies(files::kFileAnswerPath)) EXPECT_NE(answer["userId"], kStranger);
}

TEST_F(TransferPeersTest, OffersRepliesAndWhatAReplyMayQueue) {
  LinePeer& a = peer(kMe, "d-a");
  LinePeer& b = peer(kMe, "d-b");

  // A send of two descriptions: two receive items, the same text echoed in the reply.
  const std::string two =
      R"([{"path":"/p/1.txt","size":3,"name":"1.txt","isDirectory":0,"count":1,"current":1,"uuid":"aa"},)"
      R"({"path":"/p/2.txt","size":4,"name":"2.txt","isDirectory":0,"count":1,"current":1,"uuid":"bb"}])";
  post("d-a", files::kFileSendPath, {{"userId", kMe}, {"deviceId", "d-b"}, {"fileData", two}});
  ASSERT_FALSE(b.take("asked", [](const json& e) { return e["question"] == "是否接收文件？"; }).is_null());
  const json received = b.take("receiveQueue", [](const json& e) { return e["items"].size() == 2; });
  ASSERT_FALSE(received.is_null());
  EXPECT_EQ(received["items"][0]["deviceId"], "d-a");
  EXPECT_EQ(received["items"][1]["item"]["name"], "2.txt");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !bodies(files::kFileReplyPath, "d-b").empty(); }));
  const json reply = bodies(files::kFileReplyPath, "d-b").front();
  EXPECT_EQ(reply["isAccept"], "1");
  EXPECT_EQ(reply["fileData"], two);
  EXPECT_EQ(reply["deviceId"], "d-a");

  // A real offer from A; a reply naming its uuid with another path, or from another
  // device, or an unknown uuid, queues only the offered file from the offered path.
  const std::string file = dir_.file("报告.txt");
  std::ofstream(file) << "hello";
  a.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", "d-c"}, {"path", file}});
  const json offered = a.take("offered");
  ASSERT_EQ(offered["uuids"].size(), 1u);
  const std::string uuid = offered["uuids"][0];
  json forged = {{"uuid", uuid}, {"path", "/etc/passwd"}, {"name", "passwd"}, {"isDirectory", 0}};
  post("d-b", files::kFileReplyPath, {{"deviceId", "d-a"}, {"isAccept", "1"}, {"userId", kMe},
                                      {"fileData", forged.dump()}});
  post("d-b", files::kFileReplyPath,
       {{"deviceId", "d-a"}, {"isAccept", "1"}, {"userId", kMe},
        {"fileData", json::array({forged, {{"uuid", "never-offered"}, {"path", "/etc/shadow"}}}).dump()}},
       "d-c");
  const json queued = a.take("sendQueue", [](const json& e) { return !e["items"].empty(); });
  ASSERT_FALSE(queued.is_null());
  ASSERT_EQ(queued["items"].size(), 1u);
  EXPECT_EQ(queued["items"][0]["item"]["path"], file);
  EXPECT_EQ(queued["items"][0]["item"]["name"], "报告.txt");
  EXPECT_EQ(queued["items"][0]["deviceId"], "d-c");

  // A refusal queues nothing.
  post("d-b", files::kFileReplyPath, {{"deviceId", "d-a"}, {"isAccept", "0"}, {"userId", kMe},
                                      {"fileData", ""}});
  testsupport::drainLoop();
  EXPECT_TRUE(a.seen("sendQueue").empty());
}

TEST_F(TransferPeersTest, AnEmptyFolderIsOfferedWithNothingInIt) {
  LinePeer& a = peer(kMe, "d-a");
  LinePeer& b = peer(kMe, "d-b", "refuse");
  std::filesystem::create_directories(dir_.file("空文件夹"));
  a.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", "d-b"}, {"path", dir_.file("空文件夹")}});
  ASSERT_FALSE(b.take("asked").is_null());
  const auto sends = bodies(files::kFileSendPath, "d-a");
  ASSERT_EQ(sends.size(), 1u);
  const json item = json::parse(sends[0]["fileData"].get<std::string>());
  EXPECT_EQ(item["size"], 0);
  EXPECT_EQ(item["count"], 0);
  EXPECT_EQ(item["isDirectory"], 1);
  EXPECT_EQ(item["name"], "空文件夹");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !bodies(files::kFileReplyPath, "d-b").empty(); }));
  EXPECT_EQ(bodies(files::kFileReplyPath, "d-b")[0]["isAccept"], "0");
  EXPECT_EQ(bodies(files::kFileReplyPath, "d-b")[0]["fileData"], "");
}

}  // namespace

namespace {

TEST_F(TransferPeersTest, AnotherRefreshClosesOnlyTheUnansweredSessionItOfferedBefore) {
  LinePeer& a = peer(kMe, "d-a");
  LinePeer& b = peer(kMe, "d-b");
  // A device that is listed but never answers.
  transfertest::RawLogin silent(session_, service_.websocketUrl(), kMe, "d-z");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_.socketLogins().size() == 3; }));
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, "d-b", files::kTransferConnected)) << a.errors();
  // Candidates reach it too; only the offers and disconnects count here.
  auto signalsOf = [&](const char* typ) {
    std::vector<proto::FileSend> out;
    for (const auto& s : silent.signals) {
      if (s.typ() == typ) out.push_back(s);
    }
    return out;
  };
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return signalsOf("offer").size() == 1; }));
  const std::string unanswered = signalsOf("offer")[0].sessionid();
  std::string connected;
  for (const auto& offer : bodies(files::kFileOfferPath, "d-a")) {
    if (offer["deviceId"] == "d-b") connected = offer["sessionId"];
  }
  ASSERT_FALSE(connected.empty());

  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return !bodies(files::kFileDisconnectPath, "d-a").empty() && signalsOf("offer").size() == 2;
  }));
  const auto closed = bodies(files::kFileDisconnectPath, "d-a");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]["sessionId"], unanswered);
  EXPECT_EQ(closed[0]["deviceId"], "d-z");
  // The silent device was told, then offered again under a new id; the connected one kept.
  ASSERT_EQ(signalsOf("disconnect").size(), 1u);
  EXPECT_EQ(signalsOf("disconnect")[0].sessionid(), unanswered);
  EXPECT_NE(signalsOf("offer")[1].sessionid(), unanswered);
  testsupport::drainLoop();
  for (const auto& offer : bodies(files::kFileOfferPath, "d-a")) {
    if (offer["deviceId"] == "d-b") EXPECT_EQ(offer["sessionId"], connected);
  }
  EXPECT_TRUE(b.seen("error").empty());
}

}  // namespace


TEST_F(TransferPeersTest, AFolderAndAFileArriveIdenticalBothWays) {
  const std::string downA = dir_.file("down-a");
  const std::string downB = dir_.file("down-b");
  const std::string root = dir_.file("src/相册");
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"a.bin", 20480}, {"sub/b.bin", 300001}, {"c.txt", 0}};
  for (const auto& [name, size] : files) writeBytes(root + "/" + name, size);
  // As in the demo: a offers the folder by itself once b is connected.
  LinePeer& a = peer(kMe, "d-a", "accept", {"--downloads", downA, "--offer-folder", root});
  LinePeer& b = peer(kMe, "d-b", "accept", {"--downloads", downB});
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, "d-b", files::kTransferConnected)) << a.errors();
  b.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(b, "d-a", files::kTransferConnected)) << b.errors();
  ASSERT_FALSE(b.take("received", [](const json& e) { return e["items"].size() == 1; },
                      kConnectTimeout).is_null());
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readAll(downB + "/相册/" + name), readAll(root + "/" + name));
  }
  ASSERT_FALSE(a.take("sent", [](const json& e) { return e["items"].size() == 1; }).is_null());

  const std::string back = dir_.file("src/back.bin");
  writeBytes(back, 100000);
  b.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", "d-a"}, {"path", back}});
  ASSERT_FALSE(a.take("received", [](const json& e) { return e["items"].size() == 1; },
                      kConnectTimeout).is_null());
  EXPECT_EQ(readAll(downA + "/back.bin"), readAll(back));
}

namespace {

// Blockwise, fast enough for tens of MiB under the sanitizers.
void writeLarge(const std::string& path, std::int64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(block.size())) {
    for (std::size_t i = 0; i < block.size(); i += 4096)
      block[i] = static_cast<char>((at >> 12) + i);
    out.write(block.data(),
              static_cast<std::streamsize>(std::min<std::int64_t>(size - at, block.size())));
  }
}

bool sameFiles(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() ||
        std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0) {
      return false;
    }
  }
  return x.eof() && y.eof();
}

// The size of the file the receiving writer has written so far: the one in `dir`.
std::int64_t writtenIn(const std::string& dir) {
  std::int64_t most = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file(error)) most = std::max<std::int64_t>(most, entry.file_size(error));
  }
  return most;
}

}  // namespace

// A writer slower than the network: chunks not yet written hold the sender back below the
// UI loop, so the receiver keeps no more than its window waiting and its memory stays flat,
// and the sender waits at its 10 MiB buffer. Without the hold the chunks would pile up in
// the receiver at the network's pace.
TEST_F(TransferPeersTest, ASlowWriterHoldsTheSenderBackAndTheReceiverStaysSmall) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  constexpr std::int64_t kSize = 12 * kMiB;
  constexpr std::int64_t kWindow = 256 * 1024;
  const std::string downB = dir_.file("down-b");
  const std::string big = dir_.file("src/big.bin");
  writeLarge(big, kSize);
  std::filesystem::create_directories(downB);
  LinePeer& a = peer(kMe, "d-a");
  // ASan's quarantine would keep every freed chunk: the receiver's size would say nothing.
  const std::string asan = g_getenv("ASAN_OPTIONS") ? g_getenv("ASAN_OPTIONS") : "";
  g_setenv("ASAN_OPTIONS", (asan + ":quarantine_size_mb=4").c_str(), TRUE);
  // 20480 bytes each 20 ms: 1 MB/s, below the engine's pace even in this build.
  LinePeer& b = peer(kMe, "d-b", "accept",
                     {"--downloads", downB, "--slow-writer-us", "20000", "--receive-window-kb",
                      std::to_string(kWindow / 1024)});
  g_setenv("ASAN_OPTIONS", asan.c_str(), TRUE);
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, "d-b", files::kTransferConnected)) << a.errors();
  b.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(b, "d-a", files::kTransferConnected)) << b.errors();
  const auto statsOf = [](LinePeer& p) {
    p.send({{"cmd", "stats"}});
    return p.take("stats");
  };
  const std::int64_t rssBefore = statsOf(b).value("rssKb", 0);
  const auto received = [&b] {
    for (const auto& e : b.seen("received")) {
      if (!e["items"].empty()) return true;
    }
    return false;
  };

  a.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", "d-b"}, {"path", big}});
  std::int64_t mostBuffered = 0, mostWaiting = 0, mostGrowthKb = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!received() && std::chrono::steady_clock::now() < end) {
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    const json sender = statsOf(a);
    const json receiver = statsOf(b);
    const auto arrived = static_cast<std::int64_t>(receiver.value("receiveProgress", 0.0) * kSize);
    mostBuffered = std::max<std::int64_t>(mostBuffered, sender.value("buffered", 0));
    mostWaiting = std::max(mostWaiting, arrived - writtenIn(downB));
    mostGrowthKb = std::max<std::int64_t>(mostGrowthKb, receiver.value("rssKb", 0) - rssBefore);
  }
  ASSERT_TRUE(received()) << "not received in time";
  EXPECT_TRUE(sameFiles(downB + "/big.bin", big));
  // The sender's buffer filled towards its 10 MiB wait while the writer lagged. How close it
  // comes before the file ends depends on the sanitizer build's pace (about 2 MB/s) and the
  // machine's load: 8.2-9.4 MiB in loaded runs.
  EXPECT_GE(mostBuffered, kSize / 2) << "the sender's buffer filled";
  // The window, and what was past the engine's gate when it closed.
  EXPECT_LT(mostWaiting, kWindow + 2 * kMiB);
  EXPECT_LT(mostGrowthKb, 24 * 1024);
}
