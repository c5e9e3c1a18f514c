// The stand-in's transfer signalling, seen by two raw WebSocket logins: who is listed as a
// client, and which device each relayed request reaches with which parties.
#include "tests/support/standin_file_transfer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "core/proto/realtime.pb.h"
#include "core/proto/user.pb.h"
#include "tests/features/files/transfer_raw_client.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace {

using json = nlohmann::json;
using transfertest::postAs;
using transfertest::RawLogin;
using transfertest::sendAndRead;

class TransferStandinTest : public ::testing::Test {
 protected:
  TransferStandinTest() { session_ = soup_session_new(); }
  ~TransferStandinTest() override { g_object_unref(session_); }

  std::unique_ptr<RawLogin> login(const std::string& user, const std::string& device) {
    auto l = std::make_unique<RawLogin>(session_, service_.websocketUrl(), user, device);
    const auto count = logins_++;
    testsupport::runLoopUntil([&] { return service_.socketLogins().size() > count; });
    return l;
  }

  std::string post(const std::string& device, const std::string& path, const json& body) {
    return postAs(session_, service_.baseUrl() + path, device, body);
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
