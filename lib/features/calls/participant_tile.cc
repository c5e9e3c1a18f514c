/*
 * Draws one participant of a room as a tile, keeps it current and turns presses on it into tap,
 * double-tap and long-press actions. Each tile holds its own copy of the participant; a change of
 * the room makes it copy the participant again and redraw video, model, buttons and statistics in
 * that order. Remote video comes from a shared pool of plugin renderers that is asked for a
 * texture by track id: the first request starts an asynchronous creation and returns -1, and a
 * later request, after the ready callback, gets the texture. The pool and the tiles keep raw
 * pointers or references to each other and to the room, so the room must outlive both and the pool
 * must outlive the tiles that use it.
 */
#include "features/calls/participant_tile.h"

#include <atkmm/object.h>
#include <gtkmm/settings.h>

#include <stdexcept>

#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "features/calls/participant_stats_overlay.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/images/video_view.h"

namespace calls {

namespace lk = core::livekit;

namespace {

constexpr int kButtonIconSize = 18;
constexpr char kRed[] = "room-tile-red";
constexpr char kGrey[] = "room-tile-grey";
constexpr char kGreen[] = "room-tile-green";

// Symbolic icons are painted in the CSS text colour, which is why the three state classes set only
// `color`. Their names must match the constants above.
std::string buttonsCss(const ui::AppPalette&) {
  return "button.room-tile-button { border: none; box-shadow: none; background-image: none;"
         " background-color: rgba(0, 0, 0, 0.3); border-radius: 0; padding: 6px;"
         " min-width: 0; min-height: 0; }\n"
         ".room-tile-red { color: #F44336; }\n"
         ".room-tile-grey { color: #9E9E9E; }\n"
         ".room-tile-green { color: #4CAF50; }\n";
}

void setLook(Gtk::Image& icon, const char* iconName, const char* colour) {
  icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon.set_pixel_size(kButtonIconSize);
  auto style = icon.get_style_context();
  // Style classes add up, so the colour of the previous state has to go before the new one is set.
  for (const char* c : {kRed, kGrey, kGreen}) style->remove_class(c);
  style->add_class(colour);
}

void styleButton(Gtk::Button& button, Gtk::Image& icon, const std::string& name) {
  ui::ensureKitCss("room-tile-buttons", buttonsCss);
  button.get_style_context()->add_class("room-tile-button");
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_image(icon);
  // Without this, GTK may hide the image of a button depending on the desktop settings.
  button.set_always_show_image(true);
  button.set_tooltip_text(name);
  icon.show();
}

// Looks the tile's participant up afresh and returns null when the room no longer has it. The
// pointer leads into the room's own data, so callers copy from it at once and do not keep it.
const lk::Participant* current(lk::Room& room, const RoomTile& tile) {
  if (tile.kind == ParticipantKind::Local) {
    const lk::LocalParticipant& local = room.snapshot().localParticipant;
    return local.identity == tile.identity() ? &local : nullptr;
  }
  return room.remoteParticipant(tile.identity());
}

// The first publication of the kind decides, even when it has no track: the search does not go on
// to a second one.
std::optional<lk::Track> firstTrack(const lk::Participant& p, lk::TrackKind kind) {
  for (const auto& pub : p.publications) {
    if (pub.kind == kind) return pub.track;
  }
  return std::nullopt;
}

}  // namespace

// ---- RoomVideos

RoomVideos::RoomVideos(lk::Room& room) : room_(room) {}

// Marks every renderer as disposed, including those still being created, so that their coroutines
// do not touch this object afterwards.
RoomVideos::~RoomVideos() { keepOnly({}); }

// A map entry with texture -1 means that creation is under way, so repeated requests from redraws
// do not start a second renderer. Without a messenger no entry is made, and a later request can
// still start one.
std::int64_t RoomVideos::texture(const std::string& trackSid) {
  auto it = renderers_.find(trackSid);
  if (it != renderers_.end()) return it->second->texture;
  if (!core::platformMessenger()) return -1;
  auto renderer = std::make_shared<Renderer>();
  renderers_[trackSid] = renderer;
  // The lambda captures nothing and takes all it needs as parameters, because a coroutine copies
  // its parameters into its frame, while captures would die with this temporary lambda at the
  // first suspension. The shared Renderer stays valid even after its map entry is erased.
  [](std::shared_ptr<Renderer> r, std::string roomId, std::string sid,
     RoomVideos* self) -> core::Task<void> {
    engine::Value made =
        co_await core::invokePlatform(lk::kLiveKitChannel, "createVideoRenderer", {});
    const std::int64_t texture = made["textureId"].asInt(-1);
    // The track was dropped while the plugin was creating the renderer. keepOnly() had no texture
    // id to dispose of then, so it is done here, before binding.
    if (r->disposed) {
      engine::ValueMap args{{"textureId", texture}};
      co_await core::invokePlatform(lk::kLiveKitChannel, "videoRendererDispose", std::move(args));
      co_return;
    }
    engine::ValueMap args{{"textureId", texture}, {"roomId", roomId}, {"trackSid", sid}};
    bool bound = true;
    // A failed binding is logged and leads to disposal below. The map entry stays at -1, so
    // requests for this track keep getting -1 until keepOnly() removes it.
    try {
      co_await core::invokePlatform(lk::kLiveKitChannel, "videoRendererSetTrack", std::move(args));
    } catch (const std::exception& e) {
      core::appLog(std::string("video renderer for a room track: ") + e.what());
      bound = false;
    }
    // Only a renderer still wanted is handed out; `self` lives while it is not disposed.
    if (r->disposed || !bound) {
      engine::ValueMap dispose{{"textureId", texture}};
      co_await core::invokePlatform(lk::kLiveKitChannel, "videoRendererDispose",
                                    std::move(dispose));
      co_return;
    }
    // Set before the callback runs, so a tile that asks again from within it gets the texture.
    r->texture = texture;
    if (self->onReady_) self->onReady_();
  }(renderer, room_.id(), trackSid, this)
                              .detach();
  return -1;
}

// Sizes reported before the texture is ready are dropped, not stored. A width or height of zero
// tells the plugin that the video is not visible.
void RoomVideos::setDrawnSize(const std::string& trackSid, int width, int height) {
  auto it = renderers_.find(trackSid);
  if (it == renderers_.end() || it->second->texture < 0) return;
  engine::ValueMap args{{"textureId", it->second->texture},
                        {"width", width},
                        {"height", height},
                        {"visible", width > 0 && height > 0}};
  core::invokePlatform(lk::kLiveKitChannel, "videoRendererSetView", std::move(args)).detach();
}

void RoomVideos::keepOnly(const std::set<std::string>& shown) {
  for (auto it = renderers_.begin(); it != renderers_.end();) {
    if (shown.count(it->first)) {
      ++it;
      continue;
    }
    // The flag reaches a creation still in progress through the shared Renderer. With a texture
    // the plugin call is made below; with -1 the coroutine makes it, so the two do not dispose of
    // the same renderer twice.
    it->second->disposed = true;
    if (it->second->texture >= 0 && core::platformMessenger()) {
      engine::ValueMap args{{"textureId", it->second->texture}};
      core::invokePlatform(lk::kLiveKitChannel, "videoRendererDispose", std::move(args)).detach();
    }
    it = renderers_.erase(it);
  }
}

// ---- models

ui::CallQuality callQuality(lk::ConnectionQuality quality) {
  switch (quality) {
    case lk::ConnectionQuality::Excellent:
      return ui::CallQuality::Excellent;
    case lk::ConnectionQuality::Good:
      return ui::CallQuality::Good;
    // A lost link is the worst of the qualities the tile names.
    case lk::ConnectionQuality::Poor:
    case lk::ConnectionQuality::Lost:
      return ui::CallQuality::Poor;
    case lk::ConnectionQuality::Unknown:
      return ui::CallQuality::Unknown;
  }
  // Reached only by a value outside the enumerators, since the switch has a case for each quality
  // it knows.
  return ui::CallQuality::Unknown;
}

ui::ParticipantTileModel tileModel(const RoomTile& tile) {
  const lk::Participant& p = tile.participant;
  ui::ParticipantTileModel m;
  m.name = p.name;
  m.attributes = p.attributes;
  m.speaking = p.isSpeaking;
  m.quality = callQuality(p.connectionQuality);
  // A tile without a video track counts as not muted.
  m.videoMuted = tile.videoTrack && tile.videoTrack->muted;
  m.isScreenShare = tile.isScreenShare;
  return m;
}

// ---- TrackSubscriptionButton

TrackSubscriptionButton::TrackSubscriptionButton(lk::Room& room, lk::TrackPublication publication)
    : room_(room) {
  styleButton(*this, icon_, "收听");
  update(std::move(publication));
}

// Colour and icon are chosen separately, and a missing permission wins over the subscribed state:
// a publication that is subscribed but no longer allowed shows volume up in red.
void TrackSubscriptionButton::update(lk::TrackPublication publication) {
  publication_ = std::move(publication);
  const bool subscribed = publication_.subscribed();
  setLook(icon_, subscribed ? "audio-volume-high-symbolic" : "audio-volume-muted-symbolic",
          !publication_.subscriptionAllowed ? kRed
          : subscribed                      ? kGreen
                                            : kGrey);
}

// Sends only the request and leaves the look alone; the icon changes when a redraw of the tile
// passes the new publication to update(). Unsubscribing needs no permission, subscribing needs
// permission and a publication without a track.
void TrackSubscriptionButton::on_clicked() {
  if (publication_.subscribed()) {
    room_.setSubscribed(publication_.sid, false).detach();
  } else if (publication_.subscriptionAllowed && !publication_.track) {
    room_.setSubscribed(publication_.sid, true).detach();
  } else {
    core::appLog("track subscription not allowed: " + publication_.sid);
  }
}

// ---- ParticipantTile

ParticipantTile::ParticipantTile(lk::Room& room, const RoomTile& tile, bool showStatsButton,
                                 RoomVideos* videos, bool withButtons)
    : room_(room),
      tile_(tile),
      showStatsButton_(showStatsButton),
      videos_(videos),
      withButtons_(withButtons) {
  // Without a window of its own the event box still receives input but paints no background.
  set_visible_window(false);
  add(view_);
  view_.show();
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(GDK_BUTTON_PRIMARY);
  // The double tap fires on the second press, not on its release. With waiting on, press and
  // release start the timer, the second press cancels it and calls doubleTap(), and the second
  // release is ignored because its count is 2. With waiting off, the same two clicks give one tap.
  press_->signal_pressed().connect([this](int presses, double, double) {
    if (presses == 1) longPressed_ = false;
    if (presses == 2 && doubleTapWaits_) {
      cancelPendingTap();
      doubleTap();
    }
  });
  press_->signal_released().connect([this](int presses, double, double) { onReleased(presses); });
  long_ = Gtk::GestureLongPress::create(*this);
  long_->signal_pressed().connect([this](double, double) {
    // Remembered until the next first press, so the release that ends a long press is not taken
    // for a tap.
    longPressed_ = true;
    press_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
    longPress();
  });
  listen();
  draw();
}

// The order of destruction matters here: the timer holds a raw pointer to this tile, the corner
// button belongs to someone else and must leave the view alive, and video_ is destroyed before
// view_, so the view has to let go of it first.
ParticipantTile::~ParticipantTile() {
  cancelPendingTap();
  setCornerButton(nullptr);
  view_.setVideo(nullptr);
}

// From here on refresh() does nothing and drawVideo() requests no texture, so a later change of
// the room cannot bring the picture back.
void ParticipantTile::participantLeft() {
  left_ = true;
  if (video_) video_->setTexture(-1);
}

void ParticipantTile::setCornerButton(Gtk::Widget* button) {
  if (button == corner_) return;
  // The same button may have moved to another tile since, which took it out of this view; it is
  // removed only if it is still here.
  if (corner_ && corner_->get_parent() == &view_)
    static_cast<Gtk::Container&>(view_).remove(*corner_);
  corner_ = button;
  if (!corner_) return;
  // A GTK widget has one parent at a time, so the button leaves its old one before it is added
  // here.
  if (auto* parent = corner_->get_parent()) parent->remove(*corner_);
  view_.add_overlay(*corner_);
  corner_->show();
}

// Keeps a working subscription for the same identity. The callback runs on every change of the
// room, and refresh() looks up the participant itself.
void ParticipantTile::listen() {
  if (listeningTo_ == tile_.identity() && listener_.active()) return;
  listeningTo_ = tile_.identity();
  listener_ = room_.onChange([this] { refresh(); });
}

void ParticipantTile::setTile(const RoomTile& tile, bool showStatsButton) {
  // Compared before tile_ is overwritten, as the old participant is lost after that.
  const bool other = !tile.sameParticipant(tile_);
  tile_ = tile;
  showStatsButton_ = showStatsButton;
  if (other) {
    listen();
    // An overlay is bound to one identity when it is made, so it cannot follow the tile to another
    // participant.
    if (overlay_) setShowStats(false);
  }
  if (!showStatsButton_) setShowStats(false);
  draw();
}

void ParticipantTile::setShowStats(bool show) {
  // Only a remote tile with the statistics button shows the overlay.
  show = show && withButtons_ && showStatsButton_;
  // Unchanged requests stop here, which lets setTile() ask for false without checking the current
  // state.
  if (show == showStats_) return;
  showStats_ = show;
  drawButtons();
  drawStats();
}

void ParticipantTile::refresh() {
  if (left_) return;
  const lk::Participant* p = current(room_, tile_);
  // A participant that is not found leaves the last copy on show.
  if (!p) return;
  tile_.participant = *p;
  tile_.videoTrack = firstTrack(*p, lk::TrackKind::Video);
  tile_.audioTrack = firstTrack(*p, lk::TrackKind::Audio);
  draw();
}

void ParticipantTile::draw() {
  drawVideo();
  const ui::ParticipantTileModel model = tileModel(tile_);
  // Must come before setModel(), which replaces the model compared here.
  if (model != view_.model()) {
    // Screen readers name the tile as its bar does.
    get_accessible()->set_name(ui::participantTitle(model).value_or(""));
  }
  view_.setModel(model);
  drawButtons();
  drawStats();
}

// The video view is made on the first track and then kept; a tile that loses its track only
// detaches it.
void ParticipantTile::drawVideo() {
  if (!tile_.videoTrack) {
    view_.setVideo(nullptr);
    return;
  }
  if (!video_) {
    video_ = std::make_unique<ui::VideoView>();
    video_->setFit(ui::VideoView::Fit::Contain);
    // The listener reads the track when it is called, so it reports for the current track after a
    // change. For a local tile the pool has no renderer and ignores the size.
    video_->setDrawnSizeListener([this](int w, int h) {
      if (videos_ && tile_.videoTrack) videos_->setDrawnSize(tile_.videoTrack->sid, w, h);
    });
  }
  // The local camera's frames are not the plugin's to render: its tile shows the ground.
  const bool remote = tile_.kind == ParticipantKind::Remote;
  // Asking for the texture is also what starts its renderer. While the answer is -1 the tile has
  // to be drawn again once the pool reports it ready.
  const std::int64_t texture =
      videos_ && remote && !left_ ? videos_->texture(tile_.videoTrack->sid) : -1;
  if (video_->textureId() != texture) video_->setTexture(texture);
  view_.setVideo(video_.get());
}

void ParticipantTile::drawButtons() {
  if (!withButtons_) return;
  const auto audios = tile_.participant.audioPublications();
  const bool wantSubscription = !audios.empty() && !tile_.isScreenShare;
  if (!buttons_) {
    buttons_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    buttons_->set_halign(Gtk::ALIGN_END);
    // Keeps a show_all() on a parent from revealing the box when it is empty; set_visible() below
    // decides alone.
    buttons_->set_no_show_all(true);
    view_.setExtraControls(buttons_);
  }
  // The button stands for the first audio publication. It is made, updated or removed on each
  // draw, and its pointer is cleared on removal so that the next draw can make a new one.
  if (wantSubscription && !subscription_) {
    subscription_ = Gtk::make_managed<TrackSubscriptionButton>(room_, audios.front());
    buttons_->pack_start(*subscription_, false, false);
    buttons_->reorder_child(*subscription_, 0);
    subscription_->show();
  } else if (wantSubscription) {
    subscription_->update(audios.front());
  } else if (subscription_) {
    ui::discardChild(*buttons_, *subscription_);
    subscription_ = nullptr;
  }
  if (showStatsButton_ && !statsButton_) {
    statsButton_ = Gtk::make_managed<Gtk::Button>();
    styleButton(*statsButton_, statsIcon_, "统计信息");
    statsButton_->signal_clicked().connect([this] {
      // The state is switched first, so the callback gets the new value. Only a click reports it;
      // a direct setShowStats() does not.
      setShowStats(!showStats_);
      if (onStatsToggled_) onStatsToggled_(tile_, showStats_);
    });
    buttons_->pack_end(*statsButton_, false, false);
    statsButton_->show();
  } else if (!showStatsButton_ && statsButton_) {
    // The icon is a member of the tile and not of the button, so it is taken out before the button
    // is discarded and can serve the next one.
    statsIcon_.get_parent()->remove(statsIcon_);
    ui::discardChild(*buttons_, *statsButton_);
    statsButton_ = nullptr;
  }
  if (statsButton_) {
    setLook(statsIcon_, "dialog-information-symbolic", showStats_ ? kGreen : kGrey);
  }
  buttons_->set_visible(subscription_ || statsButton_);
}

// Brings the overlay in line with showStats_ and does nothing when they already agree, so every
// draw may call it.
void ParticipantTile::drawStats() {
  if (showStats_ && !overlay_) {
    overlay_ = Gtk::make_managed<ParticipantStatsOverlay>(room_, tile_.identity());
    view_.setStats(overlay_);
  } else if (!showStats_ && overlay_) {
    overlay_ = nullptr;
    view_.setStats(nullptr);
  }
}

// Only the first release of a press that was not a long one counts. It taps at once unless the
// tile waits for a possible double tap.
void ParticipantTile::onReleased(int presses) {
  if (longPressed_ || presses != 1) return;
  if (!doubleTapWaits_) {
    tap();
    return;
  }
  cancelPendingTap();
  // 400 ms is the starting value, which the desktop's double-click time replaces.
  int wait = 400;
  Gtk::Settings::get_default()->get_property("gtk-double-click-time", wait);
  pendingTap_ = g_timeout_add(
      static_cast<guint>(wait),
      +[](gpointer self) -> gboolean {
        auto* tile = static_cast<ParticipantTile*>(self);
        // Cleared before the tap because the source ends with this call and its id must not be
        // removed later. The action may also destroy the tile, so nothing touches it after tap().
        tile->pendingTap_ = 0;
        tile->tap();
        return G_SOURCE_REMOVE;
      },
      this);
}

// Zero means that no timer is pending, so repeated calls do no harm.
void ParticipantTile::cancelPendingTap() {
  if (pendingTap_) g_source_remove(pendingTap_);
  pendingTap_ = 0;
}

void ParticipantTile::tap() {
  if (onTap_) onTap_(tile_);
}
void ParticipantTile::doubleTap() {
  if (onDoubleTap_) onDoubleTap_(tile_);
}
void ParticipantTile::longPress() {
  if (onLongPress_) onLongPress_(tile_);
}

// Passes false for both the statistics button and the buttons as a whole, so a local tile stays
// without them even if setTile() later asks for statistics.
LocalParticipantTile::LocalParticipantTile(lk::Room& room, const RoomTile& tile, RoomVideos* videos)
    : ParticipantTile(room, tile, false, videos, false) {}

RemoteParticipantTile::RemoteParticipantTile(lk::Room& room, const RoomTile& tile,
                                             bool showStatsButton, RoomVideos* videos)
    : ParticipantTile(room, tile, showStatsButton, videos, true) {}

// The tile is a managed widget: the container it is added to takes ownership. With null for
// `videos`, remote tiles show the ground instead of video.
ParticipantTile* buildParticipantTile(lk::Room& room, const RoomTile& tile, bool showStatsButton,
                                      RoomVideos* videos) {
  switch (tile.kind) {
    case ParticipantKind::Local:
      return Gtk::make_managed<LocalParticipantTile>(room, tile, videos);
    case ParticipantKind::Remote:
      return Gtk::make_managed<RemoteParticipantTile>(room, tile, showStatsButton, videos);
    case ParticipantKind::Unknown:
      break;
  }
  throw std::logic_error("Unknown participant type");
}

}  // namespace calls
