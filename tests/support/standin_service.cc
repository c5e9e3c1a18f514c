#include "tests/support/standin_service.h"

#include "tests/support/standin_stream.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>

namespace standin {

namespace {

// The registered WebSocket close code for "try again later", sent while connections are being
// refused.
constexpr gushort kCloseTryAgainLater = 1013;

// WSMessage{header{cmd: "heartbeat_ack"}}, encoded by hand: this library has no schema.
constexpr char kHeartbeatAck[] = "\x0a\x0f\x12\x0dheartbeat_ack";

// Text that is not JSON parses to a discarded value and fails is_object, which has to come first
// because value() throws on anything but an object.
bool isHeartbeat(const std::string& text) {
  const auto frame = nlohmann::json::parse(text, nullptr, false);
  return frame.is_object() && frame.value("cmd", "") == "heartbeat";
}

// Drops one leading slash, turning "/v1/x" into "v1/x". Routes and incoming paths both pass
// through here, so either spelling registers the same route.
std::string trimSlash(const std::string& path) {
  return (!path.empty() && path[0] == '/') ? path.substr(1) : path;
}

std::string lowerCase(std::string s) {
  // The unsigned char parameter matters: passing a negative char to tolower is undefined
  // behaviour.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

// Names are stored in lower case, so the argument must be lower case too; a missing header gives
// "".
std::string RecordedRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

std::string jsonEnvelope(const nlohmann::json& data, int code, const std::string& msg) {
  // ordered_json keeps insertion order, so the keys appear as code, msg, data; plain json would
  // sort them.
  nlohmann::ordered_json envelope;
  envelope["code"] = code;
  envelope["msg"] = msg;
  envelope["data"] = data;
  return envelope.dump();
}

// Port 0 lets the system choose a free port, so several services can run side by side.
StandinService::StandinService() : StandinService(0) {}

StandinService::StandinService(int port) {
  server_ = soup_server_new(nullptr, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("stand-in service cannot listen: " + message);
  }
  // Reads back the port actually bound, which with port 0 is known only now. The caller owns both
  // the list and its URIs, so both are freed.
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // A null path makes this the default handler, which takes requests no more specific handler
  // claims.
  soup_server_add_handler(server_, nullptr, &StandinService::handleHttp, this, nullptr);
  // An early handler runs once the request headers are in, before the WebSocket handshake is
  // answered, which is what lets handleEarly hold it back.
  soup_server_add_early_handler(server_, "/ws", &StandinService::handleEarly, this, nullptr);
  soup_server_add_websocket_handler(server_, "/ws", nullptr, nullptr,
                                    &StandinService::handleWebSocket, this, nullptr);
}

StandinService::~StandinService() {
  *alive_ = false;
  // The flag is already false here, so a pending delayed reply will leave its message alone.
  for (SoupWebsocketConnection* c : sockets_) {
    // Disconnected before closing, because a "closed" signal would call forget and erase from
    // sockets_ during this loop.
    g_signal_handlers_disconnect_by_data(c, this);
    if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
    g_object_unref(c);
  }
  soup_server_disconnect(server_);
  // Gives back the references handleEarly took on the handshakes it held.
  for (SoupServerMessage* m : stalled_) g_object_unref(m);
  g_object_unref(server_);
}

std::string StandinService::baseUrl() const {
  // Uses the numeric address because the server listens on IPv4 only, while "localhost" may
  // resolve to IPv6 first.
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string StandinService::websocketUrl() const {
  return "ws://127.0.0.1:" + std::to_string(port_) + "/ws";
}

void StandinService::on(const std::string& method, const std::string& path, Handler handler) {
  // Creates an empty handler if the route is new, which the scoped branch below recognizes as
  // having no predecessor.
  Handler& slot = handlers_[{method, trimSlash(path)}];
  if (!scope_) {
    slot = std::move(handler);
    return;
  }
  // The scope is copied at registration, so changing scope_ later does not affect this route. The
  // old handler moves into `before`, forming a chain: with A registered unscoped and then B under
  // a scope, matching requests go to B and the others to A.
  slot = [matches = scope_, handler = std::move(handler),
          before = std::move(slot)](const RecordedRequest& request) {
    if (matches(request)) return handler(request);
    return before ? before(request) : Reply{404, "text/plain", ""};
  };
}

void StandinService::onJson(const std::string& method, const std::string& path,
                            const nlohmann::json& data, int code, const std::string& msg) {
  // Serialized once at registration; later changes to the caller's data do not show in the
  // answers.
  std::string body = jsonEnvelope(data, code, msg);
  on(method, path, [body](const RecordedRequest&) { return Reply{200, "application/json", body}; });
}

void StandinService::onBytes(const std::string& method, const std::string& path, std::string bytes,
                             const std::string& contentType) {
  on(method, path, [bytes = std::move(bytes), contentType](const RecordedRequest&) {
    return Reply{200, contentType, bytes};
  });
}

void StandinService::onPrefix(const std::string& method, const std::string& prefix,
                              Handler handler) {
  prefixHandlers_[{method, trimSlash(prefix)}] = std::move(handler);
}

// Returns null when nothing matches. The pointer leads into the handler maps, so use it before
// that route is registered again.
const Handler* StandinService::handlerFor(const std::string& method,
                                          const std::string& path) const {
  if (auto it = handlers_.find({method, path}); it != handlers_.end()) return &it->second;
  const Handler* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [key, handler] : prefixHandlers_) {
    // For "v1/user/x", the prefixes "v1/" and "v1/user/" both match and the longer one, 8
    // characters against 3, wins. The >= also lets an empty prefix match while bestLength is still
    // 0.
    if (key.first == method && path.starts_with(key.second) && key.second.size() >= bestLength) {
      best = &handler;
      bestLength = key.second.size();
    }
  }
  return best;
}

std::vector<RecordedRequest> StandinService::requestsTo(const std::string& path) const {
  std::vector<RecordedRequest> out;
  const std::string wanted = trimSlash(path);
  for (const auto& r : requests_) {
    if (r.path == wanted) out.push_back(r);
  }
  return out;
}

void StandinService::handleHttp(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                                void* data) {
  auto* self = static_cast<StandinService*>(data);
  RecordedRequest request;
  request.method = soup_server_message_get_method(msg);
  request.path = trimSlash(path);
  GUri* uri = soup_server_message_get_uri(msg);
  // The query is null when the URL has none, and request.query then keeps its default.
  if (const char* q = g_uri_get_query(uri)) request.query = q;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    // Assignment means that when a header is repeated, the last value stays.
    request.headers[lowerCase(name)] = value;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty body may come as a null pointer with size 0, which must not reach assign. The
  // explicit size keeps zero bytes inside the body.
  request.body.assign(raw ? raw : "", size);
  g_bytes_unref(bytes);
  // Recorded before the lookup, so requests that end in a 404 are listed too.
  self->requests_.push_back(request);

  Reply reply{404, "text/plain", ""};
  const Handler* handler = self->handlerFor(request.method, request.path);
  // A HEAD is answered as its GET would be; libsoup sends the headers only.
  if (!handler && request.method == "HEAD") handler = self->handlerFor("GET", request.path);
  if (handler) reply = (*handler)(request);
  // libsoup's server does not see a client close a kept-alive connection: each one would
  // stay in CLOSE-WAIT for good. So every answer ends its connection (on 127.0.0.1 a new
  // one per request costs nothing).
  reply.headers["Connection"] = "close";
  if (reply.stream) {
    sendStreamedReply(msg, reply, self->alive_);
    return;
  }

  // Captures nothing, so it converts to the plain function pointer that Delayed stores for the
  // timer.
  auto respond = [](SoupServerMessage* m, const Reply& r) {
    soup_server_message_set_status(m, r.status, nullptr);
    soup_server_message_set_response(m, r.contentType.c_str(), SOUP_MEMORY_COPY, r.body.data(),
                                     r.body.size());
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(m);
    for (const auto& [name, value] : r.headers) {
      // Applied after the response is set, so a Content-Type among the reply's headers overrides
      // contentType.
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
  };
  if (reply.delay.count() <= 0) {
    respond(msg, reply);
    return;
  }
  // Without the pause, libsoup would send the response as soon as this handler returned.
  soup_server_message_pause(msg);
  struct Delayed {
    SoupServerMessage* msg;
    Reply reply;
    std::shared_ptr<bool> alive;
    void (*respond)(SoupServerMessage*, const Reply&);
  };
  auto* delayed = new Delayed{msg, reply, self->alive_, +respond};
  // Keeps the message alive until the timer is done with it, even if the client goes away first.
  g_object_ref(msg);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(reply.delay.count()),
      [](gpointer p) -> gboolean {
        auto* d = static_cast<Delayed*>(p);
        if (*d->alive) {
          d->respond(d->msg, d->reply);
          soup_server_message_unpause(d->msg);
        }
        return G_SOURCE_REMOVE;
      },
      delayed,
      [](gpointer p) {
        // Runs when the source is destroyed, whether or not the timer fired, so the reference and
        // the struct are released in one place.
        auto* d = static_cast<Delayed*>(p);
        g_object_unref(d->msg);
        delete d;
      });
}

void StandinService::handleWebSocket(SoupServer*, SoupServerMessage*, const char*,
                                     SoupWebsocketConnection* connection, void* data) {
  auto* self = static_cast<StandinService*>(data);
  // A refused connection is closed before it is stored or counted, and onWebSocketOpen is not
  // called for it.
  if (self->refuseWs_) {
    soup_websocket_connection_close(connection, kCloseTryAgainLater, nullptr);
    return;
  }
  // This reference keeps the connection alive after the callback returns; forget or the destructor
  // gives it back.
  g_object_ref(connection);
  self->sockets_.push_back(connection);
  ++self->wsOpened_;
  g_signal_connect(
      connection, "message",
      G_CALLBACK(+[](SoupWebsocketConnection* c, gint type, GBytes* message, gpointer p) {
        auto* s = static_cast<StandinService*>(p);
        // Binary frames are ignored. A text frame is recorded, checked for a login and answered if
        // it is a heartbeat before the test's callback sees it, so the callback finds the login
        // already noted.
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        const char* raw = static_cast<const char*>(g_bytes_get_data(message, &size));
        std::string text(raw ? raw : "", size);
        s->wsTexts_.push_back(text);
        s->noteLogin(c, text);
        if (s->answerHeartbeats_ && isHeartbeat(text)) {
          // The array ends with the literal's terminating zero, which is not part of the message,
          // hence the minus one.
          soup_websocket_connection_send_binary(c, kHeartbeatAck, sizeof(kHeartbeatAck) - 1);
        }
        if (s->onWebSocketText) s->onWebSocketText(text);
      }),
      self);
  g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer p) {
                     static_cast<StandinService*>(p)->forget(c);
                   }),
                   self);
  // Called after the socket is stored and its signals are connected, so the callback can already
  // push to it.
  if (self->onWebSocketOpen) self->onWebSocketOpen();
}

void StandinService::handleEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                                 void* data) {
  auto* self = static_cast<StandinService*>(data);
  // Returning without touching the message lets the handshake go on as usual.
  if (!self->stallWs_) return;
  // Held, never answered; the reference lets the destructor drop it safely.
  soup_server_message_pause(msg);
  self->stalled_.push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
}

// Unknown connections are ignored, so the reference is given back only once. The unref comes last
// because the lines before it still use the pointer.
void StandinService::forget(SoupWebsocketConnection* connection) {
  auto it = std::find(sockets_.begin(), sockets_.end(), connection);
  if (it == sockets_.end()) return;
  sockets_.erase(it);
  logins_.erase(connection);
  g_signal_handlers_disconnect_by_data(connection, this);
  g_object_unref(connection);
}

void StandinService::pushBinary(const std::string& bytes) {
  for (SoupWebsocketConnection* c : sockets_) {
    // A socket stays in the list until its "closed" signal arrives, so one in the middle of
    // closing has to be skipped here.
    if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_send_binary(c, bytes.data(), bytes.size());
    }
  }
}

// Only a JSON object with cmd "login" and an object as `data` counts; fields that are missing or
// not strings become empty. A second login on the same connection replaces the first.
void StandinService::noteLogin(SoupWebsocketConnection* connection, const std::string& text) {
  const auto frame = nlohmann::json::parse(text, nullptr, false);
  if (!frame.is_object() || frame.value("cmd", "") != "login") return;
  const auto data = frame.find("data");
  if (data == frame.end() || !data->is_object()) return;
  auto field = [&](const char* key) {
    auto it = data->find(key);
    return it != data->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // g_get_real_time counts microseconds, so the division gives whole seconds since the epoch.
  logins_[connection] = SocketLogin{field("userId"), field("token"), field("platform"),
                                    field("deviceId"), static_cast<std::int64_t>(g_get_real_time() / G_USEC_PER_SEC)};
}

void StandinService::pushBinaryTo(const std::function<bool(const SocketLogin&)>& to,
                                  const std::string& bytes) {
  for (SoupWebsocketConnection* c : sockets_) {
    auto login = logins_.find(c);
    // Sockets that have not logged in are never offered to the predicate.
    if (login == logins_.end() || !to(login->second)) continue;
    if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_send_binary(c, bytes.data(), bytes.size());
    }
  }
}

// Follows the order in which the sockets were opened, leaving out those without a login.
std::vector<SocketLogin> StandinService::socketLogins() const {
  std::vector<SocketLogin> out;
  for (SoupWebsocketConnection* c : sockets_) {
    if (auto login = logins_.find(c); login != logins_.end()) out.push_back(login->second);
  }
  return out;
}

void StandinService::pushText(const std::string& text) {
  for (SoupWebsocketConnection* c : sockets_) {
    if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN) {
      // The text is passed as a C string, so it ends at the first zero byte.
      soup_websocket_connection_send_text(c, text.c_str());
    }
  }
}

// Writes straight to the underlying stream, past libsoup's framing, so the bytes must already form
// whatever the client is to see on the wire. The write blocks until it is finished or fails.
void StandinService::pushRaw(const std::string& bytes) {
  for (SoupWebsocketConnection* c : sockets_) {
    if (soup_websocket_connection_get_state(c) != SOUP_WEBSOCKET_STATE_OPEN) continue;
    GOutputStream* out = g_io_stream_get_output_stream(soup_websocket_connection_get_io_stream(c));
    g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(out, nullptr, nullptr);
  }
}

void StandinService::closeWebSockets(unsigned short code) {
  // Works on a copy because a "closed" signal calls forget, which erases from sockets_ and would
  // upset a loop over it.
  std::vector<SoupWebsocketConnection*> open = sockets_;
  for (SoupWebsocketConnection* c : open) {
    if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(c, code, nullptr);
    }
  }
}

}  // namespace standin
