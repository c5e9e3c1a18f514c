/*
 * Turns the room's track statistics events into text lines and shows them as labels for one
 * participant. The constructor subscribes to the room twice: a change of the room rebuilds the set
 * of followed track ids, and a statistics event for one of those ids is formatted as audio or
 * video lines and merged into the labels. Lines and labels are kept in step under the same index,
 * and no line is removed, so the overlay grows or is rewritten in place.
 */
#include "features/calls/participant_stats_overlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ui/common/kit_css.h"

namespace calls {

namespace lk = core::livekit;

namespace {

constexpr int kPadding = 8;

// Without a precision, to_chars gives the fewest digits that read back as the same double: 0.02,
// not 0.020000. The longest such text fits well within 32 characters, so to_string is only a
// fallback.
std::string shortest(double d) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(d);
}

// framesPerSecond made a real number: a whole rate keeps one decimal.
std::string realText(const engine::Value& value) {
  if (!value.isNumber()) return "null";
  std::string s = shortest(value.asDouble());
  // A rate of 30 leaves shortest() as "30" and becomes "30.0"; 29.97 stays. The search for e and n
  // keeps ".0" off exponents, "nan" and "inf".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// The fraction is cut off, not rounded: 31.9 is written as 31.
std::string kbps(double bitrate) {
  return std::to_string(static_cast<long long>(std::trunc(bitrate))) + " kpbs";
}

// The palette is ignored, so the colours are the same in every theme.
std::string overlayCss(const ui::AppPalette&) {
  return ".room-stats { background-color: rgba(0, 0, 0, 0.3); }\n"
         ".room-stats-line { color: #FFFFFF; font-size: 12px; }\n";
}

}  // namespace

std::string statText(const engine::Value& value) {
  if (value.isInt()) return std::to_string(value.asInt());
  if (value.isDouble()) {
    const double d = value.asDouble();
    // Only finite whole values below 1e15 in size are cast, which keeps the cast inside the range
    // of long long: 48000.0 gives "48000", while 0.02 goes on to shortest().
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
      return std::to_string(static_cast<long long>(d));
    }
    return shortest(d);
  }
  if (value.isString()) return value.asString();
  if (value.isBool()) return value.asBool() ? "true" : "false";
  return "null";
}

StatsLines audioStatsLines(const lk::TrackStats& t) {
  const engine::Value& s = t.stats;
  return {
      {"audio rx", kbps(t.bitrate)},
      {"audio codec", statText(s["mimeType"]) + ", " + statText(s["clockRate"]) + "hz, " +
                          statText(s["channels"]) + "ch, pt: " + statText(s["payloadType"])},
      {"audio jitter", statText(s["jitter"]) + " s"},
      {"audio packets lost", statText(s["packetsLost"])},
      {"audio packets received", statText(s["packetsReceived"])},
  };
}

// Size and rate share one line: 1280, 720 and 30 give "1280x720 30.0fps", the rate alone going
// through realText().
StatsLines videoStatsLines(const lk::TrackStats& t) {
  const engine::Value& s = t.stats;
  return {
      {"video rx", kbps(t.bitrate)},
      {"video codec", statText(s["mimeType"]) + ", " + statText(s["clockRate"]) +
                          "hz, pt: " + statText(s["payloadType"])},
      {"video size", statText(s["frameWidth"]) + "x" + statText(s["frameHeight"]) + " " +
                         realText(s["framesPerSecond"]) + "fps"},
      {"video jitter", statText(s["jitter"]) + " s"},
      {"video decoder", statText(s["decoderImplementation"])},
      {"video frames received", statText(s["framesReceived"])},
      {"video frames decoded", statText(s["framesDecoded"])},
      {"video frames dropped", statText(s["framesDropped"])},
  };
}

ParticipantStatsOverlay::ParticipantStatsOverlay(lk::Room& room, std::string identity)
    : room_(room), identity_(std::move(identity)) {
  ui::ensureKitCss("room-stats-overlay", overlayCss);
  get_style_context()->add_class("room-stats");
  set_visible_window(true);
  column_.set_margin_start(kPadding);
  column_.set_margin_end(kPadding);
  column_.set_margin_top(kPadding);
  column_.set_margin_bottom(kPadding);
  add(column_);
  column_.show();
  changes_ = room_.onChange([this] { setUp(); });
  stats_ = room_.onTrackStats([this](const lk::TrackStats& t) {
    // Events of tracks outside the followed set, such as those of other participants, are dropped
    // here.
    if (!followed_.count(t.trackSid)) return;
    // A track's kind as the participant publishes it decides its lines.
    write(videoTracks_.count(t.trackSid) ? videoStatsLines(t) : audioStatsLines(t));
  });
  // The first set is filled by hand, so tracks already published are followed without waiting for
  // a change.
  setUp();
}

// Rebuilds both sets from empty, so a track that went away no longer writes. If the identity is
// neither a remote participant nor the local one, both sets stay empty and no event gets through.
void ParticipantStatsOverlay::setUp() {
  followed_.clear();
  videoTracks_.clear();
  const lk::RoomSnapshot& s = room_.snapshot();
  const lk::Participant* p = nullptr;
  if (const auto* remote = room_.remoteParticipant(identity_)) p = remote;
  if (!p && s.localParticipant.identity == identity_) p = &s.localParticipant;
  if (!p) return;
  for (const auto& pub : p->videoPublications()) {
    if (!pub.track) continue;
    followed_.insert(pub.track->sid);
    videoTracks_.insert(pub.track->sid);
  }
  for (const auto& pub : p->audioPublications()) {
    if (pub.track) followed_.insert(pub.track->sid);
  }
}

// Merges by key alone. Keys carry no track id, so two followed audio tracks write to the same
// lines and the later event shows.
void ParticipantStatsOverlay::write(const StatsLines& lines) {
  for (const auto& line : lines) {
    auto it = std::find_if(lines_.begin(), lines_.end(),
                           [&](const auto& known) { return known.first == line.first; });
    if (it == lines_.end()) {
      lines_.push_back(line);
      auto* label = Gtk::make_managed<Gtk::Label>();
      label->get_style_context()->add_class("room-stats-line");
      label->set_xalign(0);
      column_.pack_start(*label, false, false);
      label->show();
      labels_.push_back(label);
      // The push_back may have moved the storage and made the iterator invalid, so it is taken
      // again at the new last element.
      it = lines_.end() - 1;
    } else {
      it->second = line.second;
    }
    // The position in lines_ is also the position in labels_; both must be appended to together.
    labels_[static_cast<std::size_t>(it - lines_.begin())]->set_text(it->first + ": " + it->second);
  }
}

}  // namespace calls
