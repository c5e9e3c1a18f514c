#include "core/api/api_client.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/wire_format_lite.h>
#include <libsoup/soup.h>

#include <chrono>
#include <climits>
#include <optional>
#include <utility>

#include "core/async/clock.h"
#include "core/api/soup_exchange.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/proto/common.pb.h"
#include "core/proto/valid_text.h"
#include "core/session/session.h"
#include "core/text/json_text.h"

namespace core {

namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kProtobufType = "application/x-protobuf";
constexpr int kSessionEndedCode = -101;
constexpr const char* kSoupErrorPrefix = "libsoup error: ";
constexpr const char* kDeviceIdChannel = "unique_device_id";
constexpr const char* kDeviceIdMethod = "getUniqueId";

constexpr guint kIoTimeoutSeconds = 15;
constexpr std::chrono::seconds kAnswerTimeout{60};
constexpr const char* kTimedOutReason = "the answer took too long";
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

SoupSession* sharedSession() {
  static SoupSession* session = [] {
    SoupSession* s = soup_session_new();
    // Connecting, and any read or write that stalls, give up after this; the whole answer
    // has its own limit in exchange().
    soup_session_set_timeout(s, kIoTimeoutSeconds);
    return s;
  }();
  return session;
}

constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> parseOrigin(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), kUriFlags, nullptr);
  if (!uri) return std::nullopt;
  Origin origin;
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  origin.scheme = scheme;
  g_free(scheme);
  const char* host = g_uri_get_host(uri);
  gchar* lower = g_ascii_strdown(host ? host : "", -1);
  origin.host = lower;
  g_free(lower);
  origin.port = g_uri_get_port(uri);
  if (origin.port == -1) origin.port = origin.scheme == "https" ? 443 : 80;
  g_uri_unref(uri);
  return origin;
}

bool sameOrigin(const std::string& from, const std::string& to) {
  const auto a = parseOrigin(from);
  const auto b = parseOrigin(to);
  return a && b && *a == *b;
}

// For the log: where a redirect led, without its path or query.
std::string originOf(const std::string& url) {
  const auto origin = parseOrigin(url);
  if (!origin) return "(not an address)";
  return origin->scheme + "://" + origin->host + ":" + std::to_string(origin->port);
}

std::string joinUrl(const std::string& base, const std::string& path) {
  std::string p = (!path.empty() && path[0] == '/') ? path.substr(1) : path;
  if (!base.empty() && base.back() == '/') return base + p;
  return base + "/" + p;
}

// A redirect's Location as an absolute address, or "".
std::string redirectTarget(SoupMessage* message) {
  const char* location =
      soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
  GUri* target =
      location ? g_uri_parse_relative(soup_message_get_uri(message), location, kUriFlags, nullptr)
               : nullptr;
  if (!target) return "";
  gchar* text = g_uri_to_string(target);
  std::string out = text;
  g_free(text);
  g_uri_unref(target);
  return out;
}

}  // namespace

ApiHttpClient::ApiHttpClient(Kind kind, std::string baseUrl)
    : kind_(kind), baseUrl_(std::move(baseUrl)) {
  // The token at creation; the request hook replaces it on every request.
  headers_["token"] = sessionToken;
  if (kind_ == Kind::Protobuf) headers_["accept"] = kProtobufType;
}

ApiHttpClient::~ApiHttpClient() = default;

void ApiHttpClient::setDefaultHeader(const std::string& name, const std::string& value) {
  headers_[name] = value;
}

Task<HttpResponse> ApiHttpClient::send(std::string method, std::string path, std::string body,
                                       CancelToken cancel) {
  cancel.throwIfCancelled();
  std::string url = joinUrl(baseUrl_, path);
  if (kind_ == Kind::Json) makeValidJsonText(body);
  HttpResponse response;
  for (int hop = 0;; ++hop) {
    auto request = exchange(method, url, body, cancel);
    response = co_await std::move(request);
    if (response.redirectTo.empty()) break;
    // The session headers go with every request: an answer must not be able to send them
    // to another server, so only redirects within the same origin are followed.
    if (!sameOrigin(url, response.redirectTo)) {
      appLog("API redirect to another origin not followed: " + originOf(response.redirectTo));
      throw ApiError(
          ApiError::Kind::BadResponse,
          "HTTP status " + std::to_string(response.status) + ": a redirect to another origin",
          response.status);
    }
    if (hop == kMaxRedirects) {
      throw ApiError(ApiError::Kind::BadResponse, "too many redirects", response.status);
    }
    // As browsers do: 303, and 301/302 after a POST, go on as a GET without a body.
    if (response.status == 303 ||
        ((response.status == 301 || response.status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
    url = std::exchange(response.redirectTo, std::string());
  }
  if (kind_ == Kind::Protobuf) {
    onProtobufResponse(response.body);
  } else {
    // Every caller parses the text; it follows the text rule from here on.
    makeValidJsonText(response.body);
    onJsonResponse(response.body);
  }
  co_return response;
}

Task<HttpResponse> ApiHttpClient::exchange(std::string method, std::string url, std::string body,
                                           CancelToken cancel) {
  SoupMessage* message = soup_message_new(method.c_str(), url.c_str());
  if (!message) throw ApiError(ApiError::Kind::Unknown, "not a valid address: " + url);
  std::unique_ptr<SoupMessage, decltype(&g_object_unref)> owned(message, g_object_unref);
  // Redirects are followed by send(), which checks where they lead first.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : headers_)
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  // setAuthHeaders: the session as it is now, not as it was when the client was made.
  soup_message_headers_replace(headers, "token", sessionToken.c_str());
  const std::string agent = platformName + " " + appVersion;
  soup_message_headers_replace(headers, "User-Agent", agent.c_str());
  const char* contentType = kind_ == Kind::Protobuf ? kProtobufType : kJsonType;
  if (method != "GET") {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, contentType, bytes);
    g_bytes_unref(bytes);
  }

  // This exchange's own token: the caller's cancel and the time limit both end it.
  CancelToken mine;
  CancelRegistration forward = cancel.onCancel([mine](const std::string& r) { mine.cancel(r); });
  bool timedOut = false;
  TimerHandle limit = clock().schedule(kAnswerTimeout, [mine, &timedOut] {
    timedOut = true;
    mine.cancel(kTimedOutReason);
  });
  SoupAnswer answer;
  try {
    auto sending = sendAndRead(sharedSession(), message, mine);
    answer = co_await std::move(sending);
  } catch (const Cancelled&) {
    if (!timedOut) throw;
  } catch (const TransportError& e) {
    throw ApiError(e.connectionFailed() ? ApiError::Kind::Connection : ApiError::Kind::Unknown,
                   e.what());
  }
  if (!timedOut) {
    HttpResponse response;
    response.status = answer.status;
    response.body = std::move(answer.body);
    if (isRedirect(response.status)) {
      response.redirectTo = redirectTarget(message);
      if (!response.redirectTo.empty()) co_return response;
    }
    if (response.status < 200 || response.status > 299) {
      throw ApiError(ApiError::Kind::BadResponse, "HTTP status " + std::to_string(response.status),
                     response.status);
    }
    co_return response;
  }
  throw ApiError(ApiError::Kind::Connection,
                 "no whole answer within " + std::to_string(kAnswerTimeout.count()) + " s");
}

Task<HttpResponse> ApiHttpClient::get(std::string path, CancelToken cancel) {
  std::string method = "GET";
  std::string noBody;
  co_return co_await send(std::move(method), std::move(path), std::move(noBody), cancel);
}

Task<HttpResponse> ApiHttpClient::post(std::string path, std::string body, CancelToken cancel) {
  std::string method = "POST";
  co_return co_await send(std::move(method), std::move(path), std::move(body), cancel);
}

Task<std::string> ApiHttpClient::getJson(std::string path, CancelToken cancel) {
  HttpResponse response = co_await get(std::move(path), cancel);
  co_return std::move(response.body);
}

Task<std::string> ApiHttpClient::postJson(std::string path, nlohmann::ordered_json body,
                                          CancelToken cancel) {
  std::string text = dumpJson(body);
  HttpResponse response = co_await post(std::move(path), std::move(text), cancel);
  co_return std::move(response.body);
}

std::string ApiHttpClient::serialize(const google::protobuf::MessageLite& message) {
  return message.SerializeAsString();
}

void ApiHttpClient::parseInto(const std::string& bytes, google::protobuf::MessageLite& out) {
  decodeAnswer(bytes, out);
}

void decodeAnswer(const std::string& bytes, google::protobuf::MessageLite& out) {
  if (!out.ParseFromString(bytes)) {
    throw ApiError(ApiError::Kind::Decode, "the answer is not a " + out.GetTypeName());
  }
  if (!mendRecordTexts(out)) {
    throw ApiError(ApiError::Kind::Decode, "the answer holds an id that is not valid text");
  }
}

ApiClient& ApiClient::instance() {
  static ApiClient* client = new ApiClient();
  return *client;
}

ApiClient::ApiClient()
    : json_(ApiHttpClient::Kind::Json, settings().chatApiBase),
      protobuf_(ApiHttpClient::Kind::Protobuf, settings().chatApiBase),
      webJson_(ApiHttpClient::Kind::Json, settings().webApiBase) {}

void ApiClient::reloadBases() {
  json_.setBaseUrl(settings().chatApiBase);
  protobuf_.setBaseUrl(settings().chatApiBase);
  webJson_.setBaseUrl(settings().webApiBase);
}

namespace {
void endSession() {
  clearLoginState();
  fireEvent(AppEvent{AppEvent::kLogout, ""});
}
}  // namespace

void onJsonResponse(const std::string& body) {
  auto doc = parseJson(body);
  if (doc.is_discarded() || !doc.is_object()) return;
  auto code = doc.find("code");
  if (code == doc.end() || !code->is_number_integer()) return;
  if (code->get<std::int64_t>() == kSessionEndedCode && !sessionToken.empty()) endSession();
}

namespace {

// Reads the answer as a ThinResponse without parsing the rest of a large body on the
// main loop: only field 1 is decoded, the other fields are skipped over.
bool readThinHeader(const std::string& bytes, proto::common::ResponseHeader& header) {
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            static_cast<int>(bytes.size()));
  in.SetTotalBytesLimit(INT_MAX);
  while (std::uint32_t tag = in.ReadTag()) {
    if (tag == ((1u << 3) | 2u)) {  // field 1, length-delimited
      std::uint32_t length = 0;
      if (!in.ReadVarint32(&length)) return false;
      auto limit = in.PushLimit(static_cast<int>(length));
      proto::common::ResponseHeader part;
      if (!part.MergePartialFromCodedStream(&in) || !in.ConsumedEntireMessage()) return false;
      in.PopLimit(limit);
      header.MergeFrom(part);
    } else if (!google::protobuf::internal::WireFormatLite::SkipField(&in, tag)) {
      return false;
    }
  }
  return in.ConsumedEntireMessage() || in.BytesUntilTotalBytesLimit() == 0 ||
         in.CurrentPosition() == static_cast<int>(bytes.size());
}

}  // namespace

void onProtobufResponse(const std::string& bytes) {
  proto::common::ResponseHeader header;
  if (!readThinHeader(bytes, header)) {
    throw ApiError(ApiError::Kind::Decode, "the answer is not a ThinResponse");
  }
  if (header.code() == proto::CS_NOT_LOGIN && !sessionToken.empty()) endSession();
}

void logApiError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    if (e.kind() == ApiError::Kind::Connection) return;
    appLog(std::string(kSoupErrorPrefix) + e.what());
  } catch (const std::exception& e) {
    appLog(std::string("An unexpected error occurred: ") + e.what());
  } catch (...) {
    appLog("An unexpected error occurred: unknown error");
  }
}

std::string& deviceIdValue() {
  static std::string id;
  return id;
}

Task<std::string> getDeviceId() {
  if (!deviceIdValue().empty()) co_return deviceIdValue();
  std::string channel = kDeviceIdChannel;
  std::string method = kDeviceIdMethod;
  engine::Value answer = co_await invokePlatform(std::move(channel), std::move(method));
  deviceIdValue() = answer.asString();
  co_return deviceIdValue();
}

}  // namespace core
