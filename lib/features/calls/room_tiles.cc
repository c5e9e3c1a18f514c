/*
 * Turns a room snapshot into the ordered list of tiles and gives the grid's measures for their
 * number. Remote participants are expanded into tiles first and sorted by insertion, then the
 * local one is appended so that it stays last. The focused tile is passed along by reference and
 * exchanged for a fresh one on the way.
 */
#include "features/calls/room_tiles.h"

#include <glib.h>

#include "core/log/log.h"

namespace calls {

namespace lk = core::livekit;

namespace {

constexpr int kManyTiles = 10;
constexpr int kWideGrid = 500;
constexpr int kSingleGrid = 400;

std::int64_t spokeAt(const lk::Participant& p) { return p.lastSpokeAt.value_or(0); }

// The clock counts microseconds, so dividing by 1000 gives milliseconds. It is read anew on each
// call.
std::int64_t joinedAt(const lk::Participant& p) {
  // A server that gives no join time: the participant counts as joining now.
  return p.joinedAt > 0 ? p.joinedAt : g_get_real_time() / 1000;
}

std::optional<lk::Track> firstTrack(const lk::Participant& p, lk::TrackKind kind) {
  for (const auto& pub : p.publications) {
    if (pub.kind == kind) return pub.track;
  }
  return std::nullopt;
}

// Step 2 and 4: a tile per audio publication, one without when there is none.
void addTiles(std::vector<RoomTile>& out, ParticipantKind kind, const lk::Participant& p,
              std::optional<RoomTile>& focused, bool& focusFound) {
  // Looked up once, so all tiles of a participant carry the same two tracks and differ by slot.
  const auto video = firstTrack(p, lk::TrackKind::Video);
  const auto audio = firstTrack(p, lk::TrackKind::Audio);
  int audios = 0;
  for (const auto& pub : p.publications) audios += pub.kind == lk::TrackKind::Audio;
  if (audios == 0 && kind == ParticipantKind::Local) {
    core::appLog("本地参与者没有音频轨道，但仍添加到列表");
  }
  for (int slot = 0; slot < std::max(audios, 1); ++slot) {
    RoomTile tile{kind, p, video, audio, false, slot};
    // The focus goes to the participant's first tile, slot 0, whichever slot it had before; the
    // flag keeps later slots from taking it. The copy is made before the tile is moved into the
    // list.
    if (focused && focused->identity() == p.identity && !focusFound) {
      focused = tile;
      focusFound = true;
    }
    out.push_back(std::move(tile));
  }
}

}  // namespace

std::string RoomTile::key() const { return identity() + "\n" + std::to_string(slot); }

// Loudness counts only between two speakers, so the order can run in a circle. Let A speak at
// level 0.2, last heard at 300, B speak at 0.8, last heard at 100, and C be silent, last heard at
// 200: A precedes C, C precedes B, yet B precedes A. std::sort must not be given this.
bool speaksBefore(const RoomTile& a, const RoomTile& b) {
  const lk::Participant& pa = a.participant;
  const lk::Participant& pb = b.participant;
  if (pa.isSpeaking && pb.isSpeaking) return pa.audioLevel > pb.audioLevel;
  if (spokeAt(pa) != spokeAt(pb)) return spokeAt(pa) > spokeAt(pb);
  const bool va = !pa.videoPublications().empty();
  const bool vb = !pb.videoPublications().empty();
  if (va != vb) return va;
  return joinedAt(pa) < joinedAt(pb);
}

std::vector<RoomTile> orderRoomTiles(const lk::RoomSnapshot& room,
                                     std::optional<RoomTile>& focused) {
  const lk::LocalParticipant& local = room.localParticipant;
  core::appLog("=== 排序参与者 ===");
  core::appLog("远程参与者数量: " + std::to_string(room.remoteParticipants.size()));
  core::appLog("本地参与者: " + local.identity);
  core::appLog("本地音频轨道: " + std::to_string(local.audioPublications().size()));
  core::appLog("本地视频轨道: " + std::to_string(local.videoPublications().size()));

  std::vector<RoomTile> tiles;
  bool focusFound = false;
  for (const auto& p : room.remoteParticipants) {
    addTiles(tiles, ParticipantKind::Remote, p, focused, focusFound);
  }
  // Insertion: each tile moves up past those it goes before, never past an equal.
  for (std::size_t i = 1; i < tiles.size(); ++i) {
    RoomTile moving = std::move(tiles[i]);
    std::size_t j = i;
    for (; j > 0 && speaksBefore(moving, tiles[j - 1]); --j) tiles[j] = std::move(tiles[j - 1]);
    tiles[j] = std::move(moving);
  }
  addTiles(tiles, ParticipantKind::Local, local, focused, focusFound);
  // No participant in the room matched, so the focus would point at someone who left.
  if (focused && !focusFound) focused.reset();
  core::appLog("=== 参与者列表更新 ===");
  core::appLog("普通参与者: " + std::to_string(tiles.size()));
  return tiles;
}

int gridColumns(std::size_t tiles) {
  // Zero tiles give 3 columns, so callers can divide by the result.
  if (tiles == 1) return 1;
  return tiles >= kManyTiles ? 4 : 3;
}

int gridWidth(std::size_t tiles) { return tiles == 1 ? kSingleGrid : kWideGrid; }

}  // namespace calls
