// WebdavBrowserPage: the folders and files of one WebDAV mount, from its root path, and the
// download of a chosen file into the download folder.
//
//   auto* page = Gtk::make_managed<files::WebdavBrowserPage>(url, user, password, "/dav");
//
// Rows are created for the visible part only (ui::LazyList), so a folder of thousands of
// entries scrolls smoothly. Downloads stream into a hidden temporary file beside the target
// and are renamed when complete; progress is kept per entry path. The page's state lives in
// a shared model that listings and downloads keep alive, so an answer that comes after the
// page closed touches no widget. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/files/webdav_client.h"

namespace ui {
class LazyList;
}

namespace files {

inline constexpr const char* kWebdavConnecting = "连接中...";
inline constexpr const char* kWebdavEmpty = "文件列表为空";
inline constexpr const char* kWebdavTimedOut = "访问超时";
inline constexpr const char* kWebdavBack = "返回上一目录";
inline constexpr const char* kWebdavDownloadQuestion = "是否下载此文件?";

// The folder "返回上一目录" lists: none for "/" and "", "/" for a path without "/", else the
// path cut before its last "/" and after the "/" before that (/a/b/ -> /a/, /a/b -> /).
std::optional<std::string> webdavParentPath(const std::string& current);
// Whether the back row shows for the current path under the root path.
bool webdavBackRowShown(const std::string& current, const std::string& rootPath);

struct WebdavBrowserModel;

class WebdavBrowserPage : public Gtk::Box {
 public:
  WebdavBrowserPage(std::string webdavUrl, std::string userName, std::string password,
                    std::string rootPath);
  ~WebdavBrowserPage() override;

  // The operations of the page (the rows call them; public for tests).
  void listWebdavDirectory(const std::string& path);
  void openParentDirectory();
  void confirmWebdavDownload(const WebdavEntry& entry);

  const std::string& currentPath() const;
  const std::string& statusText() const;
  // The rows shown, in order (folders named "#..." left out).
  const std::vector<WebdavEntry>& shownEntries() const;
  // Progress of the entry at that path, 0..1; none when no download of it runs.
  std::optional<double> progressOf(const std::string& path) const;
  Gtk::Button& backRow() { return back_; }
  ui::LazyList& list() { return *list_; }
  Gtk::Label& statusLabel() { return status_; }

 private:
  class Rows;
  void refresh();

  std::shared_ptr<WebdavBrowserModel> model_;
  std::unique_ptr<Rows> rows_;
  Gtk::Button back_;
  Gtk::Stack stack_;
  Gtk::ScrolledWindow scrolled_;
  ui::LazyList* list_ = nullptr;
  Gtk::Label status_;
};

}  // namespace files
