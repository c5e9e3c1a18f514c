// The peer connection's readers of what other people write: an ICE server address from the
// settings or a room's join answer (first line, then the TURN user name and credential on
// the next two) and a peer's session description (the rest). An address is read or refused;
// a TURN address never carries more than the one "@" between the escaped account and the
// host. Every walk over the description stays inside its media.
#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/webrtc/sdp_util.h"
#include "support/fuzz_support.h"

namespace {

std::string lineAt(const std::string& text, std::size_t& at) {
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::string line = text.substr(at, end - at);
  at = std::min(end + 1, text.size());
  return line;
}

void checkIceUrl(const std::string& address, const std::string& user, const std::string& secret) {
  plugins::webrtc::IceUrl url;
  if (!plugins::webrtc::parseIceUrl(address, url)) return;
  fuzz::check(!url.hostPort.empty() && url.hostPort.find('@') == std::string::npos,
              "a host that holds an account");
  fuzz::check(url.transport.empty() || url.transport == "tcp" || url.transport == "udp",
              "a transport of another kind");
  if (!url.turn) return;
  const std::string uri = plugins::webrtc::turnUri(url, user, secret);
  fuzz::check(std::count(uri.begin(), uri.end(), '@') == 1, "an account that ends early");
  fuzz::check(uri.substr(uri.find('@') + 1).rfind(url.hostPort, 0) == 0, "another host");
}

void walkDescription(const std::string& text) {
  GstSDPMessage* sdp = plugins::webrtc::parseSdp(text);
  if (!sdp) return;
  const unsigned medias = gst_sdp_message_medias_len(sdp);
  for (unsigned i = 0; i < medias && i < 16; ++i) {
    for (const char* codec : {"H264", "VP8", "opus"}) {
      (void)plugins::webrtc::payloadTypeFor(sdp, i, codec);
    }
    const char* mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid");
    if (!mid) continue;
    const int index = plugins::webrtc::mediaIndexForMid(sdp, mid);
    fuzz::check(index >= 0 && static_cast<unsigned>(index) <= i, "a mid found elsewhere");
    std::string stream = "s", track = "t";
    plugins::webrtc::msidForMid(sdp, mid, stream, track);
    std::string codec, media;
    (void)plugins::webrtc::negotiatedCodec(sdp, mid, codec, media);
  }
  (void)plugins::webrtc::payloadTypeFor(sdp, medias + 1, "H264");
  fuzz::check(plugins::webrtc::mediaIndexForMid(sdp, "\x01no such mid") == -1 ||
                  text.find("\x01no such mid") != std::string::npos,
              "a mid that is not there");
  (void)plugins::webrtc::dropBundleOfSeparateTransports(sdp);
  gst_sdp_message_free(sdp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  std::size_t at = 0;
  const std::string address = lineAt(text, at);
  const std::string user = lineAt(text, at);
  const std::string secret = lineAt(text, at);
  checkIceUrl(address, user, secret);
  walkDescription(text.substr(at));
  return 0;
}
