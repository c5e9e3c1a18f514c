// The toolbar and the expression panel against the stand-in: the media fixture (sender,
// conversations, object store, dialogs, toasts, an open chat) plus the user's own
// stickers and packs, and pickers that answer what the test says.
#pragma once

#include <cairo.h>
#include <gtkmm.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/config/media_config.h"
#include "core/prefs/preferences.h"
#include "features/composer/toolbar_pickers.h"
#include "features/composer/views/composer_toolbar.h"
#include "tests/features/composer/media_sends/media_test_env.h"
#include "tests/support/cairo_png.h"
#include "tests/support/demo_sticker_bytes.h"
#include "tests/support/standin_expressions.h"
#include "tests/support/standin_stickers.h"

namespace toolbartest {

// A square in one colour, as PNG bytes.
inline std::string toolbarTestPng(double r, double g, double b) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 96);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png = standin::pngOfSurface(surface);
  cairo_surface_destroy(surface);
  return png;
}

class ToolbarTest : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    if (IsSkipped()) return;
    savedPickers_ = composer::toolbarPickers();
    const auto fake = [this](GtkWindow*) -> core::Task<std::vector<files::PickedFile>> {
      ++pickerOpens_;
      std::vector<files::PickedFile> next;
      if (!picks_.empty()) {
        next = std::move(picks_.front());
        picks_.pop_front();
      }
      co_return next;
    };
    composer::toolbarPickers() = {fake, fake, fake};
    core::Settings s = core::settings();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    // Pictures: the animated wave for GIF keys, a square otherwise.
    service_->onPrefix("GET", "cdn/image/", [this](const standin::RecordedRequest& r) {
      imageRequests_.push_back(r.path);
      if (r.path.find(".gif") != std::string::npos) {
        return standin::Reply{200, "image/gif",
                              std::string(reinterpret_cast<const char*>(standin::kDemoPackGif),
                                          standin::kDemoPackGifSize)};
      }
      const double hue = static_cast<double>(r.path.size() % 7) / 7.0;
      return standin::Reply{200, "image/png", toolbarTestPng(0.95, 0.5 + hue / 2, 0.3 + hue / 3)};
    });
    expressions_ = std::make_unique<standin::ExpressionsStandin>(*service_);
    stickers_ = std::make_unique<standin::StickerStandin>(*service_, nullptr, sendertest::kMe);
    prefs_ = std::make_shared<core::Preferences>(dir_.file("prefs.json"),
                                                 nlohmann::ordered_json::object());
    core::setPreferencesStore(prefs_);
  }

  void TearDown() override {
    if (!window_) return;
    // A send answered after the session is gone would resume into a freed container.
    const std::vector<proto::MsgSendRequest> sent = send_->requests();
    for (const auto& r : sent) waitSettled(r.chatid(), r.msgid());
    composer::toolbarPickers() = savedPickers_;
    if (prefs_) core::blockOn(prefs_->flush());
    core::setPreferencesStore(nullptr);
    MediaTest::TearDown();
  }

  // The next pick answers these files (one call each).
  void willPick(std::vector<files::PickedFile> files) { picks_.push_back(std::move(files)); }

  composer::ComposerToolbar& showToolbar() {
    toolbar_ = Gtk::make_managed<composer::ComposerToolbar>(*container_);
    content_->pack_start(*toolbar_, Gtk::PACK_SHRINK);
    content_->show_all();
    uitest::settle();
    return *toolbar_;
  }

  std::string typeNumber(proto::ContentType type) { return std::to_string(static_cast<int>(type)); }

  std::vector<std::string> imageRequests_;
  std::deque<std::vector<files::PickedFile>> picks_;
  int pickerOpens_ = 0;
  composer::ToolbarPickers savedPickers_;
  std::unique_ptr<standin::ExpressionsStandin> expressions_;
  std::unique_ptr<standin::StickerStandin> stickers_;
  std::shared_ptr<core::Preferences> prefs_;
  composer::ComposerToolbar* toolbar_ = nullptr;
};

}  // namespace toolbartest
