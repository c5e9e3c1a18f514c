#include "features/files/views/network_info_page.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <memory>

#include "app/neighbours/network_info.h"
#include "app/toast/toast_overlay.h"
#include "core/async/completer.h"
#include "core/channels/platform_channel.h"
#include "core/state/container.h"
#include "engine/method_channel.h"
#include "features/files/install.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/features/files/network_info_env.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using files::NetworkInfoPage;
using files::NetworkInfoState;
using files::NetworkInterface;
using files::WifiValues;
using netinfotest::NetworkManagerMock;

// A source whose loads end when the test says so, in any order.
struct HeldSource {
  std::deque<core::Completer<WifiValues>> wifi;
  std::deque<core::Completer<std::vector<NetworkInterface>>> interfaces;

  files::NetworkInfoSource source() {
    return files::NetworkInfoSource{
        .wifi =
            [this] {
              wifi.emplace_back();
              return wifi.back().task();
            },
        .interfaces =
            [this] {
              interfaces.emplace_back();
              return interfaces.back().task();
            },
    };
  }
};

// A source that gives fixed values at once.
files::NetworkInfoSource fixedSource(WifiValues wifi, std::vector<NetworkInterface> interfaces) {
  return files::NetworkInfoSource{
      .wifi = [wifi]() -> core::Task<WifiValues> { co_return wifi; },
      .interfaces = [interfaces]() -> core::Task<std::vector<NetworkInterface>> {
        co_return interfaces;
      },
  };
}

NetworkInterface iface(std::string name, std::vector<std::string> addresses) {
  NetworkInterface i{std::move(name), {}};
  for (auto& a : addresses) {
    const auto family =
        a.find(':') == std::string::npos ? files::AddressFamily::ipv4 : files::AddressFamily::ipv6;
    i.addresses.push_back({std::move(a), family});
  }
  return i;
}

class NetworkInfoPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    netinfotest::useOwnSystemBus();
    files::install();
  }

  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    window_ = std::make_unique<uitest::TestWindow>(900, 820);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    base_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    overlay_->add(*base_);
    window_->setContent(*overlay_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    for (auto& d : ui::openDialogs(*base_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
    uitest::usePalette(ui::ChatThemeMode::light);
  }

  // Opens the page as the settings row does.
  void openThroughSlot() {
    ASSERT_TRUE(app::networkInfoSlot().open);
    app::networkInfoSlot().open(&window_->window(), container_);
    uitest::settle();
  }
  void openWith(files::NetworkInfoSource source) {
    files::openNetworkInfoDialog(window_->window(), std::move(source));
    uitest::settle();
  }

  std::shared_ptr<ui::DialogRoute> route() {
    auto open = ui::openDialogs(*base_);
    return open.empty() ? nullptr : open.back();
  }
  // Looked up afresh each time: a click outside may have closed it.
  NetworkInfoPage* page() {
    auto r = route();
    if (!r || !r->isOpen()) return nullptr;
    return dynamic_cast<NetworkInfoPage*>(uitest::findWidget(*r->content(), [](Gtk::Widget& w) {
      return dynamic_cast<NetworkInfoPage*>(&w) != nullptr;
    }));
  }
  bool waitLoaded() {
    return waitFor([&] { return page() && !page()->state().loading; });
  }
  bool waitFor(const std::function<bool()>& done) {
    const bool ok = testsupport::runLoopUntil([&] {
      uitest::settle();
      return done();
    });
    uitest::settle();
    return ok;
  }

  files::InfoRow* wifiRow(const std::string& label) {
    for (auto* row : page()->wifiCard()->rows()) {
      if (row->label() == label) return row;
    }
    ADD_FAILURE() << "no row " << label;
    return nullptr;
  }
  std::vector<std::string> wifiValues() {
    std::vector<std::string> out;
    for (auto* row : page()->wifiCard()->rows()) out.push_back(row->value());
    return out;
  }
  std::vector<std::string> toasts() const { return overlay_->toastTexts(); }

  // The clipboard as another program reads it; the loop runs meanwhile, since this process
  // serves the selection.
  std::string xclipOutput() {
    int out = -1;
    GPid pid = 0;
    std::vector<std::string> argv = {"xclip", "-o", "-selection", "clipboard"};
    Glib::spawn_async_with_pipes("", argv, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_DO_NOT_REAP_CHILD,
                                 Glib::SlotSpawnChildSetup(), &pid, nullptr, &out, nullptr);
    bool exited = false;
    g_child_watch_add(
        pid,
        [](GPid p, gint, gpointer done) {
          *static_cast<bool*>(done) = true;
          g_spawn_close_pid(p);
        },
        &exited);
    testsupport::runLoopUntil([&] { return exited; });
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out);
    return text;
  }
  void putOnClipboard(const std::string& text) {
    Gtk::Clipboard::get()->set_text(text);
    uitest::settle();
  }

  void snap(const std::string& name) {
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      uitest::settle();
      const bool dark = mode == ui::ChatThemeMode::dark;
      const std::string path = uitest::writeSnapshot(*window_->window().get_child(),
                                                     "files/" + name + (dark ? "_dark" : "_light"),
                                                     dark ? 0xFF111827 : 0xFFFFFFFF);
      std::ifstream written(path, std::ios::binary);
      EXPECT_TRUE(written.good()) << path;
    }
    uitest::usePalette(ui::ChatThemeMode::light);
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  core::Container container_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
  Gtk::Box* base_ = nullptr;
};

TEST_F(NetworkInfoPageTest, TheMockedAccessPointFillsTheSummaryAndTheWifiCard) {
  NetworkManagerMock nm;
  ASSERT_TRUE(nm.ready());
  nm.addWifi("TestNet");
  openThroughSlot();
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(page()->state().loading);
  EXPECT_FALSE(page()->refreshButton().get_sensitive());
  EXPECT_EQ(page()->refreshButton().get_tooltip_text(), "刷新");
  ASSERT_TRUE(waitLoaded());
  EXPECT_TRUE(page()->refreshButton().get_sensitive());
  EXPECT_EQ(page()->summaryTitle().get_text(), "TestNet");
  EXPECT_EQ(page()->summarySubtitle().get_text(), "当前网络环境");
  // The routable IPv6 address rather than the link's own; mask and broadcast from the prefix.
  EXPECT_EQ(wifiValues(),
            (std::vector<std::string>{"192.168.31.23", "240e:3a1:4c2:1::23", "192.168.31.1",
                                      "255.255.255.0", "192.168.31.255"}));
  snap("network_info_wifi");
}

TEST_F(NetworkInfoPageTest, WithoutWifiTheSummaryAsksToCheckTheConnection) {
  enum class Kind { noManager, noAccessPoint, pendingName };
  for (Kind kind : {Kind::noManager, Kind::noAccessPoint, Kind::pendingName}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::unique_ptr<NetworkManagerMock> nm;
    if (kind == Kind::noAccessPoint) {
      nm = std::make_unique<NetworkManagerMock>();
      ASSERT_TRUE(nm->ready());
      nm->addWifi("");
    }
    if (kind == Kind::pendingName) {
      WifiValues wifi;
      wifi.name = "Loading...";
      wifi.ipv4Address = "10.1.2.3";
      openWith(fixedSource(wifi, {}));
    } else {
      openThroughSlot();
    }
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(page()->summaryTitle().get_text(), "未连接 WiFi");
    EXPECT_EQ(page()->summarySubtitle().get_text(), "请检查网络连接");
    if (kind == Kind::noManager) {
      EXPECT_EQ(wifiValues(), std::vector<std::string>(5, "Loading..."));
      snap("network_info_no_wifi");
    }
    route()->pop();
    uitest::settle();
  }
}

TEST_F(NetworkInfoPageTest, TheInterfacesAreTheSystemsLessLoopbackAndLinkLocal) {
  openThroughSlot();
  ASSERT_TRUE(waitLoaded());
  const auto expected = netinfotest::ipCommandInterfaces();
  EXPECT_EQ(page()->state().interfaces, expected);
  const auto cards = page()->interfaceCards();
  ASSERT_EQ(cards.size(), expected.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i]->countLabel().get_text(),
              std::to_string(expected[i].addresses.size()) + " 个地址");
    EXPECT_EQ(cards[i]->addressRows().size(), expected[i].addresses.size());
  }
  if (expected.empty()) EXPECT_EQ(page()->placeholderText(), "暂无网络接口信息");
}

TEST_F(NetworkInfoPageTest, RealValuesCopyWithTheirNoticeAndPendingOnesDoNothing) {
  WifiValues wifi;
  wifi.name = "TestNet";
  wifi.ipv4Address = "192.168.31.23";
  wifi.ipv6Address = "";
  openWith(fixedSource(
      wifi, {iface("eth0", {"10.0.0.5", "fd00::12%eth0", "240e:1::5"}), iface("tun0", {})}));
  ASSERT_TRUE(waitLoaded());
  putOnClipboard("before");

  // "Loading..." (no gateway) and the empty IPv6 value copy nothing and say nothing.
  for (const char* label : {"网关 IP", "IPv6 地址"}) {
    auto* row = wifiRow(label);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->pending());
    row->activate();
    testsupport::drainLoop();
    EXPECT_TRUE(toasts().empty()) << label;
  }
  EXPECT_EQ(xclipOutput(), "before");

  wifiRow("IPv4 地址")->activate();
  ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"已复制 IPv4 地址"}));
  EXPECT_EQ(xclipOutput(), "192.168.31.23");

  const auto cards = page()->interfaceCards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]->countLabel().get_text(), "3 个地址");
  EXPECT_NE(uitest::findLabel(*cards[1], "无地址"), nullptr);
  auto rows = cards[0]->addressRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->chip(), nullptr);
  ASSERT_NE(rows[1]->chip(), nullptr);
  EXPECT_EQ(rows[1]->chip()->get_text(), "内网");
  EXPECT_TRUE(rows[1]->chip()->get_style_context()->has_class("netinfo-chip-lan"));
  EXPECT_TRUE(rows[2]->chip()->get_style_context()->has_class("netinfo-chip-public"));
  rows[1]->activate();
  ASSERT_TRUE(waitFor([&] {
    for (const auto& t : toasts()) {
      if (t == "已复制 fd00::12") return true;
    }
    return false;
  }));
  EXPECT_EQ(xclipOutput(), "fd00::12");
}

TEST_F(NetworkInfoPageTest, ChipColoursFollowTheLabelText) {
  EXPECT_EQ(files::networkChipClass("内网"), "netinfo-chip-lan");
  EXPECT_EQ(files::networkChipClass("本地链路"), "netinfo-chip-link");
  for (const char* carrier : {"移动公网", "联通公网", "电信公网", "广电公网"}) {
    EXPECT_EQ(files::networkChipClass(carrier), "netinfo-chip-public") << carrier;
  }
  // Drawn colours: blue for the LAN chip, the accent for a carrier's.
  files::AddressRow lan(files::labelAddress("fd00::1", "eth0"), true, {});
  files::AddressRow carrier(files::labelAddress("240e::1", "eth0"), true, {});
  for (auto* row : {&lan, &carrier}) {
    base_->pack_start(*row, Gtk::PACK_SHRINK);
    row->show_all();
  }
  uitest::settle();
  auto chipText = [](Gtk::Label& chip) {
    Gdk::RGBA c = chip.get_style_context()->get_color(chip.get_state_flags());
    return (0xFFu << 24) | (static_cast<unsigned>(c.get_red() * 255 + 0.5) << 16) |
           (static_cast<unsigned>(c.get_green() * 255 + 0.5) << 8) |
           static_cast<unsigned>(c.get_blue() * 255 + 0.5);
  };
  EXPECT_EQ(chipText(*lan.chip()), 0xFF3B82F6u);
  EXPECT_EQ(chipText(*carrier.chip()), ui::palette().accent);
  base_->remove(lan);
  base_->remove(carrier);
}

TEST_F(NetworkInfoPageTest, LoadingStatesAndTheLastLoadToEndDecides) {
  HeldSource held;
  openWith(held.source());
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->summaryTitle().get_text(), "加载中...");
  EXPECT_EQ(page()->summarySubtitle().get_text(), "请检查网络连接");
  EXPECT_EQ(page()->placeholderText(), "正在加载网络接口...");
  EXPECT_FALSE(page()->refreshButton().get_sensitive());
  ASSERT_EQ(held.wifi.size(), 1u);
  snap("network_info_loading");

  // A pull past the top starts a second load beside the first.
  g_signal_emit_by_name(page()->scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  testsupport::drainLoop();
  ASSERT_EQ(held.wifi.size(), 2u);
  WifiValues later;
  later.name = "Second";
  held.wifi[1].complete(later);
  ASSERT_TRUE(waitFor([&] { return held.interfaces.size() == 1; }));
  held.interfaces[0].complete(std::vector<NetworkInterface>{});
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(page()->summaryTitle().get_text(), "Second");
  EXPECT_EQ(page()->placeholderText(), "暂无网络接口信息");

  WifiValues first;
  first.name = "First";
  held.wifi[0].complete(first);
  ASSERT_TRUE(waitFor([&] { return held.interfaces.size() == 2; }));
  held.interfaces[1].complete(std::vector<NetworkInterface>{iface("eth0", {"10.0.0.5"})});
  ASSERT_TRUE(waitFor([&] { return page()->summaryTitle().get_text() == "First"; }));
  EXPECT_EQ(page()->interfaceCards().size(), 1u);

  // A failed load keeps what is shown and only ends the loading.
  page()->refreshButton().clicked();
  EXPECT_TRUE(page()->state().loading);
  ASSERT_EQ(held.wifi.size(), 3u);
  held.wifi[2].fail(std::make_exception_ptr(std::runtime_error("no answer")));
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(page()->summaryTitle().get_text(), "First");
  EXPECT_EQ(page()->interfaceCards().size(), 1u);
  EXPECT_TRUE(page()->refreshButton().get_sensitive());
}

TEST_F(NetworkInfoPageTest, AClickOutsideClosesThePageAndALateLoadChangesNothing) {
  HeldSource held;
  openWith(held.source());
  ASSERT_NE(page(), nullptr);
  uitest::clickAt(*route()->layer(), 5, 5);
  ASSERT_TRUE(waitFor([&] { return page() == nullptr; }));
  testsupport::drainLoop();
  held.wifi[0].complete(WifiValues{});
  testsupport::drainLoop();
  EXPECT_TRUE(held.interfaces.empty());

  // The same through the slot with the system's own sources, closed in mid-load; a second
  // page loads to its end, by which time the first one's work has ended too.
  NetworkManagerMock nm;
  ASSERT_TRUE(nm.ready());
  nm.addWifi("TestNet");
  app::networkInfoSlot().open(&window_->window(), container_);
  ASSERT_TRUE(page() && page()->state().loading);
  route()->dismiss();
  ASSERT_TRUE(waitFor([&] { return page() == nullptr; }));
  openThroughSlot();
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(page()->summaryTitle().get_text(), "TestNet");
}

}  // namespace
