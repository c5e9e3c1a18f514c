// The LiveKit signalling link: protobuf SignalRequest/SignalResponse frames over libsoup's
// WebSocket client. The access token rides in the URL's query, so neither the URL nor the
// token is ever written to a log line or an error text; libsoup gets no logger here.
// Main thread only.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string>

#include "core/proto/livekit/livekit_rtc.pb.h"

namespace plugins::livekit {

inline constexpr int kProtocolVersion = 16;
inline constexpr const char* kSdkName = "cpp";
inline constexpr const char* kSdkVersion = "2.9.0";

struct SignalOptions {
  bool autoSubscribe = true;
  bool adaptiveStream = true;
};

// The signalling address: <server>/rtc?access_token=…&auto_subscribe=…&sdk=…&version=…
// &protocol=16&adaptive_stream=…, and for a resume &reconnect=1&sid=<participant sid>.
// ws: stays ws:, wss: stays wss:, http(s): becomes ws(s):.
std::string signalUrl(const std::string& server, const std::string& token,
                      const SignalOptions& options, const std::string& resumeSid = "");
// The same address's /rtc/validate over HTTP, where a refused join reads its reason.
std::string validateUrl(const std::string& signalAddress);

class SignalClient : public std::enable_shared_from_this<SignalClient> {
 public:
  using ResponseSink = std::function<void(const ::livekit::SignalResponse&)>;
  // The link ended without close(): `error` is the reason ("" when the server closed it).
  using ClosedSink = std::function<void(const std::string& error)>;
  // Opening failed: the text is safe to show (the server's reason when it gave one).
  using OpenSink = std::function<void(bool ok, const std::string& error)>;

  static std::shared_ptr<SignalClient> create(ResponseSink responses, ClosedSink closed);
  ~SignalClient();

  void open(const std::string& url, OpenSink done);
  bool isOpen() const;
  bool send(const ::livekit::SignalRequest& request);
  // Closes without reporting to the closed sink.
  void close();

 private:
  SignalClient() = default;
  static void onConnected(GObject* source, GAsyncResult* result, gpointer data);
  static void onValidated(GObject* source, GAsyncResult* result, gpointer data);
  static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer self);
  static void onClosed(SoupWebsocketConnection*, gpointer self);
  void askReason(const std::string& fallback);
  void finishOpen(bool ok, const std::string& error);

  ResponseSink responses_;
  ClosedSink closed_;
  OpenSink opening_;
  std::string url_;
  SoupSession* session_ = nullptr;
  SoupWebsocketConnection* connection_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  bool closing_ = false;
};

}  // namespace plugins::livekit
