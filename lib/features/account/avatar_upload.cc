#include "features/account/avatar_upload.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <chrono>
#include <exception>

#include "app/app_container.h"
#include "app/toast/toast.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/account/current_user.h"
#include "features/account/medals.h"
#include "features/account/profile_api.h"
#include "features/account/profile_values.h"
#include "features/files/file_pickers.h"
#include "features/files/upload_service.h"
#include "ui/theme/assets.h"

namespace account {

namespace {

constexpr auto kRewardNoticeDuration = std::chrono::milliseconds(2000);
constexpr int kCoinSize = 24;
constexpr int kRewardSpacing = 4;

// Closes the loading indicator however the task ends (also when its dialog goes away).
class LoadingShown {
 public:
  LoadingShown() { app::showLoading(); }
  ~LoadingShown() { close(); }
  LoadingShown(const LoadingShown&) = delete;
  LoadingShown& operator=(const LoadingShown&) = delete;
  void close() {
    if (open_) app::closeLoading();
    open_ = false;
  }

 private:
  bool open_ = true;
};

}  // namespace

core::Task<std::optional<std::string>> pickAvatarPath(GtkWindow* parent) {
  auto picking = files::pickImageFile(parent);
  std::vector<files::PickedFile> picked = co_await std::move(picking);
  if (picked.empty() || picked.front().path.empty()) co_return std::nullopt;
  if (picked.front().size > kAvatarMaxBytes) {
    app::showToast(kTooLargeImage);
    co_return std::nullopt;
  }
  co_return picked.front().path;
}

core::Task<AvatarChange> changeAvatar(std::string path) {
  AvatarChange change;
  LoadingShown loading;
  std::string key;
  try {
    auto keying = files::UploadService::uploadKeyForFile(path);
    key = co_await std::move(keying);
  } catch (const std::exception& e) {
    core::appLog(std::string("头像文件读取失败: ") + e.what());
  }
  if (key.empty()) {
    loading.close();
    app::showToast(files::kImageUploadFailed);
    co_return change;
  }
  bool uploaded = false;
  try {
    auto upload = files::UploadService::uploadWithToken(path, key);
    files::PutResult stored = co_await std::move(upload);
    change.avatarUrl = core::imageUrlForKey(stored.key);
    uploaded = true;
  } catch (const std::exception& e) {
    core::appLog(std::string("头像上传失败: ") + e.what());
  }
  if (!uploaded) {
    loading.close();
    app::showToast(files::kImageUploadFailed);
    co_return change;
  }
  std::optional<proto::UserEditResponse> answer;
  try {
    auto edit = editAvatar(change.avatarUrl);
    answer = co_await std::move(edit);
  } catch (const std::exception& e) {
    core::appLog(e.what());
  }
  loading.close();
  if (!answer) {
    app::showToast(kNetworkError);
    co_return change;
  }
  if (answer->header().code() != proto::CS_SUCCESS) {
    app::showToast(answer->header().message());
    co_return change;
  }
  change.ok = true;
  core::currentUser.set_avatarurl(change.avatarUrl);
  co_return change;
}

core::Task<std::int64_t> editCount(std::string key) {
  std::optional<nlohmann::json> info;
  try {
    auto holder = app::appContainer().get(myTaskInfoProvider);
    auto waiting = holder->future();
    info = co_await std::move(waiting);
  } catch (const std::exception& e) {
    core::appLog(std::string("任务信息读取失败: ") + e.what());
  }
  co_return editCountOf(info, key.c_str());
}

void refreshTaskInfo() { app::appContainer().get(myTaskInfoProvider)->refresh().detach(); }

void refreshCurrentUser() { app::appContainer().get(currentUserProvider)->refresh().detach(); }

void showRewardNotice(const std::string& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRewardSpacing);
  box->get_style_context()->add_class("account-reward-notice");
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* coin = Gtk::make_managed<Gtk::Image>();
  try {
    coin->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kCoinAsset), kCoinSize, kCoinSize));
  } catch (const Glib::Error&) {
    coin->set_size_request(kCoinSize, kCoinSize);
  }
  box->pack_start(*coin, false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("account-reward-text");
  box->pack_start(*label, false, false);
  box->show_all();
  GtkWidget* notice = GTK_WIDGET(box->gobj());
  g_object_ref_sink(notice);
  app::showNotification(kRewardNoticeKey, notice, kRewardNoticeDuration);
  g_object_unref(notice);
}

}  // namespace account
