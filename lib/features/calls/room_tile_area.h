// RoomTileArea: the middle of a room page: a tile per participant (RoomTile), rebuilt on
// every change of the room, laid out as a grid, as a focus view (one large tile, the others
// in two columns beside it) or, over both, one tile full screen.
//
//   auto* tiles = Gtk::make_managed<calls::RoomTileArea>(room);
//   page.pack_start(*tiles, true, true);
//
// Widgets (and video views) of participants who stay are kept through rebuilds; a tile whose
// participant left is deleted. The statistics overlay stays open while its participant keeps
// the focused tile.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/livekit/livekit.h"
#include "core/state/subscription.h"
#include "features/calls/participant_tile.h"
#include "features/calls/room_tiles.h"

namespace calls {

// A container that puts each child at the rectangle its owner computes for the allocation.
class TileLayout : public Gtk::Container {
 public:
  TileLayout();
  ~TileLayout() override;
  void put(Gtk::Widget& child);
  // Placement of one child; a child without one is not shown.
  void place(Gtk::Widget& child, Gdk::Rectangle rect);
  void unplace(Gtk::Widget& child);
  std::optional<Gdk::Rectangle> placed(Gtk::Widget& child) const;
  // Computes the placements for an allocation of width x height.
  std::function<void(int width, int height)> arrange;
  // The height asked for at a width.
  std::function<int(int width)> heightFor;

 protected:
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::vector<Gtk::Widget*> children_;
  std::map<Gtk::Widget*, Gdk::Rectangle> rects_;
};

class RoomTileArea : public Gtk::Overlay {
 public:
  explicit RoomTileArea(core::livekit::Room& room);
  ~RoomTileArea() override;

  // Rebuilds the tile list from the room and refreshes the views. Runs on every change.
  void sortParticipants();

  // The gestures: a tap toggles the focus, a long press or double tap goes full screen.
  void toggleFocus(const RoomTile& tile);
  void showFullScreen(const RoomTile& tile);
  void exitFullScreen();

  const std::vector<RoomTile>& tiles() const { return tiles_; }
  const std::optional<RoomTile>& focusedTile() const { return focusedTile_; }
  const std::optional<RoomTile>& fullScreenTile() const { return fullScreenTile_; }
  // The widget of the list's tile `index`, and of the full-screen view.
  ParticipantTile* tileWidget(std::size_t index) const;
  ParticipantTile* fullScreenWidget() const { return fullTile_; }
  Gtk::Button& fullScreenButton() { return fullScreenButton_; }
  Gtk::Button& exitFullScreenButton() { return exitButton_; }
  Gtk::Widget& fullScreenView() { return fullScreen_; }
  TileLayout& layout() { return layout_; }
  RoomVideos& videos() { return videos_; }

 private:
  void refresh();
  void arrange(int width, int height);
  int heightFor(int width) const;
  ParticipantTile* makeTile(const RoomTile& tile, bool showStatsButton);

  core::livekit::Room& room_;
  RoomVideos videos_;
  std::vector<RoomTile> tiles_;
  std::optional<RoomTile> focusedTile_;
  std::optional<RoomTile> fullScreenTile_;
  // The identity whose overlay is open on the focused tile.
  std::optional<std::string> statsShownFor_;
  std::map<std::string, ParticipantTile*> widgets_;
  Gtk::ScrolledWindow scroller_;
  TileLayout layout_;
  Gtk::Button fullScreenButton_;
  Gtk::EventBox fullScreen_;
  Gtk::Overlay fullScreenStack_;
  ParticipantTile* fullTile_ = nullptr;
  Gtk::Button exitButton_;
  core::Subscription changes_;
};

}  // namespace calls
