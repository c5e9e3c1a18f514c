// The world of the transfer state tests: the stand-in as chat API, a signed-in user on a
// known device, an engine whose "webrtc" channel records what data channels send, and a
// fake owner of the data sessions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "engine/method_channel.h"
#include "features/files/transfer_state.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_service.h"

namespace transfertest {

inline constexpr char kMe[] = "u-me";
inline constexpr char kMyDevice[] = "dev-me";

struct SentFrame {
  std::string channelId;
  std::string text;
  bool binary = false;
  engine::Bytes data;
};

class FakeSessions : public files::TransferSessions {
 public:
  std::vector<files::TransferSessionInfo> dataSessions() const override { return sessions; }
  void closeDataSession(const std::string& sessionId) override { closed.push_back(sessionId); }
  core::Task<void> applyOnlineClients(core::Container&, proto::UserClientsResponse response) override {
    applied.push_back(std::move(response));
    co_return;
  }

  std::vector<files::TransferSessionInfo> sessions;
  std::vector<std::string> closed;
  std::vector<proto::UserClientsResponse> applied;
};

class TransferWorld {
 public:
  TransferWorld() {
    testsupport::useStandinApi(service);
    core::saveSessionToken("token-transfer");
    core::currentUser.Clear();
    core::currentUser.set_userid(kMe);
    core::deviceIdValue() = kMyDevice;
    core::setPlatformMessenger(messenger_);
    engine_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> answer) {
          if (call.method == "dataChannelSend") {
            const bool binary = call.arguments["type"].asString() == "binary";
            sent.push_back({call.arguments["dataChannelId"].asString(),
                            binary ? std::string() : call.arguments["data"].asString(), binary,
                            binary ? call.arguments["data"].asBytes() : engine::Bytes()});
          }
          if (call.method == "dataChannelGetBufferedAmount") {
            answer->success(engine::Value(buffered));
            return;
          }
          answer->success();
        });
    previousSessions_ = files::setTransferSessions(&sessions);
  }
  ~TransferWorld() {
    files::setTransferSessions(previousSessions_);
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    core::sessionToken.clear();
    core::currentUser.Clear();
  }

  static files::TransferChannel channel(const std::string& id) {
    return std::make_shared<core::rtc::DataChannel>(id, files::kTransferChannelLabel, 0, "open");
  }

  standin::StandinService service;
  FakeSessions sessions;
  std::vector<SentFrame> sent;
  // What the channels report as waiting to be sent.
  std::int64_t buffered = 0;
  core::Container container;

 private:
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  engine::MethodChannel engine_{messenger_, core::rtc::kWebRtcChannel, engine::Side::Platform};
  files::TransferSessions* previousSessions_ = nullptr;
};

}  // namespace transfertest
