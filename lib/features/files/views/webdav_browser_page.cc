/*
 * Browses a WebDAV server one directory at a time and downloads a tapped file once the user
 * agrees. The page draws from a shared model: a listing coroutine replaces the model's entries and
 * path and then asks for a rebuild, while a download updates progress by entry path and has just
 * that row redrawn. The coroutines are detached and hold the model themselves, so they can outlast
 * the page. For that reason the page's destructor clears the model's callbacks and cancels its
 * token.
 */
#include "features/files/views/webdav_browser_page.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include "app/toast/toast.h"
#include "core/async/cancel_token.h"
#include "core/log/log.h"
#include "features/files/chat_download.h"
#include "features/files/download_names.h"
#include "features/files/file_storage.h"
#include "features/files/views/progress_ring.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/format/file_size.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/palette.h"

namespace files {

namespace {

// Used both as each row's requested height and as the list's estimate for rows not yet built, so
// the two agree.
constexpr int kWebdavRowHeight = 56;
constexpr const char* kWebdavFallbackName = "download";
// Searched for in the error's message. If the client words a timeout differently,
// runWebdavListing() no longer recognises it and shows the general text.
constexpr const char* kWebdavTimedOutMark = "timed out";

// The palette goes unused: the rules refer to theme colours by @name.
std::string webdavBrowserCss(const ui::AppPalette&) {
  std::string css;
  css += ".webdav-browser { background-color: @dialogSurface; }\n";
  css += "button.webdav-back { padding: 8px 12px; border-bottom: 1px solid @borderLight; }\n";
  css += "button.webdav-row { padding: 6px 12px; border-radius: 0; }\n";
  css += ".webdav-row-title { font-size: 14px; color: @textPrimary; }\n";
  css += ".webdav-row-size { font-size: 12px; color: @textSecondary; }\n";
  css += ".webdav-row-done { color: @accent; }\n";
  css += ".webdav-status { font-size: 14px; color: @textSecondary; }\n";
  return css;
}

// A list row that can be bound again to another entry. Everything that depends on the entry is set
// in bind(); the constructor does only the fixed layout.
class WebdavRow : public Gtk::Button {
 public:
  WebdavRow() {
    set_relief(Gtk::RELIEF_NONE);
    get_style_context()->add_class("webdav-row");
    set_size_request(-1, kWebdavRowHeight);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    title_.get_style_context()->add_class("webdav-row-title");
    size_.set_xalign(0);
    size_.get_style_context()->add_class("webdav-row-size");
    texts_.pack_start(title_, Gtk::PACK_SHRINK);
    texts_.pack_start(size_, Gtk::PACK_SHRINK);
    texts_.set_valign(Gtk::ALIGN_CENTER);
    icon_.set_pixel_size(24);
    done_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    done_.get_style_context()->add_class("webdav-row-done");
    line_.pack_start(icon_, Gtk::PACK_SHRINK);
    line_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
    line_.pack_end(ring_, Gtk::PACK_SHRINK);
    line_.pack_end(done_, Gtk::PACK_SHRINK);
    add(line_);
    line_.show_all();
    // Passes the entry bound at the time of the click, so a reused row acts on what it currently
    // shows.
    signal_clicked().connect([this] {
      if (onTap) onTap(entry_);
    });
  }

  // Must set or hide every part, since the row may still carry the state of an earlier entry. A
  // directory hides the size label. No progress hides both marks at the right; a progress of 0.4
  // shows the ring at 0.4.
  void bind(const WebdavEntry& entry, std::optional<double> progress) {
    entry_ = entry;
    icon_.set_from_icon_name(entry.isDirectory ? "folder" : "text-x-generic",
                             Gtk::ICON_SIZE_LARGE_TOOLBAR);
    title_.set_text(entry.name);
    get_accessible()->set_name(entry.name);
    size_.set_visible(!entry.isDirectory);
    if (!entry.isDirectory) size_.set_text(" " + ui::formatFileSize(entry.size) + " ");
    const double value = progress.value_or(0);
    done_.set_visible(progress && value >= 1);
    ring_.set_visible(progress && value < 1);
    if (progress && value < 1) ring_.setValue(value);
  }

  std::function<void(const WebdavEntry&)> onTap;

 private:
  WebdavEntry entry_;
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label size_;
  Gtk::Image done_;
  ProgressRing ring_;
};

// Hides directories such as "#cache", while a file named "#cache" stays listed. The test for an
// empty name must precede front(), which is undefined on an empty string.
bool hiddenWebdavEntry(const WebdavEntry& entry) {
  return entry.isDirectory && !entry.name.empty() && entry.name.front() == '#';
}

}  // namespace

// State shared by the page and its coroutines through a shared_ptr. The page fills in the two
// callbacks, and both notify functions do nothing once those are cleared.
struct WebdavBrowserModel {
  WebdavBrowserModel(std::string url, std::string user, std::string pass, std::string root)
      : client(url, user, pass),
        address(std::move(url)),
        userName(std::move(user)),
        password(std::move(pass)),
        rootPath(std::move(root)) {}

  // Has to stay the first member. Members are initialised in declaration order, and the client
  // reads url, user and pass before the members below move from them.
  WebdavClient client;
  std::string address;
  std::string userName;
  std::string password;
  std::string rootPath;
  std::string currentPath;
  std::string status = kWebdavConnecting;
  std::vector<WebdavEntry> shown;
  std::map<std::string, double> progress;  // by entry path
  core::CancelToken alive;                  // cancelled when the page goes
  std::function<void()> changed;            // the page's rebuild; empty once it is gone
  std::function<void(const std::string& path)> progressChanged;

  void notify() {
    if (changed) changed();
  }
  void notifyProgress(const std::string& path) {
    if (progressChanged) progressChanged(path);
  }
};

namespace {

// The path is taken by value because the caller's string may belong to a row that is rebound while
// the request runs.
core::Task<void> runWebdavListing(std::shared_ptr<WebdavBrowserModel> model, std::string path) {
  try {
    auto listing = model->client.listDirectory(path, model->alive);
    std::vector<WebdavEntry> entries = co_await std::move(listing);
    std::erase_if(entries, hiddenWebdavEntry);
    // Entries and path change together and only after the request succeeds. A failed listing
    // leaves the previous directory on screen.
    model->shown = std::move(entries);
    model->currentPath = path;
    // Set even when entries were found; refresh() shows the status only while the list is empty.
    model->status = kWebdavEmpty;
  } catch (const core::Cancelled&) {
    // The page's destructor cancels the token after clearing the callbacks, so there is nothing
    // left to update.
    co_return;
  } catch (const std::exception& error) {
    const std::string text = error.what();
    // A timeout has its own text, any other error the same text as an empty directory. Either is
    // seen only if no entries are shown.
    model->status = text.find(kWebdavTimedOutMark) != std::string::npos ? kWebdavTimedOut
                                                                         : kWebdavEmpty;
  }
  model->notify();
}

// Every failure ends the same way for the user; the temporary file goes and the row loses
// its progress.
void failWebdavDownload(WebdavBrowserModel& model, const std::string& path, const std::string& why) {
  // The reason goes to the log alone; the user sees one fixed message. Erasing a path without
  // progress does nothing, so failures before the transfer starts can end here too. Removing the
  // temporary file is left to the caller.
  core::appLog("WebDAV下载失败: " + why);
  model.progress.erase(path);
  model.notifyProgress(path);
  app::showToast(kFileDownloadFailed);
}

// Downloads into a temporary file and gives it the final name only when complete, so an unfinished
// transfer never appears under that name. The model and the entry are the coroutine's own,
// independent of the row and the page.
core::Task<void> runWebdavDownload(std::shared_ptr<WebdavBrowserModel> model, WebdavEntry entry,
                                   std::optional<bool> confirmed) {
  // No answer counts the same as a refusal.
  if (!confirmed.value_or(false)) co_return;
  DownloadFolder folder(resolveDownloadDirectory());
  if (!folder.valid()) {
    failWebdavDownload(*model, entry.path, "no download folder");
    co_return;
  }
  // The server names the file: one component inside the download folder, nothing more.
  const std::string name = folder.freeName(safeDownloadName(entry.name, kWebdavFallbackName));
  std::string temporary;
  // Returns an open descriptor and fills in `temporary`; a negative value means no file was made,
  // so there is nothing to close or remove.
  const int fd = folder.createTemporary(name, temporary);
  if (fd < 0) {
    failWebdavDownload(*model, entry.path, "cannot create the file");
    co_return;
  }
  // An entry of 0 differs from no entry: it makes the row show an empty ring at once, before the
  // first bytes arrive.
  model->progress[entry.path] = 0;
  model->notifyProgress(entry.path);
  // The callback is handed to a client that lives inside the model, so it holds the model weakly
  // and cannot keep it alive by itself.
  std::weak_ptr<WebdavBrowserModel> weak = model;
  const std::string path = entry.path;
  // shownPercent lives in the callback between calls, which is why the lambda is mutable. Starting
  // at -1 lets the first report through.
  auto onProgress = [weak, path, shownPercent = -1](std::int64_t received,
                                                    std::int64_t total) mutable {
    auto m = weak.lock();
    // Without a known total there is no fraction to compute and the ring stays at 0; the check
    // also prevents a division by zero.
    if (!m || total <= 0) return;
    // The last report removes the progress, so the ring goes while the file is still to be
    // renamed.
    if (received >= total) {
      m->progress.erase(path);
      m->notifyProgress(path);
      return;
    }
    const double fraction = static_cast<double>(received) / static_cast<double>(total);
    // Stored on every report, even when no redraw follows, so a row bound in between, for example
    // while scrolling, gets the latest value. 25 of 100 bytes gives 0.25.
    m->progress[path] = fraction;
    // One rebuild per whole per cent: a large file reports thousands of chunks.
    if (wholePercent(fraction) != shownPercent) {
      shownPercent = wholePercent(fraction);
      m->notifyProgress(path);
    }
  };
  // Stays empty on success. The handlers just record a reason, so the one close below serves every
  // outcome and comes before the file is removed or published.
  std::string failure;
  try {
    auto read = model->client.readFileTo(entry.path, fd, onProgress, model->alive, entry.size);
    co_await std::move(read);
  } catch (const core::Cancelled&) {
    failure = "cancelled";
  } catch (const std::exception& error) {
    failure = error.what();
  }
  ::close(fd);
  if (!failure.empty()) {
    folder.remove(temporary);
    // A cancelled download ends quietly, without a message or a redraw, because the page is going
    // away.
    if (failure == "cancelled") {
      model->progress.erase(entry.path);
      co_return;
    }
    failWebdavDownload(*model, entry.path, failure);
    co_return;
  }
  // Returns the name actually given, or an empty string on failure. That name, not the requested
  // one, is used to open the file.
  const std::string published = folder.publish(temporary, name);
  model->progress.erase(entry.path);
  model->notifyProgress(entry.path);
  if (published.empty()) {
    folder.remove(temporary);
    failWebdavDownload(*model, entry.path, "cannot rename the file");
    co_return;
  }
  // Only documents and media open; programs and launchers are saved and left alone.
  openWithSystemApp(folder.pathOf(published));
}

// `context` serves only to open the dialog. After the answer the coroutine works with its own
// model and entry, and the download still checks the answer itself.
core::Task<void> confirmThenDownload(Gtk::Widget& context,
                                     std::shared_ptr<WebdavBrowserModel> model, WebdavEntry entry) {
  ui::ConfirmDialogOptions options;
  options.message = kWebdavDownloadQuestion;
  options.cancelText = "取消";
  auto question = ui::showConfirmDialog(context, "folder-download-symbolic", "提示", "确定", options);
  std::optional<bool> answer = co_await std::move(question);
  auto download = runWebdavDownload(std::move(model), std::move(entry), answer);
  co_await std::move(download);
}

}  // namespace

// Expects directory paths that end in a slash: for "/a/b/" the last slash is cut off, leaving
// "/a/b", and the text up to its last slash is "/a/". "/a/" gives "/", and "/" or an empty path
// has no parent.
std::optional<std::string> webdavParentPath(const std::string& current) {
  if (current.empty() || current == "/") return std::nullopt;
  const auto last = current.rfind('/');
  if (last == std::string::npos) return std::string("/");
  const std::string before = current.substr(0, last);
  const auto cut = before.rfind('/');
  return cut == std::string::npos ? std::string("/") : before.substr(0, cut + 1);
}

// With the root "/files" the row is hidden at "/files" and "/files/" and shown at "/files/a/". The
// root matches with or without the extra slash.
bool webdavBackRowShown(const std::string& current, const std::string& rootPath) {
  return !(current == "/" || current.empty() || current == rootPath || current == rootPath + "/");
}

// Adapts the model to the lazy list. It stores no entries of its own and reads the page's model on
// each call, so the list must be reset whenever the entries are replaced.
class WebdavBrowserPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(WebdavBrowserPage& page) : page_(page) {}
  int rowCount() const override { return static_cast<int>(page_.model_->shown.size()); }
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<WebdavRow>();
    row->onTap = [this](const WebdavEntry& entry) {
      if (entry.isDirectory) {
        page_.listWebdavDirectory(entry.path);
      } else {
        page_.confirmWebdavDownload(entry);
      }
    };
    return row;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const WebdavEntry& entry = page_.model_->shown.at(static_cast<std::size_t>(index));
    // The cast is valid because createRow() makes no other kind of row.
    static_cast<WebdavRow&>(row).bind(entry, page_.progressOf(entry.path));
  }
  // The path identifies an entry, the same key the progress map uses.
  std::string rowKey(int index) const override {
    return page_.model_->shown.at(static_cast<std::size_t>(index)).path;
  }

 private:
  WebdavBrowserPage& page_;
};

// Rows only stores the page reference here, so passing *this before construction is finished does
// no harm.
WebdavBrowserPage::WebdavBrowserPage(std::string webdavUrl, std::string userName,
                                     std::string password, std::string rootPath)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      model_(std::make_shared<WebdavBrowserModel>(std::move(webdavUrl), std::move(userName),
                                                  std::move(password), std::move(rootPath))),
      rows_(std::make_unique<Rows>(*this)) {
  ui::ensureKitCss("files-webdav-browser", webdavBrowserCss);
  get_style_context()->add_class("webdav-browser");

  auto* backLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  backLine->pack_start(*arrow, Gtk::PACK_SHRINK);
  backLine->pack_start(*Gtk::make_managed<Gtk::Label>(kWebdavBack), Gtk::PACK_SHRINK);
  back_.add(*backLine);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.get_style_context()->add_class("webdav-back");
  back_.get_accessible()->set_name(kWebdavBack);
  back_.signal_clicked().connect([this] { openParentDirectory(); });
  pack_start(back_, Gtk::PACK_SHRINK);

  list_ = Gtk::make_managed<ui::LazyList>(
      *rows_, ui::LazyList::Options{.estimatedRowHeight = kWebdavRowHeight});
  scrolled_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled_.add(*list_);
  status_.get_style_context()->add_class("webdav-status");
  status_.set_halign(Gtk::ALIGN_CENTER);
  status_.set_valign(Gtk::ALIGN_CENTER);
  stack_.add(scrolled_, "list");
  stack_.add(status_, "status");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // Reset comes with the new entries, since every row may have changed; refresh() then picks the
  // list or the status text. Both callbacks capture `this` and are cleared in the destructor.
  model_->changed = [this] {
    list_->reset();
    refresh();
  };
  // Redraws a single row. If the path is not in the directory on screen nothing happens, but its
  // progress stays in the model and shows when the user returns there.
  model_->progressChanged = [this](const std::string& path) {
    const auto& shown = model_->shown;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].path == path) {
        list_->changed(static_cast<int>(i), 1);
        break;
      }
    }
  };
  // openWebdavClient: start at the root path.
  model_->currentPath = model_->rootPath;
  // Shows the connecting text, as no entries exist yet, and hides the back row because the current
  // path is the root.
  refresh();
  listWebdavDirectory(model_->rootPath);
}

// The callbacks go first because they point at this page, while coroutines may keep the model. Any
// that resumes during or after the cancel then finds nothing to call.
WebdavBrowserPage::~WebdavBrowserPage() {
  model_->changed = nullptr;
  model_->progressChanged = nullptr;
  model_->alive.cancel("页面销毁");
}

// The status text is updated even while the list covers it, ready for when the list becomes empty.
void WebdavBrowserPage::refresh() {
  back_.set_visible(webdavBackRowShown(model_->currentPath, model_->rootPath));
  status_.set_text(model_->status);
  stack_.set_visible_child(model_->shown.empty() ? static_cast<Gtk::Widget&>(status_)
                                                 : static_cast<Gtk::Widget&>(scrolled_));
}

// Nobody awaits the task, so it handles its own errors. The current path changes only when the
// listing arrives.
void WebdavBrowserPage::listWebdavDirectory(const std::string& path) {
  runWebdavListing(model_, path).detach();
}

void WebdavBrowserPage::openParentDirectory() {
  // At "/" or with an empty path there is no parent and the press does nothing.
  if (auto parent = webdavParentPath(model_->currentPath)) listWebdavDirectory(*parent);
}

void WebdavBrowserPage::confirmWebdavDownload(const WebdavEntry& entry) {
  confirmThenDownload(*this, model_, entry).detach();
}

// These return references into the model; a later listing changes what they refer to, so copy the
// value to keep it.
const std::string& WebdavBrowserPage::currentPath() const { return model_->currentPath; }
const std::string& WebdavBrowserPage::statusText() const { return model_->status; }
const std::vector<WebdavEntry>& WebdavBrowserPage::shownEntries() const { return model_->shown; }

// No value means no download is running for the path, which the row treats differently from a
// progress of 0.
std::optional<double> WebdavBrowserPage::progressOf(const std::string& path) const {
  const auto found = model_->progress.find(path);
  if (found == model_->progress.end()) return std::nullopt;
  return found->second;
}

}  // namespace files
