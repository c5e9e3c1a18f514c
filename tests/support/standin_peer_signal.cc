/*
 * Records the candidates and live joins posted to a test service and, while relaying is on, pushes
 * each well-formed candidate back out as a binary frame. The constructor registers both handlers;
 * they write to one State, which the accessors read and the setters change. They hold it weakly,
 * so a request after its end is still answered but leaves no record.
 */
#include "tests/support/standin_peer_signal.h"

#include "core/proto/realtime.pb.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

struct PeerSignalStandin::State {
  std::vector<Candidate> candidates;
  std::vector<nlohmann::json> joins;
  std::vector<std::string> joinDeviceIds;
  bool relay = true;
  std::function<void(const Candidate&)> listener;
};

std::string signalFrame(const std::string& typ, const std::string& info,
                        const std::string& userId, const std::string& otherId) {
  proto::CommonMessage m;
  m.set_userid(userId);
  m.set_otherid(otherId);
  m.set_info(info);
  m.set_typ(typ);
  return pushes::frame(typ, m);
}

// Wraps the whole signal text as a string inside a file message, so the receiver has to parse data
// once more.
std::string fileCandidateFrame(const std::string& frameText, const std::string& userId,
                               const std::string& sendDid) {
  proto::FileSend f;
  f.set_userid(userId);
  f.set_typ("candidate");
  f.set_data(frameText);
  f.set_senddid(sendDid);
  return pushes::frame("file_send_message", f);
}

PeerSignalStandin::PeerSignalStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  StandinService* svc = &service;
  service.on("POST", "v1/file/candidate", [weak, svc](const RecordedRequest& r) {
    auto state = weak.lock();
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    // A missing data field reads as null and is refused like any non-string. The refusal is in the
    // envelope; the HTTP status stays 200.
    if (!state || !body.is_object() || !body.value("data", nlohmann::json()).is_string()) {
      return Reply{200, "application/json", jsonEnvelope(nullptr, 0, "bad candidate")};
    }
    // The data is JSON inside a JSON string. If it does not parse, the candidate is still recorded
    // and relayed, with an empty sender.
    Candidate c{body, nlohmann::json::parse(body["data"].get<std::string>(), nullptr, false),
                r.header("device-id")};
    state->candidates.push_back(c);
    if (state->relay) {
      const std::string data = body["data"].get<std::string>();
      const std::string device = body.value("deviceId", "");
      const std::string from = c.frame.is_object() ? c.frame.value("from", "") : "";
      // A request naming a deviceId goes out as a file message, one without as a plain candidate
      // signal.
      svc->pushBinary(device.empty() ? signalFrame("candidate", data, from)
                                     : fileCandidateFrame(data, from, c.ownDeviceId));
    }
    // Runs after the push, and also when relaying is off.
    if (state->listener) state->listener(state->candidates.back());
    return Reply{200, "application/json", jsonEnvelope(nullptr)};
  });
  service.on("POST", "v1/live/join", [weak](const RecordedRequest& r) {
    if (auto state = weak.lock()) {
      state->joins.push_back(nlohmann::json::parse(r.body, nullptr, false));
      state->joinDeviceIds.push_back(r.header("device-id"));
    }
    return Reply{200, "application/json", jsonEnvelope(nlohmann::json::object())};
  });
}

const std::vector<PeerSignalStandin::Candidate>& PeerSignalStandin::candidates() const {
  return state_->candidates;
}
const std::vector<nlohmann::json>& PeerSignalStandin::joins() const { return state_->joins; }
const std::vector<std::string>& PeerSignalStandin::joinDeviceIds() const {
  return state_->joinDeviceIds;
}
void PeerSignalStandin::setRelay(bool relay) { state_->relay = relay; }
void PeerSignalStandin::onCandidate(std::function<void(const Candidate&)> listener) {
  state_->listener = std::move(listener);
}

}  // namespace standin
