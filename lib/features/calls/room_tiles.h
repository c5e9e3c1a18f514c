// The tile list of a room: one RoomTile per audio publication of each participant (one
// without for a participant that has none), remote ones ordered by who speaks, the user's own
// last; and the grid's columns and width for a number of tiles.
//
//   std::vector<RoomTile> tiles = orderRoomTiles(room.snapshot(), focusedTile);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/livekit/livekit.h"

namespace calls {

enum class ParticipantKind { Local, Remote, Unknown };

struct RoomTile {
  ParticipantKind kind = ParticipantKind::Remote;
  core::livekit::Participant participant;
  std::optional<core::livekit::Track> videoTrack;
  std::optional<core::livekit::Track> audioTrack;
  bool isScreenShare = false;
  // Which of the participant's tiles this is (its audio publication's place, 0 without).
  int slot = 0;

  const std::string& identity() const { return participant.identity; }
  bool sameParticipant(const RoomTile& other) const { return identity() == other.identity(); }
  // The same participant and place: the widget of one rebuild carries over to the next.
  std::string key() const;
};

// Whether tile a goes before tile b among the remote tiles: both speaking, the louder;
// otherwise the more recent speaker; otherwise the one with a video publication; otherwise
// the earlier joiner. Not a strict weak order: only for an insertion sort.
bool speaksBefore(const RoomTile& a, const RoomTile& b);

// The tiles of `room` in the order shown. `focused` follows its participant to the new
// tile and is cleared when the participant has none. Logs the counts.
std::vector<RoomTile> orderRoomTiles(const core::livekit::RoomSnapshot& room,
                                     std::optional<RoomTile>& focused);

inline constexpr int kTileGridTop = 30;
inline constexpr int kTileGridSpacing = 10;
int gridColumns(std::size_t tiles);
int gridWidth(std::size_t tiles);

}  // namespace calls
