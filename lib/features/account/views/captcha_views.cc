/*
 * Shows a captcha as one of four GTK views and turns pointer gestures into a CaptchaAnswer for the
 * submit callback. makeCaptchaView picks the view; each view keeps its own captcha data and
 * decoded images and hangs its lambdas on CaptchaCanvas widgets. A gesture changes the view's
 * state (points, offset, position or angle) and queues a redraw, and the paint methods only read
 * that state apart from noting where the hint went. The slide, drag and rotate views submit when
 * the button is let go, while the click view collects points until its confirm button is pressed.
 */
#include "features/account/views/captcha_views.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "ui/common/draw.h"
#include "ui/common/kit_css.h"

namespace account {

namespace {

constexpr double kTileShare = 0.2;  // tile side when the captcha names no tile size
constexpr int kRowGap = 10;
constexpr int kTrackGap = 12;
constexpr int kTrackHeight = 42;
constexpr double kTrackRadius = 21;
constexpr int kSlideKnobWidth = 50;
constexpr int kRotateSide = 200;
constexpr double kRotateTravel = 158;  // the track's width less the knob's
constexpr double kFullTurn = 360;
constexpr double kDefaultThumbRatio = 0.68;
constexpr double kMarkRadius = 13;
constexpr double kMarkBorder = 2;
constexpr int kThumbMinHeight = 28;
constexpr int kThumbMaxHeight = 40;
constexpr int kHintFontPx = 12;
// A hint too long for the room beside the knob is drawn smaller, down to this size.
constexpr int kHintMinFontPx = 9;
constexpr double kHintPadding = 6;
constexpr int kMarkFontPx = 13;
constexpr int kKnobIcon = 20;

std::string captchaCss(const ui::AppPalette&) {
  std::string css;
  css +=
      ".captcha-hint { background-color: alpha(@primary, 0.08); border-radius: 6px;"
      " padding: 6px 10px; }\n";
  css += ".captcha-hint-text { font-size: 12px; color: @textSecondary; }\n";
  css += ".captcha-grey { font-size: 12px; color: @textHint; }\n";
  css +=
      "button.captcha-undo { border: none; box-shadow: none; background: none; color: @primary;"
      " padding: 2px 6px; font-size: 13px; }\n";
  css += "button.captcha-undo:disabled { color: @textDisabled; }\n";
  css +=
      "button.captcha-confirm { border: none; box-shadow: none; background-image: none;"
      " background-color: @primary; color: #FFFFFF; border-radius: 8px; padding: 4px 18px;"
      " font-size: 13px; font-weight: 600; }\n";
  css += "button.captcha-confirm:disabled { background-color: alpha(@primary, 0.35); }\n";
  return css;
}

void ensureCss() { ui::ensureKitCss("account-captcha", captchaCss); }

// Draws `pixbuf` stretched into the rectangle.
void paintPixbuf(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf,
                 double x, double y, double w, double h) {
  // A null image, as decodeCaptchaImage gives for bad bytes, paints nothing. An empty rectangle
  // must stop here too, since a scale of zero puts the Cairo context into an error state.
  if (!pixbuf || w <= 0 || h <= 0) return;
  cr->save();
  cr->rectangle(x, y, w, h);
  cr->clip();
  cr->translate(x, y);
  // Scales each axis on its own, so the proportions may change: a 300 by 200 image in a 150 by 150
  // rectangle gets factors 0.5 and 0.75. The save and restore pair keeps the clip and the scale
  // away from later drawing.
  cr->scale(w / pixbuf->get_width(), h / pixbuf->get_height());
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
  cr->paint();
  cr->restore();
}

// Draws `pixbuf` scaled to cover a circle of `diameter` centred at (cx, cy), turned.
void paintDisc(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf,
               double cx, double cy, double diameter, double degrees) {
  if (!pixbuf || diameter <= 0) return;
  cr->save();
  cr->translate(cx, cy);
  // Cairo wants radians. With y growing downwards a positive angle turns clockwise.
  cr->rotate(degrees * M_PI / 180.0);
  cr->begin_new_sub_path();
  cr->arc(0, 0, diameter / 2, 0, 2 * M_PI);
  cr->clip();
  // The larger factor covers the circle, the smaller would leave gaps. For a 400 by 300 image and
  // a diameter of 200 the factors are 0.5 and 0.667; 0.667 gives about 267 by 200, and the clip
  // cuts off the sides. The clip is set before scaling, so its radius stays in widget pixels.
  const double scale = std::max(diameter / pixbuf->get_width(), diameter / pixbuf->get_height());
  cr->scale(scale, scale);
  // Placing the image at minus half its size puts its centre on the origin, which is the point the
  // rotation turns about.
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, -pixbuf->get_width() / 2.0,
                                -pixbuf->get_height() / 2.0);
  cr->paint();
  cr->restore();
}

void setColor(const Cairo::RefPtr<Cairo::Context>& cr, ui::Argb c, double opacity = 1.0) {
  ui::setSourceArgb(cr->cobj(), c, opacity);
}

// Text centred on (cx, cy).
void paintText(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr,
               const std::string& text, double cx, double cy, int px, bool bold, ui::Argb color) {
  auto layout = widget.create_pango_layout(text);
  Pango::FontDescription font = widget.get_style_context()->get_font();
  // An absolute size is in device units, so the text keeps its pixel height whatever the font
  // resolution setting is.
  font.set_absolute_size(px * PANGO_SCALE);
  if (bold) font.set_weight(Pango::WEIGHT_BOLD);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  setColor(cr, color);
  // The position given is the layout's top left corner, so half the measured size is taken off on
  // each side.
  cr->move_to(cx - w / 2.0, cy - h / 2.0);
  layout->show_in_cairo_context(cr);
}

// The track under the slide and rotate views: a rounded outline with its hint text, centred
// in the room right of the knob's resting place so that the knob never hides its start;
// a hint wider than that room is drawn smaller. Returns where the hint went.
HintSpan paintTrackFrame(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, double w,
                         double h, double knobWidth, const std::string& hint) {
  const ui::AppPalette& p = ui::palette();
  // The half pixel inset puts the one pixel outline on whole pixels instead of blurring it over
  // two, and keeps it inside the canvas.
  ui::roundedRectanglePath(cr->cobj(), 0.5, 0.5, w - 1, h - 1, kTrackRadius);
  setColor(cr, p.inputBackground);
  cr->fill_preserve();
  setColor(cr, p.border);
  cr->set_line_width(1);
  cr->stroke();

  auto layout = widget.create_pango_layout(hint);
  Pango::FontDescription font = widget.get_style_context()->get_font();
  // Room left beside the resting knob, with padding on both sides: a track of 200 with a knob of
  // 42 leaves 200 - 42 - 12 = 146.
  const double room = std::max(0.0, w - knobWidth - 2 * kHintPadding);
  int tw = 0, th = 0;
  // Tries 12, 11, 10 and 9 pixels and stops at the first size that fits. If none does, the layout
  // is left at 9 with tw still too wide, which the next check picks up.
  for (int px = kHintFontPx; px >= kHintMinFontPx; --px) {
    font.set_absolute_size(px * PANGO_SCALE);
    layout->set_font_description(font);
    layout->get_pixel_size(tw, th);
    if (tw <= room) break;
  }
  // Even the smallest size is too wide, so the end is cut with an ellipsis. The text is measured
  // again because the centring and the returned span need the shortened width.
  if (tw > room) {
    layout->set_width(static_cast<int>(room * PANGO_SCALE));
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    layout->get_pixel_size(tw, th);
  }
  const double left = knobWidth + kHintPadding + (room - tw) / 2.0;
  setColor(cr, p.textHint);
  cr->move_to(left, (h - th) / 2.0);
  layout->show_in_cairo_context(cr);
  return {left, left + tw};
}

// A white arrow pointing right, centred on (cx, cy).
void paintArrow(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy) {
  // With a half size of 10 the shaft runs from cx - 7 to cx + 7, and the two head strokes meet at
  // its right end.
  const double s = kKnobIcon / 2.0;
  cr->set_source_rgb(1, 1, 1);
  cr->set_line_width(2);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->move_to(cx - s * 0.7, cy);
  cr->line_to(cx + s * 0.7, cy);
  cr->move_to(cx + s * 0.1, cy - s * 0.6);
  cr->line_to(cx + s * 0.7, cy);
  cr->line_to(cx + s * 0.1, cy + s * 0.6);
  cr->stroke();
}

// A white circular arrow, centred on (cx, cy).
void paintRotateIcon(const Cairo::RefPtr<Cairo::Context>& cr, double cx, double cy) {
  const double r = kKnobIcon * 0.35;
  cr->set_source_rgb(1, 1, 1);
  cr->set_line_width(2);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->begin_new_sub_path();
  // Runs clockwise from -63 to 261 degrees, which leaves a gap of 36 degrees at the top. The
  // arrowhead below is drawn at the arc's starting point, so the two angles of -0.35 pi there must
  // change together with this one.
  cr->arc(cx, cy, r, -M_PI * 0.35, M_PI * 1.45);
  cr->stroke();
  const double ex = cx + r * std::cos(-M_PI * 0.35);
  const double ey = cy + r * std::sin(-M_PI * 0.35);
  cr->move_to(ex - 4, ey - 3);
  cr->line_to(ex + 1, ey);
  cr->line_to(ex - 2, ey + 4);
  cr->stroke();
}

Gtk::Label* captchaGreyLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("captcha-grey");
  return label;
}

}  // namespace

// Empty or undecodable bytes give a null image instead of an exception. The painters skip null
// images, so a view can still be built and used with a picture absent.
Glib::RefPtr<Gdk::Pixbuf> decodeCaptchaImage(const std::string& bytes) {
  if (bytes.empty()) return {};
  try {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
    // Closing tells the loader that the data is complete. Truncated data can raise its error only
    // here, so this call has to stay inside the try block.
    loader->close();
    return loader->get_pixbuf();
  } catch (const Glib::Error&) {
    return {};
  }
}

CaptchaCanvas::CaptchaCanvas(int width, int height) {
  // At least one pixel each way, so a captcha with a zero size still gives a valid size request.
  set_size_request(std::max(1, width), std::max(1, height));
  // Centring keeps the canvas at its requested width instead of stretching it across the column.
  // The slide and drag views rely on this, as they take pointer coordinates as picture pixels.
  set_halign(Gtk::ALIGN_CENTER);
  // GTK delivers pointer events only to widgets that ask for them in their event mask.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
}

bool CaptchaCanvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (onPaint) onPaint(cr);
  return true;
}

bool CaptchaCanvas::on_button_press_event(GdkEventButton* event) {
  // A double click also sends a GDK_2BUTTON_PRESS event after its two ordinary presses. Ignoring
  // it makes a double click count as two taps, not three.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
  pressed_ = true;
  if (onPress) onPress(event->x, event->y);
  return true;
}

bool CaptchaCanvas::on_motion_notify_event(GdkEventMotion* event) {
  // Only drags: a pointer passing over the picture changes nothing.
  if (!pressed_) return false;
  if (onMotion) onMotion(event->x, event->y);
  return true;
}

bool CaptchaCanvas::on_button_release_event(GdkEventButton* event) {
  // Only a release that ends a press seen here counts. GTK keeps sending events to the pressed
  // widget while the button is held, so the coordinates may lie outside the canvas and the
  // callbacks have to clamp them.
  if (!pressed_ || event->button != 1) return false;
  pressed_ = false;
  if (onRelease) onRelease(event->x, event->y);
  return true;
}

Gtk::Widget* makeCaptchaView(const CaptchaData& data, SubmitAnswer submit) {
  // Click and any value outside the enum end up at the view after the switch, so a widget always
  // comes back. It is managed, so the caller must put it into a container.
  switch (data.type) {
    case CaptchaType::slide:
      return Gtk::make_managed<SlideCaptchaView>(data, std::move(submit));
    case CaptchaType::drag:
      return Gtk::make_managed<DragCaptchaView>(data, std::move(submit));
    case CaptchaType::rotate:
      return Gtk::make_managed<RotateCaptchaView>(data, std::move(submit));
    case CaptchaType::click:
      break;
  }
  return Gtk::make_managed<ClickCaptchaView>(data, std::move(submit));
}

// ---- click ----

ClickCaptchaView::ClickCaptchaView(CaptchaData data, SubmitAnswer submit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), data_(std::move(data)), submit_(std::move(submit)) {
  ensureCss();
  master_ = decodeCaptchaImage(data_.masterImage);
  const double mw = data_.masterSize.width;
  const double mh = data_.masterSize.height;
  // Narrower than the card: the picture is scaled down and taps are scaled back up.
  const double scale = mw > kCaptchaBodyWidth ? kCaptchaBodyWidth / mw : 1.0;

  // The prompt strip needs both the image and its size; with either one absent only the picture
  // and the button row are shown.
  if (data_.thumbImage && data_.thumbSize) {
    thumb_ = decodeCaptchaImage(*data_.thumbImage);
    auto* hint = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    hint->get_style_context()->add_class("captcha-hint");
    auto* text = Gtk::make_managed<Gtk::Label>("请依次点击：");
    text->get_style_context()->add_class("captcha-hint-text");
    hint->pack_start(*text, false, false);
    // Keeps the strip's height between 28 and 40 and derives the width from the same ratio: a
    // thumb of 150 by 60 becomes 100 by 40. A height of zero would divide by zero, so that case
    // falls back to a 28 by 28 square.
    const int th =
        std::clamp(static_cast<int>(data_.thumbSize->height), kThumbMinHeight, kThumbMaxHeight);
    const int tw = data_.thumbSize->height > 0
                       ? static_cast<int>(data_.thumbSize->width * th / data_.thumbSize->height)
                       : th;
    auto* thumb = Gtk::make_managed<CaptchaCanvas>(tw, th);
    thumb->onPaint = [this, thumb](const Cairo::RefPtr<Cairo::Context>& cr) {
      paintPixbuf(cr, thumb_, 0, 0, thumb->get_allocated_width(), thumb->get_allocated_height());
    };
    hint->pack_start(*thumb, false, false);
    pack_start(*hint, false, false);
    hint->set_margin_bottom(kRowGap);
  }

  picture_ =
      Gtk::make_managed<CaptchaCanvas>(static_cast<int>(mw * scale), static_cast<int>(mh * scale));
  picture_->onPress = [this](double x, double y) { tap(x, y); };
  picture_->onPaint = [this](const Cairo::RefPtr<Cairo::Context>& cr) { paint(cr); };
  pack_start(*picture_, false, false);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowGap);
  row->set_margin_top(kRowGap);
  undo_ = Gtk::make_managed<Gtk::Button>();
  auto* undoBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* undoIcon = Gtk::make_managed<Gtk::Image>();
  undoIcon->set_from_icon_name("edit-undo-symbolic", Gtk::ICON_SIZE_BUTTON);
  undoIcon->set_pixel_size(18);
  undoBox->pack_start(*undoIcon, false, false);
  undoBox->pack_start(*Gtk::make_managed<Gtk::Label>("撤销"), false, false);
  undo_->add(*undoBox);
  undo_->set_relief(Gtk::RELIEF_NONE);
  undo_->get_style_context()->add_class("captcha-undo");
  undo_->signal_clicked().connect([this] {
    // update() already disables the button when there are no points; the check also protects
    // pop_back, which is undefined on an empty vector.
    if (points_.empty()) return;
    points_.pop_back();
    update();
  });
  row->pack_start(*undo_, false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
  counter_ = captchaGreyLabel("");
  row->pack_start(*counter_, false, false);
  confirm_ = Gtk::make_managed<Gtk::Button>("确认");
  confirm_->get_style_context()->add_class("captcha-confirm");
  confirm_->signal_clicked().connect([this] { confirm(); });
  row->pack_start(*confirm_, false, false);
  pack_start(*row, false, false);
  // Must come last: update() uses the counter, both buttons and the picture. It shows the starting
  // count and sets which buttons can be pressed.
  update();
}

// Stores a tap in picture pixels rather than widget pixels. With a 600 by 300 picture shown at 300
// by 150, a tap at (100, 50) becomes (200, 100). The shown size is remembered because paint() uses
// it to map the points back.
void ClickCaptchaView::tap(double x, double y) {
  const double mw = data_.masterSize.width;
  const double mh = data_.masterSize.height;
  shownWidth_ = picture_->get_allocated_width();
  shownHeight_ = picture_->get_allocated_height();
  double mx = 0, my = 0;
  if (shownWidth_ > 0 && shownHeight_ > 0) {
    // The last valid column is mw - 1, so a tap on the right edge of a 600 wide picture gives 599.
    // The inner max keeps the upper bound from dropping below zero, which std::clamp does not
    // allow.
    mx = std::clamp(x * mw / shownWidth_, 0.0, std::max(0.0, mw - 1));
    my = std::clamp(y * mh / shownHeight_, 0.0, std::max(0.0, mh - 1));
  }
  // Taps beyond dotCount push out the oldest: with three dots wanted, a fourth tap drops the first
  // and keeps the second to fourth.
  points_.emplace_back(mx, my);
  while (static_cast<int>(points_.size()) > data_.dotCount) points_.erase(points_.begin());
  update();
}

// Brings the counter, the buttons and the picture in line with points_, so it has to run after
// each change to that list.
void ClickCaptchaView::update() {
  const int n = static_cast<int>(points_.size());
  counter_->set_text(std::to_string(n) + "/" + std::to_string(data_.dotCount));
  undo_->set_sensitive(n > 0);
  confirm_->set_sensitive(n == data_.dotCount);
  picture_->queue_draw();
}

void ClickCaptchaView::confirm() {
  if (static_cast<int>(points_.size()) != data_.dotCount) return;
  CaptchaAnswer answer;
  answer.type = CaptchaType::click;
  answer.id = data_.id;
  // The points go out in the order they were tapped, which is the order of the numbers on the
  // marks.
  for (const auto& [x, y] : points_) answer.points.push_back({roundHalfAway(x), roundHalfAway(y)});
  submit_(std::move(answer));
}

void ClickCaptchaView::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = picture_->get_allocated_width();
  const double h = picture_->get_allocated_height();
  paintPixbuf(cr, master_, 0, 0, w, h);
  const ui::AppPalette& p = ui::palette();
  const double mw = data_.masterSize.width;
  const double mh = data_.masterSize.height;
  // Before the first tap the picture's own size stands in for the shown size.
  const double sw = shownWidth_ > 0 ? shownWidth_ : mw;
  const double sh = shownHeight_ > 0 ? shownHeight_ : mh;
  // Undoes the mapping of tap(): the point (200, 100) of a 600 by 300 picture shown at 300 by 150
  // is marked at (100, 50). The numbers come from the position in the list, so when the oldest
  // point is dropped the remaining marks count from 1 again.
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double cx = mw > 0 ? points_[i].first * sw / mw : 0;
    const double cy = mh > 0 ? points_[i].second * sh / mh : 0;
    cr->begin_new_path();  // the number's text left a current point behind
    cr->arc(cx, cy, kMarkRadius, 0, 2 * M_PI);
    setColor(cr, p.primary);
    cr->fill_preserve();
    cr->set_line_width(kMarkBorder);
    setColor(cr, p.surface);
    cr->stroke();
    paintText(*picture_, cr, std::to_string(i + 1), cx, cy, kMarkFontPx, true, 0xFFFFFFFF);
  }
}

// ---- slide ----

SlideCaptchaView::SlideCaptchaView(CaptchaData data, SubmitAnswer submit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), data_(std::move(data)), submit_(std::move(submit)) {
  ensureCss();
  master_ = decodeCaptchaImage(data_.masterImage);
  if (data_.tileImage) tile_ = decodeCaptchaImage(*data_.tileImage);
  const double mw = data_.masterSize.width;
  // The tile is treated as a square with this side, so a given tile height is not used. Without a
  // tile size it is a fifth of the picture's width, 60 for a width of 300.
  side_ = data_.tileSize ? data_.tileSize->width : kTileShare * mw;

  // Unlike in the click view, the picture is shown at its own size, so one pixel of dragging is
  // one picture pixel.
  picture_ = Gtk::make_managed<CaptchaCanvas>(static_cast<int>(mw),
                                              static_cast<int>(data_.masterSize.height));
  picture_->onPaint = [this](const Cairo::RefPtr<Cairo::Context>& cr) { paintPicture(cr); };
  pack_start(*picture_, false, false);

  track_ = Gtk::make_managed<CaptchaCanvas>(static_cast<int>(mw), kTrackHeight);
  track_->set_margin_top(kTrackGap);
  track_->onPaint = [this](const Cairo::RefPtr<Cairo::Context>& cr) { paintTrack(cr); };
  // Only the starting point is noted, so a press anywhere on the track begins a drag without
  // making the knob jump there.
  track_->onPress = [this](double x, double) { lastX_ = x; };
  track_->onMotion = [this](double x, double) {
    const double shown = data_.masterSize.width;
    // Furthest offset that keeps the tile inside the picture: 240 for a tile of 60 in a width of
    // 300. A tile wider than the picture gives 0, so the bounds of the next clamp stay in order.
    const double max = std::clamp(shown - side_, 0.0, std::max(0.0, shown));
    offset_ = std::clamp(offset_ + (x - lastX_), 0.0, max);
    // Follows the pointer even while the offset is held at a limit, so the knob moves back as soon
    // as the pointer turns round, without first making up the overshoot.
    lastX_ = x;
    picture_->queue_draw();
    track_->queue_draw();
  };
  track_->onRelease = [this](double, double) {
    const double shown = data_.masterSize.width;
    CaptchaAnswer answer;
    answer.type = CaptchaType::slide;
    answer.id = data_.id;
    // The shown width is the picture's own width, so the factor is 1 and an offset of 120 goes out
    // as 120.
    answer.x = shown > 0 ? roundHalfAway(offset_ * data_.masterSize.width / shown)
                         : roundHalfAway(offset_);
    submit_(std::move(answer));
  };
  pack_start(*track_, false, false);
}

void SlideCaptchaView::paintPicture(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintPixbuf(cr, master_, 0, 0, data_.masterSize.width, data_.masterSize.height);
  // Only the horizontal position follows the slider; the height comes from the captcha. The tile
  // is painted after the picture so that it lies on top.
  paintPixbuf(cr, tile_, offset_, data_.tileY, side_, side_);
}

void SlideCaptchaView::paintTrack(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = track_->get_allocated_width();
  // The frame and hint go first, so the knob covers the hint text as it slides over it.
  hint_ = paintTrackFrame(*track_, cr, w, kTrackHeight, kSlideKnobWidth, "向右拖动滑块完成拼图");
  ui::roundedRectanglePath(cr->cobj(), offset_, 0, kSlideKnobWidth, kTrackHeight, kTrackRadius);
  setColor(cr, ui::palette().primary);
  cr->fill();
  paintArrow(cr, offset_ + kSlideKnobWidth / 2.0, kTrackHeight / 2.0);
}

// ---- drag ----

DragCaptchaView::DragCaptchaView(CaptchaData data, SubmitAnswer submit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), data_(std::move(data)), submit_(std::move(submit)) {
  ensureCss();
  master_ = decodeCaptchaImage(data_.masterImage);
  if (data_.tileImage) tile_ = decodeCaptchaImage(*data_.tileImage);
  const double mw = data_.masterSize.width;
  const double mh = data_.masterSize.height;
  // Without a tile size both sides come from the picture's width, which gives a square tile: 60 by
  // 60 for a width of 300, whatever the height.
  tileW_ = data_.tileSize ? data_.tileSize->width : kTileShare * mw;
  tileH_ = data_.tileSize ? data_.tileSize->height : kTileShare * mw;
  x_ = data_.tileX;
  y_ = data_.tileY;

  picture_ = Gtk::make_managed<CaptchaCanvas>(static_cast<int>(mw), static_cast<int>(mh));
  picture_->onPaint = [this](const Cairo::RefPtr<Cairo::Context>& cr) { paint(cr); };
  picture_->onPress = [this](double x, double y) {
    // A drag starts only on the tile. The right and bottom edges are exclusive: a tile at x 10
    // with a width of 60 takes presses from 10 up to but not including 70. After a press
    // elsewhere, motion and release do nothing and no answer is sent.
    dragging_ = x >= x_ && x < x_ + tileW_ && y >= y_ && y < y_ + tileH_;
    lastX_ = x;
    lastY_ = y;
  };
  // Copies mw and mh because they are locals of the constructor and are gone by the time the
  // pointer moves.
  picture_->onMotion = [this, mw, mh](double x, double y) {
    if (!dragging_) return;
    const double maxX = std::clamp(mw - tileW_, 0.0, std::max(0.0, mw));
    const double maxY = std::clamp(mh - tileH_, 0.0, std::max(0.0, mh));
    // Moves by the distance since the last event, so the tile keeps its place under the pointer
    // instead of snapping its corner to it. The limits keep the whole tile inside the picture.
    x_ = std::clamp(x_ + (x - lastX_), 0.0, maxX);
    y_ = std::clamp(y_ + (y - lastY_), 0.0, maxY);
    lastX_ = x;
    lastY_ = y;
    picture_->queue_draw();
  };
  picture_->onRelease = [this](double, double) {
    if (!dragging_) return;
    // The drag is closed before submit_ runs, so the callback already finds the view at rest.
    dragging_ = false;
    CaptchaAnswer answer;
    answer.type = CaptchaType::drag;
    answer.id = data_.id;
    answer.x = roundHalfAway(x_);
    answer.y = roundHalfAway(y_);
    submit_(std::move(answer));
  };
  pack_start(*picture_, false, false);
  auto* hint = captchaGreyLabel("把拼图块拖到缺口处完成验证");
  hint->set_margin_top(kTrackGap);
  pack_start(*hint, false, false);
}

void DragCaptchaView::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintPixbuf(cr, master_, 0, 0, data_.masterSize.width, data_.masterSize.height);
  paintPixbuf(cr, tile_, x_, y_, tileW_, tileH_);
}

// ---- rotate ----

RotateCaptchaView::RotateCaptchaView(CaptchaData data, SubmitAnswer submit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), data_(std::move(data)), submit_(std::move(submit)) {
  ensureCss();
  master_ = decodeCaptchaImage(data_.masterImage);
  if (data_.thumbImage) thumb_ = decodeCaptchaImage(*data_.thumbImage);
  // Size of the inner disc relative to the picture: a thumb of 110 on a master of 220 gives 0.5,
  // which is drawn 100 wide on the 200 canvas. A missing or zero size takes the default instead of
  // dividing by zero.
  ratio_ = data_.thumbSize && data_.thumbSize->width > 0 && data_.masterSize.width > 0
               ? data_.thumbSize->width / data_.masterSize.width
               : kDefaultThumbRatio;

  picture_ = Gtk::make_managed<CaptchaCanvas>(kRotateSide, kRotateSide);
  picture_->onPaint = [this](const Cairo::RefPtr<Cairo::Context>& cr) { paintPicture(cr); };
  pack_start(*picture_, false, false);

  track_ = Gtk::make_managed<CaptchaCanvas>(kRotateSide, kTrackHeight);
  track_->set_margin_top(kTrackGap);
  track_->onPaint = [this](const Cairo::RefPtr<Cairo::Context>& cr) { paintTrack(cr); };
  track_->onPress = [this](double x, double) { lastX_ = x; };
  track_->onMotion = [this](double x, double) {
    // The knob's whole travel of 158 pixels stands for one full turn, so 79 pixels add 180
    // degrees. The angle stops at 0 and 360 rather than wrapping, which ties each knob position to
    // a single angle.
    angle_ = std::clamp(angle_ + (x - lastX_) / kRotateTravel * kFullTurn, 0.0, kFullTurn);
    lastX_ = x;
    picture_->queue_draw();
    track_->queue_draw();
  };
  track_->onRelease = [this](double, double) {
    CaptchaAnswer answer;
    answer.type = CaptchaType::rotate;
    answer.id = data_.id;
    answer.angle = roundHalfAway(angle_);
    submit_(std::move(answer));
  };
  pack_start(*track_, false, false);
}

// Reverses the formula of the motion handler, so 90 degrees puts the knob at 39.5. The position is
// derived from angle_ and not stored, so the knob and the disc cannot drift apart.
double RotateCaptchaView::knobLeft() const {
  return std::clamp(angle_ / kFullTurn * kRotateTravel, 0.0, kRotateTravel);
}

void RotateCaptchaView::paintPicture(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double c = kRotateSide / 2.0;
  paintDisc(cr, master_, c, c, kRotateSide, 0);
  const double d = ratio_ * kRotateSide;
  // Only the inner disc turns; the outer picture is painted at 0 degrees as the fixed reference.
  paintDisc(cr, thumb_, c, c, d, angle_);
  // Outlines the edge of the inner disc in the surface colour, so the border between the two
  // pictures shows at any angle.
  cr->begin_new_sub_path();
  cr->arc(c, c, d / 2, 0, 2 * M_PI);
  cr->set_line_width(1);
  setColor(cr, ui::palette().surface);
  cr->stroke();
}

void RotateCaptchaView::paintTrack(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The knob is a circle as wide as the track is high, so the height is also passed as the knob's
  // width. kRotateTravel is based on the same 42 pixels and has to change with it.
  hint_ = paintTrackFrame(*track_, cr, kRotateSide, kTrackHeight, kTrackHeight,
                          "拖动滑块,旋转中心圆使纹理对齐");
  const double left = knobLeft();
  cr->begin_new_sub_path();
  cr->arc(left + kTrackHeight / 2.0, kTrackHeight / 2.0, kTrackHeight / 2.0, 0, 2 * M_PI);
  setColor(cr, ui::palette().primary);
  cr->fill();
  paintRotateIcon(cr, left + kTrackHeight / 2.0, kTrackHeight / 2.0);
}

}  // namespace account
