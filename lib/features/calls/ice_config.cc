/*
 * Builds the maps the engine takes for a peer connection; calls and file transfers share the STUN
 * list and the common options, and only calls add a TURN entry.
 */
#include "features/calls/ice_config.h"

#include <string>

namespace calls {

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

constexpr char kFirstStunPort[] = ":19302";
constexpr char kTurnPortAndTransport[] = ":3478?transport=udp";

// The first STUN entry names its server under `urls`, the others under `url`.
ValueList stunServers(const core::Settings& s) {
  // Only the first entry gets a port appended: a host "a.example" becomes "stun:a.example:19302",
  // so stunHost1 must come without a port, while the other two hosts are used as set.
  return {ValueMap{{"urls", "stun:" + s.stunHost1 + kFirstStunPort}},
          ValueMap{{"url", "stun:" + s.stunHost2}}, ValueMap{{"url", "stun:" + s.stunHost3}}};
}

Value configuration(ValueList servers) {
  return ValueMap{{"iceServers", std::move(servers)},
                  {"sdpSemantics", "unified-plan"},
                  {"encodedInsertableStreams", true}};
}

}  // namespace

Value mediaIceConfig(const core::Settings& s) {
  ValueList servers = stunServers(s);
  // turnHost must be a bare host too, as port and transport are appended to it.
  servers.push_back(ValueMap{{"url", "turn:" + s.turnHost + kTurnPortAndTransport},
                             {"username", s.turnUsername},
                             {"credential", s.turnCredential}});
  return configuration(std::move(servers));
}

Value dataIceConfig(const core::Settings& s) { return configuration(stunServers(s)); }

Value peerConnectionConstraints() {
  return ValueMap{{"mandatory", ValueMap{}},
                  {"optional", ValueList{ValueMap{{"DtlsSrtpKeyAgreement", true}}}}};
}

Value dataOfferConstraints() {
  return ValueMap{
      {"mandatory", ValueMap{{"OfferToReceiveAudio", false}, {"OfferToReceiveVideo", false}}},
      {"optional", ValueList{}}};
}

}  // namespace calls
