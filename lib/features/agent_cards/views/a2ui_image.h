// The app's Image item of agent cards: a picture from the network (an address beginning
// with "http", through the shared image loader: http and https only, with the Referer) or
// from the installed assets folder (any other address, with or without a leading
// "assets/"). It fades in over 1 s (ease-out) when its first frame arrives later (a picture
// at hand at once shows at once), shows a ring while it loads (filling with the bytes
// received once the server gave the size, spinning before) and a broken-image icon when it
// cannot be loaded. The variant
// sets its size: square boxes of 32/50/150/400, a round 32 avatar, or a full-width header.
//
//   auto* image = Gtk::make_managed<agent_cards::A2uiImage>();
//   image->setSource(url, ui::BoxFit::cover, "mediumFeature");
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/spinner.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/common/animation.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"

namespace agent_cards {

inline constexpr std::uintmax_t kCardAssetMaxBytes = 8u * 1024 * 1024;
inline constexpr std::chrono::milliseconds kCardImageFadeIn{1000};

// The file of the assets folder an Image address names: a relative path without any ".."
// part whose real path stays inside the folder, a regular file of at most the cap. None
// (and a log line) otherwise.
std::optional<std::string> cardAssetFile(const std::string& url);
// The side of the square box of a variant (avatars included).
int imageVariantSide(const std::string& variant);
// One of the seven fit names, none for anything else.
std::optional<ui::BoxFit> boxFitNamed(const std::string& name);

// A decoded picture drawn fitted into its allocation, round when asked, fading in when told.
class A2uiImagePicture : public Gtk::DrawingArea {
 public:
  A2uiImagePicture(ui::DecodedImage image, ui::BoxFit fit, bool round, bool fade);
  double opacityNow() const { return fade_.running() || fading_ ? fade_.value() : 1.0; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;

 private:
  ui::DecodedImage image_;
  ui::BoxFit fit_;
  bool round_;
  bool fading_ = false;
  ui::Tween fade_{kCardImageFadeIn, ui::kEaseOut};
  ui::FrameTicker ticker_{*this};
};

// The ring shown while a network picture loads: it spins until the size is known, then
// fills with the share received.
class A2uiLoadRing : public Gtk::Spinner {
 public:
  A2uiLoadRing();
  void setProgress(std::int64_t received, std::optional<std::int64_t> total);
  // The share received, none while it spins.
  std::optional<double> fraction() const { return fraction_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::optional<double> fraction_;
};

class A2uiImage : public Gtk::Box {
 public:
  enum class Source { none, network, asset, refused };
  A2uiImage();
  // Loads again only when the address, fit or variant changed.
  void setSource(const std::string& url, std::optional<ui::BoxFit> fit, const std::string& variant);
  Source source() const { return source_; }
  const std::string& url() const { return url_; }
  // The box it was given (-1: the available width).
  int boxWidth() const { return boxWidth_; }
  int boxHeight() const { return boxHeight_; }
  bool round() const { return round_; }
  bool broken() const { return broken_; }
  // What it draws (the loader, the picture or the broken icon), null for an empty address.
  Gtk::Widget* content() const { return content_; }

 private:
  void put(Gtk::Widget* child);

  std::string url_;
  std::string variant_;
  std::optional<ui::BoxFit> fit_;
  bool loaded_ = false;
  Source source_ = Source::none;
  int boxWidth_ = 0;
  int boxHeight_ = 0;
  bool round_ = false;
  bool broken_ = false;
  Gtk::Widget* content_ = nullptr;
};

}  // namespace agent_cards
