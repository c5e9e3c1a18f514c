// Small readers of ICE server addresses and SDP for the peer connection.
#pragma once

#include <gst/sdp/sdp.h>

#include <string>

namespace plugins::webrtc {

// "stun:host[:port]", "turn:host[:port][?transport=udp|tcp]", "turns:...".
struct IceUrl {
  bool turn = false;
  bool secure = false;
  std::string hostPort;   // host:port, the port defaulted (3478, 5349 for turns)
  std::string transport;  // "" or "tcp"/"udp"
};
bool parseIceUrl(const std::string& url, IceUrl& out);

// webrtcbin's form of a TURN server; the user name and credential are escaped.
std::string turnUri(const IceUrl& url, const std::string& username, const std::string& credential);

// `text` parsed as a session description, the caller's to free; null when it is empty or
// does not parse (gst_sdp_message_new_from_text keeps the message it made then).
GstSDPMessage* parseSdp(const std::string& text);

// The payload type `encodingName` has in media line `mline` of `sdp`; -1 when it has none.
// H264 prefers packetization-mode=1 with the constrained baseline profile.
int payloadTypeFor(const GstSDPMessage* sdp, unsigned mline, const std::string& encodingName);

// The index of the media whose a=mid is `mid`; -1 when none.
int mediaIndexForMid(const GstSDPMessage* sdp, const std::string& mid);

// The stream and track ids of the media with a=mid `mid`: its a=msid, else the msid of its
// first a=ssrc line that has one; left as they were when it has neither.
void msidForMid(const GstSDPMessage* sdp, const std::string& mid, std::string& streamId,
                std::string& trackId);

// The codec (encoding name, upper case) and media kind an answer settled for the media with
// a=mid `mid`: its first format. False when the answer has no such media.
bool negotiatedCodec(const GstSDPMessage* answer, const std::string& mid, std::string& codec,
                     std::string& media);

// An offer may bundle media that still have transports of their own (RFC 8843 lets an
// offerer do so); webrtcbin refuses that, so such a group is dropped and the answer keeps
// the transports apart. True when the group went.
bool dropBundleOfSeparateTransports(GstSDPMessage* sdp);

}  // namespace plugins::webrtc
