// The local stand-in of the messaging service: an HTTP and WebSocket server on 127.0.0.1
// (port chosen by the system) that speaks the service's formats. Tests register answers per
// endpoint, may delay them, and read back every request that arrived. The WebSocket endpoint
// ("/ws") records the client's JSON text frames and pushes binary frames on request.
// Runs on the default main context of the process that creates it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

typedef struct _GHashTable GHashTable;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace standin {

struct RecordedRequest {
  std::string method;
  std::string path;  // without the leading "/"
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lowerName) const;
};

struct StreamedBody;

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::chrono::milliseconds delay{0};
  // Extra response headers; a HEAD answer may announce a Content-Length it does not send.
  std::map<std::string, std::string> headers = {};
  // Set: the body is produced while it is sent (standin_stream.h) and `body` is not used.
  std::shared_ptr<const StreamedBody> stream = {};
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// Who an open WebSocket said it is in its "login" frame.
struct SocketLogin {
  std::string userId;
  std::string token;
  std::string platform;
  std::string deviceId;
  std::int64_t loginTime = 0;  // seconds
};

// {"code": code, "msg": msg, "data": data} as the service writes it.
std::string jsonEnvelope(const nlohmann::json& data, int code = 1,
                         const std::string& msg = "success");

class StandinService {
 public:
  StandinService();
  // Listens on `port` (0: one the system picks), so a test can restart a service in place.
  explicit StandinService(int port);
  ~StandinService();
  StandinService(const StandinService&) = delete;
  StandinService& operator=(const StandinService&) = delete;

  int port() const { return port_; }
  // Expires with the service: timers that outlive a test's service check it first.
  std::weak_ptr<const bool> lifetime() const { return alive_; }
  // "http://127.0.0.1:PORT/"
  std::string baseUrl() const;
  // "ws://127.0.0.1:PORT/ws"
  std::string websocketUrl() const;

  // Answers METHOD path ("v1/x/y", with or without the leading "/"); later calls replace.
  void on(const std::string& method, const std::string& path, Handler handler);
  void onJson(const std::string& method, const std::string& path, const nlohmann::json& data,
              int code = 1, const std::string& msg = "success");
  void onBytes(const std::string& method, const std::string& path, std::string bytes,
               const std::string& contentType = "application/x-protobuf");
  // Answers METHOD for every path under `prefix` ("cdn/" serves "cdn/a/b.png") that has no
  // handler of its own; the longest prefix wins.
  void onPrefix(const std::string& method, const std::string& prefix, Handler handler);
  // Unregistered endpoints answer 404 with an empty body.

  // While a scope is set, a handler registered with on() answers only the requests `matches`
  // accepts; the others go on to the handler the path had before. An empty function ends the
  // scope. The demo serves its second account this way.
  void setHandlerScope(std::function<bool(const RecordedRequest&)> matches) {
    scope_ = std::move(matches);
  }

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  void clearRequests() { requests_.clear(); }

  // WebSocket side.
  std::function<void()> onWebSocketOpen;
  std::function<void(const std::string& text)> onWebSocketText;
  const std::vector<std::string>& webSocketTexts() const { return wsTexts_; }
  int webSocketConnections() const { return wsOpened_; }
  int openWebSockets() const { return static_cast<int>(sockets_.size()); }
  void pushBinary(const std::string& bytes);
  // Only to the open WebSockets whose login `to` accepts.
  void pushBinaryTo(const std::function<bool(const SocketLogin&)>& to, const std::string& bytes);
  // The logins of the open WebSockets, oldest connection first.
  std::vector<SocketLogin> socketLogins() const;
  void pushText(const std::string& text);
  // Closes every open WebSocket with the given close code.
  void closeWebSockets(unsigned short code = 1000);
  // While set, new WebSocket upgrades are refused (the server "stops answering").
  void setRefuseWebSockets(bool refuse) { refuseWs_ = refuse; }
  // While set, every client "heartbeat" frame is answered with a "heartbeat_ack" push, as
  // the real service does (off by default: tests of silence need it quiet).
  void setAnswerHeartbeats(bool answer) { answerHeartbeats_ = answer; }
  // While set, new WebSocket upgrade requests get no answer at all (a hung server).
  void setStallWebSockets(bool stall) { stallWs_ = stall; }
  // Writes bytes to every open WebSocket's stream as they are, outside any frame (a broken
  // server).
  void pushRaw(const std::string& bytes);

 private:
  static void handleHttp(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                         void* self);
  static void handleWebSocket(SoupServer*, SoupServerMessage*, const char*,
                              SoupWebsocketConnection* connection, void* self);
  static void handleEarly(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                          void* self);
  void forget(SoupWebsocketConnection* connection);
  void noteLogin(SoupWebsocketConnection* connection, const std::string& text);

  SoupServer* server_ = nullptr;
  int port_ = 0;
  const Handler* handlerFor(const std::string& method, const std::string& path) const;

  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::map<std::pair<std::string, std::string>, Handler> prefixHandlers_;
  std::function<bool(const RecordedRequest&)> scope_;
  std::vector<RecordedRequest> requests_;
  std::vector<SoupWebsocketConnection*> sockets_;
  std::map<SoupWebsocketConnection*, SocketLogin> logins_;
  std::vector<std::string> wsTexts_;
  int wsOpened_ = 0;
  bool refuseWs_ = false;
  bool stallWs_ = false;
  bool answerHeartbeats_ = false;
  std::vector<SoupServerMessage*> stalled_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace standin
