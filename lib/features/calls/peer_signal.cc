// The signals the session manager receives over the realtime link and the candidates and
// answers it sends over HTTP.
#include "features/calls/peer_signal.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/realtime.pb.h"
#include "features/calls/peer_session_manager.h"
#include "features/calls/signal_bodies.h"

namespace calls {

core::Task<std::string> postWithDevice(std::string path, nlohmann::ordered_json body) {
  try {
    // The id is awaited before the client is touched, so nothing suspends between setting the
    // shared header and making the post.
    auto asking = core::getDeviceId();
    std::string own = co_await std::move(asking);
    auto& client = core::ApiClient::instance().json();
    client.setDefaultHeader(kDeviceIdHeader, own);
    auto posting = client.postJson(std::move(path), std::move(body));
    co_return co_await std::move(posting);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  // Reached only from the catch, since a success has already returned. Callers cannot tell a
  // failed post from an empty answer.
  co_return "";
}

namespace {

using nlohmann::json;

// The key's first and second parts between "-"s: a key without one has a first part only.
bool keyNamesUser(const std::string& key, const std::string& userId) {
  // For "u1-u2-x" the dashes are at 2 and 5, so the second part has length 5 - 2 - 1 = 2 and is
  // "u2"; "x" is not looked at. In "u1-u2" there is no second dash, and npos takes the rest of the
  // key.
  const auto dash = key.find('-');
  if (dash == std::string::npos) return key == userId;
  if (key.substr(0, dash) == userId) return true;
  const auto next = key.find('-', dash + 1);
  const auto length = next == std::string::npos ? std::string::npos : next - dash - 1;
  return key.substr(dash + 1, length) == userId;
}

}  // namespace

// The body carries the deviceId of the caller, while postWithDevice puts the own id in the header.
// frameText is already serialised JSON and goes in as a string, so it is escaped once more in the
// body.
core::Task<std::string> fileCandidateApi(std::string deviceId, std::string frameText,
                                         std::string userId) {
  nlohmann::ordered_json body;
  body["deviceId"] = deviceId;
  body["data"] = frameText;
  body["userId"] = userId;
  auto posting = postWithDevice(kFileCandidatePath, std::move(body));
  co_return co_await std::move(posting);
}

core::Task<std::string> liveJoinApi(std::string roomId, std::string description) {
  nlohmann::ordered_json body;
  body["roomId"] = roomId;
  body["selfId"] = "";
  body["rtcDescription"] = description;
  auto posting = postWithDevice(kLiveJoinPath, std::move(body));
  co_return co_await std::move(posting);
}

void PeerSessionManager::receiveSignal(const proto::CommonMessage& message) {
  tasks_.spawn(onSignalMessage(message));
}

// Taken by value: the spawned task can outlive the reference given to receiveSignal, so the
// coroutine keeps its own copy.
core::Task<void> PeerSessionManager::onSignalMessage(proto::CommonMessage message) {
  using Kind = PeerSignal::Kind;
  PeerSignal signal = readPeerSignal(message.typ(), message.info());
  if (signal.kind == Kind::answer) {
    const std::string& sessionId = signal.sessionId;
    core::rtc::SessionDescription description = std::move(signal.description);
    auto it = sessions.find(sessionId);
    if (it == sessions.end()) co_return;
    SessionPtr session = it->second;
    if (auto pc = session->peerConnection) {
      // Takes everything as parameters, which the coroutine frame keeps; captures would die with
      // the closure at the end of this block.
      auto setting = [](std::shared_ptr<core::rtc::PeerConnection> c,
                        core::rtc::SessionDescription desc) -> core::Task<void> {
        auto set = c->setRemoteDescription(std::move(desc));
        co_await std::move(set);
      };
      tasks_.spawn(setting(pc, std::move(description)));
    }
    if (onCallStateChange) onCallStateChange(session, CallState::CallStateConnected);
  } else if (signal.kind == Kind::candidate) {
    core::appLog("远程候选人: " + signal.candidateText);
    core::rtc::IceCandidate candidate = std::move(signal.candidate);
    const std::string& from = signal.from;
    const std::string& sessionId = signal.sessionId;
    auto it = sessions.find(sessionId);
    if (it == sessions.end()) {
      // A candidate can arrive before its session exists. A placeholder without a connection holds
      // it, and its peerId is the sender, so later candidates for this id must come from the same
      // user.
      auto pending = std::make_shared<PeerSession>();
      pending->peerId = from;
      pending->sessionId = sessionId;
      pending->remoteCandidates.push_back(std::move(candidate));
      sessions[sessionId] = std::move(pending);
      co_return;
    }
    SessionPtr session = it->second;
    // Only the session's peer may give it candidates.
    if (session->peerId != from) {
      core::appLog("[peers] dropped a candidate from another user for " + sessionId);
      co_return;
    }
    auto pc = session->peerConnection;
    // pc is dereferenced below without a null check, so hasRemoteDescription must be false for a
    // session with no connection.
    if (!hasRemoteDescription(*session)) {
      // Added as soon as the connection has a remote description.
      session->remoteCandidates.push_back(std::move(candidate));
      co_return;
    }
    // A refused candidate is only logged; the session stays, and later candidates are still tried.
    try {
      auto adding = pc->addCandidate(std::move(candidate));
      co_await std::move(adding);
    } catch (...) {
      core::appLog("[peers] a remote candidate was refused: " +
                   core::describeError(std::current_exception()));
    }
  } else if (signal.kind == Kind::leave) {
    onPeerLeave(signal.userId);
  } else if (signal.kind == Kind::bye) {
    const std::string& sessionId = signal.sessionId;
    auto it = sessions.find(sessionId);
    if (it == sessions.end()) co_return;
    SessionPtr session = it->second;
    // The session pointer is copied first because erase invalidates the iterator. With the entry
    // gone, the callback no longer finds this session in the map.
    sessions.erase(it);
    if (onCallStateChange) onCallStateChange(session, CallState::CallStateBye);
    tasks_.spawn(closeSession(session));
  } else if (signal.kind == Kind::keepalive) {
    core::appLog("keepalive response!");
  }
}

void PeerSessionManager::onPeerLeave(const std::string& userId) {
  // One user can match several keys, for example u1 in both "u1-u2" and "u3-u1", hence a list.
  std::vector<SessionPtr> left = removeSessions(
      [&](const std::string& key, const SessionPtr&) { return keyNamesUser(key, userId); });
  for (auto& session : left) {
    tasks_.spawn(closeSession(session));
    if (onCallStateChange) onCallStateChange(session, CallState::CallStateBye);
  }
}

void PeerSessionManager::relayIceCandidate(const nlohmann::ordered_json& frame,
                                           const std::string& deviceId,
                                           const std::string& peerId) {
  // Dumped here, so the spawned task carries text and no reference to the caller's frame.
  tasks_.spawn(fileCandidateApi(deviceId, frame.dump(), peerId));
}

}  // namespace calls
