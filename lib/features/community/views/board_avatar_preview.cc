/*
 * Shows an avatar from one of three sources, chosen anew in setValue: a network image view, or a
 * self-drawn disc that stays a placeholder or loads the picked file. The widget has one child at a
 * time, and face_ is set only while that child holds the disc. A local file is decoded on a
 * worker, and a shared flag tells the waiting task whether the face still exists. Until the
 * picture arrives, and if decoding fails, the empty disc is drawn.
 */
#include "features/community/views/board_avatar_preview.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/async/task.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "ui/common/clip_frame.h"
#include "ui/common/discard.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"
#include "ui/images/network_image_view.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr double kAvatarIconShare = 0.45;

}  // namespace

bool isNetworkAvatar(const std::string& value) {
  return value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
}

// The disc of the placeholder, or the decoded local picture.
class BoardAvatarPreview::Face : public Gtk::DrawingArea {
 public:
  Face(int side, Empty empty) : side_(side), empty_(empty) { set_size_request(side, side); }
  ~Face() override { *alive_ = false; }

  bool hasPicture() const { return picture_.surface != nullptr; }

  void load(const std::string& path) {
    // The lambda captures nothing and takes its data as parameters, which the coroutine frame
    // keeps; captures would die with the lambda object when load returns, while the task still
    // runs.
    auto run = [](Face* self, std::shared_ptr<bool> alive, std::string path,
                  int pixels) -> core::Task<void> {
      auto job = [path, pixels] { return ui::decodeImageFile(path, pixels, pixels); };
      ui::DecodedImage image;
      try {
        image = co_await core::runOnWorker(std::move(job));
      } catch (...) {
        core::appLog("板块头像读取失败: " + core::describeError(std::current_exception()));
      }
      // The face may have been destroyed during the decoding, so the flag is read before self is
      // used. After a failed decode the image is empty and the disc stays.
      if (!*alive) co_return;
      self->picture_ = std::move(image);
      self->queue_draw();
    };
    // Decoded in device pixels to stay sharp: a side of 40 at scale factor 2 asks for 80.
    run(this, alive_, path, side_ * std::max(1, get_scale_factor())).detach();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cr->clip();
    if (picture_.surface) {
      ui::paintFitted(cr->cobj(), picture_.surface.get(), picture_.width, picture_.height, w, h,
                      ui::BoxFit::cover, ui::FilterQuality::medium, 1.0);
      return true;
    }
    const ui::Argb fill =
        empty_ == Empty::plain ? ui::palette().dialogSurface : ui::palette().inputBorder;
    cr->set_source_rgba(ui::redOf(fill), ui::greenOf(fill), ui::blueOf(fill), 1.0);
    cr->paint();
    return true;
  }

 private:
  int side_;
  Empty empty_;
  ui::DecodedImage picture_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

BoardAvatarPreview::BoardAvatarPreview(int side, Empty empty) : side_(side), empty_(empty) {
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  setValue("");
}

BoardAvatarPreview::~BoardAvatarPreview() = default;

bool BoardAvatarPreview::showsPicture() const { return face_ && face_->hasPicture(); }

void BoardAvatarPreview::setValue(const std::string& value, const std::string& pickedPath) {
  value_ = value;
  // Cleared before the child that holds the face is discarded, so showsPicture cannot follow a
  // stale pointer.
  face_ = nullptr;
  if (auto* old = get_child()) ui::discardChild(*this, *old);
  if (isNetworkAvatar(value)) {
    kind_ = Kind::network;
    auto* frame = Gtk::make_managed<ui::ClipFrame>(side_, side_, ui::ClipFrame::Shape::circle);
    ui::NetworkImageSpec spec;
    spec.url = value;
    spec.width = side_;
    spec.height = side_;
    spec.fit = ui::BoxFit::cover;
    spec.scale = 2;
    frame->add(*Gtk::make_managed<ui::NetworkImageView>(std::move(spec)));
    add(*frame);
    show_all();
    return;
  }
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  face_ = Gtk::make_managed<Face>(side_, empty_);
  overlay->add(*face_);
  // Both arguments may be empty and thus equal, so the first test keeps an empty value from being
  // loaded as a file.
  if (!value.empty() && value == pickedPath) {
    kind_ = Kind::localFile;
    face_->load(value);
  } else {
    kind_ = Kind::placeholder;
    if (empty_ == Empty::withIcon) {
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name("image-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON);
      icon->set_pixel_size(static_cast<int>(side_ * kAvatarIconShare));
      icon->get_style_context()->add_class("board-avatar-icon");
      overlay->add_overlay(*icon);
    }
  }
  add(*overlay);
  show_all();
}

}  // namespace community
