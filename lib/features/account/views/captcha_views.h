// The four captcha views: each shows one fetched captcha and turns the user's pointer
// action into a CaptchaAnswer handed to `submit`. Positions are kept in the master
// picture's coordinates, which is what the service checks.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <vector>

#include "features/account/captcha_data.h"

namespace Gdk {
class Pixbuf;
}

namespace account {

using SubmitAnswer = std::function<void(CaptchaAnswer)>;

// The widest a picture is shown: the card's inner width.
inline constexpr int kCaptchaBodyWidth = 300;

// The view for `data.type` (managed).
Gtk::Widget* makeCaptchaView(const CaptchaData& data, SubmitAnswer submit);

// The decoded picture, or null when the bytes are not one.
Glib::RefPtr<Gdk::Pixbuf> decodeCaptchaImage(const std::string& bytes);

// A drawing area whose press, motion and release reach the view.
class CaptchaCanvas : public Gtk::DrawingArea {
 public:
  CaptchaCanvas(int width, int height);
  std::function<void(double x, double y)> onPress;
  std::function<void(double x, double y)> onMotion;
  std::function<void(double x, double y)> onRelease;
  std::function<void(const Cairo::RefPtr<Cairo::Context>&)> onPaint;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  bool pressed_ = false;
};

class ClickCaptchaView : public Gtk::Box {
 public:
  ClickCaptchaView(CaptchaData data, SubmitAnswer submit);
  // The held points in master coordinates, oldest first.
  const std::vector<std::pair<double, double>>& points() const { return points_; }
  CaptchaCanvas& picture() { return *picture_; }
  Gtk::Button& undoButton() { return *undo_; }
  Gtk::Button& confirmButton() { return *confirm_; }
  std::string counterText() const { return counter_->get_text(); }

 private:
  void tap(double x, double y);
  void paint(const Cairo::RefPtr<Cairo::Context>& cr);
  void update();
  void confirm();

  CaptchaData data_;
  SubmitAnswer submit_;
  Glib::RefPtr<Gdk::Pixbuf> master_;
  Glib::RefPtr<Gdk::Pixbuf> thumb_;
  std::vector<std::pair<double, double>> points_;
  double shownWidth_ = 0;
  double shownHeight_ = 0;
  CaptchaCanvas* picture_ = nullptr;
  Gtk::Button* undo_ = nullptr;
  Gtk::Button* confirm_ = nullptr;
  Gtk::Label* counter_ = nullptr;
};

// Where a track's hint was last drawn (left and right edge on the track).
struct HintSpan {
  double left = 0;
  double right = 0;
};

class SlideCaptchaView : public Gtk::Box {
 public:
  SlideCaptchaView(CaptchaData data, SubmitAnswer submit);
  double offset() const { return offset_; }
  double tileSide() const { return side_; }
  CaptchaCanvas& picture() { return *picture_; }
  CaptchaCanvas& track() { return *track_; }
  const HintSpan& hintSpan() const { return hint_; }

 private:
  void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr);
  void paintTrack(const Cairo::RefPtr<Cairo::Context>& cr);

  CaptchaData data_;
  SubmitAnswer submit_;
  Glib::RefPtr<Gdk::Pixbuf> master_;
  Glib::RefPtr<Gdk::Pixbuf> tile_;
  double side_ = 0;
  double offset_ = 0;
  double lastX_ = 0;
  HintSpan hint_;
  CaptchaCanvas* picture_ = nullptr;
  CaptchaCanvas* track_ = nullptr;
};

class DragCaptchaView : public Gtk::Box {
 public:
  DragCaptchaView(CaptchaData data, SubmitAnswer submit);
  double tileX() const { return x_; }
  double tileY() const { return y_; }
  CaptchaCanvas& picture() { return *picture_; }

 private:
  void paint(const Cairo::RefPtr<Cairo::Context>& cr);

  CaptchaData data_;
  SubmitAnswer submit_;
  Glib::RefPtr<Gdk::Pixbuf> master_;
  Glib::RefPtr<Gdk::Pixbuf> tile_;
  double tileW_ = 0;
  double tileH_ = 0;
  double x_ = 0;
  double y_ = 0;
  bool dragging_ = false;
  double lastX_ = 0;
  double lastY_ = 0;
  CaptchaCanvas* picture_ = nullptr;
};

class RotateCaptchaView : public Gtk::Box {
 public:
  RotateCaptchaView(CaptchaData data, SubmitAnswer submit);
  double angle() const { return angle_; }
  // The knob's left edge on the track.
  double knobLeft() const;
  CaptchaCanvas& picture() { return *picture_; }
  CaptchaCanvas& track() { return *track_; }
  const HintSpan& hintSpan() const { return hint_; }

 private:
  void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr);
  void paintTrack(const Cairo::RefPtr<Cairo::Context>& cr);

  CaptchaData data_;
  SubmitAnswer submit_;
  Glib::RefPtr<Gdk::Pixbuf> master_;
  Glib::RefPtr<Gdk::Pixbuf> thumb_;
  double ratio_ = 0;
  double angle_ = 0;
  double lastX_ = 0;
  HintSpan hint_;
  CaptchaCanvas* picture_ = nullptr;
  CaptchaCanvas* track_ = nullptr;
};

}  // namespace account
