/*
 * Shows a group's WebDAV mounts in a panel and lets a permitted user create, edit and remove them.
 * The panel keeps no list of its own: rebuild() empties body_ and fills it again from the
 * container's state, at construction and whenever the mounts or the chat info change. Buttons open
 * the editor or, after a question, start removeMount. Neither touches the rows; a successful
 * change starts a reload of the group's mounts, and the listener then redraws them.
 */
#include "features/files/views/webdav_mounts_panel.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/account/medals.h"
#include "features/chat/chat_info.h"
#include "features/files/views/webdav_mount_editor.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"
#include "core/text/json_text.h"

namespace files {

namespace {

// With 20px of CSS padding on both sides, the 520px panel has 480px inside; a 390px list leaves
// 90px for the create button above it.
constexpr int kMountListHeight = 390;
constexpr int kMountRemovedCode = 1;
constexpr std::int64_t kNotMember = 0;

std::string mountsPanelCss(const ui::AppPalette&) {
  std::string css;
  css += ".webdav-panel { background-color: @dialogSurface; border-radius: 12px; padding: 20px; }\n";
  css += ".webdav-panel-notice { color: @textSecondary; font-size: 14px; }\n";
  css += "button.webdav-create { padding: 6px 4px; }\n";
  css += "button.webdav-create label { color: @accent; font-size: 14px; }\n";
  css += "button.webdav-create image { color: @accent; }\n";
  css += ".webdav-mount-row { padding: 10px 4px; border-bottom: 1px solid @borderLight; }\n";
  css += ".webdav-mount-name { font-weight: bold; font-size: 14px; color: @textPrimary; }\n";
  css += ".webdav-mount-url { font-size: 12px; color: @textSecondary; }\n";
  css += "button.webdav-row-action label { color: @accent; }\n";
  return css;
}

Gtk::Button* flatTextButton(const std::string& text, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class(cssClass);
  return button;
}

// Copies the five texts out of the mount's JSON. A key that is missing or holds something other
// than a string, such as null, becomes "", so the row and the editor can be filled without further
// checks.
MountFields fieldsOf(const MountSetting& mount) {
  auto text = [&mount](const char* key) {
    const auto found = mount.find(key);
    return found != mount.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return {.mountName = text("mountName"),
          .webdavUrl = text("webdavUrl"),
          .webdavUserName = text("webdavUserName"),
          .webdavPassword = text("webdavPassword"),
          .webdavRootPath = text("webdavRootPath")};
}

// Accepts an integer only: 12 gives 12, while the string "12" or a missing id gives 0.
std::int64_t idOf(const MountSetting& mount) {
  const auto found = mount.find("id");
  return found != mount.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

}  // namespace

// The beta tester flag is read once here, so a change of it shows only in a panel opened later.
// With an empty chat id nothing is subscribed, and rebuild() leaves the panel blank.
WebdavMountsPanel::WebdavMountsPanel(core::Container& container, std::string chatId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      chatId_(std::move(chatId)),
      isBetaTester_(account::isBetaTester()) {
  ui::ensureKitCss("files-webdav-panel", mountsPanelCss);
  get_style_context()->add_class("webdav-panel");
  set_size_request(kMountsPanelWidth, kMountsPanelHeight);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  if (!chatId_.empty()) {
    // Both listeners ignore the value they are handed and let rebuild() read the current state, so
    // it does not matter which of the two changes first.
    mountsSubscription_ = container_.get(groupMountsProvider, chatId_)->listen(
        [this](const std::vector<MountSetting>&) { rebuild(); });
    infoSubscription_ = container_.get(chat::chatInfoProvider, chatId_)->listen(
        [this](const chat::ChatInfo&) { rebuild(); });
  }
  rebuild();
  show_all();
}

void WebdavMountsPanel::rebuild() {
  ui::discardChildren(body_);
  if (chatId_.empty()) return;
  // Copied rather than referenced, since the state belongs to the provider's holder.
  const std::string masterId = container_.get(chat::chatInfoProvider, chatId_)->state().masterId;
  auto notice = [this](const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->get_style_context()->add_class("webdav-panel-notice");
    label->set_valign(Gtk::ALIGN_CENTER);
    body_.pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  };
  // The order of the checks decides which notice wins: someone who may not manage the mounts sees
  // kNoMounts even when membership is lacking too. If the last condition also fails, the body
  // stays empty.
  if (!canManageMounts(masterId)) {
    notice(kNoMounts);
  } else if (core::currentUser.isvip() == kNotMember && !isBetaTester_) {
    notice(kMountsMembersOnly);
  } else if (mayUseMounts(isBetaTester_)) {
    auto* create = flatTextButton("", "webdav-create");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* plus = Gtk::make_managed<Gtk::Image>();
    plus->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    line->pack_start(*plus, Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::make_managed<Gtk::Label>(kCreateMount), Gtk::PACK_SHRINK);
    // A button holds a single child, so the label made from the constructor's text has to go
    // before the icon and text line can be added.
    create->remove();
    create->add(*line);
    // The visible text sits in a nested label, so the button is given its accessible name
    // explicitly.
    create->get_accessible()->set_name(kCreateMount);
    create->set_halign(Gtk::ALIGN_START);
    // Empty fields and mount id 0 put the editor in create mode.
    create->signal_clicked().connect([this] {
      openWebdavMountEditor(*this, container_, MountFields{}, chatId_, 0);
    });
    body_.pack_start(*create, Gtk::PACK_SHRINK);

    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the rows have to fit the panel's width, which makes the
    // ellipsized labels in mountRow shorten long names and addresses.
    scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scrolled->set_size_request(-1, kMountListHeight);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    const auto& mounts = container_.get(groupMountsProvider, chatId_)->state();
    for (const MountSetting& mount : mounts) rows->pack_start(*mountRow(mount), Gtk::PACK_SHRINK);
    scrolled->add(*rows);
    body_.pack_start(*scrolled, Gtk::PACK_SHRINK);
  }
  body_.show_all();
}

// Builds one row from copies of the mount's values. The click handlers capture those copies and
// not `mount`, because the list it belongs to can be replaced by a reload while the row or a
// dialog is still in use.
Gtk::Widget* WebdavMountsPanel::mountRow(const MountSetting& mount) {
  const MountFields fields = fieldsOf(mount);
  const std::int64_t id = idOf(mount);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->get_style_context()->add_class("webdav-mount-row");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(fields.mountName);
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->get_style_context()->add_class("webdav-mount-name");
  auto* url = Gtk::make_managed<Gtk::Label>("url:" + fields.webdavUrl);
  url->set_xalign(0);
  url->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  url->get_style_context()->add_class("webdav-mount-url");
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  texts->pack_start(*url, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  auto* edit = flatTextButton("编辑", "webdav-row-action");
  edit->signal_clicked().connect([this, fields, id] {
    openWebdavMountEditor(*this, container_, fields, chatId_, id);
  });
  auto* remove = flatTextButton("移除", "webdav-row-action");
  remove->signal_clicked().connect([this, id] {
    // The confirm callback must not capture `this`: the panel may be closed before the question is
    // answered. It takes the container reference and a copy of the group id instead.
    core::Container& container = container_;
    const std::string groupId = chatId_;
    // The id of the row that was asked about: the list may reload while the question is up.
    ui::SimpleConfirmDialog::show(
        *this, kRemoveMountQuestion,
        [&container, groupId, id] { removeMount(container, groupId, id).detach(); }, [] {},
        ui::palette().surface);
  });
  // pack_end fills from the right edge inwards, so 移除, packed first, ends up rightmost with 编辑 to
  // its left.
  row->pack_end(*remove, Gtk::PACK_SHRINK);
  row->pack_end(*edit, Gtk::PACK_SHRINK);
  return row;
}

// Runs detached from the panel and takes its arguments by value apart from the container, which
// has to outlive the request.
core::Task<void> removeMount(core::Container& container, std::string groupId, std::int64_t id) {
  std::string answer;
  try {
    auto request = deleteMountSetting(id);
    answer = co_await std::move(request);
  } catch (const std::exception& error) {
    core::appLog(std::string("删除挂载失败: ") + error.what());
    co_return;
  }
  const nlohmann::json parsed = core::parseJson(answer);
  // answerCode is compared as an optional: an answer without a code is unequal to 1 and goes on to
  // the msg check, so it neither toasts success nor reloads.
  if (core::answerCode(parsed) == kMountRemovedCode) {
    app::showToast(kMountRemoved);
    startGroupMountsLoad(container, groupId);
    co_return;
  }
  if (parsed.is_object() && parsed.contains("msg") && parsed["msg"].is_string()) {
    app::showToast(parsed["msg"].get<std::string>());
  }
}

std::shared_ptr<ui::DialogRoute> openWebdavMountsPanel(Gtk::Widget& context,
                                                       core::Container& container,
                                                       const std::string& groupId) {
  return ui::pushDialog(
      context,
      [&container, groupId](ui::DialogRoute&) {
        return Gtk::make_managed<WebdavMountsPanel>(container, groupId);
      },
      {.barrierDismissible = true, .maxWidth = kMountsPanelWidth, .maxHeight = kMountsPanelHeight});
}

}  // namespace files
