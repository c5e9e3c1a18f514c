// The participant tiles of a room (the kit's RoomParticipantTile over a RoomTile), the
// remote tile's buttons, and the renderers of the room's remote videos they share.
//
//   ParticipantTile* tile = buildParticipantTile(room, roomTile, showStatsButton, &videos);
//   tile->setOnTap([&](const RoomTile& t) { toggleFocus(t); });
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/image.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/livekit/livekit.h"
#include "core/state/subscription.h"
#include "features/calls/room_tiles.h"
#include "ui/call/room_participant_tile.h"

namespace ui {
class VideoView;
}

namespace calls {

class ParticipantStatsOverlay;

// One plugin renderer per remote video track, made on first request and disposed when no
// tile shows the track any more. Without the platform channel (hand-made rooms) none is made.
class RoomVideos {
 public:
  explicit RoomVideos(core::livekit::Room& room);
  ~RoomVideos();
  RoomVideos(const RoomVideos&) = delete;
  RoomVideos& operator=(const RoomVideos&) = delete;

  // The track's texture, -1 until its renderer is ready (then `onReady` runs).
  std::int64_t texture(const std::string& trackSid);
  void setDrawnSize(const std::string& trackSid, int width, int height);
  // Disposes the renderers of every track not in `shown`.
  void keepOnly(const std::set<std::string>& shown);
  void setOnReady(std::function<void()> onReady) { onReady_ = std::move(onReady); }
  std::size_t renderers() const { return renderers_.size(); }

 private:
  struct Renderer {
    std::int64_t texture = -1;
    bool disposed = false;
  };
  core::livekit::Room& room_;
  std::map<std::string, std::shared_ptr<Renderer>> renderers_;
  std::function<void()> onReady_;
};

// The plain model the kit's tile draws, from a participant.
ui::ParticipantTileModel tileModel(const RoomTile& tile);
ui::CallQuality callQuality(core::livekit::ConnectionQuality quality);

// Volume up or muted, red when subscription is not allowed, grey when not subscribed, green
// when subscribed; a tap asks the room to unsubscribe or subscribe.
class TrackSubscriptionButton : public Gtk::Button {
 public:
  TrackSubscriptionButton(core::livekit::Room& room, core::livekit::TrackPublication publication);
  void update(core::livekit::TrackPublication publication);
  const core::livekit::TrackPublication& publication() const { return publication_; }
  const Gtk::Image& icon() const { return icon_; }

 protected:
  void on_clicked() override;

 private:
  core::livekit::Room& room_;
  core::livekit::TrackPublication publication_;
  Gtk::Image icon_;
};

class ParticipantTile : public Gtk::EventBox {
 public:
  using TileAction = std::function<void(const RoomTile&)>;
  ~ParticipantTile() override;

  const RoomTile& tile() const { return tile_; }
  // A rebuild's tile: the listener moves to its participant when that is another.
  void setTile(const RoomTile& tile, bool showStatsButton);
  bool showStatsButton() const { return showStatsButton_; }
  void setShowStats(bool show);
  bool showStats() const { return showStats_; }
  // Re-reads the participant from the room and redraws what changed.
  void refresh();
  // The participant is gone: the tile keeps its last look, its video shows the ground.
  void participantLeft();
  // A button at the top-right corner over everything (not owned); null for none.
  void setCornerButton(Gtk::Widget* button);

  void setOnTap(TileAction a) { onTap_ = std::move(a); }
  void setOnDoubleTap(TileAction a) { onDoubleTap_ = std::move(a); }
  void setOnLongPress(TileAction a) { onLongPress_ = std::move(a); }
  void setOnStatsToggled(std::function<void(const RoomTile&, bool)> a) {
    onStatsToggled_ = std::move(a);
  }
  // A single tap waits out the double-tap time (the focused tile, which has both).
  void setDoubleTapWaits(bool waits) { doubleTapWaits_ = waits; }
  void tap();
  void doubleTap();
  void longPress();

  ui::RoomParticipantTile& view() { return view_; }
  ui::VideoView* video() const { return video_.get(); }
  ParticipantStatsOverlay* overlay() const { return overlay_; }
  TrackSubscriptionButton* subscriptionButton() const { return subscription_; }
  Gtk::Button* statsButton() const { return statsButton_; }

 protected:
  ParticipantTile(core::livekit::Room& room, const RoomTile& tile, bool showStatsButton,
                  RoomVideos* videos, bool withButtons);

 private:
  void listen();
  void draw();
  void drawVideo();
  void drawButtons();
  void drawStats();
  void onReleased(int presses);
  void cancelPendingTap();

  core::livekit::Room& room_;
  RoomTile tile_;
  bool showStatsButton_ = false;
  bool showStats_ = false;
  RoomVideos* videos_ = nullptr;
  bool withButtons_ = false;
  ui::RoomParticipantTile view_;
  std::unique_ptr<ui::VideoView> video_;
  Gtk::Box* buttons_ = nullptr;
  TrackSubscriptionButton* subscription_ = nullptr;
  Gtk::Button* statsButton_ = nullptr;
  Gtk::Image statsIcon_;
  ParticipantStatsOverlay* overlay_ = nullptr;
  Gtk::Widget* corner_ = nullptr;
  bool left_ = false;
  core::Subscription listener_;
  std::string listeningTo_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  Glib::RefPtr<Gtk::GestureLongPress> long_;
  bool longPressed_ = false;
  bool doubleTapWaits_ = false;
  guint pendingTap_ = 0;
  TileAction onTap_, onDoubleTap_, onLongPress_;
  std::function<void(const RoomTile&, bool)> onStatsToggled_;
};

class LocalParticipantTile : public ParticipantTile {
 public:
  LocalParticipantTile(core::livekit::Room& room, const RoomTile& tile, RoomVideos* videos);
};

class RemoteParticipantTile : public ParticipantTile {
 public:
  RemoteParticipantTile(core::livekit::Room& room, const RoomTile& tile, bool showStatsButton,
                        RoomVideos* videos);
};

// A managed LocalParticipantTile or RemoteParticipantTile for the tile's participant; any
// other kind throws std::logic_error("Unknown participant type").
ParticipantTile* buildParticipantTile(core::livekit::Room& room, const RoomTile& tile,
                                      bool showStatsButton, RoomVideos* videos = nullptr);

}  // namespace calls
