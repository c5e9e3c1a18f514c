// Direct transfer with a foreign device: aiortc, signed in on the stand-in like any client,
// doing the v1/file/* signalling and the channel's frames by itself (no code of ours), against
// a transfer_peer. It counts the binary messages of each file it receives.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "features/files/transfer_service.h"
#include "tests/features/files/transfer_peers_env.h"

namespace {

using json = nlohmann::json;
using testsupport::LinePeer;
using namespace transfertest;

constexpr char kForeignDevice[] = "d-py";

class TransferForeignTest : public PeersFixture {
 protected:
  LinePeer& foreign(const std::string& user, const std::string& downloads) {
    return start({"/usr/bin/python3",
                  std::string(g_getenv("LARKBAY_SOURCE_DIR")) +
                      "/tests/support/rtc_peers/aiortc_transfer_peer.py",
                  "--api", service_.baseUrl(), "--ws", service_.websocketUrl(), "--user", user,
                  "--device", kForeignDevice, "--proto", PROTO_PYTHON_DIR, "--downloads", downloads});
  }

  // What aiortc says it received of `source`, checked against it.
  static void expectReceived(const json& got, const std::string& source, int messages) {
    SCOPED_TRACE(source);
    const std::string bytes = readAll(source);
    EXPECT_EQ(got["size"], bytes.size());
    EXPECT_EQ(got["sha256"], sha256Of(bytes));
    EXPECT_EQ(got["messages"], messages);
    EXPECT_LE(got["largest"].get<int>(), files::kTransferChunkSize);
    EXPECT_EQ(got["eof"], json({{"type", "EOF"}, {"count", 1}, {"current", 1}, {"isDirectory", 0}}));
  }

  const std::string downA_ = dir_.file("down-a");
  const std::string downForeign_ = dir_.file("down-py");
};

TEST_F(TransferForeignTest, AnOwnAiortcDeviceAnswersOurOfferAndFilesGoBothWays) {
  LinePeer& py = foreign(kMe, downForeign_);
  LinePeer& a = peer(kMe, "d-a", "accept", {"--downloads", downA_});
  // It is listed as another device of the user and offered unasked.
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, kForeignDevice, files::kTransferConnected)) << a.errors() << py.errors();
  ASSERT_FALSE(py.take("open").is_null());

  // Exactly one chunk, one byte over, and many with a short last one.
  const std::map<std::string, std::pair<std::size_t, int>> sizes = {
      {"one.bin", {20480, 1}}, {"two.bin", {20481, 2}}, {"many.bin", {1000003, 49}}};
  for (const auto& [name, size] : sizes) {
    writeBytes(dir_.file("src/" + name), size.first);
    a.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", kForeignDevice},
            {"path", dir_.file("src/" + name)}});
  }
  std::map<std::string, json> received;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const json got = py.take("received", {}, kConnectTimeout);
    ASSERT_FALSE(got.is_null()) << py.errors();
    received[got["path"].get<std::string>().substr(downForeign_.size() + 1)] = got;
  }
  for (const auto& [name, size] : sizes) {
    ASSERT_TRUE(received.count(name)) << name;
    expectReceived(received[name], dir_.file("src/" + name), size.second);
  }
  EXPECT_EQ(received["two.bin"]["last"], 1);
  EXPECT_EQ(received["many.bin"]["last"], 1000003 - 48 * 20480);
  EXPECT_FALSE(a.take("sent", [](const json& e) { return e["items"].size() == 3; }).is_null());

  // Its file to us: asked, accepted, written below the download folder unchanged.
  const std::string back = dir_.file("src/back.bin");
  writeBytes(back, 300007);
  py.send({{"cmd", "offerFile"}, {"userId", kMe}, {"deviceId", "d-a"}, {"path", back}});
  EXPECT_EQ(a.take("asked")["question"], files::kAskReceive);
  ASSERT_FALSE(a.take("received", [](const json& e) { return e["items"].size() == 1; },
                      kConnectTimeout).is_null()) << a.errors() << py.errors();
  EXPECT_EQ(sha256Of(readAll(downA_ + "/back.bin")), sha256Of(readAll(back)));
  EXPECT_EQ(py.take("sent")["messages"], 15);
}

TEST_F(TransferForeignTest, AFriendsAiortcDeviceOffersUsAndFilesGoBothWays) {
  LinePeer& a = peer(kMe, "d-a", "accept", {"--downloads", downA_});
  LinePeer& py = foreign(kFriend, downForeign_);
  py.send({{"cmd", "connect"}, {"userId", kMe}, {"deviceId", ""}});
  EXPECT_EQ(a.take("asked")["question"], "好友【小明】请求文件传输连接，是否同意？");
  ASSERT_FALSE(a.take("friend", [](const json& e) {
                  return e["status"] == files::kTransferConnected && e["channel"] == true &&
                         e["friend"] == kFriend && e["deviceId"] == kForeignDevice;
                }, kConnectTimeout).is_null()) << a.errors() << py.errors();
  ASSERT_FALSE(py.take("open").is_null());

  const std::string theirs = dir_.file("src/来信.bin");
  writeBytes(theirs, 65536);
  py.send({{"cmd", "offerFile"}, {"userId", kMe}, {"deviceId", "d-a"}, {"path", theirs}});
  ASSERT_FALSE(a.take("received", [](const json& e) { return e["items"].size() == 1; },
                      kConnectTimeout).is_null()) << a.errors() << py.errors();
  EXPECT_EQ(sha256Of(readAll(downA_ + "/来信.bin")), sha256Of(readAll(theirs)));

  // Ours goes over the friend connection's channel.
  const std::string ours = dir_.file("src/回信.bin");
  writeBytes(ours, 40961);
  a.send({{"cmd", "offer"}, {"userId", kFriend}, {"deviceId", kForeignDevice}, {"path", ours}});
  const json got = py.take("received", {}, kConnectTimeout);
  ASSERT_FALSE(got.is_null()) << py.errors();
  EXPECT_EQ(got["path"], downForeign_ + "/回信.bin");
  expectReceived(got, ours, 3);
}

// The foreign device closes its channel while a file goes each way; the connection stays.
// Ours ends at 0 and stays queued, theirs leaves nothing below the download folder, and a
// new channel carries both whole.
TEST_F(TransferForeignTest, AChannelClosedMidFileEndsBothFilesAndANewOneCarriesThem) {
  LinePeer& py = foreign(kMe, downForeign_);
  LinePeer& a = peer(kMe, "d-a", "accept", {"--downloads", downA_});
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, kForeignDevice, files::kTransferConnected)) << a.errors() << py.errors();
  ASSERT_FALSE(py.take("open").is_null());

  // Big enough to be cut in the middle on loopback.
  constexpr std::size_t kSize = 4u << 20;
  const std::string ours = dir_.file("src/ours.bin");
  const std::string theirs = dir_.file("src/theirs.bin");
  writeBytes(ours, kSize);
  writeBytes(theirs, kSize);
  a.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", kForeignDevice}, {"path", ours}});
  py.send({{"cmd", "offerFile"}, {"userId", kMe}, {"deviceId", "d-a"}, {"path", theirs}});
  const auto inFlight = [](const char* side) {
    return [side](const json& e) {
      return e["side"] == side && e["value"].get<double>() > 0 && e["value"].get<double>() < 1;
    };
  };
  ASSERT_FALSE(a.take("progress", inFlight("send"), kConnectTimeout).is_null()) << a.errors();
  ASSERT_FALSE(a.take("progress", inFlight("receive"), kConnectTimeout).is_null()) << a.errors();
  ASSERT_FALSE(std::filesystem::is_empty(downA_));

  py.send({{"cmd", "closeChannel"}});
  ASSERT_FALSE(py.take("closed").is_null());
  ASSERT_FALSE(a.take("progress", [](const json& e) {
                  return e["side"] == "send" && e["value"] == 0.0;
                }).is_null()) << a.errors();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return std::filesystem::is_empty(downA_); }))
      << "left below the download folder: " << std::filesystem::directory_iterator(downA_)->path();
  a.send({{"cmd", "report"}});
  const json report = a.take("report");
  ASSERT_EQ(report["sendQueue"].size(), 1u) << report.dump();
  EXPECT_EQ(report["sendQueue"][0]["progress"], 0.0);
  // Theirs stays listed, at 0: the bytes that came went with the half file.
  ASSERT_EQ(report["receiveQueue"].size(), 1u) << report.dump();
  EXPECT_NEAR(report["receiveQueue"][0]["progress"].get<double>(), 0.0, 1e-9);
  EXPECT_TRUE(a.seen("sent").empty());
  EXPECT_TRUE(a.seen("received").empty());

  // A new connection from the device: the queued file goes by itself, theirs again on request.
  py.send({{"cmd", "connect"}, {"userId", kMe}, {"deviceId", "d-a"}});
  const json got = py.take("received", {}, kConnectTimeout);
  ASSERT_FALSE(got.is_null()) << a.errors() << py.errors();
  expectReceived(got, ours,
                 static_cast<int>((kSize + files::kTransferChunkSize - 1) / files::kTransferChunkSize));
  py.send({{"cmd", "offerFile"}, {"userId", kMe}, {"deviceId", "d-a"}, {"path", theirs}});
  ASSERT_FALSE(a.take("received", [](const json& e) { return e["items"].size() == 1; },
                      kConnectTimeout).is_null()) << a.errors() << py.errors();
  EXPECT_EQ(sha256Of(readAll(downA_ + "/theirs.bin")), sha256Of(readAll(theirs)));
}

}  // namespace
