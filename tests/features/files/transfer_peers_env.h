// Real transfer peers against one stand-in: transfer_peer processes (the app's own service,
// session manager and WebRTC engine) signed in as given users and devices; the stand-in
// relays their requests as pushes. ICE stays on 127.0.0.1 with coturn as STUN (the
// turn_server fixture; TURN_SERVER_STATE names its folder).
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "features/files/transfer_state.h"
#include "tests/features/files/transfer_raw_client.h"
#include "tests/support/line_peer.h"
#include "tests/support/loop.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_file_transfer.h"
#include "tests/support/standin_service.h"

namespace transfertest {

inline constexpr char kMe[] = "u-me";
inline constexpr char kFriend[] = "u-f";
inline constexpr char kStranger[] = "u-x";
inline constexpr auto kConnectTimeout = std::chrono::seconds(60);

inline int turnPort() {
  std::ifstream in(std::string(TURN_SERVER_STATE) + "/port");
  int port = 0;
  in >> port;
  return port;
}

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `size` bytes of a pattern that no chunk boundary repeats.
inline void writeBytes(const std::string& path, std::size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 151 + i / 3) & 0xFF);
  std::ofstream(path, std::ios::binary) << s;
}

inline std::string sha256Of(const std::string& bytes) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = hex;
  g_free(hex);
  return out;
}

class PeersFixture : public ::testing::Test {
 protected:
  using json = nlohmann::json;
  using LinePeer = testsupport::LinePeer;

  void SetUp() override {
    const int port = turnPort();
    ASSERT_GT(port, 0) << "the turn_server fixture is not running";
    stun_ = "127.0.0.1:" + std::to_string(port);
    g_setenv("LARKBAY_ICE_LOCAL_ADDRESSES", "127.0.0.1", TRUE);
    g_setenv("LARKBAY_STUN_HOST1", "127.0.0.1", TRUE);
    g_setenv("LARKBAY_STUN_HOST2", stun_.c_str(), TRUE);
    g_setenv("LARKBAY_STUN_HOST3", stun_.c_str(), TRUE);
    g_setenv("LARKBAY_AUDIO_OUTPUT", "none", TRUE);
    // Everyone's book: the signed-in user and the friend know each other; the stranger is
    // in nobody's.
    contacts_.setAddressBook(standin::addressBookOf({{kMe, "我"}, {kFriend, "小明"}}, {}, {}));
    session_ = soup_session_new();
  }
  void TearDown() override {
    peers_.clear();
    if (session_) g_object_unref(session_);
  }

  // A process that signs in on the stand-in's WebSocket and says "ready" once it did.
  LinePeer& start(const std::vector<std::string>& args) {
    const std::size_t logins = service_.socketLogins().size();
    peers_.push_back(std::make_unique<LinePeer>(args));
    LinePeer& p = *peers_.back();
    EXPECT_FALSE(p.take("ready").is_null());
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return service_.socketLogins().size() > logins; }));
    return p;
  }

  LinePeer& peer(const std::string& user, const std::string& device,
                 const std::string& answer = "accept",
                 const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{
        std::string(g_getenv("LARKBAY_BIN_DIR")) + "/transfer_peer", "--api", service_.baseUrl(),
        "--ws", service_.websocketUrl(), "--user", user, "--device", device, "--answer", answer};
    args.insert(args.end(), extra.begin(), extra.end());
    return start(args);
  }

  // The latest device list event of `p` in which `device` has `status` and a channel.
  static bool waitDevice(LinePeer& p, const std::string& device, int status,
                         std::chrono::milliseconds timeout = kConnectTimeout) {
    return !p.take("devices", [&](const json& e) {
              for (const auto& d : e["list"]) {
                if (d["deviceId"] == device && d["status"] == status && d["channel"] == true) return true;
              }
              return false;
            }, timeout).is_null();
  }

  std::vector<json> bodies(const std::string& path, const std::string& fromDevice = "") const {
    std::vector<json> out;
    for (const auto& r : service_.requestsTo(path)) {
      if (!fromDevice.empty() && r.header("device-id") != fromDevice) continue;
      out.push_back(json::parse(r.body, nullptr, false));
    }
    return out;
  }

  void post(const std::string& device, const std::string& path, const json& body,
            const std::string& deviceHeader = "") {
    postAs(session_, service_.baseUrl() + path, device, body, deviceHeader);
  }

  standin::StandinService service_;
  standin::ContactsStandin contacts_{service_};
  standin::FileTransferStandin transfer_{service_};
  std::vector<std::unique_ptr<LinePeer>> peers_;
  SoupSession* session_ = nullptr;
  testsupport::TempDir dir_;
  std::string stun_;
};

}  // namespace transfertest
