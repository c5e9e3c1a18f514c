// The sticker pack dialogs in a window, against the stand-in's sticker endpoints and object
// store; the pictures (PNG, GIF, animated) are served from the image base. The picker of the
// dialogs hands over the files a test names.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/composer/stickers/sticker_packs.h"
#include "features/composer/stickers/sticker_pickers.h"
#include "features/files/object_store_region.h"
#include "tests/support/cairo_png.h"
#include "tests/support/demo_sticker_bytes.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_stickers.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/cached_image.h"
#include "ui/images/network_image_view.h"

namespace stickertest {

inline constexpr char kMe[] = "u-me";
inline constexpr char kOther[] = "u-other";

// A square of one colour, as PNG bytes.
inline std::string squarePng(int side, double r, double g, double b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  // The radius is 0.45 of the side and 6.2832 is a full turn in radians. At side 96 the disc is
  // centred on 48 with radius 43.2, so about 4.8 pixels at each edge and the corners stay
  // transparent.
  cairo_arc(cr, side / 2.0, side / 2.0, side * 0.45, 0, 6.2832);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png = standin::pngOfSurface(s);
  cairo_surface_destroy(s);
  return png;
}

class StickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here, and googletest still runs TearDown, which then meets null
    // pointers; the resets there accept that.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    service = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service);
    store = std::make_unique<standin::StandinObjectStore>(*service);
    store->serveTokenEndpoints();
    store->acceptAnyKey();
    // The service and store come before this step because their addresses go into the settings.
    // The path in imageCdnBase must match the prefix the GET handler below is registered for.
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store->regionHost();
    s.imageCdnBase = service->baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    files::clearRegionCache();
    app::resetAppContainer();
    core::saveSessionToken("token-stickers");
    core::currentUser.Clear();
    core::currentUser.set_userid(kMe);
    stickers = std::make_unique<standin::StickerStandin>(*service, store.get(), kMe);
    stickers->setNickname(kMe, "我");
    stickers->setNickname(kOther, "别人");
    // The path alone chooses the reply: .gif and .tgs give fixed animations, other paths a drawn
    // PNG. Each path is recorded first, so a test can count fetches in imageRequests.
    service->onPrefix("GET", "cdn/image/", [this](const standin::RecordedRequest& r) {
      imageRequests.push_back(r.path);
      if (r.path.find(".gif") != std::string::npos) {
        return standin::Reply{200, "image/gif",
                              std::string(reinterpret_cast<const char*>(standin::kDemoPackGif),
                                          standin::kDemoPackGifSize)};
      }
      if (r.path.find(".tgs") != std::string::npos) {
        return standin::Reply{200, "application/octet-stream",
                              std::string(reinterpret_cast<const char*>(standin::kDemoPackTgs),
                                          standin::kDemoPackTgsSize)};
      }
      // Path length modulo 7 picks the shade, so a path looks the same in every run, and paths of
      // equal length share a colour. A length of 20 gives 6/7, hence green 0.93 and blue 0.59.
      const double hue = static_cast<double>(r.path.size() % 7) / 7.0;
      return standin::Reply{200, "image/png", squarePng(96, 0.95, 0.5 + hue / 2, 0.3 + hue / 3)};
    });
    // Picks are read when the picker opens, not here, so a test can set them until then. They
    // aren't used up: a second opening hands over the same files.
    composer::stickerPickers().zip = [this](GtkWindow*) { return pickNow(zipPick); };
    composer::stickerPickers().stickers = [this](GtkWindow*) {
      ++stickerPickerOpens;
      return pickNow(stickerPick);
    };
    toasts = std::make_unique<app::ToastOverlay>();
    window = std::make_unique<uitest::TestWindow>(1000, 760);
    ground = Gtk::make_managed<Gtk::Box>();
    window->setContent(*ground);
  }

  void TearDown() override {
    // The window goes first and the loop is drained while the service, store and toasts still
    // exist, so callbacks queued by the widgets don't meet freed objects.
    window.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    // The picker lambdas hold this fixture; replacing them keeps a later test from calling into a
    // destroyed one.
    composer::stickerPickers() = composer::StickerPickers{};
    ++core::sessionGeneration;
    toasts.reset();
    // Reverse order of SetUp: stickers was given the store and the service, and store was given
    // the service.
    stickers.reset();
    store.reset();
    service.reset();
  }

  // Static and by value: the coroutine frame owns its copy of the list, so a pending task doesn't
  // look at the fixture's vectors.
  static core::Task<std::vector<composer::PickedItem>> pickNow(
      std::vector<composer::PickedItem> items) {
    co_return items;
  }

  std::shared_ptr<composer::StickerPackListNotifier> packList() {
    return app::appContainer().get(composer::stickerPackListProvider);
  }
  void reload() { core::blockOn(packList()->reloadStickerPacks()); }

  // A local file of `size` bytes (varied content, so keys differ) as a picked item.
  composer::PickedItem file(const std::string& name, std::size_t size, char seed = 'a') {
    const std::string path = dir.file(name);
    std::string bytes(size, '\0');
    // For seed 'a' the bytes run 97, 128, 159 and so on, repeating after 251. Two files of the
    // same size and seed are identical, so pass another seed where their keys must differ.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
    std::ofstream(path, std::ios::binary) << bytes;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    composer::PickedItem item{name, uri, static_cast<std::int64_t>(size)};
    g_free(uri);
    return item;
  }

  // Until every picture under `root` has loaded or failed (for snapshots).
  void waitPictures(Gtk::Widget& root) {
    // The list binds its rows at its first layout.
    testsupport::runLoopUntil([&] {
      uitest::settle();
      return uitest::findWidget(root, [](Gtk::Widget& w) {
               return dynamic_cast<ui::NetworkImageView*>(&w) != nullptr;
             }) != nullptr;
    });
    testsupport::runLoopUntil([&] {
      bool pending = false;
      // findWidget serves as a walk here: the callback returns false for each widget, so the
      // search doesn't stop early and every picture is looked at.
      uitest::findWidget(root, [&](Gtk::Widget& w) {
        auto* view = dynamic_cast<ui::NetworkImageView*>(&w);
        // A view with neither a still nor a GIF yet counts as pending, except one of kind sticker.
        // A still is pending while idle or loading; any other phase ends the wait.
        if (view && view->kind() != ui::NetworkImageView::Kind::sticker && !view->still() &&
            !view->gif()) {
          pending = true;
        }
        if (view && view->still()) {
          const auto phase = view->still()->phase();
          pending |= phase == ui::CachedNetworkImage::Phase::idle ||
                     phase == ui::CachedNetworkImage::Phase::loading;
        }
        return false;
      });
      return !pending;
    });
    testsupport::drainLoop();
    uitest::settle();
  }

  std::vector<std::string> toastTexts() { return toasts->toastTexts(); }
  bool toastShown(const std::string& text) {
    auto t = toastTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  bool waitToast(const std::string& text) {
    return testsupport::runLoopUntil([&] { return toastShown(text); });
  }

  // The top dialog's widget, or null.
  Gtk::Widget* topDialog() {
    auto routes = ui::openDialogs(*ground);
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      if ((*it)->isOpen()) return (*it)->content();
    }
    return nullptr;
  }
  std::size_t openDialogCount() {
    std::size_t n = 0;
    for (const auto& r : ui::openDialogs(*ground)) n += r->isOpen() ? 1 : 0;
    return n;
  }
  std::vector<standin::RecordedRequest> requestsTo(const std::string& path) {
    return service->requestsTo(path);
  }
  void click(Gtk::Widget& root, const std::string& label) {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(root, label));
    // ASSERT_ leaves only this helper. The calling test runs on with the failure recorded, so its
    // next steps must bear a press that didn't happen.
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
    uitest::settle();
  }
  // Types `text` into the open name dialog and presses "确定" (or cancels).
  void answerName(const std::string& text, bool confirm = true) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      Gtk::Widget* top = topDialog();
      return top && uitest::findButton(*top, "确定");
    }));
    Gtk::Widget* top = topDialog();
    auto* entry = dynamic_cast<Gtk::Entry*>(
        uitest::findWidget(*top, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w); }));
    ASSERT_NE(entry, nullptr);
    // Kept before the text is replaced, so a test can check what the dialog offered when it
    // opened. With confirm false the text is still typed, then cancel is pressed.
    lastNameShown = entry->get_text();
    lastNameHint = entry->get_placeholder_text();
    entry->set_text(text);
    click(*top, confirm ? "确定" : "取消");
  }
  // Presses "确 认" in the confirm dialog on top.
  void confirm() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      Gtk::Widget* top = topDialog();
      return top && uitest::findButton(*top, "确 认");
    }));
    click(*topDialog(), "确 认");
  }

  std::unique_ptr<standin::StandinService> service;
  std::unique_ptr<standin::StandinObjectStore> store;
  std::unique_ptr<standin::StickerStandin> stickers;
  std::unique_ptr<app::ToastOverlay> toasts;
  std::unique_ptr<uitest::TestWindow> window;
  // Managed by the window's content, so it is valid only until TearDown resets the window.
  Gtk::Box* ground = nullptr;
  testsupport::TempDir dir;
  std::vector<composer::PickedItem> zipPick;
  std::vector<composer::PickedItem> stickerPick;
  int stickerPickerOpens = 0;
  std::vector<std::string> imageRequests;
  std::string lastNameShown;
  std::string lastNameHint;
};

}  // namespace stickertest
