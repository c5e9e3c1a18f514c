// The shared requests against the stand-in service: what they send, what they give back,
// and how they fail.
#include "core/models/shared_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/proto/bot.pb.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "core/session/session.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_service.h"

namespace {

using core::blockOn;

class SharedRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
  }
  void TearDown() override { testsupport::drainLoop(); }

  void answer(const std::string& path, int status, const std::string& body) {
    service_->on("POST", path, [status, body](const standin::RecordedRequest&) {
      return standin::Reply{status, "application/x-protobuf", body};
    });
  }

  std::unique_ptr<standin::StandinService> service_;
};

struct ProtoCase {
  const char* path;
  std::string request;                // the bytes that must be sent
  std::string answer;                 // what the server says (a refusal in its header)
  std::function<std::string()> call;  // the answer as the function returns it, re-serialized
};

std::vector<ProtoCase> protoCases() {
  std::vector<ProtoCase> cases;
  {
    proto::UserGetRequest q;
    q.set_userid("u404");
    proto::UserGetResponse a;
    a.mutable_header()->set_code(proto::CS_USER_NOT_FOUND);
    a.mutable_header()->set_message("用户不存在");
    cases.push_back({"v1/user/get-user", q.SerializeAsString(), a.SerializeAsString(),
                     [] { return blockOn(core::getUser("u404")).SerializeAsString(); }});
  }
  {
    proto::BotInfoRequest q;
    q.set_botid("b1");
    proto::BotInfoResponse a;
    a.mutable_header()->set_code(proto::CS_SUCCESS);
    a.mutable_bot()->set_botid("b1");
    a.mutable_bot()->set_botname("天气");
    cases.push_back({"v1/bot/bot-info", q.SerializeAsString(), a.SerializeAsString(),
                     [] { return blockOn(core::getBotInfo("b1")).SerializeAsString(); }});
  }
  {
    proto::GroupInfoRequest q;
    q.set_groupid("g1");
    proto::GroupInfoResponse a;
    a.mutable_header()->set_code(proto::CS_GROUP_NOT_FOUND);
    cases.push_back({"v1/group/info", q.SerializeAsString(), a.SerializeAsString(),
                     [] { return blockOn(core::getGroupInfo("g1")).SerializeAsString(); }});
  }
  {
    proto::FriendRequestListRequest q;
    q.mutable_pagination()->set_size(30);
    q.mutable_pagination()->set_page(1);
    proto::FriendRequestListResponse a;
    a.mutable_header()->set_code(proto::CS_SUCCESS);
    a.set_total(5);
    a.set_nothandletotal(2);
    cases.push_back({"v1/friend/request-list", q.SerializeAsString(), a.SerializeAsString(), [] {
                       return blockOn(core::getFriendRequestList(30, 1)).SerializeAsString();
                     }});
  }
  return cases;
}

TEST_F(SharedRequestsTest, ProtobufRequestsSendOnlyTheirFieldsAndReturnAnyAnswer) {
  for (const auto& c : protoCases()) {
    SCOPED_TRACE(c.path);
    answer(c.path, 200, c.answer);
    EXPECT_EQ(c.call(), c.answer) << "the header code is the caller's to read";
    auto seen = service_->requestsTo(c.path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, c.request);
    EXPECT_EQ(seen[0].header("content-type"), "application/x-protobuf");
  }
}

TEST_F(SharedRequestsTest, ProtobufRequestsRaiseTransportAndParseFailuresWrapped) {
  struct Failure {
    const char* name;
    int status;
    std::string body;
    core::ApiError::Kind kind;
  };
  const std::vector<Failure> failures = {
      {"server error", 500, "", core::ApiError::Kind::BadResponse},
      {"not a message", 200, std::string("\xff\xff\xff", 3), core::ApiError::Kind::Decode},
  };
  for (const auto& c : protoCases()) {
    for (const auto& f : failures) {
      SCOPED_TRACE(std::string(c.path) + ": " + f.name);
      answer(c.path, f.status, f.body);
      try {
        c.call();
        ADD_FAILURE() << "no error raised";
      } catch (const core::RequestFailed& e) {
        try {
          std::rethrow_exception(e.cause());
        } catch (const core::ApiError& cause) {
          EXPECT_EQ(cause.kind(), f.kind);
        }
      }
    }
  }
}

TEST_F(SharedRequestsTest, ShareInfoPostsKeyAndTimeAndNeverRaises) {
  const std::string body = standin::jsonEnvelope({{"type", "group"}, {"id", "g1"}});
  service_->on("POST", "v1/share/info", [body](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/json", body};
  });
  EXPECT_EQ(blockOn(core::getShareInfo("k1", "1717000000")), body);
  auto seen = service_->requestsTo("v1/share/info");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"key":"k1","ts":"1717000000"})");

  service_->on("POST", "v1/share/info", [](const standin::RecordedRequest&) {
    return standin::Reply{502, "text/plain", "bad gateway"};
  });
  testsupport::LogCapture log;
  const std::string failed = blockOn(core::getShareInfo("k1", "1"));
  const std::string printed = log.text();
  EXPECT_EQ(failed, "");
  EXPECT_NE(printed.find("HTTP status 502"), std::string::npos) << printed;
}

}  // namespace
