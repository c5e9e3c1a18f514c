// The stand-in's transfer signalling, seen by two raw WebSocket logins: who is listed as a
// client, and which device each relayed request reaches with which parties.
#include "tests/support/standin_file_transfer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "core/proto/realtime.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace {

using json = nlohmann::json;

class Login {
 public:
  Login(SoupSession* session, const std::string& url, const json& data) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    soup_session_websocket_connect_async(
        session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self) {
          static_cast<Login*>(self)->connection_ =
              soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        },
        this);
    testsupport::runLoopUntil([&] { return connection_ != nullptr; });
    g_object_unref(message);
    if (!connection_) return;
    g_signal_connect(connection_, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                       gsize size = 0;
                       const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                       proto::WSMessage frame;
                       proto::FileSend signal;
                       if (frame.ParseFromArray(raw, static_cast<int>(size)) &&
                           frame.header().cmd() == standin::kFileSendCommand &&
                           frame.data().UnpackTo(&signal)) {
                         static_cast<Login*>(self)->signals.push_back(signal);
                       }
                     }),
                     this);
    const json login = {{"seq", "1"}, {"cmd", "login"}, {"data", data}};
    soup_websocket_connection_send_text(connection_, login.dump().c_str());
  }
  ~Login() {
    if (!connection_) return;
    g_signal_handlers_disconnect_by_data(connection_, this);
    soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    g_object_unref(connection_);
  }
  std::vector<proto::FileSend> signals;

 private:
  SoupWebsocketConnection* connection_ = nullptr;
};

// The server runs on this thread's loop, so the request is sent asynchronously.
std::string sendAndRead(SoupSession* session, SoupMessage* message) {
  struct Outcome {
    bool done = false;
    std::string body;
  } outcome;
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        if (GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr)) {
          gsize size = 0;
          const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          out->body.assign(raw ? raw : "", size);
          g_bytes_unref(bytes);
        }
        out->done = true;
      },
      &outcome);
  testsupport::runLoopUntil([&] { return outcome.done; });
  g_object_unref(message);
  return outcome.body;
}

class TransferStandinTest : public ::testing::Test {
 protected:
  TransferStandinTest() { session_ = soup_session_new(); }
  ~TransferStandinTest() override { g_object_unref(session_); }

  std::unique_ptr<Login> login(const std::string& user, const std::string& device) {
    auto l = std::make_unique<Login>(session_, service_.websocketUrl(),
                                     json{{"userId", user}, {"token", "t-" + device},
                                          {"platform", "linux"}, {"deviceId", device}});
    const auto count = logins_++;
    testsupport::runLoopUntil([&] { return service_.socketLogins().size() > count; });
    return l;
  }

  // Posts as the device whose token is "t-" + device.
  std::string post(const std::string& device, const std::string& path, const json& body) {
    SoupMessage* message =
        soup_message_new("POST", (service_.baseUrl() + path).c_str());
    auto* headers = soup_message_get_request_headers(message);
    soup_message_headers_append(headers, "token", ("t-" + device).c_str());
    soup_message_headers_append(headers, "Device-Id", device.c_str());
    const std::string text = body.dump();
    GBytes* payload = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(message, "application/json", payload);
    g_bytes_unref(payload);
    return sendAndRead(session_, message);
  }

  standin::StandinService service_;
  standin::FileTransferStandin transfer_{service_};
  SoupSession* session_ = nullptr;
  std::size_t logins_ = 0;
};

TEST_F(TransferStandinTest, ClientsAreTheAskersLoginsWithoutOtherUsers) {
  auto a = login("u-1", "d-a");
  auto b = login("u-1", "d-b");
  auto f = login("u-2", "d-f");
  SoupMessage* message = soup_message_new("GET", (service_.baseUrl() + "v1/user/clients").c_str());
  soup_message_headers_append(soup_message_get_request_headers(message), "token", "t-d-b");
  proto::UserClientsResponse clients;
  ASSERT_TRUE(clients.ParseFromString(sendAndRead(session_, message)));
  EXPECT_EQ(clients.header().code(), proto::CS_SUCCESS);
  ASSERT_EQ(clients.wsuserlogindata_size(), 2);
  EXPECT_EQ(clients.wsuserlogindata(0).deviceid(), "d-a");
  EXPECT_EQ(clients.wsuserlogindata(1).deviceid(), "d-b");
  EXPECT_EQ(clients.wsuserlogindata(1).platform(), "linux");
}

TEST_F(TransferStandinTest, SignalsReachTheNamedDeviceOrAllOfTheAddresseesWithTheirParties) {
  auto a = login("u-1", "d-a");
  auto b = login("u-1", "d-b");
  auto f1 = login("u-2", "d-f1");
  auto f2 = login("u-2", "d-f2");

  // To one own device: only it hears; poster in userId, addressee in chatId.
  EXPECT_EQ(json::parse(post("d-a", "v1/file/offer", {{"deviceId", "d-b"}, {"description", "{\"sdp\":1}"},
                                                      {"userId", "u-1"}, {"sessionId", "s1"}}))["code"],
            1);
  // To a friend with no device: every device of the friend.
  post("d-a", "v1/file/send", {{"userId", "u-2"}, {"deviceId", ""}, {"fileData", "[{}]"}});
  // The friend's answer and refusal: poster in chatId, addressee in userId.
  post("d-f2", "v1/file/answer", {{"deviceId", "d-a"}, {"description", "{}"}, {"userId", "u-1"},
                                  {"sessionId", "s2"}});
  post("d-f2", "v1/file/reply", {{"deviceId", "d-a"}, {"isAccept", "0"}, {"userId", "u-1"},
                                 {"fileData", ""}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return b->signals.size() == 1 && f1->signals.size() == 1 && f2->signals.size() == 1 &&
           a->signals.size() == 2;
  }));
  testsupport::drainLoop();
  EXPECT_EQ(b->signals[0].typ(), "offer");
  EXPECT_EQ(b->signals[0].userid(), "u-1");
  EXPECT_EQ(b->signals[0].chatid(), "u-1");
  EXPECT_EQ(b->signals[0].senddid(), "d-a");
  EXPECT_EQ(b->signals[0].sessionid(), "s1");
  EXPECT_EQ(b->signals[0].data(), "{\"sdp\":1}");
  EXPECT_EQ(f1->signals[0].typ(), "send");
  EXPECT_EQ(f1->signals[0].data(), "[{}]");
  EXPECT_EQ(f2->signals[0].chatid(), "u-2");
  ASSERT_EQ(a->signals.size(), 2u);
  EXPECT_EQ(a->signals[0].typ(), "answer");
  EXPECT_EQ(a->signals[0].userid(), "u-1");
  EXPECT_EQ(a->signals[0].chatid(), "u-2");
  EXPECT_EQ(a->signals[0].senddid(), "d-f2");
  EXPECT_EQ(a->signals[1].typ(), "reply");
  EXPECT_EQ(a->signals[1].data(), "0");

  // A token that no login holds is refused and relays nothing.
  EXPECT_EQ(json::parse(post("d-x", "v1/file/send", {{"userId", "u-1"}, {"deviceId", ""}}))["code"], 0);
  testsupport::drainLoop();
  EXPECT_EQ(a->signals.size(), 2u);
  EXPECT_EQ(b->signals.size(), 1u);
}

}  // namespace
