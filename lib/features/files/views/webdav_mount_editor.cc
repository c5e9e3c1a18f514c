/*
 * Builds the form for one WebDAV mount and carries its save through to the server. The constructor
 * fills five entries from the given fields; save() reads them back, stops with a toast when
 * mountFieldsProblem reports something, and otherwise starts submitMountSetting as a detached
 * task. That task chooses create or edit by the mount id and, on success, toasts, starts a reload
 * of the group's mounts and pops the dialog. It works on copies of the values and a weak route, so
 * it can finish after the form is gone.
 */
#include "features/files/views/webdav_mount_editor.h"

#include <gtkmm/button.h>

#include <nlohmann/json.hpp>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "core/text/json_text.h"

namespace files {

namespace {

constexpr int kMountEditorWidth = 420;
constexpr int kMountSuccess = 1;
// The order is shared by position with `values` in the constructor, entries_, the named entry
// getters and fields(). Moving one hint without the others would put a value under the wrong
// label.
constexpr const char* kEditorHints[5] = {"挂载名称", "WebDAV地址", "WebDAV用户名", "WebDAV密码",
                                         "WebDAV根路径"};

std::string mountEditorCss(const ui::AppPalette&) {
  std::string css;
  css += ".webdav-editor { background-color: @dialogSurface; border-radius: 12px;"
         " padding: 24px 24px 20px 24px; }\n";
  css += ".webdav-editor entry { min-height: 36px; margin-bottom: 12px; padding: 0 12px;"
         " background-color: @inputBackground; background-image: none; color: @inputText;"
         " border: 1px solid @inputBorder; border-radius: 8px; box-shadow: none; }\n";
  css += ".webdav-editor entry:focus { border-color: @accent; }\n";
  css += ".webdav-editor-buttons { margin-top: 8px; }\n";
  return css;
}

}  // namespace

// The route is kept weakly, so the form does not hold its own dialog alive. The container is kept
// by reference and has to outlive both the form and a save still running.
WebdavMountEditor::WebdavMountEditor(ui::DialogRoute& route, core::Container& container,
                                     const MountFields& fields, std::string groupId,
                                     std::int64_t mountId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.shared_from_this()),
      container_(container),
      groupId_(std::move(groupId)),
      mountId_(mountId) {
  ui::ensureDialogCss();
  ui::ensureKitCss("files-webdav-editor", mountEditorCss);
  get_style_context()->add_class("webdav-editor");
  const std::string values[5] = {fields.mountName, fields.webdavUrl, fields.webdavUserName,
                                 fields.webdavPassword, fields.webdavRootPath};
  for (int i = 0; i < 5; ++i) {
    Gtk::Entry& entry = entries_[i];
    entry.set_placeholder_text(kEditorHints[i]);
    // The placeholder disappears once an entry has text, as it does at once when editing, so the
    // accessible name keeps the label available to assistive tools.
    entry.get_accessible()->set_name(kEditorHints[i]);
    entry.set_text(values[i]);
    pack_start(entry, Gtk::PACK_SHRINK);
  }
  passwordEntry().set_visibility(false);
  passwordEntry().set_invisible_char(U'•');
  passwordEntry().set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  buttons->get_style_context()->add_class("webdav-editor-buttons");
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->pack_start(*ui::pill("关 闭", "pill-cancel", ui::popWith(route)), Gtk::PACK_SHRINK);
  buttons->pack_start(*ui::pill("保 存", "pill-confirm", [this] { save(); }), Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  show_all();
}

MountFields WebdavMountEditor::fields() const {
  auto text = [](const Gtk::Entry& e) { return std::string(e.get_text()); };
  return {.mountName = text(entries_[0]),
          .webdavUrl = text(entries_[1]),
          .webdavUserName = text(entries_[2]),
          .webdavPassword = text(entries_[3]),
          .webdavRootPath = text(entries_[4])};
}

// Needs the loading overlay closed again on whichever path the task takes, which is why
// submitMountSetting calls closeLoading both in its catch block and after a received answer.
void WebdavMountEditor::save() {
  MountFields values = fields();
  if (auto problem = mountFieldsProblem(values)) {
    app::showToast(*problem);
    return;
  }
  app::showLoading();
  submitMountSetting(container_, std::move(values), groupId_, mountId_, route_).detach();
}

// Takes its strings by value because the task is detached: the entries and groupId_ may be
// destroyed while it waits for the answer.
core::Task<void> submitMountSetting(core::Container& container, MountFields fields,
                                    std::string groupId, std::int64_t mountId,
                                    std::weak_ptr<ui::DialogRoute> route) {
  const bool editing = mountId != 0;
  std::string answer;
  try {
    if (editing) {
      auto request = editMountSetting(mountId, fields.mountName, fields.webdavUrl,
                                      fields.webdavUserName, fields.webdavPassword,
                                      fields.webdavRootPath);
      answer = co_await std::move(request);
    } else {
      auto request = createMountSetting(groupId, fields.mountName, fields.webdavUrl,
                                        fields.webdavUserName, fields.webdavPassword,
                                        fields.webdavRootPath);
      answer = co_await std::move(request);
    }
  } catch (const std::exception& error) {
    app::closeLoading();
    // A failed request leaves a log line but no toast, and the dialog stays open with what the
    // user typed.
    core::appLog(std::string(editing ? kMountEditFailed : kMountCreateFailed) + " " + error.what());
    co_return;
  }
  app::closeLoading();
  const nlohmann::json parsed = core::parseJson(answer);
  // An answer without a code counts as 0, so it takes the refusal path below and never passes for
  // a success.
  const std::int64_t code = core::answerCode(parsed).value_or(0);
  if (code != kMountSuccess) {
    // The type is checked before get<std::string>(), which throws on a number or null; no handler
    // surrounds this part of the task. A refusal without a usable msg ends silently, with the
    // dialog still open.
    std::string msg = parsed.is_object() && parsed.contains("msg") && parsed["msg"].is_string()
                          ? parsed["msg"].get<std::string>()
                          : "";
    if (!msg.empty()) app::showToast(msg);
    co_return;
  }
  app::showToast(editing ? kMountEdited : kMountCreated);
  startGroupMountsLoad(container, groupId);
  // If the user dismissed the dialog during the wait, lock() gives null and the pop is skipped;
  // the toast and the reload have happened all the same.
  if (auto open = route.lock()) open->pop();
}

std::shared_ptr<ui::DialogRoute> openWebdavMountEditor(Gtk::Widget& context,
                                                       core::Container& container,
                                                       const MountFields& fields,
                                                       const std::string& groupId,
                                                       std::int64_t mountId) {
  return ui::pushDialog(
      context,
      [&container, fields, groupId, mountId](ui::DialogRoute& route) {
        return Gtk::make_managed<WebdavMountEditor>(route, container, fields, groupId, mountId);
      },
      {.barrierDismissible = true, .maxWidth = kMountEditorWidth});
}

}  // namespace files
