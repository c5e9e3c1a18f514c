// ParticipantStatsOverlay: the receive statistics of one participant's tracks, a line per
// statistic ("key: value") in the order each key first came, on 30 % black. It follows the
// participant's video tracks, then its audio ones, renewing the set on every change of the
// room; the lines of a track that went away keep their last values.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/livekit/livekit.h"
#include "core/state/subscription.h"

namespace calls {

using StatsLines = std::vector<std::pair<std::string, std::string>>;

// The lines one statistics event writes, in order: five for audio, eight for video.
StatsLines audioStatsLines(const core::livekit::TrackStats& stats);
StatsLines videoStatsLines(const core::livekit::TrackStats& stats);
// A statistic as written: whole values bare, others in their shortest exact form, "null"
// when missing.
std::string statText(const engine::Value& value);

class ParticipantStatsOverlay : public Gtk::EventBox {
 public:
  ParticipantStatsOverlay(core::livekit::Room& room, std::string identity);

  // Insertion-ordered: a key keeps its first place, a later event replaces its value.
  const StatsLines& lines() const { return lines_; }
  const std::set<std::string>& followedTracks() const { return followed_; }

 private:
  void setUp();
  void write(const StatsLines& lines);

  core::livekit::Room& room_;
  std::string identity_;
  std::set<std::string> videoTracks_;
  std::set<std::string> followed_;
  StatsLines lines_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<Gtk::Label*> labels_;
  core::Subscription changes_;
  core::Subscription stats_;
};

}  // namespace calls
