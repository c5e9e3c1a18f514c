/*
 * Shows the tiles of a room through a custom GTK container whose owner supplies both the height
 * request and the child rectangles. A room change runs sortParticipants, which orders the tiles
 * and calls refresh; refresh matches widgets to tiles by key, settles focus, full screen and video
 * views, and queues a resize. The resize comes back through TileLayout's size hooks to heightFor
 * and arrange, which read the tile list and the focused tile. Gestures skip the sorting and go
 * straight to refresh. Each listed tile must have a widget by the time arrange runs, so the list
 * is not to be changed without a refresh.
 */
#include "features/calls/room_tile_area.h"

#include <gtkmm/image.h>

#include <algorithm>
#include <set>

#include "ui/common/discard.h"
#include "ui/common/kit_css.h"

namespace calls {

namespace {

constexpr int kFocusMarginX = 100;
constexpr int kFocusMarginTop = 20;
constexpr int kFocusGap = 10;
constexpr int kCornerButtonInset = 10;
constexpr int kRoundIcon = 20;

// The colours are fixed, black behind the full-screen tile and white on translucent black for the
// buttons, so the palette is ignored.
std::string areaCss(const ui::AppPalette&) {
  return ".room-full-screen { background-color: #000000; }\n"
         "button.room-round-button { border: none; box-shadow: none; background-image: none;"
         " background-color: rgba(0, 0, 0, 0.35); border-radius: 50%; padding: 8px;"
         " min-width: 0; min-height: 0; color: #FFFFFF; }\n";
}

void roundButton(Gtk::Button& button, const char* iconName, const std::string& name) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kRoundIcon);
  button.set_image(*icon);
  // Without this the desktop's setting for button images could hide the icon, which is all the
  // button shows.
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("room-round-button");
  button.set_tooltip_text(name);
}

// Takes the gaps between columns off the width and splits the rest, rounding down: 500 wide in 3
// columns gives (500 - 20) / 3 = 160, in 4 columns (500 - 30) / 4 = 117. The result is zero or
// negative when the width is too small, which arrange checks for.
int cellSide(int width, int columns) {
  return (width - (columns - 1) * kTileGridSpacing) / columns;
}

}  // namespace

// ---- TileLayout

TileLayout::TileLayout() {
  // With no window of its own the layout draws in its parent's, so child rectangles need the
  // layout's own offset added in on_size_allocate.
  set_has_window(false);
  set_redraw_on_allocate(false);
}

TileLayout::~TileLayout() {
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) child->unparent();
}

void TileLayout::put(Gtk::Widget& child) {
  children_.push_back(&child);
  child.set_parent(*this);
}

// Only records the rectangle and queues no resize: arrange calls this in the middle of an
// allocation, which then applies the rectangle. A caller outside that path has to queue the resize
// itself.
void TileLayout::place(Gtk::Widget& child, Gdk::Rectangle rect) { rects_[&child] = rect; }

void TileLayout::unplace(Gtk::Widget& child) { rects_.erase(&child); }

std::optional<Gdk::Rectangle> TileLayout::placed(Gtk::Widget& child) const {
  auto it = rects_.find(&child);
  if (it == rects_.end()) return std::nullopt;
  return it->second;
}

void TileLayout::on_add(Gtk::Widget* child) { put(*child); }

void TileLayout::on_remove(Gtk::Widget* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Read before unparent, since a hidden child took no space and its removal needs no new layout.
  // The rectangle is erased too, so that no entry stays behind under a dead pointer.
  const bool visible = child->get_visible();
  children_.erase(it);
  rects_.erase(child);
  child->unparent();
  if (visible) queue_resize();
}

void TileLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child (destruction): walk a copy.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) callback(child->gobj(), data);
}

GType TileLayout::child_type_vfunc() const { return Gtk::Widget::get_type(); }

Gtk::SizeRequestMode TileLayout::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Asking for no width keeps the grid from dictating the page's width: the scroller never scrolls
// sideways and would pass the request on as its own minimum.
void TileLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
}

void TileLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
  get_preferred_height_for_width_vfunc(0, minimum, natural);
}

void TileLayout::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = heightFor ? heightFor(width) : 0;
}

// Runs arrange first, so the loop reads rectangles computed for this very size. A child that is
// hidden or has no rectangle gets no allocation.
void TileLayout::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (arrange) arrange(allocation.get_width(), allocation.get_height());
  for (Gtk::Widget* child : children_) {
    auto it = rects_.find(child);
    if (it == rects_.end() || !child->get_visible()) continue;
    int minimum = 0, natural = 0;
    // The sizes are not used, but GTK expects a widget to be measured before it is allocated and
    // warns otherwise.
    child->get_preferred_width(minimum, natural);
    child->get_preferred_height_for_width(it->second.get_width(), minimum, natural);
    Gtk::Allocation a(allocation.get_x() + it->second.get_x(),
                      allocation.get_y() + it->second.get_y(), it->second.get_width(),
                      it->second.get_height());
    child->size_allocate(a);
  }
}

// ---- RoomTileArea

RoomTileArea::RoomTileArea(core::livekit::Room& room) : room_(room), videos_(room) {
  ui::ensureKitCss("room-tile-area", areaCss);
  get_style_context()->add_class("room-tile-area");
  // Both hooks are set before the layout is added to the scroller, so the layout has them from its
  // first measurement on.
  layout_.arrange = [this](int w, int h) { arrange(w, h); };
  layout_.heightFor = [this](int w) { return heightFor(w); };
  // There is one such button for the whole area; refresh hands it to the focused tile as its
  // corner button.
  roundButton(fullScreenButton_, "view-fullscreen-symbolic", "全屏");
  fullScreenButton_.signal_clicked().connect([this] {
    if (focusedTile_) showFullScreen(*focusedTile_);
  });
  fullScreenButton_.set_halign(Gtk::ALIGN_END);
  fullScreenButton_.set_valign(Gtk::ALIGN_START);
  fullScreenButton_.set_margin_end(kCornerButtonInset);
  fullScreenButton_.set_margin_top(kCornerButtonInset);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(layout_);
  layout_.show();
  add(scroller_);
  scroller_.show();

  fullScreen_.get_style_context()->add_class("room-full-screen");
  fullScreen_.set_visible_window(true);
  roundButton(exitButton_, "view-restore-symbolic", "退出全屏");
  exitButton_.set_halign(Gtk::ALIGN_START);
  exitButton_.set_valign(Gtk::ALIGN_START);
  exitButton_.set_margin_start(kCornerButtonInset);
  exitButton_.set_margin_top(kCornerButtonInset);
  exitButton_.signal_clicked().connect([this] { exitFullScreen(); });
  fullScreenStack_.add_overlay(exitButton_);
  exitButton_.show();
  fullScreen_.add(fullScreenStack_);
  fullScreenStack_.show();
  // Keeps a show_all on the page from uncovering the black layer while no tile is full screen;
  // refresh lifts this when it shows the layer.
  fullScreen_.set_no_show_all(true);
  add_overlay(fullScreen_);

  videos_.setOnReady([this] {
    for (auto& [key, tile] : widgets_) tile->refresh();
    if (fullTile_) fullTile_->refresh();
  });
  changes_ = room_.onChange([this] { sortParticipants(); });
  // The first build does not wait for a change in the room.
  sortParticipants();
}

RoomTileArea::~RoomTileArea() {
  // The subscription ends first so that no room change can start a rebuild during teardown. The
  // tiles then give up the shared button, which is a member here and does not belong to them.
  changes_.reset();
  for (auto& [key, tile] : widgets_) tile->setCornerButton(nullptr);
}

// The focused tile is passed by reference: ordering replaces it with the participant's new tile or
// clears it, and refresh relies on that having happened.
void RoomTileArea::sortParticipants() {
  tiles_ = orderRoomTiles(room_.snapshot(), focusedTile_);
  refresh();
}

void RoomTileArea::toggleFocus(const RoomTile& tile) {
  // Compares participants and not keys, so a tap on any tile of the focused participant ends the
  // focus.
  if (focusedTile_ && focusedTile_->sameParticipant(tile)) {
    focusedTile_.reset();
  } else {
    focusedTile_ = tile;
  }
  refresh();
}

void RoomTileArea::showFullScreen(const RoomTile& tile) {
  fullScreenTile_ = tile;
  refresh();
}

void RoomTileArea::exitFullScreen() {
  fullScreenTile_.reset();
  refresh();
}

ParticipantTile* RoomTileArea::tileWidget(std::size_t index) const {
  if (index >= tiles_.size()) return nullptr;
  auto it = widgets_.find(tiles_[index].key());
  return it == widgets_.end() ? nullptr : it->second;
}

// Used for listed tiles and the full-screen one alike. The statistics callback stores only the
// identity, from which refresh restores the overlay on the next rebuild.
ParticipantTile* RoomTileArea::makeTile(const RoomTile& tile, bool showStatsButton) {
  ParticipantTile* widget = buildParticipantTile(room_, tile, showStatsButton, &videos_);
  widget->setOnTap([this](const RoomTile& t) { toggleFocus(t); });
  widget->setOnLongPress([this](const RoomTile& t) { showFullScreen(t); });
  widget->setOnDoubleTap([this](const RoomTile& t) { showFullScreen(t); });
  widget->setOnStatsToggled([this](const RoomTile& t, bool shown) {
    if (shown) {
      statsShownFor_ = t.identity();
    } else {
      statsShownFor_.reset();
    }
  });
  return widget;
}

// Brings all widgets in line with the tile list, the focus and the full-screen tile. It can be run
// again at any time: known keys update their widget, new keys get one, and keys no longer listed
// lose theirs.
void RoomTileArea::refresh() {
  // The overlay belongs to the focused participant: it closes when the focus moves or goes.
  if (!focusedTile_ || statsShownFor_ != focusedTile_->identity()) statsShownFor_.reset();
  std::set<std::string> keys;
  std::set<std::string> shownTracks;
  for (const RoomTile& tile : tiles_) {
    const std::string key = tile.key();
    keys.insert(key);
    const bool focused = focusedTile_ && focusedTile_->key() == key;
    if (tile.videoTrack) shownTracks.insert(tile.videoTrack->sid);
    auto it = widgets_.find(key);
    ParticipantTile* widget = nullptr;
    if (it == widgets_.end()) {
      widget = makeTile(tile, focused);
      widgets_[key] = widget;
      layout_.put(*widget);
      widget->show();
    } else {
      widget = it->second;
      widget->setTile(tile, focused);
    }
    widget->setDoubleTapWaits(focused);
    widget->setShowStats(focused && statsShownFor_ == tile.identity());
    widget->setCornerButton(focused ? &fullScreenButton_ : nullptr);
    // The focus view leaves out the focused participant's other tiles.
    widget->set_visible(focused || !focusedTile_ || !tile.sameParticipant(*focusedTile_));
  }
  // Erasing goes on from the iterator that erase returns, as the old one is no longer valid. The
  // widget is discarded before its entry, while the pointer is still at hand.
  for (auto it = widgets_.begin(); it != widgets_.end();) {
    if (keys.count(it->first)) {
      ++it;
      continue;
    }
    ui::discardChild(layout_, *it->second);
    it = widgets_.erase(it);
  }

  if (fullScreenTile_) {
    // Matched by participant, so the full-screen tile stays when that person's slots change. If
    // the person is gone, the layer stays open with the tile told so, and the track is no longer
    // held for it.
    const bool present = std::any_of(tiles_.begin(), tiles_.end(), [&](const RoomTile& t) {
      return t.sameParticipant(*fullScreenTile_);
    });
    if (present && fullScreenTile_->videoTrack)
      shownTracks.insert(fullScreenTile_->videoTrack->sid);
    if (!fullTile_) {
      fullTile_ = makeTile(*fullScreenTile_, false);
      // Clears the gestures makeTile installed: a tap here would otherwise change the focus
      // underneath the full-screen layer.
      fullTile_->setOnTap({});
      fullTile_->setOnLongPress({});
      fullTile_->setOnDoubleTap({});
      fullScreenStack_.add(*fullTile_);
      fullTile_->show();
    }
    if (!present) fullTile_->participantLeft();
    fullScreen_.set_no_show_all(false);
    fullScreen_.show();
  } else {
    if (fullTile_) {
      ui::discardChild(fullScreenStack_, *fullTile_);
      fullTile_ = nullptr;
    }
    fullScreen_.hide();
  }
  // Comes after both the listed and the full-screen tiles have added their tracks; any earlier and
  // the full-screen video would be missing from the set.
  videos_.keepOnly(shownTracks);
  // Needed even when no widget came or went, because a focus change alters both the height and the
  // rectangles.
  layout_.queue_resize();
}

int RoomTileArea::heightFor(int) const {
  // Asking for nothing lets the focus view take the height the scroller has, with no scrolling.
  if (focusedTile_) return 0;
  const int n = static_cast<int>(tiles_.size());
  if (n == 0) return kTileGridTop;
  const int columns = gridColumns(tiles_.size());
  const int side = cellSide(gridWidth(tiles_.size()), columns);
  // Rounds up to whole rows. Five tiles use 3 columns of side 160 and (5 + 2) / 3 = 2 rows, so the
  // height is 30 + 320 + 10 + 30 = 390.
  const int rows = (n + columns - 1) / columns;
  return kTileGridTop + rows * side + (rows - 1) * kTileGridSpacing + kTileGridTop;
}

void RoomTileArea::arrange(int width, int height) {
  if (!focusedTile_) {
    const int columns = gridColumns(tiles_.size());
    const int gw = gridWidth(tiles_.size());
    const int side = cellSide(gw, columns);
    // Centres the grid: 800 wide with a 500 grid starts at 150. In a narrower area the start is
    // negative and the grid overhangs equally on both sides.
    const int x0 = (width - gw) / 2;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
      const int col = static_cast<int>(i) % columns;
      const int row = static_cast<int>(i) / columns;
      layout_.place(*widgets_.at(tiles_[i].key()),
                    Gdk::Rectangle(x0 + col * (side + kTileGridSpacing),
                                   kTileGridTop + row * (side + kTileGridSpacing), side, side));
    }
    return;
  }
  // The focus view: the focused tile a square of the row's height, the others beside it.
  const int rowHeight = std::max(1, height - kFocusMarginTop);
  // The side is limited by the height and by the margins. At 1000 x 620 it is min(600, 800) = 600,
  // the right part starts at 710 and is 180 wide, and the small tiles have side 85. At 800 x 620
  // the right part comes to -20, so the others are not placed.
  const int side = std::max(1, std::min(rowHeight, width - 2 * kFocusMarginX));
  const int left = kFocusMarginX;
  const int rightX = left + side + kFocusGap;
  const int rightWidth = width - kFocusMarginX - kFocusGap - rightX;
  const int small = cellSide(rightWidth, 2);
  int placedOthers = 0;
  for (const RoomTile& tile : tiles_) {
    ParticipantTile* widget = widgets_.at(tile.key());
    if (tile.key() == focusedTile_->key()) {
      layout_.place(*widget, Gdk::Rectangle(left, kFocusMarginTop, side, side));
    } else if (tile.sameParticipant(*focusedTile_) || small <= 0) {
      // Rectangles survive from one arrange to the next, so one left from the grid has to be
      // removed explicitly.
      layout_.unplace(*widget);
    } else {
      const int col = placedOthers % 2;
      const int row = placedOthers / 2;
      layout_.place(*widget, Gdk::Rectangle(rightX + col * (small + kTileGridSpacing),
                                            kFocusMarginTop + row * (small + kTileGridSpacing),
                                            small, small));
      // Counts placed tiles only, so skipped ones leave no holes in the two columns.
      ++placedOthers;
    }
  }
}

}  // namespace calls
