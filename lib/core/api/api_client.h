// ApiClient: the one process-wide set of HTTP clients for the service's API.
//
//   std::string body = co_await core::ApiClient::instance().json().postJson("v1/user/logout",
//   body); auto resp = co_await
//   core::ApiClient::instance().protobuf().postMessage<proto::XResponse>(
//       "v1/msg/send-message", request);
//
// Three clients: JSON and Protocol Buffers on the chat API base, JSON on the web API base.
// Every request gets `token` (the current sessionToken) and `User-Agent` ("linux <version>").
// The response hooks turn a JSON `code` -101 or a `CS_NOT_LOGIN` header, while a token is
// set, into clearLoginState() and the "logout" event; the answer still reaches the caller.
// A transport failure, a status outside 200..299 or a cancelled token completes the request
// with ApiError (or core::Cancelled); a request always completes, a failed host lookup too.
// Paths are relative to the base, with or without a leading "/". Main loop only.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"

namespace google::protobuf {
class MessageLite;
}

namespace core {

class ApiError : public std::runtime_error {
 public:
  enum class Kind {
    Connection,   // the server could not be reached (no route, refused, host lookup)
    BadResponse,  // an HTTP status outside 200..299
    Decode,       // an answer that does not parse as the expected message
    Unknown,
  };
  ApiError(Kind kind, const std::string& message, int status = 0)
      : std::runtime_error(message), kind_(kind), status_(status) {}
  Kind kind() const { return kind_; }
  int status() const { return status_; }

 private:
  Kind kind_;
  int status_;
};

struct HttpResponse {
  int status = 0;
  std::string body;
  std::string redirectTo;  // a 3xx answer's Location as an absolute address, else ""
};

class ApiHttpClient {
 public:
  enum class Kind { Json, Protobuf };
  ApiHttpClient(Kind kind, std::string baseUrl);
  ~ApiHttpClient();
  ApiHttpClient(const ApiHttpClient&) = delete;
  ApiHttpClient& operator=(const ApiHttpClient&) = delete;

  Kind kind() const { return kind_; }
  const std::string& baseUrl() const { return baseUrl_; }
  void setBaseUrl(std::string baseUrl) { baseUrl_ = std::move(baseUrl); }

  // Headers sent with every later request of this client (Device-Id).
  void setDefaultHeader(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& defaultHeaders() const { return headers_; }

  Task<HttpResponse> get(std::string path, CancelToken cancel = CancelToken::none());
  Task<HttpResponse> post(std::string path, std::string body,
                          CancelToken cancel = CancelToken::none());

  // JSON client: the body text after the hooks.
  Task<std::string> getJson(std::string path, CancelToken cancel = CancelToken::none());
  Task<std::string> postJson(std::string path, nlohmann::ordered_json body,
                             CancelToken cancel = CancelToken::none());

  // Protocol Buffers client: the request's bytes out, the answer parsed into R.
  // The request is taken by value: the task is lazy and may run after the caller's
  // temporaries are gone.
  template <class R, class Q>
  Task<R> postMessage(std::string path, Q request, CancelToken cancel = CancelToken::none());
  template <class R>
  Task<R> getMessage(std::string path, CancelToken cancel = CancelToken::none());

 private:
  Task<HttpResponse> send(std::string method, std::string path, std::string body,
                          CancelToken cancel);
  // One request and its answer; a redirect is handed back in redirectTo, not followed.
  Task<HttpResponse> exchange(std::string method, std::string url, std::string body,
                              CancelToken cancel);
  static std::string serialize(const google::protobuf::MessageLite& message);
  static void parseInto(const std::string& bytes, google::protobuf::MessageLite& out);

  Kind kind_;
  std::string baseUrl_;
  std::map<std::string, std::string> headers_;
};

class ApiClient {
 public:
  static ApiClient& instance();
  // Points the clients at the settings' bases again (tests change the settings).
  void reloadBases();

  ApiHttpClient& json() { return json_; }
  ApiHttpClient& protobuf() { return protobuf_; }
  ApiHttpClient& webJson() { return webJson_; }

 private:
  ApiClient();
  ApiHttpClient json_;
  ApiHttpClient protobuf_;
  ApiHttpClient webJson_;
};

// The shared error printer of API functions' catch steps (never prints bodies or tokens).
void logApiError(std::exception_ptr error);

// The device's unique id from the device-identifier plugin; asked again while empty.
Task<std::string> getDeviceId();
// The stored id ("" until asked); tests reset it.
std::string& deviceIdValue();

// Parses answer bytes into `out` and mends its texts (core/proto/valid_text.h); throws
// ApiError (Decode) for bytes that are not such a message or hold an id that is not text.
void decodeAnswer(const std::string& bytes, google::protobuf::MessageLite& out);

// The session-end hooks, exposed for the clients and tests.
void onJsonResponse(const std::string& body);
void onProtobufResponse(const std::string& bytes);

template <class R, class Q>
Task<R> ApiHttpClient::postMessage(std::string path, Q request, CancelToken cancel) {
  std::string bytes = serialize(request);
  std::string method = "POST";
  HttpResponse response =
      co_await send(std::move(method), std::move(path), std::move(bytes), cancel);
  R out;
  parseInto(response.body, out);
  co_return out;
}

template <class R>
Task<R> ApiHttpClient::getMessage(std::string path, CancelToken cancel) {
  std::string method = "GET";
  std::string noBody;
  HttpResponse response =
      co_await send(std::move(method), std::move(path), std::move(noBody), cancel);
  R out;
  parseInto(response.body, out);
  co_return out;
}

}  // namespace core
