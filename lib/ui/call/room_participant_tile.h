// RoomParticipantTile: one participant of a multi-party room, layer over layer: a 54 % black
// ground; the video the caller hands in (drawn while the model says it is not muted), else
// the avatar filling the tile, else a person icon; the statistics widget 10 from the top and
// right; at the bottom the extra controls above the ParticipantInfoBar; in front, a border in
// the primary colour while the participant speaks (not on a screen share).
//
//   auto* tile = Gtk::make_managed<ui::RoomParticipantTile>();
//   tile->setModel({.name = p.name, .attributes = p.attributes, .speaking = p.isSpeaking});
//   tile->setVideo(view);   // kept by the caller; null for none
//
// The video stays the caller's: the tile only shows it. The statistics widget and the extra
// controls (managed) become the tile's: replacing one deletes the old.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <map>
#include <optional>
#include <string>

namespace ui {

class NetworkImageView;

enum class CallQuality { Unknown, Poor, Good, Excellent };

inline constexpr char kTileAvatarUrlKey[] = "avatarUrl";
inline constexpr char kTileNicknameKey[] = "nickname";

struct ParticipantTileModel {
  std::string name;
  std::map<std::string, std::string> attributes;
  bool speaking = false;
  CallQuality quality = CallQuality::Unknown;
  bool videoMuted = false;
  bool isScreenShare = false;

  bool operator==(const ParticipantTileModel&) const = default;
};

// The title the bar shows: the name, else the attribute "nickname", else none.
std::optional<std::string> participantTitle(const ParticipantTileModel& model);

// The bar's icon for a quality ("" for unknown) and its colour class.
const char* qualityIconName(CallQuality quality);
const char* qualityColorClass(CallQuality quality);

class ParticipantInfoBar : public Gtk::EventBox {
 public:
  ParticipantInfoBar(std::optional<std::string> title, CallQuality quality);
  void update(const std::optional<std::string>& title, CallQuality quality);

  const Gtk::Label& title() const { return title_; }
  const Gtk::Image& qualityIcon() const { return icon_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label title_;
  Gtk::Image icon_;
};

class RoomParticipantTile : public Gtk::Overlay {
 public:
  enum class Base { Video, Avatar, PersonIcon };

  RoomParticipantTile();
  ~RoomParticipantTile() override;

  void setModel(const ParticipantTileModel& model);
  const ParticipantTileModel& model() const { return model_; }
  // The video of the tile's track (null: none). Shown while the model's video is not muted.
  void setVideo(Gtk::Widget* video);
  void setStats(Gtk::Widget* stats);
  void setExtraControls(Gtk::Widget* controls);

  Base base() const { return base_; }
  NetworkImageView* avatar() const { return avatar_; }
  Gtk::Widget* personIcon() { return personIcon_.get_parent() ? &personIcon_ : nullptr; }
  ParticipantInfoBar& infoBar() { return infoBar_; }
  Gtk::Widget* stats() const { return stats_; }
  Gtk::Widget* extraControls() const { return controls_; }
  bool bordered() const { return model_.speaking && !model_.isScreenShare; }
  // Times the tile asked to be drawn again since it was made (benchmarks).
  std::uint64_t redraws() const { return redraws_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void showBase();
  void redraw();

  ParticipantTileModel model_;
  Base base_ = Base::PersonIcon;
  Gtk::EventBox ground_;  // the base layer's slot
  Gtk::Widget* video_ = nullptr;
  NetworkImageView* avatar_ = nullptr;
  std::string avatarUrl_;
  Gtk::Image personIcon_;
  Gtk::Widget* stats_ = nullptr;
  Gtk::Box bottom_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* controls_ = nullptr;
  ParticipantInfoBar infoBar_{std::nullopt, CallQuality::Unknown};
  std::uint64_t redraws_ = 0;
};

}  // namespace ui
