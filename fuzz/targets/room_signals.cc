// The room server's answers as the room session reads them: the bytes decoded as a signal
// response (and as a data packet of the data channel); the join answer's ICE servers and
// participants, participant updates, speakers, the room's metadata, trickled candidates and
// the offer's or answer's description read with the session's own readers; what it tells
// the app applied to the app's room snapshot, as the plugin's events bring it. A user packet
// is read as the room page reads it. Nothing may crash, overflow or leave the snapshot with
// a participant the answers did not name.
#include <gst/sdp/sdp.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "core/livekit/livekit.h"
#include "core/proto/livekit/livekit_models.pb.h"
#include "core/proto/livekit/livekit_rtc.pb.h"
#include "features/calls/signal_bodies.h"
#include "plugins/livekit/signal_read.h"
#include "plugins/webrtc/sdp_util.h"
#include "support/fuzz_support.h"

namespace {

using engine::Value;
using engine::ValueMap;
constexpr std::int64_t kNow = 1700000000000;

void readServers(const ::livekit::JoinResponse& join) {
  for (const Value& server : plugins::livekit::joinIceServers(join)) {
    for (const Value& url : server["urls"].asList()) {
      plugins::webrtc::IceUrl ice;
      if (!plugins::webrtc::parseIceUrl(url.asString(), ice) || !ice.turn) continue;
      (void)plugins::webrtc::turnUri(ice, server["username"].asString(),
                                     server["credential"].asString());
    }
  }
}

void readDescription(const std::string& sdp) {
  if (GstSDPMessage* message = plugins::webrtc::parseSdp(sdp)) {
    (void)plugins::webrtc::mediaIndexForMid(message, "0");
    gst_sdp_message_free(message);
  }
}

// The participants' events into the app's snapshot; the ids named on the way.
void applyParticipants(core::livekit::Room& room,
                       const google::protobuf::RepeatedPtrField<::livekit::ParticipantInfo>& infos,
                       std::set<std::string>& named) {
  for (const auto& info : infos) {
    const ValueMap value = plugins::livekit::participantInfoValue(
        info, kNow, [](const std::string& sid) { return sid.size() % 2 == 0; });
    fuzz::check(
        value.at("joinedAt").asInt(0) != 0 || info.joined_at_ms() != 0 || info.joined_at() != 0,
        "a join time of nothing");
    const bool gone = info.state() == ::livekit::ParticipantInfo::DISCONNECTED;
    if (!gone) named.insert(info.sid());
    room.applyEvent(ValueMap{{"event", gone ? "participantDisconnected" : "participantUpdated"},
                             {"participant", value}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  core::livekit::Room room;
  std::set<std::string> named;
  ::livekit::SignalResponse response;
  if (response.ParseFromArray(data, static_cast<int>(size))) {
    using R = ::livekit::SignalResponse;
    switch (response.message_case()) {
      case R::kJoin:
        readServers(response.join());
        named.insert(response.join().participant().sid());
        room.applyEvent(ValueMap{
            {"event", "connected"},
            {"localParticipant",
             plugins::livekit::participantInfoValue(response.join().participant(), kNow,
                                                    [](const std::string&) { return false; })}});
        applyParticipants(room, response.join().other_participants(), named);
        room.applyEvent(ValueMap{{"event", "roomMetadataChanged"},
                                 {"metadata", response.join().room().metadata()}});
        fuzz::check(room.snapshot().metadata == response.join().room().metadata(),
                    "room metadata lost");
        break;
      case R::kUpdate:
        applyParticipants(room, response.update().participants(), named);
        break;
      case R::kRoomUpdate:
        room.applyEvent(ValueMap{{"event", "roomMetadataChanged"},
                                 {"metadata", response.room_update().room().metadata()}});
        break;
      case R::kTrickle: {
        const ValueMap candidate =
            plugins::livekit::trickleCandidate(response.trickle().candidateinit());
        if (!candidate.empty()) {
          fuzz::check(candidate.at("candidate").isString(), "a candidate without its text");
          auto index = candidate.find("sdpMLineIndex");
          fuzz::check(index == candidate.end() || index->second.asInt(-1) >= 0,
                      "a negative m-line index");
        }
        break;
      }
      case R::kOffer:
        readDescription(response.offer().sdp());
        break;
      case R::kAnswer:
        readDescription(response.answer().sdp());
        break;
      default:
        break;
    }
    for (const auto& p : room.snapshot().remoteParticipants) {
      fuzz::check(named.count(p.sid) == 1, "a participant nobody named");
    }
  }
  ::livekit::DataPacket packet;
  if (packet.ParseFromArray(data, static_cast<int>(size)) &&
      packet.value_case() == ::livekit::DataPacket::kUser) {
    (void)calls::readRoomTitleEdit(packet.user().payload());
  }
  fuzz::drainMainLoop();
  return 0;
}
