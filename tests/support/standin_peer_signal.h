// Peer signalling of the stand-in service: v1/file/candidate relays each candidate frame to
// the addressed user as a pushed "candidate" CommonMessage (a "file_send_message" FileSend
// of typ "candidate" when the frame goes to a device); the stand-in cannot tell users
// apart, so the push goes to every open connection. v1/live/join is recorded and answered.
// The other signals are pushed by the test: signalFrame("answer", info) and so on.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

// A pushed signal: WSMessage{cmd: typ, CommonMessage{userId, otherId, info, typ}}.
std::string signalFrame(const std::string& typ, const std::string& info,
                        const std::string& userId = "", const std::string& otherId = "");
// A candidate for a device session: "file_send_message" with FileSend{typ "candidate",
// data: frame text, userId, sendDid}.
std::string fileCandidateFrame(const std::string& frameText, const std::string& userId,
                               const std::string& sendDid);

class PeerSignalStandin {
 public:
  explicit PeerSignalStandin(StandinService& service);

  struct Candidate {
    nlohmann::json body;       // {deviceId, data, userId}
    nlohmann::json frame;      // `data` parsed
    std::string ownDeviceId;   // the Device-Id header
  };
  // What v1/file/candidate received, in order.
  const std::vector<Candidate>& candidates() const;
  // Bodies of v1/live/join with their Device-Id headers.
  const std::vector<nlohmann::json>& joins() const;
  const std::vector<std::string>& joinDeviceIds() const;

  // Relay on (the default): each candidate is pushed back over the link.
  void setRelay(bool relay);
  // Called with every candidate received, after it is recorded.
  void onCandidate(std::function<void(const Candidate&)> listener);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
