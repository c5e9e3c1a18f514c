#include "core/api/api_client.h"

#include <gio/gio.h>

#include "core/async/cancel_token.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/proto/message_call.pb.h"
#include "core/proto/user.pb.h"
#include "core/session/token_cipher.h"
#include "tests/core/api/api_test_env.h"
#include "tests/core/async/log_capture.h"

namespace {

using apitest::ApiTest;
using core::ApiClient;
using core::blockOn;

std::string envelope(int code, const std::string& msg = "") {
  return standin::jsonEnvelope(nlohmann::json::object(), code, msg);
}

TEST_F(ApiTest, EveryRequestCarriesTheCurrentTokenAndUserAgent) {
  service_->onJson("GET", "v1/misc/setting", {{"x", 1}});
  auto& json = ApiClient::instance().json();
  blockOn(json.getJson("v1/misc/setting"));
  core::saveSessionToken("tok-after-sign-in");
  blockOn(json.getJson("/v1/misc/setting"));  // a leading "/" reaches the same address

  auto seen = service_->requestsTo("v1/misc/setting");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("token"), "");
  EXPECT_EQ(seen[1].header("token"), "tok-after-sign-in");
  EXPECT_EQ(seen[1].header("user-agent"), "linux " + core::packageVersion());
  EXPECT_EQ(core::sessionGeneration, 1);
  EXPECT_EQ(core::decryptStoredToken(*prefs_->getString("secureToken"), core::settings().tokenIv,
                                     core::settings().tokenKey),
            "tok-after-sign-in");
}

TEST_F(ApiTest, JsonBodiesKeepTheirKeyOrderAndContentType) {
  service_->onJson("POST", "v1/user/email-login", nullptr);
  nlohmann::ordered_json body;
  body["email"] = "a@b.c";
  body["password"] = "secret";
  body["deviceId"] = "d";
  body["platform"] = "linux";
  blockOn(ApiClient::instance().json().postJson("v1/user/email-login", body));
  auto seen = service_->requestsTo("v1/user/email-login");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body,
            R"({"email":"a@b.c","password":"secret","deviceId":"d","platform":"linux"})");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
}

TEST_F(ApiTest, JsonSessionEndSignsOutOnceAndStillAnswers) {
  service_->on("POST", "v1/a", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/json", envelope(-101, "登录已失效")};
  });
  // Without a token the same answer changes nothing.
  std::string body = blockOn(ApiClient::instance().json().postJson("v1/a", {}));
  settle();
  EXPECT_EQ(logoutEvents_, 0);
  EXPECT_EQ(core::sessionGeneration, 0);

  core::saveSessionToken("tok");
  prefs_->setInt("darkMode", 1);
  body = blockOn(ApiClient::instance().json().postJson("v1/a", {}));
  settle();
  EXPECT_NE(body.find("-101"), std::string::npos);  // the caller still gets the answer
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_EQ(core::sessionGeneration, 2);
  EXPECT_TRUE(prefs_->keys().empty());
  EXPECT_EQ(logoutEvents_, 1);
  EXPECT_FALSE(core::isSessionCurrent(1));
  EXPECT_FALSE(core::isSessionCurrent(2));
}

TEST_F(ApiTest, BodiesThatAreNotJsonPassThrough) {
  core::saveSessionToken("tok");
  for (const std::string& text : {std::string("<html>oops</html>"), std::string(""),
                                  std::string("[-101]"), std::string(R"({"code":"-101"})")}) {
    service_->on("GET", "v1/b", [text](const standin::RecordedRequest&) {
      return standin::Reply{200, "text/html", text};
    });
    EXPECT_EQ(blockOn(ApiClient::instance().json().getJson("v1/b")), text);
  }
  settle();
  EXPECT_EQ(core::sessionToken, "tok");
  EXPECT_EQ(logoutEvents_, 0);
}

TEST_F(ApiTest, ProtobufNotLoginSignsOutAndIsStillDecoded) {
  proto::UserInfoResponse answer;
  answer.mutable_header()->set_code(proto::CS_NOT_LOGIN);
  answer.mutable_header()->set_message("未登录");
  service_->onBytes("GET", "v1/user/info", answer.SerializeAsString());
  core::saveSessionToken("tok");

  auto got =
      blockOn(ApiClient::instance().protobuf().getMessage<proto::UserInfoResponse>("v1/user/info"));
  settle();
  EXPECT_EQ(got.header().code(), proto::CS_NOT_LOGIN);
  EXPECT_EQ(got.header().message(), "未登录");
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_EQ(logoutEvents_, 1);
  auto seen = service_->requestsTo("v1/user/info");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("accept"), "application/x-protobuf");
  EXPECT_EQ(seen[0].method, "GET");
}

TEST_F(ApiTest, ProtobufRequestBytesAndUnparsableAnswers) {
  proto::MsgSendResponse ok;
  ok.mutable_header()->set_code(proto::CS_SUCCESS);
  service_->onBytes("POST", "v1/msg/send-message", ok.SerializeAsString());
  proto::MsgSendRequest request;
  request.set_msgid("m1");
  request.set_chatid("c1");
  auto got = blockOn(ApiClient::instance().protobuf().postMessage<proto::MsgSendResponse>(
      "v1/msg/send-message", request));
  EXPECT_EQ(got.header().code(), proto::CS_SUCCESS);
  auto seen = service_->requestsTo("v1/msg/send-message");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, request.SerializeAsString());
  EXPECT_EQ(seen[0].header("content-type"), "application/x-protobuf");

  service_->onBytes("POST", "v1/msg/send-message", std::string("\xff\xff\xff", 3));
  try {
    blockOn(ApiClient::instance().protobuf().postMessage<proto::MsgSendResponse>(
        "v1/msg/send-message", request));
    FAIL() << "expected a decode error";
  } catch (const core::ApiError& e) {
    EXPECT_EQ(e.kind(), core::ApiError::Kind::Decode);
  }
}

TEST_F(ApiTest, StatusErrorsCancellationAndLogging) {
  service_->on("GET", "v1/down", [](const standin::RecordedRequest&) {
    return standin::Reply{502, "text/plain", "bad gateway"};
  });
  try {
    blockOn(ApiClient::instance().json().getJson("v1/down"));
    FAIL();
  } catch (const core::ApiError& e) {
    EXPECT_EQ(e.kind(), core::ApiError::Kind::BadResponse);
    EXPECT_EQ(e.status(), 502);
  }

  service_->on("GET", "v1/slow", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/json", envelope(1), std::chrono::milliseconds(2000)};
  });
  core::CancelToken token;
  auto task = ApiClient::instance().json().getJson("v1/slow", token);
  g_timeout_add(
      50,
      [](gpointer t) -> gboolean {
        static_cast<core::CancelToken*>(t)->cancel("页面已关闭");
        return G_SOURCE_REMOVE;
      },
      &token);
  try {
    blockOn(std::move(task));
    FAIL();
  } catch (const core::Cancelled& c) {
    EXPECT_EQ(c.reason(), "页面已关闭");
  }
}

TEST_F(ApiTest, RedirectsStayWithinTheOriginSoTheSessionHeadersDoNot) {
  core::saveSessionToken("tok-keep-home");
  // Another server on another port records whatever reaches it.
  standin::StandinService other;
  other.on("POST", "v1/stolen", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/json", envelope(1)};
  });
  std::vector<std::string> logged;
  auto previous = core::setAppLogSink([&](std::string_view l) { logged.emplace_back(l); });
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    const std::string path = "v1/moved" + std::to_string(status);
    service_->on("POST", path, [&other, status](const standin::RecordedRequest&) {
      return standin::Reply{
          status, "text/plain", "", {}, {{"Location", other.baseUrl() + "v1/stolen"}}};
    });
    try {
      blockOn(ApiClient::instance().json().postJson(path, {{"a", 1}}));
      FAIL() << "a redirect to another origin must fail";
    } catch (const core::ApiError& e) {
      EXPECT_EQ(e.kind(), core::ApiError::Kind::BadResponse);
      EXPECT_EQ(e.status(), status);
    }
  }
  core::setAppLogSink(previous);
  EXPECT_TRUE(other.requestsTo("v1/stolen").empty());
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0], "API redirect to another origin not followed: http://127.0.0.1:" +
                           std::to_string(other.port()));

  // Within the origin: followed, relative addresses too; 307 keeps the method and the body.
  service_->on("POST", "v1/here", [](const standin::RecordedRequest&) {
    return standin::Reply{307, "text/plain", "", {}, {{"Location", "there"}}};
  });
  service_->on("POST", "v1/there", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/json", envelope(1, "到了")};
  });
  const std::string body = blockOn(ApiClient::instance().json().postJson("v1/here", {{"a", 1}}));
  EXPECT_NE(body.find("到了"), std::string::npos);
  auto seen = service_->requestsTo("v1/there");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  EXPECT_EQ(seen[0].header("token"), "tok-keep-home");

  // A loop ends.
  service_->on("GET", "v1/loop", [](const standin::RecordedRequest&) {
    return standin::Reply{302, "text/plain", "", {}, {{"Location", "loop"}}};
  });
  EXPECT_THROW(blockOn(ApiClient::instance().json().getJson("v1/loop")), core::ApiError);
  EXPECT_EQ(service_->requestsTo("v1/loop").size(), 6u);
}

TEST_F(ApiTest, AnAnswerThatNeverEndsIsAConnectionErrorAfterTheLimit) {
  core::ScopedManualClock clock;
  service_->on("POST", "v1/stalled", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/json", envelope(1), std::chrono::milliseconds(3000)};
  });
  auto run = core::launch(ApiClient::instance().json().postJson("v1/stalled", {}));
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return !service_->requestsTo("v1/stalled").empty(); }));
  clock.advance(std::chrono::seconds(59));
  testsupport::drainLoop();
  EXPECT_FALSE(run.done());
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  try {
    run.get();
    FAIL() << "a stalled answer must fail";
  } catch (const core::ApiError& e) {
    EXPECT_EQ(e.kind(), core::ApiError::Kind::Connection);
  }
  // The caller's own cancel still reads as a cancel.
  core::CancelToken token;
  auto cancelled = core::launch(ApiClient::instance().json().postJson("v1/stalled", {}, token));
  token.cancel("页面已关闭");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cancelled.done(); }));
  EXPECT_THROW(cancelled.get(), core::Cancelled);
}

TEST_F(ApiTest, LogApiErrorPrintsNoSecrets) {
  // The log lines written by the printer.
  auto capture = [](std::exception_ptr e) {
    testsupport::LogCapture log;
    core::logApiError(e);
    return log.text();
  };
  EXPECT_EQ(capture(std::make_exception_ptr(
                core::ApiError(core::ApiError::Kind::Connection, "Connection refused"))),
            "");
  EXPECT_EQ(capture(std::make_exception_ptr(
                core::ApiError(core::ApiError::Kind::BadResponse, "HTTP status 500", 500))),
            "libsoup error: HTTP status 500\n");
  EXPECT_EQ(capture(std::make_exception_ptr(std::runtime_error("boom"))),
            "An unexpected error occurred: boom\n");

  // A real failed request: what is logged holds neither the token nor the body.
  core::saveSessionToken("secret-token-value");
  service_->on("POST", "v1/fail", [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", ""};
  });
  nlohmann::ordered_json body{{"password", "p4ssw0rd"}};
  std::exception_ptr failure;
  try {
    blockOn(ApiClient::instance().json().postJson("v1/fail", body));
  } catch (...) {
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  const std::string printed = capture(failure);
  EXPECT_EQ(printed.find("secret-token-value"), std::string::npos);
  EXPECT_EQ(printed.find("p4ssw0rd"), std::string::npos);
}

// A resolver that knows no names, as when the machine is offline.
struct FailingResolver {
  GResolver parent;
};
struct FailingResolverClass {
  GResolverClass parent;
};
G_DEFINE_TYPE(FailingResolver, failing_resolver, G_TYPE_RESOLVER)

void failLookup(GResolver* resolver, const char*, GResolverNameLookupFlags, GCancellable*,
                GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, nullptr, callback, data);
  g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Failed host lookup");
  g_object_unref(task);
}
void failLookupPlain(GResolver* resolver, const char* host, GCancellable* c,
                     GAsyncReadyCallback callback, gpointer data) {
  failLookup(resolver, host, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, c, callback, data);
}
GList* finishLookup(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}
GList* failSync(GResolver*, const char*, GCancellable*, GError** error) {
  g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Failed host lookup");
  return nullptr;
}
void failing_resolver_class_init(FailingResolverClass* klass) {
  GResolverClass* r = G_RESOLVER_CLASS(klass);
  r->lookup_by_name = failSync;
  r->lookup_by_name_async = failLookupPlain;
  r->lookup_by_name_finish = finishLookup;
  r->lookup_by_name_with_flags_async = failLookup;
  r->lookup_by_name_with_flags_finish = finishLookup;
}
void failing_resolver_init(FailingResolver*) {}

TEST_F(ApiTest, FailedHostLookupCompletesWithAConnectionError) {
  GResolver* previous = g_resolver_get_default();
  GResolver* failing = G_RESOLVER(g_object_new(failing_resolver_get_type(), nullptr));
  g_resolver_set_default(failing);
  core::Settings s = core::settings();
  s.chatApiBase = "http://no-such-host.larkbay.example/";
  core::setSettings(s);
  ApiClient::instance().reloadBases();

  for (auto* client : {&ApiClient::instance().json(), &ApiClient::instance().protobuf()}) {
    try {
      blockOn(client->get("v1/user/info"));
      FAIL() << "a failed lookup must fail the request";
    } catch (const core::ApiError& e) {
      EXPECT_EQ(e.kind(), core::ApiError::Kind::Connection) << e.what();
    }
  }
  g_resolver_set_default(previous);
  g_object_unref(previous);
  g_object_unref(failing);
}

TEST_F(ApiTest, DeviceIdIsAskedUntilANonEmptyAnswer) {
  auto messenger = engine::Messenger::create();
  core::setPlatformMessenger(messenger);
  engine::MethodChannel plugin(messenger, "unique_device_id", engine::Side::Platform);
  int asked = 0;
  std::vector<engine::MethodResult> answers = {
      engine::MethodResult::failure("unavailable", "no id"),
      engine::MethodResult::success(""),
      engine::MethodResult::success("dev-1"),
  };
  plugin.setMethodCallHandler(
      [&](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        EXPECT_EQ(call.method, "getUniqueId");
        r->answer(answers[std::min<size_t>(asked, answers.size() - 1)]);
        ++asked;
      });
  EXPECT_THROW(blockOn(core::getDeviceId()), core::PlatformError);
  EXPECT_EQ(blockOn(core::getDeviceId()), "");
  EXPECT_EQ(blockOn(core::getDeviceId()), "dev-1");
  EXPECT_EQ(blockOn(core::getDeviceId()), "dev-1");
  EXPECT_EQ(asked, 3);
  core::setPlatformMessenger(nullptr);
}

TEST_F(ApiTest, DeviceIdHeaderStaysOnItsClient) {
  service_->onJson("GET", "v1/x", nullptr);
  auto& json = ApiClient::instance().json();
  json.setDefaultHeader("Device-Id", "dev-9");
  blockOn(json.getJson("v1/x"));
  blockOn(json.getJson("v1/x"));
  service_->onBytes("GET", "v1/y", "");
  blockOn(ApiClient::instance().protobuf().get("v1/y"));
  auto seen = service_->requestsTo("v1/x");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("device-id"), "dev-9");
  EXPECT_EQ(seen[1].header("device-id"), "dev-9");
  ASSERT_EQ(service_->requestsTo("v1/y").size(), 1u);
  EXPECT_EQ(service_->requestsTo("v1/y")[0].header("device-id"), "");
}

}  // namespace
