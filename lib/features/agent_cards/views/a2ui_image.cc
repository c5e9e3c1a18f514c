/*
 * Shows a card's image from the network or from the app's asset folder, with a progress ring while
 * it loads and a broken icon on failure. setSource first derives the box from the variant, then
 * picks the source by the URL and gives the widget to put(), which replaces the one shown before.
 * Network images arrive later through callbacks of the loader, while assets are checked by
 * cardAssetFile and decoded on the spot. Both end in an A2uiImagePicture, which does the fitting,
 * the round clip and the fade.
 */
#include "features/agent_cards/views/a2ui_image.h"

#include <gtkmm/image.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "ui/common/discard.h"
#include "ui/images/cached_image.h"
#include "ui/theme/assets.h"

namespace agent_cards {

namespace {

constexpr int kCardImageSpinner = 24;
constexpr int kCardImageBrokenIcon = 24;
constexpr char kCardAssetPrefix[] = "assets/";

std::string cardRealPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which must be freed here. It fails for a
  // path that does not exist, and that comes back as "".
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return "";
  std::string out = resolved;
  std::free(resolved);
  return out;
}

Gtk::Widget* cardBrokenImage() {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kCardImageBrokenIcon);
  icon->get_style_context()->add_class("a2ui-image-broken");
  return icon;
}

}  // namespace

// Accepts a name with or without the leading "assets/" and returns the resolved path of a regular
// file inside the asset folder. The text of the name is checked first and the file system after
// that, since a symbolic link shows only once the path is resolved. Each refusal is logged with
// its reason but without the name.
std::optional<std::string> cardAssetFile(const std::string& url) {
  std::string rel = url;
  // sizeof counts the closing zero byte, hence the minus one: 7 characters are compared and cut.
  if (rel.compare(0, sizeof kCardAssetPrefix - 1, kCardAssetPrefix) == 0) {
    rel = rel.substr(sizeof kCardAssetPrefix - 1);
  }
  auto refuse = [](const char* why) -> std::optional<std::string> {
    a2ui::log(a2ui::LogLevel::warning, std::string("Image asset refused: ") + why);
    return std::nullopt;
  };
  if (rel.empty()) return refuse("empty path");
  // A zero byte inside the name would end the path early in the C calls below, so the file opened
  // would not be the one named.
  if (rel.front() == '/' || rel.find('\\') != std::string::npos ||
      rel.find('\0') != std::string::npos) {
    return refuse("not a relative path");
  }
  std::size_t start = 0;
  while (start <= rel.size()) {
    const auto slash = rel.find('/', start);
    const std::string part = rel.substr(start, slash == std::string::npos ? slash : slash - start);
    // Only a whole part equal to ".." is refused: "a/../b" fails, while "a..b/c" passes.
    if (part == "..") return refuse("parent folder named");
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::string root = cardRealPath(ui::assetDirectory());
  const std::string real = cardRealPath(ui::assetPath(rel));
  if (root.empty() || real.empty()) return refuse("no such file");
  // The slash belongs to the comparison. Without it, a root of "/x/assets" would also accept
  // "/x/assets2/a.png".
  if (real.compare(0, root.size() + 1, root + "/") != 0) return refuse("outside the assets");
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kCardAssetMaxBytes) return refuse("too large");
  return real;
}

// Side of the square box in pixels. An unknown or empty variant gets 150; setSource handles
// "header" itself and does not ask here.
int imageVariantSide(const std::string& variant) {
  if (variant == "icon" || variant == "avatar") return 32;
  if (variant == "smallFeature") return 50;
  if (variant == "largeFeature") return 400;
  return 150;
}

// Names match exactly, including case. No match gives nullopt, which lets the caller's default fit
// apply.
std::optional<ui::BoxFit> boxFitNamed(const std::string& name) {
  if (name == "fill") return ui::BoxFit::fill;
  if (name == "contain") return ui::BoxFit::contain;
  if (name == "cover") return ui::BoxFit::cover;
  if (name == "fitWidth") return ui::BoxFit::fitWidth;
  if (name == "fitHeight") return ui::BoxFit::fitHeight;
  if (name == "none") return ui::BoxFit::none;
  if (name == "scaleDown") return ui::BoxFit::scaleDown;
  return std::nullopt;
}

A2uiImagePicture::A2uiImagePicture(ui::DecodedImage image, ui::BoxFit fit, bool round, bool fade)
    : image_(std::move(image)), fit_(fit), round_(round) {
  get_style_context()->add_class("a2ui-image-picture");
  if (fade) {
    fading_ = true;
    fade_.start();
    ticker_.ensure([this] { return fade_.running(); });
  }
}

Gtk::SizeRequestMode A2uiImagePicture::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void A2uiImagePicture::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                            int& natural) const {
  // A header keeps the picture's own proportions at the width it is given.
  int h = 0;
  // An 800 by 400 picture given a width of 300 asks for a height of 150. A width of 0 is skipped
  // to avoid the division.
  if (image_.width > 0)
    h = static_cast<int>(std::lround(double(width) * image_.height / image_.width));
  int reqW = 0, reqH = 0;
  get_size_request(reqW, reqH);
  // A height set with set_size_request wins over the proportions; unset it reads as -1, and the
  // computed height is used.
  minimum = natural = reqH > 0 ? reqH : h;
}

bool A2uiImagePicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!image_.surface) return true;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cairo_t* c = cr->cobj();
  cairo_save(c);
  if (round_) {
    // The circle's diameter is the shorter side, so it stays round in a box that is not square.
    // The save and restore around it keep the clip from affecting later drawing.
    cairo_arc(c, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cairo_clip(c);
  }
  ui::paintFitted(c, image_.surface.get(), image_.width, image_.height, w, h, fit_,
                  ui::FilterQuality::medium, opacityNow());
  cairo_restore(c);
  return true;
}

A2uiLoadRing::A2uiLoadRing() {
  get_style_context()->add_class("a2ui-image-loading");
  set_size_request(kCardImageSpinner, kCardImageSpinner);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  start();
}

void A2uiLoadRing::setProgress(std::int64_t received, std::optional<std::int64_t> total) {
  if (!total || *total <= 0) return;  // no size given: it keeps spinning
  // More bytes than announced still show as a full ring: 300 of 200 is clamped to 1.
  const double f = std::clamp(double(received) / double(*total), 0.0, 1.0);
  if (fraction_ == f) return;
  // An empty fraction_ means the ring still spins, so this test has to come before the assignment;
  // the spinner is stopped once, at the first known fraction.
  if (!fraction_) stop();
  fraction_ = f;
  queue_draw();
}

bool A2uiLoadRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!fraction_) return Gtk::Spinner::on_draw(cr);
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  constexpr double kLine = 2.5;
  // A stroke lies half on each side of its path. In a box of 24 the radius is 12 - 2.5 = 9.5 and
  // the outer edge reaches 10.75, inside the 12 available.
  const double r = std::min(w, h) / 2 - kLine;
  if (r <= 0) return true;
  const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
  cairo_t* c = cr->cobj();
  cairo_set_line_width(c, kLine);
  cairo_set_source_rgba(c, colour.get_red(), colour.get_green(), colour.get_blue(),
                        colour.get_alpha() * 0.2);
  cairo_arc(c, w / 2, h / 2, r, 0, 2 * M_PI);
  cairo_stroke(c);
  cairo_set_source_rgba(c, colour.get_red(), colour.get_green(), colour.get_blue(),
                        colour.get_alpha());
  // Angle 0 points right and grows clockwise on screen, so -M_PI / 2 starts the arc at the top. A
  // quarter loaded ends at angle 0, the three o'clock position.
  cairo_arc(c, w / 2, h / 2, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * *fraction_);
  cairo_stroke(c);
  return true;
}

A2uiImage::A2uiImage() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("a2ui-image");
}

// Swaps the single child; null just empties the box. boxWidth_ and boxHeight_ must be set
// beforehand, as a negative width marks the header layout, which fills the row instead of taking a
// fixed square.
void A2uiImage::put(Gtk::Widget* child) {
  if (content_) ui::discardChild(*this, *content_);
  content_ = child;
  if (!child) return;
  const bool header = boxWidth_ < 0;
  child->set_halign(header ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
  child->set_valign(Gtk::ALIGN_START);
  if (!header) child->set_size_request(boxWidth_, boxHeight_);
  pack_start(*child, header ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  child->show();
}

void A2uiImage::setSource(const std::string& url, std::optional<ui::BoxFit> fit,
                          const std::string& variant) {
  // Repeating the same arguments keeps the current widget and starts no new load. loaded_ lets the
  // first call through even when its values equal the initial members.
  if (loaded_ && url == url_ && fit == fit_ && variant == variant_) return;
  loaded_ = true;
  url_ = url;
  fit_ = fit;
  variant_ = variant;
  broken_ = false;
  round_ = variant == "avatar";
  const bool header = variant == "header";
  boxWidth_ = header ? -1 : imageVariantSide(variant);
  boxHeight_ = header ? -1 : boxWidth_;
  set_hexpand(header);
  get_style_context()->remove_class("a2ui-image-avatar");
  if (round_) get_style_context()->add_class("a2ui-image-avatar");
  // A fit given by the card wins; otherwise a header fills its width and the other variants show
  // the whole picture inside their box.
  const ui::BoxFit boxFit = fit.value_or(header ? ui::BoxFit::fitWidth : ui::BoxFit::contain);
  if (url.empty()) {
    source_ = Source::none;
    put(nullptr);
    return;
  }
  // Matches https as well; whatever does not begin this way is taken as an asset name.
  if (url.compare(0, 4, "http") == 0) {
    source_ = Source::network;
    ui::CachedImageOptions o;
    o.url = url;
    if (!header) {
      o.width = boxWidth_;
      o.height = boxHeight_;
      // Decoded at twice the shown side, 300 for a box of 150, which keeps detail on a screen with
      // a scale factor of 2. A header sets no size, since its width is not known yet.
      o.decodeWidth = o.decodeHeight = boxWidth_ * 2;
    }
    o.fit = boxFit;
    o.placeholder = [] { return Gtk::make_managed<A2uiLoadRing>(); };
    // The loader calls these only while it lives; a replaced one may still report before
    // it is deleted, so each speaks of its own loader, not of whatever is shown now.
    auto loader = std::make_shared<ui::CachedNetworkImage*>(nullptr);
    // While it loads, the loader's child is the ring.
    o.onProgress = [loader](core::MediaProgress p) {
      // The shared cell stays null until the loader is constructed, and its child is no longer a
      // ring once a picture or the broken icon has taken its place. In both cases the report is
      // dropped.
      if (auto* ring = *loader ? dynamic_cast<A2uiLoadRing*>((*loader)->get_child()) : nullptr) {
        ring->setProgress(p.received, p.total);
      }
    };
    o.error = [this] {
      broken_ = true;
      return cardBrokenImage();
    };
    // Copied into locals because a later setSource changes the members while this loader's builder
    // may still run.
    const bool round = round_;
    const int side = header ? -1 : boxWidth_;
    o.imageBuilder = [loader, boxFit, round, side](const ui::DecodedImage& image) -> Gtk::Widget* {
      // The loader does not fade this widget: the picture fades itself, unless it was at hand.
      const bool fade = !*loader || !(*loader)->shownAtOnce();
      auto* picture = Gtk::make_managed<A2uiImagePicture>(image, boxFit, round, fade);
      // A header's side is -1, so it gets no size request and its height follows the picture's
      // proportions.
      if (side > 0) picture->set_size_request(side, side);
      return picture;
    };
    *loader = Gtk::make_managed<ui::CachedNetworkImage>(std::move(o));
    put(*loader);
    return;
  }
  const auto file = cardAssetFile(url);
  if (!file) {
    source_ = Source::refused;
    broken_ = true;
    put(cardBrokenImage());
    return;
  }
  source_ = Source::asset;
  try {
    // A small local file, at hand at once: shown without a fade.
    ui::DecodedImage image =
        ui::decodeImageFile(*file, header ? 0 : boxWidth_ * 2, header ? 0 : boxHeight_ * 2);
    auto* picture = Gtk::make_managed<A2uiImagePicture>(std::move(image), boxFit, round_, false);
    if (!header) picture->set_size_request(boxWidth_, boxHeight_);
    put(picture);
  } catch (const std::exception&) {
    // source_ stays Source::asset here: the name was accepted and only the decoding failed, unlike
    // Source::refused above.
    a2ui::log(a2ui::LogLevel::warning, "Image asset could not be decoded");
    broken_ = true;
    put(cardBrokenImage());
  }
}

}  // namespace agent_cards
