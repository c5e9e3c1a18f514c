/*
 * Converts webrtcbin's stats reply, a structure of nested structures, into a list of maps with
 * camel-case keys. statsReports builds that list and corrects the candidate types.
 * addMeasuredFields works on such a list in place: it settles the codec and kind of the RTP
 * reports, partly from the SSRC map that ssrcKindsOf reads out of an SDP, and adds counters the
 * caller measured per track.
 */
#include "plugins/webrtc/stats.h"

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cstdlib>
#include <map>

namespace plugins::webrtc {

namespace {

constexpr double kMicrosPerMilli = 1000.0;

engine::Value fieldValue(const GValue* value) {
  const GType type = G_VALUE_TYPE(value);
  // Switches on the fundamental type, so that registered enum types all reach the G_TYPE_ENUM
  // case. A type not listed gives a null value, which report() leaves out.
  switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(value));
    case G_TYPE_INT: return std::int64_t(g_value_get_int(value));
    case G_TYPE_UINT: return std::int64_t(g_value_get_uint(value));
    case G_TYPE_INT64: return std::int64_t(g_value_get_int64(value));
    case G_TYPE_UINT64: return std::int64_t(g_value_get_uint64(value));
    case G_TYPE_LONG: return std::int64_t(g_value_get_long(value));
    case G_TYPE_ULONG: return std::int64_t(g_value_get_ulong(value));
    case G_TYPE_DOUBLE: return g_value_get_double(value);
    case G_TYPE_FLOAT: return double(g_value_get_float(value));
    case G_TYPE_STRING: {
      const char* s = g_value_get_string(value);
      return std::string(s ? s : "");
    }
    case G_TYPE_ENUM: {
      // The reference keeps the enum class alive while its value table is read; the nick is copied
      // into the result before the unref. A number the enum doesn't know gives "".
      GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(type));
      GEnumValue* e = g_enum_get_value(klass, g_value_get_enum(value));
      engine::Value out = std::string(e ? e->value_nick : "");
      g_type_class_unref(klass);
      return out;
    }
    default: return {};
  }
}

engine::ValueMap report(const GstStructure* s) {
  engine::ValueMap out;
  const int n = gst_structure_n_fields(s);
  for (int i = 0; i < n; ++i) {
    const char* name = gst_structure_nth_field_name(s, i);
    const GValue* value = gst_structure_get_value(s, name);
    if (std::string(name) == "timestamp") {
      // Scaled by 1000 and cut to a whole number, so 1234.5 becomes 1234500. It is handled apart
      // from fieldValue, which would keep the double unscaled.
      out["timestamp"] = std::int64_t(g_value_get_double(value) * kMicrosPerMilli);
      continue;
    }
    engine::Value v = fieldValue(value);
    if (!v.isNull()) out[camelCase(name)] = std::move(v);
  }
  return out;
}

// The kind of an RTP report: its codec's media (webrtcbin 1.22 may give an audio stream
// the kind "video"), else its own field.
std::string kindOf(const engine::ValueMap& r,
                   const std::map<std::string, std::string>& codecKinds) {
  auto codec = r.find("codecId");
  if (codec != r.end()) {
    auto k = codecKinds.find(codec->second.asString());
    // A codec whose kind stayed empty doesn't decide; the report's own "kind" is tried next.
    if (k != codecKinds.end() && !k->second.empty()) return k->second;
  }
  auto it = r.find("kind");
  if (it != r.end() && it->second.isString()) return it->second.asString();
  return "";
}

}  // namespace

// Drops each '-' or '_' and raises the character after it: "codec-id" becomes "codecId". Several
// separators in a row act as one, and one at the end just disappears.
std::string camelCase(const std::string& hyphenated) {
  std::string out;
  bool upper = false;
  for (char c : hyphenated) {
    if (c == '-' || c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(g_ascii_toupper(c)) : c;
    upper = false;
  }
  return out;
}

engine::ValueList statsReports(const GstStructure* reply) {
  engine::ValueList out;
  if (!reply) return out;
  const int n = gst_structure_n_fields(reply);
  for (int i = 0; i < n; ++i) {
    const GValue* value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
    if (!GST_VALUE_HOLDS_STRUCTURE(value)) continue;
    engine::ValueMap r = report(gst_value_get_structure(value));
    // The steps below and addMeasuredFields look reports up by type and id, so one without either
    // is left out.
    if (!r.count("type") || !r.count("id")) continue;
    out.push_back(std::move(r));
  }
  // webrtcbin 1.22 gives each candidate report the other side's type; the pairs name the
  // candidates rightly, so the types follow the pairs.
  std::map<std::string, std::string> sides;
  // Two passes, because a candidate's report may stand before the pair that names it. A candidate
  // that is in no pair keeps the type it came with.
  for (const engine::Value& r : out) {
    if (r["type"].asString() != "candidate-pair") continue;
    sides[r["localCandidateId"].asString()] = "local-candidate";
    sides[r["remoteCandidateId"].asString()] = "remote-candidate";
  }
  for (engine::Value& r : out) {
    auto side = sides.find(r["id"].asString());
    if (side == sides.end()) continue;
    engine::ValueMap m = r.asMap();
    m["type"] = side->second;
    r = engine::Value(std::move(m));
  }
  return out;
}

std::map<std::int64_t, std::string> ssrcKindsOf(const std::string& sdp) {
  std::map<std::int64_t, std::string> out;
  std::string media;
  std::size_t start = 0;
  while (start < sdp.size()) {
    std::size_t end = sdp.find('\n', start);
    if (end == std::string::npos) end = sdp.size();
    const std::string line = sdp.substr(start, end - start);
    start = end + 1;
    if (line.rfind("m=", 0) == 0) {
      // In "m=audio 9 ..." the first space is at 7, so 7 - 2 = 5 characters from index 2 give
      // "audio". The kind holds for the a=ssrc lines that follow, until the next m= line.
      media = line.substr(
          2, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 2);
    } else if (line.rfind("a=ssrc:", 0) == 0 && (media == "audio" || media == "video")) {
      // Parsing starts after the 7 characters of "a=ssrc:" and stops at the first non-digit, so
      // "a=ssrc:1234 cname:x" gives 1234. Text that is no number gives 0 and is dropped. Repeated
      // lines for one SSRC in the same media rewrite the same entry.
      const std::int64_t ssrc = std::strtoll(line.c_str() + 7, nullptr, 10);
      if (ssrc > 0) out[ssrc] = media;
    }
  }
  return out;
}

// Reports and tracks are paired by order within a kind and direction: the second outbound video
// report takes the second video entry of `sent`. The caller's tracks must therefore be in the
// order of the reports. Codecs are gathered in a pass of their own first, since an RTP report may
// precede its codec.
void addMeasuredFields(engine::ValueList& reports, const MeasuredTracks& sent,
                       const MeasuredTracks& received,
                       const std::map<std::int64_t, std::string>& ssrcKinds) {
  std::map<std::string, std::string> codecKinds;
  std::map<std::int64_t, std::string> codecOfSsrc;
  for (auto& r : reports) {
    const engine::ValueMap& m = r.asMap();
    if (r["type"].asString() != "codec") continue;
    if (r.has("ssrc")) codecOfSsrc[r["ssrc"].asInt()] = r["id"].asString();
    std::string kind = r["codecType"].asString();
    // webrtcbin names the media in the codec's mime type where it has one.
    const std::string mime = r["mimeType"].asString();
    // A mime type overrides codecType, and the clock rate is consulted only when both leave the
    // kind empty: 90000 is taken as video, 48000 as audio. Another rate leaves it empty.
    if (mime.rfind("video/", 0) == 0) kind = "video";
    if (mime.rfind("audio/", 0) == 0) kind = "audio";
    const int clock = static_cast<int>(r["clockRate"].asInt(0));
    if (kind.empty() && clock == 90000) kind = "video";
    if (kind.empty() && clock == 48000) kind = "audio";
    auto id = m.find("id");
    if (id != m.end()) codecKinds[id->second.asString()] = kind;
  }
  std::map<std::string, std::size_t> nextSent, nextReceived;
  for (auto& value : reports) {
    engine::ValueMap r = value.asMap();
    const std::string type = r["type"].asString();
    const bool outbound = type == "outbound-rtp";
    if (!outbound && type != "inbound-rtp") continue;
    // webrtcbin 1.22 may name another stream's codec in an RTP report; the codec reports
    // carry the stream's SSRC, which settles it.
    auto codec = r.count("ssrc") ? codecOfSsrc.find(r["ssrc"].asInt()) : codecOfSsrc.end();
    // Must come before kindOf, which follows codecId to find the kind.
    if (codec != codecOfSsrc.end()) r["codecId"] = codec->second;
    auto named = r.count("ssrc") ? ssrcKinds.find(r["ssrc"].asInt()) : ssrcKinds.end();
    // The SDP's kind for this SSRC comes first; the codec and the report's own field are
    // fallbacks.
    const std::string kind = named != ssrcKinds.end() ? named->second : kindOf(r, codecKinds);
    // A report of unknown kind stays unchanged and takes no place in the order.
    if (kind.empty()) continue;
    r["kind"] = kind;
    const MeasuredTracks& tracks = outbound ? sent : received;
    std::size_t& next = (outbound ? nextSent : nextReceived)[kind];
    std::size_t seen = 0;
    for (const auto& [trackKind, counters] : tracks) {
      // `seen` grows only for tracks of this kind, because || stops at a kind mismatch. With
      // tracks audio, video, video and next at 1, the first video has seen 0 and is passed over,
      // and the second has seen 1 and matches.
      if (trackKind != kind || seen++ != next) continue;
      if (kind == "video") {
        r["frameWidth"] = std::int64_t(counters.width);
        r["frameHeight"] = std::int64_t(counters.height);
        r["framesPerSecond"] = counters.framesPerSecond;
        r[outbound ? "framesSent" : "framesDecoded"] = std::int64_t(counters.frames);
      } else if (!outbound) {
        // Outbound audio gets no counters, but its kind and any corrected codecId are still
        // stored.
        r["totalSamplesReceived"] = std::int64_t(counters.audioSamples);
      }
      break;
    }
    // Advances even when no track matched, so later reports keep their own positions. `next` is a
    // reference into the per-direction map, so the count carries over to the next report.
    ++next;
    // The changes so far were made to a copy of the map; this puts them into the caller's list.
    value = engine::Value(std::move(r));
  }
}

}  // namespace plugins::webrtc
