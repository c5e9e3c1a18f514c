// The dialog that creates (mount id 0) or edits one WebDAV mount of a group: five fields,
// "关 闭" and "保 存". A save that the checks refuse toasts why and keeps the dialog open.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/files/webdav_mounts.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace files {

inline constexpr const char* kMountCreated = "创建成功";
inline constexpr const char* kMountEdited = "修改成功";
inline constexpr const char* kMountCreateFailed = "创建失败";
inline constexpr const char* kMountEditFailed = "修改失败";

class WebdavMountEditor : public Gtk::Box {
 public:
  WebdavMountEditor(ui::DialogRoute& route, core::Container& container, const MountFields& fields,
                    std::string groupId, std::int64_t mountId);

  // The 保 存 button.
  void save();

  Gtk::Entry& nameEntry() { return entries_[0]; }
  Gtk::Entry& urlEntry() { return entries_[1]; }
  Gtk::Entry& userEntry() { return entries_[2]; }
  Gtk::Entry& passwordEntry() { return entries_[3]; }
  Gtk::Entry& rootEntry() { return entries_[4]; }

 private:
  MountFields fields() const;

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string groupId_;
  std::int64_t mountId_;
  Gtk::Entry entries_[5];
};

// Opens the editor as a dismissible modal dialog in the window of `context`.
std::shared_ptr<ui::DialogRoute> openWebdavMountEditor(Gtk::Widget& context,
                                                       core::Container& container,
                                                       const MountFields& fields,
                                                       const std::string& groupId,
                                                       std::int64_t mountId);

// The save after the checks: the request, its toasts, the reload and the close. Touches no
// widget: `route` may be gone when the answer arrives.
core::Task<void> submitMountSetting(core::Container& container, MountFields fields,
                                    std::string groupId, std::int64_t mountId,
                                    std::weak_ptr<ui::DialogRoute> route);

}  // namespace files
