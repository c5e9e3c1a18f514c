// A bare client of the stand-in for the transfer tests: a WebSocket that logs in and keeps
// the file_send_message signals it is pushed, and POSTs made as a given device (token
// "t-" + device, Device-Id the device unless another is named). The server runs on this
// thread's loop, so everything is asynchronous and waited for with runLoopUntil.
#pragma once

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/realtime.pb.h"
#include "tests/support/loop.h"
#include "tests/support/standin_file_transfer.h"

namespace transfertest {

inline std::string sendAndRead(SoupSession* session, SoupMessage* message) {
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

inline std::string postAs(SoupSession* session, const std::string& url, const std::string& device,
                          const nlohmann::json& body, const std::string& deviceHeader = "") {
  SoupMessage* message = soup_message_new("POST", url.c_str());
  auto* headers = soup_message_get_request_headers(message);
  soup_message_headers_append(headers, "token", ("t-" + device).c_str());
  soup_message_headers_append(headers, "Device-Id",
                              (deviceHeader.empty() ? device : deviceHeader).c_str());
  const std::string text = body.dump();
  GBytes* payload = g_bytes_new(text.data(), text.size());
  soup_message_set_request_body_from_bytes(message, "application/json", payload);
  g_bytes_unref(payload);
  return sendAndRead(session, message);
}

class RawLogin {
 public:
  RawLogin(SoupSession* session, const std::string& url, const std::string& user,
           const std::string& device) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    soup_session_websocket_connect_async(
        session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self) {
          static_cast<RawLogin*>(self)->connection_ =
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
                         static_cast<RawLogin*>(self)->signals.push_back(signal);
                       }
                     }),
                     this);
    const nlohmann::json login = {{"seq", "1"},
                                  {"cmd", "login"},
                                  {"data",
                                   {{"userId", user},
                                    {"token", "t-" + device},
                                    {"platform", "linux"},
                                    {"deviceId", device}}}};
    soup_websocket_connection_send_text(connection_, login.dump().c_str());
  }
  ~RawLogin() {
    if (!connection_) return;
    g_signal_handlers_disconnect_by_data(connection_, this);
    soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    g_object_unref(connection_);
  }
  RawLogin(const RawLogin&) = delete;
  RawLogin& operator=(const RawLogin&) = delete;

  std::vector<proto::FileSend> signals;

 private:
  SoupWebsocketConnection* connection_ = nullptr;
};

}  // namespace transfertest
