/*
 * Splits ICE server URLs into an IceUrl, writes one back as a TURN URI with credentials, and looks
 * up codecs, ids and payload types in parsed SDP. parseSdp makes the message that the other
 * readers take; they work on its attribute lines directly, through formatAttribute for the
 * per-format ones. mediaIndexForMid turns an a=mid into the media index that msidForMid and
 * negotiatedCodec start from. dropBundleOfSeparateTransports is the one function here that edits a
 * message it is given.
 */
#include "plugins/webrtc/sdp_util.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace plugins::webrtc {

namespace {

constexpr const char* kTurnPort = "3478";
constexpr const char* kTurnsPort = "5349";

// Percent-encodes reserved characters, so a ':' or '@' inside a user name or credential is not
// read as a separator of the URI: "a:b" becomes "a%3Ab".
std::string escaped(const std::string& text) {
  gchar* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string s = out;
  g_free(out);
  return s;
}

}  // namespace

// Sets fields but does not clear them, so `out` should come in fresh. When it returns false, the
// flags or the transport may already have been filled in.
bool parseIceUrl(const std::string& url, IceUrl& out) {
  std::string rest;
  if (url.rfind("stun:", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("stuns:", 0) == 0) {
    out.secure = true;
    rest = url.substr(6);
  } else if (url.rfind("turn:", 0) == 0) {
    out.turn = true;
    rest = url.substr(5);
  } else if (url.rfind("turns:", 0) == 0) {
    out.turn = out.secure = true;
    rest = url.substr(6);
  } else {
    return false;
  }
  if (rest.rfind("//", 0) == 0) rest = rest.substr(2);
  const auto query = rest.find('?');
  if (query != std::string::npos) {
    const std::string q = rest.substr(query + 1);
    rest = rest.substr(0, query);
    // Skips the 10 characters of "transport=". Another query is ignored rather than refused, and
    // leaves the transport empty.
    if (q == "transport=tcp" || q == "transport=udp") out.transport = q.substr(10);
  }
  // turnUri puts "user:credential@" in front of this text, so an '@' or '/' in it would change how
  // the finished URI splits.
  if (rest.empty() || rest.find_first_of("@/ ") != std::string::npos) return false;
  // host, host:port, [v6]:port
  const bool hasPort = rest.front() == '[' ? rest.find("]:") != std::string::npos
                                           : rest.find(':') != std::string::npos;
  // "turns:example.org" gives "example.org:5349". A bracketed address counts as having a port when
  // "]:" occurs, so "[::1]" still gets the default despite its colons.
  out.hostPort = hasPort ? rest : rest + ":" + (out.secure ? kTurnsPort : kTurnPort);
  return true;
}

GstSDPMessage* parseSdp(const std::string& text) {
  // An empty text is refused with a critical warning.
  if (text.empty()) return nullptr;
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new(&sdp) != GST_SDP_OK) return nullptr;
  // Up to the first NUL, as a C string would be read.
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.c_str()),
                                   static_cast<guint>(std::strlen(text.c_str())),
                                   sdp) != GST_SDP_OK) {
    // gst_sdp_message_new has already allocated the message, so a failed parse has to free it
    // here.
    gst_sdp_message_free(sdp);
    return nullptr;
  }
  return sdp;
}

std::string turnUri(const IceUrl& url, const std::string& username, const std::string& credential) {
  std::string uri = std::string(url.secure ? "turns://" : "turn://") + escaped(username) + ":" +
                    escaped(credential) + "@" + url.hostPort;
  // UDP is left unwritten; a URL that asked for it gives the same URI as one without a transport.
  if (url.transport == "tcp") uri += "?transport=tcp";
  return uri;
}

namespace {

// What attribute `key` says of payload type `pt`: the text after "<pt> ", or null.
const char* formatAttribute(const GstSDPMedia* media, const char* key, const std::string& pt) {
  for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
    const GstSDPAttribute* a = gst_sdp_media_get_attribute(media, i);
    if (!a->key || !a->value || std::strcmp(a->key, key) != 0) continue;
    // The space test keeps "9" from matching a line for "96". Reading that index stays in bounds,
    // because the prefix just matched and at worst the terminating NUL is there.
    if (std::strncmp(a->value, pt.c_str(), pt.size()) != 0 || a->value[pt.size()] != ' ') continue;
    const char* rest = a->value + pt.size();
    while (*rest == ' ') ++rest;
    // Points into the attribute held by the message, so it must not outlive the message or a
    // change to that attribute.
    return rest;
  }
  return nullptr;
}

// One parameter of an fmtp text ("a=1;b=2"), names compared without case; "" when absent.
std::string fmtpParameter(const std::string& params, const char* name) {
  std::size_t start = 0;
  // For "a=1;b=2" the pieces start at 0 and 4; the last one ends at 7, so start becomes 8, past
  // the size, and the loop ends.
  while (start <= params.size()) {
    std::size_t end = params.find(';', start);
    if (end == std::string::npos) end = params.size();
    const std::string piece = params.substr(start, end - start);
    const auto equals = piece.find('=');
    if (equals != std::string::npos) {
      std::string key = piece.substr(0, equals);
      // An all-space key is emptied by this erase, as the search gives npos. The next erase then
      // starts at npos + 1, which wraps to 0 and is valid on an empty string.
      key.erase(0, key.find_first_not_of(' '));
      key.erase(key.find_last_not_of(' ') + 1);
      if (g_ascii_strcasecmp(key.c_str(), name) == 0) {
        std::string value = piece.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
      }
    }
    start = end + 1;
  }
  return "";
}

}  // namespace

// Read from the rtpmap and fmtp lines themselves: turning them into caps would make every
// parameter name a peer writes a GLib quark, kept for the life of the process.
int payloadTypeFor(const GstSDPMessage* sdp, unsigned mline, const std::string& encodingName) {
  if (!sdp || mline >= gst_sdp_message_medias_len(sdp)) return -1;
  const GstSDPMedia* media = gst_sdp_message_get_media(sdp, mline);
  int best = -1;
  for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i) {
    const char* format = gst_sdp_media_get_format(media, i);
    if (!format) continue;
    const char* rtpmap = formatAttribute(media, "rtpmap", format);
    if (!rtpmap) continue;
    // The encoding name ends at the first slash or space: "H264/90000" gives "H264".
    const std::string name(rtpmap, std::strcspn(rtpmap, "/ "));
    if (g_ascii_strcasecmp(name.c_str(), encodingName.c_str()) != 0) continue;
    const char* fmtp = formatAttribute(media, "fmtp", format);
    const std::string params = fmtp ? fmtp : "";
    // For any other codec this is true at once, so its first matching format wins. For H264 the
    // search goes on until a format has both wanted parameters.
    const bool preferred =
        encodingName != "H264" || (fmtpParameter(params, "packetization-mode") == "1" &&
                                   fmtpParameter(params, "profile-level-id").rfind("42e0", 0) == 0);
    const int pt = std::atoi(format);
    // The first match is kept as the fallback. If 102 is H264 with mode 0 and 104 has mode 1 with
    // 42e01f, best goes from 102 to 104; without 104 it stays 102.
    if (best < 0 || preferred) best = pt;
    if (preferred) break;
  }
  return best;
}

int mediaIndexForMid(const GstSDPMessage* sdp, const std::string& mid) {
  if (!sdp) return -1;
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    const char* m = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid");
    if (m && mid == m) return static_cast<int>(i);
  }
  return -1;
}

void msidForMid(const GstSDPMessage* sdp, const std::string& mid, std::string& streamId,
                std::string& trackId) {
  const int index = mediaIndexForMid(sdp, mid);
  if (index < 0) return;
  const GstSDPMedia* media = gst_sdp_message_get_media(sdp, index);
  std::string text;
  if (const char* msid = gst_sdp_media_get_attribute_val(media, "msid")) {
    text = msid;
  } else {
    // Answering an offer without a=msid, chromium names the stream only in its
    // "a=ssrc:<ssrc> msid:<stream> <track>" lines.
    constexpr char kSsrcMsid[] = " msid:";
    for (guint i = 0; i < gst_sdp_media_attributes_len(media) && text.empty(); ++i) {
      const GstSDPAttribute* a = gst_sdp_media_get_attribute(media, i);
      if (!a->key || std::strcmp(a->key, "ssrc") != 0 || !a->value) continue;
      const std::string value = a->value;
      const auto at = value.find(kSsrcMsid);
      // "1234 msid:s1 t1" leaves "s1 t1", the same form as an a=msid value, so both sources share
      // the split below.
      if (at != std::string::npos) text = value.substr(at + std::strlen(kSsrcMsid));
    }
  }
  if (text.empty()) return;
  const auto space = text.find(' ');
  // Without a space, find gives npos and the whole text becomes the stream id, while trackId keeps
  // the caller's value.
  streamId = text.substr(0, space);
  if (space != std::string::npos) trackId = text.substr(space + 1);
  // In an msid "-" means that the track belongs to no stream, so "- t1" gives an empty stream id
  // and track "t1".
  if (streamId == "-") streamId.clear();
}

bool negotiatedCodec(const GstSDPMessage* answer, const std::string& mid, std::string& codec,
                     std::string& media) {
  const int index = mediaIndexForMid(answer, mid);
  if (index < 0) return false;
  const GstSDPMedia* m = gst_sdp_message_get_media(answer, index);
  // Written before the format checks, so the media kind can be set even when the result is false.
  media = gst_sdp_media_get_media(m) ? gst_sdp_media_get_media(m) : "";
  if (gst_sdp_media_formats_len(m) == 0) return false;
  const char* format = gst_sdp_media_get_format(m, 0);
  if (!format) return false;
  // Peers write the rtpmap line of static payload types too; without one it stays unnamed.
  const char* rtpmap = formatAttribute(m, "rtpmap", format);
  const std::string name = rtpmap ? std::string(rtpmap, std::strcspn(rtpmap, "/ ")) : "";
  if (!name.empty()) {
    gchar* upper = g_ascii_strup(name.c_str(), -1);
    codec = upper;
    g_free(upper);
  }
  // Tests the caller's string itself, which is written only when an rtpmap names the format, so
  // `codec` should come in empty.
  return !codec.empty();
}

bool dropBundleOfSeparateTransports(GstSDPMessage* sdp) {
  std::string ufrag;
  bool differ = false;
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    const char* u = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "ice-ufrag");
    if (!u) continue;
    if (ufrag.empty()) ufrag = u;
    // Compares with the first ufrag found; media without one are passed over. Differing ufrags
    // mean separate ICE transports.
    differ |= ufrag != u;
  }
  if (!differ) return false;
  // Removing an attribute moves the later ones down by one, so the index advances only when
  // nothing was removed; otherwise the next group line would be skipped.
  for (guint i = 0; i < gst_sdp_message_attributes_len(sdp);) {
    const GstSDPAttribute* a = gst_sdp_message_get_attribute(sdp, i);
    if (a->key && std::strcmp(a->key, "group") == 0 && a->value &&
        g_str_has_prefix(a->value, "BUNDLE")) {
      gst_sdp_message_remove_attribute(sdp, i);
    } else {
      ++i;
    }
  }
  return true;
}

}  // namespace plugins::webrtc
