// The coin mall with 100 recommended products, each with its own picture on the stand-in
// CDN: from the open until every tile is laid out and every picture has arrived, decoded
// and faded in, in a 1040 x 720 window.
//
// Counters: total_ms (wall, open to the last picture shown), cards, pictures_shown,
// loop_max_late_ms and loop_cpu_max_ms (the probe of bench/push_load/loop_probe.h: the
// longest the UI loop could not run, and the most CPU it spent between two wake-ups; goal
// under 16, one frame), taken over the runs after the first. The first run is the process's
// first dialog, which also loads the theme's CSS and the fonts, as the app's home page does
// before anyone reaches the mall: first_run_late_ms and first_run_cpu_ms report it apart.
// Run under Xvfb:
//   xvfb-run -a build/bench/me_coin_mall_bench
#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/push_load/loop_probe.h"
#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "core/async/launch.h"
#include "core/imagecache/image_cache.h"
#include "core/state/container.h"
#include "features/account/api.h"
#include "features/me/views/coin_mall_page.h"
#include "features/me/views/product_card.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_me.h"
#include "tests/support/standin_service.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/cached_image.h"

namespace {

constexpr int kMallProducts = 100;
constexpr auto kMallTimeout = std::chrono::seconds(60);
constexpr char kMallPhone[] = "13800000009";

std::string productPng(int i) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 480, 480);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb((i % 7) / 7.0, (i % 5) / 5.0, 0.6);
  cr->paint();
  cr->set_source_rgb(1, 1, 1);
  cr->arc(240, 240, 100 + i % 80, 0, 6.283);
  cr->fill();
  std::string bytes;
  surface->write_to_png_stream([&bytes](const unsigned char* data, unsigned int length) {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  });
  return bytes;
}

struct MallScene {
  MallScene() : accounts(service), me(service, &accounts) {
    benchsupport::useStandin(service.baseUrl());
    gchar* dir = g_dir_make_tmp("mall-bench-XXXXXX", nullptr);
    root = dir;
    g_free(dir);
    standin::AccountUser user;
    user.userId = "bench-user";
    user.nickname = "测试";
    user.phone = kMallPhone;
    user.goldCoinAmount = 1280;
    accounts.addUser(user);
    standin::sentCodes()[kMallPhone] = "1";
    const std::string answer =
        core::blockOn(account::verificationLogin(kMallPhone, "1", "d", "linux"));
    core::saveSessionToken(nlohmann::json::parse(answer)["data"]["token"].get<std::string>());

    std::vector<nlohmann::json> products;
    for (int i = 0; i < kMallProducts; ++i) {
      const std::string path = "cdn/mall/" + std::to_string(i) + ".png";
      const std::string png = productPng(i);
      service.on("GET", path, [png](const standin::RecordedRequest&) {
        return standin::Reply{.contentType = "image/png", .body = png};
      });
      products.push_back(standin::coinProduct(
          i + 1, "商品" + std::to_string(i + 1),
          standin::imageUrlsText({service.baseUrl() + path}), 100 + i, 90 + i, i % 9));
    }
    me.setProducts(std::move(products));
    window.set_default_size(1040, 720);
    window.add(box);
    window.show_all();
    benchsupport::pump();
  }

  ~MallScene() {
    window.remove();
    std::filesystem::remove_all(root);
  }

  standin::StandinService service;
  standin::AccountStandin accounts;
  standin::MeStandin me;
  std::string root;
  Gtk::Window window;
  Gtk::Box box;
};

int picturesShown(me::CoinMallPage& mall) {
  int shown = 0;
  for (me::ProductCard* card : mall.grid().cards()) {
    if (card->image() && card->image()->phase() == ui::CachedNetworkImage::Phase::shown) ++shown;
  }
  return shown;
}

void BM_CoinMallOpen(benchmark::State& state) {
  MallScene scene;
  double totalMs = 0, lateMs = 0, cpuMs = 0, firstLateMs = 0, firstCpuMs = 0;
  int cards = 0, shown = 0, run = 0;
  for (auto _ : state) {
    // Every run fetches its pictures: a fresh cache, nothing decoded yet.
    core::ImageCacheOptions o;
    o.directory = scene.root + "/cache-" + std::to_string(run++);
    core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(o));
    core::Container container;
    pushload::LoopProbe probe;
    probe.start();
    const auto start = std::chrono::steady_clock::now();
    auto route = me::showCoinMall(scene.box, container);
    auto* mall = dynamic_cast<me::CoinMallPage*>(route->content());
    const auto until = start + kMallTimeout;
    while (std::chrono::steady_clock::now() < until &&
           !(mall->grid().cardCount() == kMallProducts && picturesShown(*mall) == kMallProducts)) {
      g_main_context_iteration(nullptr, TRUE);
    }
    const auto end = std::chrono::steady_clock::now();
    probe.stop();
    cards = mall->grid().cardCount();
    shown = picturesShown(*mall);
    const auto f = probe.figures();
    totalMs = std::max(totalMs, std::chrono::duration<double, std::milli>(end - start).count());
    if (run == 1) {
      firstLateMs = f.maxMs;
      firstCpuMs = f.cpuMaxMs;
    } else {
      lateMs = std::max(lateMs, f.maxMs);
      cpuMs = std::max(cpuMs, f.cpuMaxMs);
    }
    route->pop();
    benchsupport::pump();
    core::setImageCacheManager(nullptr);
    if (shown != kMallProducts) {
      state.SkipWithError("not every picture arrived");
      return;
    }
  }
  state.counters["total_ms"] = totalMs;
  state.counters["cards"] = cards;
  state.counters["pictures_shown"] = shown;
  state.counters["loop_max_late_ms"] = lateMs;
  state.counters["loop_cpu_max_ms"] = cpuMs;
  state.counters["first_run_late_ms"] = firstLateMs;
  state.counters["first_run_cpu_ms"] = firstCpuMs;
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_CoinMallOpen)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
