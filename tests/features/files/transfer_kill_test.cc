// A connected device that vanishes (SIGKILL: no goodbye of any kind) while a file goes each
// way. The engine reports its session failed once libnice's consent runs out, about 50 s
// later: mostly waiting, so it has a binary of its own that runs beside the others.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/features/files/transfer_peers_env.h"

namespace {

using json = nlohmann::json;
using testsupport::LinePeer;
using namespace transfertest;

constexpr auto kLostWithin = std::chrono::minutes(2);
constexpr auto kSecondFailure = std::chrono::seconds(30);
// Sparse: read as zeros and taking no room, far too big to finish before the kill.
constexpr std::uintmax_t kHugeFile = std::uintmax_t(4) << 30;

void makeSparse(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, kHugeFile);
}

bool inFlight(const json& e, const char* side) {
  return e["side"] == side && e["value"].get<double>() > 0 && e["value"].get<double>() < 1;
}

using TransferKillTest = PeersFixture;

TEST_F(TransferKillTest, APeerKilledMidFileIsLostAndEndsTheFilesBothWays) {
  const std::string downA = dir_.file("down-a");
  const std::string toDoomed = dir_.file("src/to-doomed.bin");
  const std::string fromDoomed = dir_.file("src/from-doomed.bin");
  makeSparse(toDoomed);
  makeSparse(fromDoomed);
  LinePeer& a = peer(kMe, "d-a", "accept", {"--downloads", downA});
  LinePeer& doomed = peer(kMe, "d-k", "accept", {"--downloads", dir_.file("down-k")});
  a.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(a, "d-k", files::kTransferConnected)) << a.errors();
  doomed.send({{"cmd", "refresh"}});
  ASSERT_TRUE(waitDevice(doomed, "d-a", files::kTransferConnected)) << doomed.errors();

  a.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", "d-k"}, {"path", toDoomed}});
  doomed.send({{"cmd", "offer"}, {"userId", kMe}, {"deviceId", "d-a"}, {"path", fromDoomed}});
  ASSERT_FALSE(a.take("progress", [](const json& e) { return inFlight(e, "send"); }).is_null());
  ASSERT_FALSE(a.take("progress", [](const json& e) { return inFlight(e, "receive"); }).is_null());
  // The file being received is there, hidden, until it ends.
  ASSERT_FALSE(std::filesystem::is_empty(downA));

  doomed.kill();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitDevice(a, "d-k", files::kTransferLost, kLostWithin)) << a.errors();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, kLostWithin);
  // Each side offered one session; the second to fail leaves the device lost, not failed.
  EXPECT_TRUE(waitDevice(a, "d-k", files::kTransferLost, kSecondFailure));
  for (const auto& e : a.seen("devices")) {
    for (const auto& d : e["list"]) {
      if (d["deviceId"] == "d-k") EXPECT_NE(d["status"], files::kTransferFailed);
    }
  }

  // The file being sent ends at 0 and stays queued; the one being received leaves nothing.
  ASSERT_FALSE(a.take("progress", [](const json& e) {
                  return e["side"] == "send" && e["value"] == 0.0;
                }).is_null());
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return std::filesystem::is_empty(downA); }))
      << "left below the download folder: " << std::filesystem::directory_iterator(downA)->path();
  a.send({{"cmd", "report"}});
  const json report = a.take("report");
  ASSERT_EQ(report["sendQueue"].size(), 1u);
  EXPECT_EQ(report["sendQueue"][0]["progress"], 0.0);
  EXPECT_EQ(report["sendQueue"][0]["item"]["path"], toDoomed);
  for (const auto& d : report["devices"]) {
    if (d["deviceId"] == "d-k") EXPECT_EQ(d["status"], files::kTransferLost);
  }
  EXPECT_TRUE(a.seen("sent").empty());
  EXPECT_TRUE(a.seen("received").empty());
}

}  // namespace
