// The signed-in devices dialog against the stand-in: the rows it builds (and the tokens it
// does not keep), forcing a device offline through the confirm dialog, and the failures.
#include "features/account/views/devices_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/log/log.h"
#include "features/account/devices_api.h"
#include "tests/features/account/bind/bind_env.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kOwnDevice = "dev-own";
// The own row carries this time, and the other two rows lie 60 and 120 seconds before it.
constexpr std::int64_t kLoginTime = 1741309500;

// Each wire name must give both its label and its icon. The match is case-sensitive: "linux" is
// known, while "Linux" falls through to "Other" with the generic icon, as the empty name does.
TEST(DevicePresentation, PlatformsIconsAndLoginTime) {
  struct Case {
    const char* platform;
    const char* label;
    account::DeviceIcon icon;
  } cases[] = {
      {"android", "Android", account::DeviceIcon::phone},
      {"ios", "iOS", account::DeviceIcon::phone},
      {"ohos", "HamonyOS", account::DeviceIcon::phone},
      {"windows", "Windows", account::DeviceIcon::laptop},
      {"macos", "macOS", account::DeviceIcon::laptop},
      {"linux", "Linux", account::DeviceIcon::laptop},
      {"web", "Web", account::DeviceIcon::globe},
      {"Linux", "Other", account::DeviceIcon::generic},
      {"", "Other", account::DeviceIcon::generic},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account::platformDisplayName(c.platform), c.label) << c.platform;
    EXPECT_EQ(account::deviceIconForPlatform(c.platform), c.icon) << c.platform;
  }

  const char* saved = std::getenv("TZ");
  // Copied before setenv, because the pointer getenv returned may no longer hold the old value
  // once TZ is overwritten.
  const std::string previous = saved ? saved : "";
  setenv("TZ", "Asia/Shanghai", 1);
  // The C library takes over a changed TZ here, so the two times below don't depend on the
  // machine's own zone.
  tzset();
  EXPECT_EQ(account::formatLoginTime(0), "1970-01-01 08:00");
  // 1741309500 is 01:05 UTC on 7 March 2025. Eight hours ahead that reads 09:05, with the hour
  // padded to two digits.
  EXPECT_EQ(account::formatLoginTime(1741309500), "2025-03-07 09:05");
  // An unset TZ and an empty one mean different things, so a variable that was absent is removed
  // again instead of being set to "".
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Runs the dialog over three devices: this one, a phone, and one whose platform name isn't
// recognised. Log lines go to `log_` for the whole test, so a test can check what was written as
// well as what is shown.
class DevicesDialogTest : public bindtest::BindEnv {
 protected:
  void SetUp() override {
    BindEnv::SetUp();
    // A skip in the base's SetUp only returns from that function, so it has to be checked again
    // before `bind_` is used.
    if (IsSkipped()) return;
    // Must be in place before a dialog opens, since that is what lets a row be recognised as this
    // device.
    core::deviceIdValue() = kOwnDevice;
    bind_->setDevices({
        {"10001", "secret-own-token", "linux", kOwnDevice, kLoginTime},
        {"10001", "secret-phone-token", "android", "dev-phone", kLoginTime - 60},
        {"10001", "secret-other-token", "Linux", "dev-odd", kLoginTime - 120},
    });
    // The sink captures `this`, so it must not outlive the fixture. The one it replaces is kept
    // for TearDown.
    previousSink_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }

  void TearDown() override {
    // Without a display there is nothing to undo, and `previousSink_` would be an empty sink to
    // install.
    if (!testsupport::haveDisplay()) return;
    core::setAppLogSink(previousSink_);
    core::deviceIdValue().clear();
    BindEnv::TearDown();
  }

  // Opens the dialog and waits for two independent results, the device list and this device's own
  // id. Rows examined before the second arrives would lack the current mark. A test in which the
  // id never arrives can't use this helper.
  account::OnlineDevicesDialog* open() {
    route_ = account::showOnlineDevicesDialog(*page_);
    uitest::settle();
    auto* d = dynamic_cast<account::OnlineDevicesDialog*>(top());
    EXPECT_NE(d, nullptr);
    waitFor(
        [&] { return d->model().state().loaded && d->model().state().ownDeviceId.has_value(); });
    return d;
  }

  // The row card showing this device id.
  Gtk::Widget* row(account::OnlineDevicesDialog& d, const std::string& deviceId) {
    // Both conditions are needed: the class keeps the search from stopping at a container around
    // all rows, and the label picks the one row with this id.
    return uitest::findWidget(d, [&](Gtk::Widget& w) {
      return w.get_style_context()->has_class("device-row") && uitest::findLabel(w, deviceId);
    });
  }

  // Taps the row's "下线", then the confirm dialog's button `answer`.
  void offline(account::OnlineDevicesDialog& d, const std::string& deviceId,
               const std::string& answer) {
    Gtk::Widget* r = row(d, deviceId);
    ASSERT_NE(r, nullptr);
    Gtk::Button* b = bindtest::buttonIn(*r, "下线");
    ASSERT_NE(b, nullptr);
    bindtest::click(*b);
    // The devices dialog stays open underneath, so the confirmation has to be a different top
    // dialog that already shows its title.
    ASSERT_TRUE(waitFor([&] { return top() != &d && top() && shows("确认下线"); }));
    EXPECT_TRUE(shows("确定要将该设备下线吗？"));
    tap(answer);
    // Returns once the confirmation is gone. The offline request may still be running then, so
    // callers wait for its outcome themselves.
    waitFor([&] { return top() == &d; });
  }

  std::shared_ptr<ui::DialogRoute> route_;
  std::vector<std::string> log_;
  core::LogSink previousSink_;
};

TEST_F(DevicesDialogTest, RowsMarkThisDeviceAndKeepNoTokens) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(uitest::findLabel(*d, "共 3 台设备登录中"));
  for (const auto& device : d->model().state().devices) {
    EXPECT_FALSE(device.has_token()) << device.deviceid();
    EXPECT_FALSE(device.has_userid()) << device.deviceid();
  }
  ASSERT_EQ(d->model().state().devices.size(), 3u);
  EXPECT_EQ(d->model().state().devices[1].deviceid(), "dev-phone");  // the answer's order

  Gtk::Widget* own = row(*d, kOwnDevice);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(uitest::findLabel(*own, "当前"));
  EXPECT_TRUE(uitest::findByClass(*own, "device-check"));
  // This device can't force itself offline from here: its row has the mark and no button.
  EXPECT_EQ(bindtest::buttonIn(*own, "下线"), nullptr);
  Gtk::Widget* odd = row(*d, "dev-odd");
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(uitest::findLabel(*odd, "Other"));
  EXPECT_FALSE(uitest::findLabel(*odd, "当前"));
  EXPECT_NE(bindtest::buttonIn(*odd, "下线"), nullptr);

  // All tokens in the fixture start with "secret-", so one search per line covers the three of
  // them.
  for (const auto& line : log_) EXPECT_EQ(line.find("secret-"), std::string::npos) << line;
}

TEST_F(DevicesDialogTest, ForcingADeviceOfflineRemovesItsRow) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // Cancelling sends nothing.
  offline(*d, "dev-phone", "取消");
  // Lets anything still queued run first, since a request sent by mistake might otherwise show up
  // only after the check.
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo(account::kDeviceOfflinePath).empty());
  EXPECT_NE(row(*d, "dev-phone"), nullptr);

  offline(*d, "dev-phone", "下线");
  ASSERT_TRUE(waitFor([&] { return toasted("设备已下线"); }));
  // Compared as text, so an extra field such as the user id or a token would fail here too.
  EXPECT_EQ(service_->requestsTo(account::kDeviceOfflinePath).at(0).body,
            R"({"deviceId":"dev-phone"})");
  EXPECT_EQ(row(*d, "dev-phone"), nullptr);
  EXPECT_TRUE(uitest::findLabel(*d, "共 2 台设备登录中"));
  // The busy mark is an index into the list, and after the removal it would point at another
  // device, so it has to be cleared.
  EXPECT_FALSE(d->model().state().busyIndex.has_value());

  // This device has moved from index 2 to 1 by now, so a row still bound to its old position would
  // fail here.
  offline(*d, "dev-odd", "下线");
  ASSERT_TRUE(waitFor([&] { return row(*d, "dev-odd") == nullptr; }));
  EXPECT_TRUE(uitest::findLabel(*d, "共 1 台设备登录中"));
  EXPECT_NE(row(*d, kOwnDevice), nullptr);
}

// Three ways to fail, each with its own toast: a refusal without a message, a refusal with one,
// and a reply that can't be read. None of them may remove the row.
TEST_F(DevicesDialogTest, RefusedAndFailedRequestsKeepTheRow) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // While the request runs the row's button is a spinner that takes no taps. The answer is
  // held long enough for the confirmation to close first, also on a loaded machine.
  bind_->script(account::kDeviceOfflinePath, 0, std::nullopt);
  bind_->setDelay(account::kDeviceOfflinePath, 2s);
  offline(*d, "dev-phone", "下线");
  ASSERT_TRUE(waitFor([&] { return d->model().state().busyIndex == 1u; }));
  EXPECT_EQ(bindtest::buttonIn(*row(*d, "dev-phone"), "下线"), nullptr);
  // The scripted refusal carries no message, so the dialog falls back on its own text.
  ASSERT_TRUE(waitFor([&] { return toasted("下线失败"); }));
  EXPECT_FALSE(d->model().state().busyIndex.has_value());
  EXPECT_NE(row(*d, "dev-phone"), nullptr);
  // The delay stays set on the path until it is cleared, and would slow the requests below by two
  // seconds each.
  bind_->setDelay(account::kDeviceOfflinePath, 0ms);

  bind_->script(account::kDeviceOfflinePath, 0, "该设备已离线");
  offline(*d, "dev-phone", "下线");
  // When the service gives a reason, that text is shown in place of the general one.
  ASSERT_TRUE(waitFor([&] { return toasted("该设备已离线"); }));

  // Replaces the scripted answer with a page that isn't JSON, which is reported as a network error
  // and not as a refusal.
  service_->on("POST", account::kDeviceOfflinePath, [](const standin::RecordedRequest&) {
    return standin::Reply{.contentType = "text/html", .body = "<html>bad gateway</html>"};
  });
  offline(*d, "dev-phone", "下线");
  ASSERT_TRUE(waitFor([&] { return toasted("网络异常，下线失败"); }));
  EXPECT_NE(row(*d, "dev-phone"), nullptr);
  EXPECT_TRUE(uitest::findLabel(*d, "共 3 台设备登录中"));
}

TEST_F(DevicesDialogTest, AFailedLoadShowsTheEmptyView) {
  // Set before `open()`, because the dialog loads its list as soon as it is shown.
  service_->on("GET", account::kClientsPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // `open()` has already waited for `loaded`, which is also set when loading fails.
  EXPECT_TRUE(toasted("加载设备列表失败"));
  EXPECT_TRUE(uitest::findLabel(*d, "暂无设备登录"));
  EXPECT_TRUE(uitest::findLabel(*d, "暂无在线设备"));
  EXPECT_TRUE(uitest::findLabel(*d, "当前账号没有其他登录的设备"));
}

TEST_F(DevicesDialogTest, UntilThisDevicesIdIsKnownNoRowIsCurrent) {
  core::deviceIdValue().clear();  // no device-id plugin answers in this test
  // `open()` would wait for the own id, which never comes here, so the dialog is opened by hand
  // and only the list is awaited.
  auto route = account::showOnlineDevicesDialog(*page_);
  uitest::settle();
  auto* d = dynamic_cast<account::OnlineDevicesDialog*>(top());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(waitFor([&] { return d->model().state().loaded; }));
  EXPECT_FALSE(d->model().state().ownDeviceId.has_value());
  for (const char* id : {kOwnDevice, "dev-phone", "dev-odd"}) {
    Gtk::Widget* r = row(*d, id);
    ASSERT_NE(r, nullptr) << id;
    // With no id to compare against, each row is treated as another device, this one's included,
    // and offers the button.
    EXPECT_NE(bindtest::buttonIn(*r, "下线"), nullptr) << id;
    EXPECT_FALSE(uitest::findLabel(*r, "当前")) << id;
  }
}

}  // namespace
