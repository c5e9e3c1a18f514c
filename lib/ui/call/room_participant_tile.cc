#include "ui/call/room_participant_tile.h"

#include "ui/avatar/account_icon.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/images/network_image_view.h"
#include "ui/theme/palette.h"

namespace ui {

namespace {

constexpr double kGroundAlpha = 0x8A / 255.0;
constexpr double kBorderWidth = 3;
constexpr int kPersonIconSize = 48;
constexpr int kQualityIconSize = 16;
constexpr int kQualityIconGap = 5;
constexpr int kBarPaddingX = 10;
constexpr int kBarPaddingY = 7;
constexpr int kStatsInset = 10;

std::string tileCss(const AppPalette&) {
  std::string css;
  css += ".room-tile-bar { background-color: rgba(0, 0, 0, 0.3); }\n";
  css += ".room-tile-title { color: #FFFFFF; }\n";
  css += ".room-tile-person { color: @textFaint; }\n";
  css += ".room-tile-quality-excellent { color: #4CAF50; }\n";
  css += ".room-tile-quality-good { color: #FF9800; }\n";
  css += ".room-tile-quality-poor { color: #F44336; }\n";
  return css;
}

void ensureTileCss() { ensureKitCss("room-participant-tile", tileCss); }

}  // namespace

std::optional<std::string> participantTitle(const ParticipantTileModel& model) {
  if (!model.name.empty()) return model.name;
  auto it = model.attributes.find(kTileNicknameKey);
  if (it == model.attributes.end()) return std::nullopt;
  return it->second;
}

const char* qualityIconName(CallQuality quality) {
  switch (quality) {
    case CallQuality::Unknown:
      return "";
    case CallQuality::Poor:
      return "network-wireless-offline-symbolic";
    case CallQuality::Good:
    case CallQuality::Excellent:
      return "network-wireless-signal-excellent-symbolic";
  }
  return "";
}

const char* qualityColorClass(CallQuality quality) {
  switch (quality) {
    case CallQuality::Unknown:
      return "";
    case CallQuality::Poor:
      return "room-tile-quality-poor";
    case CallQuality::Good:
      return "room-tile-quality-good";
    case CallQuality::Excellent:
      return "room-tile-quality-excellent";
  }
  return "";
}

ParticipantInfoBar::ParticipantInfoBar(std::optional<std::string> title, CallQuality quality) {
  ensureTileCss();
  get_style_context()->add_class("room-tile-bar");
  // The translucent ground is drawn in place (on_draw): a window of its own on every tile
  // costs each frame a composited layer per tile.
  set_visible_window(false);
  row_.set_margin_start(kBarPaddingX);
  row_.set_margin_end(kBarPaddingX);
  row_.set_margin_top(kBarPaddingY);
  row_.set_margin_bottom(kBarPaddingY);
  title_.get_style_context()->add_class("room-tile-title");
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.set_xalign(1);
  // Shown or hidden by update() alone, whatever shows the window.
  title_.set_no_show_all(true);
  icon_.set_no_show_all(true);
  title_.set_hexpand(true);
  icon_.set_pixel_size(kQualityIconSize);
  icon_.set_margin_start(kQualityIconGap);
  icon_.set_halign(Gtk::ALIGN_END);
  icon_.set_hexpand(true);
  row_.pack_start(title_, true, true);
  row_.pack_end(icon_, false, false);
  add(row_);
  row_.show();
  update(title, quality);
}

void ParticipantInfoBar::update(const std::optional<std::string>& title, CallQuality quality) {
  title_.set_visible(title.has_value());
  if (title) title_.set_text(*title);
  auto style = icon_.get_style_context();
  for (CallQuality q : {CallQuality::Poor, CallQuality::Good, CallQuality::Excellent}) {
    style->remove_class(qualityColorClass(q));
  }
  if (quality == CallQuality::Unknown) {
    icon_.hide();
    return;
  }
  icon_.set_from_icon_name(qualityIconName(quality), Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(kQualityIconSize);
  style->add_class(qualityColorClass(quality));
  // Without a title the icon keeps the end of the bar on its own.
  icon_.set_hexpand(!title.has_value());
  icon_.show();
}

bool ParticipantInfoBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(),
                                         get_allocated_height());
  return Gtk::EventBox::on_draw(cr);
}

RoomParticipantTile::RoomParticipantTile() {
  ensureTileCss();
  get_style_context()->add_class("room-tile");
  personIcon_.set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_DIALOG);
  personIcon_.set_pixel_size(kPersonIconSize);
  personIcon_.get_style_context()->add_class("room-tile-person");
  personIcon_.set_halign(Gtk::ALIGN_CENTER);
  personIcon_.set_valign(Gtk::ALIGN_CENTER);
  personIcon_.show();
  ground_.set_visible_window(false);
  add(ground_);
  ground_.show();
  bottom_.set_valign(Gtk::ALIGN_END);
  bottom_.set_halign(Gtk::ALIGN_FILL);
  bottom_.pack_end(infoBar_, false, false);
  infoBar_.show();
  add_overlay(bottom_);
  bottom_.show();
  showBase();
}

RoomParticipantTile::~RoomParticipantTile() {
  // The caller's video outlives the tile.
  if (video_ && video_->get_parent() == &ground_) ground_.remove();
}

void RoomParticipantTile::setModel(const ParticipantTileModel& model) {
  if (model == model_) return;
  model_ = model;
  infoBar_.update(participantTitle(model_), model_.quality);
  showBase();
  redraw();
}

void RoomParticipantTile::setVideo(Gtk::Widget* video) {
  if (video == video_) return;
  if (video_ && video_->get_parent() == &ground_) ground_.remove();
  video_ = video;
  showBase();
}

void RoomParticipantTile::setStats(Gtk::Widget* stats) {
  if (stats == stats_) return;
  if (stats_) discardChild(*this, *stats_);
  stats_ = stats;
  if (!stats_) return;
  stats_->set_halign(Gtk::ALIGN_END);
  stats_->set_valign(Gtk::ALIGN_START);
  stats_->set_margin_top(kStatsInset);
  stats_->set_margin_end(kStatsInset);
  add_overlay(*stats_);
  stats_->show();
}

void RoomParticipantTile::setExtraControls(Gtk::Widget* controls) {
  if (controls == controls_) return;
  if (controls_) discardChild(bottom_, *controls_);
  controls_ = controls;
  if (!controls_) return;
  bottom_.pack_start(*controls_, false, false);
  bottom_.reorder_child(*controls_, 0);
  controls_->show();
}

void RoomParticipantTile::showBase() {
  Base wanted = Base::PersonIcon;
  auto url = model_.attributes.find(kTileAvatarUrlKey);
  if (video_ && !model_.videoMuted) {
    wanted = Base::Video;
  } else if (url != model_.attributes.end()) {
    wanted = Base::Avatar;
  }
  Gtk::Widget* shown = ground_.get_child();
  if (wanted == Base::Avatar && avatar_ && avatarUrl_ == url->second && shown == avatar_) return;
  if (wanted == Base::Video && shown == video_) {
    base_ = wanted;
    return;
  }
  if (wanted == Base::PersonIcon && shown == &personIcon_) {
    base_ = wanted;
    return;
  }
  if (shown) {
    if (shown == avatar_) {
      discardChild(ground_, *avatar_);
      avatar_ = nullptr;
    } else {
      ground_.remove();
    }
  }
  base_ = wanted;
  if (wanted == Base::Video) {
    ground_.add(*video_);
    video_->show();
  } else if (wanted == Base::Avatar) {
    avatarUrl_ = url->second;
    NetworkImageSpec spec;
    spec.url = avatarAddress(avatarUrl_);
    spec.fit = BoxFit::cover;
    spec.scale = kAvatarThumbnailScale;
    spec.stillGif = gifAvatarStatic();
    spec.filterQuality = FilterQuality::medium;
    spec.placeholder = []() -> Gtk::Widget* {
      // The icon at its own size in the middle, not stretched over the tile.
      auto* icon = Gtk::make_managed<AccountCircleIcon>(kPersonIconSize);
      icon->set_halign(Gtk::ALIGN_CENTER);
      icon->set_valign(Gtk::ALIGN_CENTER);
      return icon;
    };
    spec.error = spec.placeholder;
    avatar_ = Gtk::make_managed<NetworkImageView>(std::move(spec));
    ground_.add(*avatar_);
    avatar_->show();
  } else {
    ground_.add(personIcon_);
  }
}

void RoomParticipantTile::redraw() {
  ++redraws_;
  queue_draw();
}

bool RoomParticipantTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  cr->rectangle(0, 0, w, h);
  cr->clip();
  cr->set_source_rgba(0, 0, 0, kGroundAlpha);
  cr->paint();
  Gtk::Overlay::on_draw(cr);
  if (bordered()) {
    const Argb c = palette().primary;
    cr->set_source_rgba(redOf(c), greenOf(c), blueOf(c), alphaOf(c));
    cr->set_line_width(kBorderWidth);
    cr->rectangle(kBorderWidth / 2, kBorderWidth / 2, w - kBorderWidth, h - kBorderWidth);
    cr->stroke();
  }
  cr->restore();
  return true;
}

}  // namespace ui
