// Pictures of each dialog of this folder, for looking at. Set LARKBAY_SCREENSHOT_DIR to also
// copy them there.
#include <gtest/gtest.h>

#include <fstream>

#include "core/async/manual_clock.h"
#include "features/account/views/binding_dialog.h"
#include "features/account/views/deactivation_dialogs.h"
#include "features/account/views/devices_dialog.h"
#include "tests/features/account/bind/bind_env.h"

namespace {

class BindScreenshotTest : public bindtest::BindEnv {
 protected:
  void snap(const std::string& name) {
    uitest::settle();
    const std::string path =
        uitest::writeSnapshot(*window_->window().get_child(), "account/" + name, 0xFFFFFFFF);
    std::ifstream written(path, std::ios::binary);
    ASSERT_TRUE(written.good()) << path;
    if (const char* dir = g_getenv("LARKBAY_SCREENSHOT_DIR")) {
      g_mkdir_with_parents(dir, 0755);
      std::ofstream copy(std::string(dir) + "/" + name + ".png", std::ios::binary);
      copy << written.rdbuf();
    }
  }
  void closeAll() {
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
};

TEST_F(BindScreenshotTest, EachDialog) {
  core::ScopedManualClock clock;
  core::currentUser.set_nickname("小明");
  core::currentUser.set_email("old@example.com");
  core::currentUser.set_phone("13800000000");

  account::showEmailBindingDialog(*page_, account::kBindingModeChange);
  type("请输入邮箱", "old@example.com");
  snap("bind_email_check");
  closeAll();
  account::showPhoneBindingDialog(*page_, account::kBindingModeBind);
  snap("bind_phone_bind");
  closeAll();

  core::deviceIdValue() = "dev-own";
  bind_->setDevices({
      {"1", "t1", "linux", "dev-own", 1741309500},
      {"1", "t2", "android", "android-5f2c9a", 1741223100},
      {"1", "t3", "web", "web-81d7e0", 1741050300},
  });
  auto devices = account::showOnlineDevicesDialog(*page_);
  auto* d = dynamic_cast<account::OnlineDevicesDialog*>(top());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(waitFor([&] { return d->model().state().loaded; }));
  snap("devices_list");
  closeAll();
  bind_->setDevices({});
  account::showOnlineDevicesDialog(*page_);
  d = dynamic_cast<account::OnlineDevicesDialog*>(top());
  ASSERT_TRUE(waitFor([&] { return d->model().state().loaded; }));
  snap("devices_empty");
  closeAll();
  core::deviceIdValue().clear();

  account::showDeactivateAccountDialog(*page_);
  type("请输入手机号", "13800000000");
  snap("deactivate_phone");
  tap("验证邮箱");
  waitFor([&] { return shows("未绑定邮箱？"); });
  snap("deactivate_email");
  type("请输入邮箱", "old@example.com");
  type("请输入邮箱验证码", "123456");
  tap("注 销");
  clock.advance(std::chrono::seconds(2));
  snap("deactivate_confirm_counting");
  clock.advance(std::chrono::seconds(3));
  snap("deactivate_confirm_ready");
}

}  // namespace
