/*
 * Builds the group cloud disk dialog: a tab view with the folder's items, a WebDAV browser per
 * mount and the mounts panel. ChatDiskPage follows the current chat and throws its tab view away
 * and builds a new one when the chat or its mounts change. DiskTab listens to the list, usage,
 * upload and download providers and repaints from their state, so loads and transfers reach the
 * screen through the container, not through return values. Row clicks and menu entries go from
 * DiskRow through Rows to DiskTab, which starts detached tasks or opens a further dialog for a
 * subfolder.
 */
#include "features/files/views/disk_page.h"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <map>

#include "app/menus/context_menu_region.h"
#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/conversations/current_chat.h"
#include "features/files/disk_api.h"
#include "features/files/disk_transfer.h"
#include "features/files/download_controller.h"
#include "features/files/views/progress_ring.h"
#include "features/files/views/webdav_browser_page.h"
#include "features/files/views/webdav_mounts_panel.h"
#include "features/files/webdav_mounts.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/format/dates.h"
#include "ui/format/file_size.h"
#include "ui/lists/lazy_list.h"

namespace files {

namespace {

// Serves both as the minimum height a DiskRow requests and as the height LazyList assumes for rows
// it has not measured, so the two stay in step.
constexpr int kDiskRowHeight = 60;
constexpr int kDiskRingSize = 34;
constexpr int kDiskRowIconSize = 32;
constexpr int kDiskEmptyIconSize = 72;
// Zero alpha: a subfolder's dialog lies over its parent level without darkening it again. The
// first level passes no colour and keeps the default barrier.
constexpr ui::Argb kSubFolderBarrier = 0x00000000;

// The palette argument is unused because colours are written as named references such as @accent,
// which GTK resolves from the loaded style sheet.
std::string diskPageCss(const ui::AppPalette&) {
  std::string css;
  css += ".disk-page { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".disk-tab { padding: 12px 16px; }\n";
  css +=
      "button.disk-action { border: 1px solid @accent; border-radius: 6px; padding: 4px 12px;"
      " background-image: none; background-color: transparent; box-shadow: none; }\n";
  css +=
      "button.disk-back { background-image: none; background-color: transparent; border: none;"
      " box-shadow: none; }\n";
  css += "button.disk-back image { color: @textPrimary; }\n";
  css += "button.disk-action label { color: @accent; font-size: 13px; }\n";
  css += "button.disk-row { padding: 6px 8px; border-radius: 6px; }\n";
  css += ".disk-row-icon { color: @accent; }\n";
  css += ".disk-row-title { font-size: 14px; color: @textPrimary; }\n";
  css += ".disk-row-subtitle { font-size: 12px; color: @textSecondary; }\n";
  css += ".disk-row-done { color: #34c759; }\n";
  css +=
      ".disk-row-stop { background-color: rgba(0,0,0,0.55); border-radius: 50%; color: #ffffff;"
      " padding: 2px; }\n";
  css += ".disk-empty { font-size: 14px; color: @textSecondary; }\n";
  css += ".disk-empty-icon { color: @textSecondary; }\n";
  css += ".disk-usage { font-size: 12px; color: @textSecondary; }\n";
  css += ".disk-uploads { font-size: 12px; color: @accent; }\n";
  return css;
}

// The row's subtitle: who and when, and a file's size.
std::string subtitleOf(const DiskItem& item) {
  const std::string who = diskItemText(item, "uploadByName");
  const std::string when = ui::formatShortDate(diskItemInt(item, "uploadTime"));
  if (diskItemInt(item, "objectType") == kDiskFile) {
    return who + " 上传于 " + when + "  " + ui::formatFileSize(diskItemInt(item, "fileSize")) + " ";
  }
  return who + " 创建于 " + when;
}

// Returns the button it was given, so that styling and packing fit in one expression in the
// DiskTab constructor.
Gtk::Button* outlined(Gtk::Button& button, const char* text) {
  button.set_label(text);
  button.get_style_context()->add_class("disk-action");
  return &button;
}

// One line of the list, reusable for any item: the constructor builds the widgets once and bind()
// fills them. The whole line sits inside a single button, tap_, and the context menu comes from
// the base class. The row decides nothing itself and hands its current item to onTap or onEntry.
class DiskRow : public app::ContextMenuRegion {
 public:
  DiskRow() {
    set_size_request(-1, kDiskRowHeight);
    tap_.set_relief(Gtk::RELIEF_NONE);
    tap_.get_style_context()->add_class("disk-row");
    icon_.set_pixel_size(kDiskRowIconSize);
    icon_.get_style_context()->add_class("disk-row-icon");
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_single_line_mode(true);
    title_.get_style_context()->add_class("disk-row-title");
    subtitle_.set_xalign(0);
    subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
    subtitle_.get_style_context()->add_class("disk-row-subtitle");
    texts_.pack_start(title_, Gtk::PACK_SHRINK);
    texts_.pack_start(subtitle_, Gtk::PACK_SHRINK);
    texts_.set_valign(Gtk::ALIGN_CENTER);
    done_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    done_.get_style_context()->add_class("disk-row-done");
    // The stop sign is an image inside tap_, not a button of its own, so a click on it arrives as
    // an ordinary row tap.
    stop_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
    stop_.get_style_context()->add_class("disk-row-stop");
    stop_.set_valign(Gtk::ALIGN_CENTER);
    ring_.set_valign(Gtk::ALIGN_CENTER);
    line_.pack_start(icon_, Gtk::PACK_SHRINK);
    line_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
    // pack_end fills from the right edge inwards: the stop sign is outermost, then the ring, then
    // the tick.
    line_.pack_end(stop_, Gtk::PACK_SHRINK);
    line_.pack_end(ring_, Gtk::PACK_SHRINK);
    line_.pack_end(done_, Gtk::PACK_SHRINK);
    tap_.add(line_);
    add(tap_);
    // Must run before bind(), because show_all() also shows the tick, ring and stop sign, which
    // showProgress() then hides as needed.
    tap_.show_all();
    setItems({app::ContextMenuItem::entry(kDiskRename), app::ContextMenuItem::entry(kDiskRemove)});
    tap_.signal_clicked().connect([this] {
      if (onTap) onTap(item_);
    });
    // The entry is identified by its title text alone. A missing title becomes "", which
    // DiskTab::onMenuEntry() ignores.
    onItemSelected = [this](const app::ContextMenuItem& entry) {
      if (onEntry) onEntry(item_, entry.title.value_or(""));
    };
  }

  void bind(const DiskItem& item, double progress) {
    // The row keeps its own item, so the click handlers, connected once in the constructor, act on
    // whatever was bound last.
    item_ = item;
    const bool folder = diskItemInt(item, "objectType") == kDiskFolder;
    // The pixel size set in the constructor takes priority over ICON_SIZE_DIALOG, so the icon is
    // drawn at 32 pixels.
    icon_.set_from_icon_name(folder ? "folder" : "text-x-generic", Gtk::ICON_SIZE_DIALOG);
    const std::string name = diskItemText(item, "name");
    title_.set_text(name);
    tap_.get_accessible()->set_name(name);
    subtitle_.set_text(subtitleOf(item));
    showProgress(progress);
  }

  // Three states: 0 or less shows nothing, a value strictly between 0 and 1 shows the ring and
  // stop sign, and 1 or more shows the tick. For example 0.4 gives a ring at 0.4, and 1.0 swaps it
  // for the tick.
  void showProgress(double progress) {
    done_.set_visible(progress >= 1);
    const bool running = progress > 0 && progress < 1;
    ring_.set_visible(running);
    stop_.set_visible(running);
    if (running) ring_.setValue(progress);
  }

  Gtk::Button& tap() { return tap_; }
  ProgressRing& ring() { return ring_; }
  Gtk::Image& done() { return done_; }
  Gtk::Label& subtitle() { return subtitle_; }

  std::function<void(const DiskItem&)> onTap;
  std::function<void(const DiskItem&, const std::string&)> onEntry;

 private:
  DiskItem item_;
  Gtk::Button tap_;
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Image done_;
  ProgressRing ring_{kDiskRingSize};
  Gtk::Image stop_;
};

// An id without an entry counts as 0, which showProgress() draws as no transfer at all.
double progressOf(const DiskDownloadProgress& progress, std::int64_t id) {
  const auto found = progress.find(id);
  return found == progress.end() ? 0 : found->second;
}

}  // namespace

// The list's data source. It holds its own copy of the items plus an index by id, so that a
// progress change finds its row without a scan. Being nested in DiskTab, it may read the private
// shownProgress_ when binding. LazyList is not told of changes from here: whoever calls setItems()
// must reset the list afterwards, as showItems() does.
class DiskTab::Rows : public ui::LazyListModel {
 public:
  explicit Rows(DiskTab& tab) : tab_(tab) {}

  void setItems(std::vector<DiskItem> items) {
    items_ = std::move(items);
    indexById_.clear();
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
      // Items with id 0 get no index entry, so indexOf(0) is -1. If an id occurs twice, the later
      // row wins.
      if (const std::int64_t id = diskItemInt(items_[i], "id")) indexById_[id] = i;
    }
  }
  int indexOf(std::int64_t id) const {
    const auto found = indexById_.find(id);
    return found == indexById_.end() ? -1 : found->second;
  }

  int rowCount() const override { return static_cast<int>(items_.size()); }
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<DiskRow>();
    row->onTap = [this](const DiskItem& item) { tab_.onRowTap(item); };
    row->onEntry = [this](const DiskItem& item, const std::string& title) {
      tab_.onMenuEntry(item, title);
    };
    return row;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const DiskItem& item = items_.at(index);
    // The cast relies on createRow() returning nothing but DiskRow. Progress is read at binding
    // time, so a row that scrolls into view during a download starts with the right ring.
    static_cast<DiskRow&>(row).bind(item, progressOf(tab_.shownProgress_, diskItemInt(item, "id")));
  }
  std::string rowKey(int index) const override {
    return std::to_string(diskItemInt(items_.at(index), "id"));
  }

 private:
  DiskTab& tab_;
  std::vector<DiskItem> items_;
  std::map<std::int64_t, int> indexById_;
};

DiskTab::DiskTab(core::Container& container, ChatDiskPage& page, DiskFolder folder)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      container_(container),
      page_(page),
      folder_(std::move(folder)),
      rows_(std::make_unique<Rows>(*this)),
      folderName_(Gtk::EntryBuffer::create()) {
  get_style_context()->add_class("disk-tab");
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_tooltip_text("返回");
  back_.get_style_context()->add_class("disk-back");
  back_.signal_clicked().connect([this] { page_.close(); });
  bar->pack_start(back_, Gtk::PACK_SHRINK);
  bar->pack_start(*outlined(upload_, kDiskUpload), Gtk::PACK_SHRINK);
  bar->pack_start(*outlined(create_, kDiskCreateFolder), Gtk::PACK_SHRINK);
  upload_.signal_clicked().connect([this] { upload(); });
  create_.signal_clicked().connect([this] { createFolder(); });
  pack_start(*bar, Gtk::PACK_SHRINK);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("text-x-generic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(kDiskEmptyIconSize);
  icon->get_style_context()->add_class("disk-empty-icon");
  empty_.set_text(kDiskEmpty);
  empty_.get_style_context()->add_class("disk-empty");
  emptyBox_.set_valign(Gtk::ALIGN_CENTER);
  emptyBox_.pack_start(*icon, Gtk::PACK_SHRINK);
  emptyBox_.pack_start(empty_, Gtk::PACK_SHRINK);
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The list keeps working on *rows_, which is why rows_ is already created in the initializer
  // list.
  list_ = Gtk::make_managed<ui::LazyList>(
      *rows_, ui::LazyList::Options{.estimatedRowHeight = kDiskRowHeight});
  scrolled->add(*list_);
  stack_.add(emptyBox_, "empty");
  stack_.add(*scrolled, "list");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  uploads_.set_xalign(0);
  uploads_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  uploads_.get_style_context()->add_class("disk-uploads");
  usage_.set_xalign(0);
  usage_.get_style_context()->add_class("disk-usage");
  pack_start(uploads_, Gtk::PACK_SHRINK);
  pack_start(usage_, Gtk::PACK_SHRINK);
  // Has to come before the first showItems(): a Gtk::Stack does not switch to a child that is
  // hidden. It also has to precede showUploads(), which hides its label when nothing is uploading.
  show_all();

  // The list and the uploads are kept per chat and folder, the usage per chat. Download progress
  // has no key and covers downloads from other folders too, whose ids showProgress() skips.
  const std::string key = diskListKey(folder_.chatId, folder_.folderId);
  auto list = container_.get(diskFileListProvider, key);
  auto usage = container_.get(diskUsageProvider, folder_.chatId);
  auto progress = container_.get(diskDownloadProgressProvider);
  shownProgress_ = progress->get();
  listSub_ = list->listen([this](const std::vector<DiskItem>&) { showItems(); });
  usageSub_ = usage->listen([this](const std::int64_t&) { showUsage(); });
  progressSub_ = progress->listen([this](const DiskDownloadProgress& now) {
    // shownProgress_ is replaced before the rows are refreshed, so a row bound from now on uses
    // the new values, while the old map remains available for the comparison.
    const DiskDownloadProgress before = std::exchange(shownProgress_, now);
    showProgress(before, now);
  });
  uploadsSub_ =
      container_.get(diskUploadsProvider, key)->listen([this](const std::vector<DiskUploadEntry>&) {
        showUploads();
      });
  // Paints whatever the providers already hold. The loads start last, when the listeners are in
  // place to receive their results.
  showItems();
  showUsage();
  showUploads();
  list->startLoad(folder_);
  usage->startLoad(folder_.chatId, folder_.chatType);
}

// Defined here because Rows is an incomplete type in the header, and unique_ptr needs the full
// type to delete it.
DiskTab::~DiskTab() = default;

bool DiskTab::showsEmpty() const { return stack_.get_visible_child_name() == "empty"; }

// Copies the provider's items into Rows, then resets the list so it drops rows laid out for the
// old data. That order matters, since the list asks Rows for its count and keys.
void DiskTab::showItems() {
  const auto& items =
      container_.get(diskFileListProvider, diskListKey(folder_.chatId, folder_.folderId))->state();
  rows_->setItems(items);
  list_->reset();
  stack_.set_visible_child(items.empty() ? "empty" : "list");
}

// The total depends on the page's limits, and those depend on the owner's membership, so
// ChatDiskPage::applyOwnerVip() calls this again when the membership changes.
void DiskTab::showUsage() {
  const std::int64_t used = container_.get(diskUsageProvider, folder_.chatId)->state();
  usage_.set_text(diskUsageLine(used, page_.limits().totalMb));
}

void DiskTab::showUploads() {
  const auto& uploads =
      container_.get(diskUploadsProvider, diskListKey(folder_.chatId, folder_.folderId))->state();
  uploads_.set_visible(!uploads.empty());
  if (uploads.empty()) return;
  const DiskUploadEntry& first = uploads.front();
  std::string text =
      "正在上传 " + first.name + "  " + std::to_string(wholePercent(first.progress)) + "%";
  // The count includes the file already named: three running uploads show the first one's name and
  // percentage followed by "等3个文件".
  if (uploads.size() > 1) text += "  等" + std::to_string(uploads.size()) + "个文件";
  uploads_.set_text(text);
}

// Touches just the rows whose id is in either map and does not rebuild the list. Going through the
// old map first also catches finished or cancelled entries that have vanished, which fall back to
// 0. With before {7: 0.4} and now {7: 0.6, 9: 0.1}, row 7 is refreshed by the first loop and row 9
// by the second.
void DiskTab::showProgress(const DiskDownloadProgress& before, const DiskDownloadProgress& now) {
  auto refresh = [this, &now](std::int64_t id) {
    const int index = rows_->indexOf(id);
    if (index < 0) return;
    // A row outside the visible part may have no widget. It needs no update, as bindRow() reads
    // the current progress when it is created.
    if (auto* row = dynamic_cast<DiskRow*>(list_->rowWidget(index))) {
      row->showProgress(progressOf(now, id));
    }
  };
  for (const auto& [id, value] : before) refresh(id);
  for (const auto& [id, value] : now) {
    if (!before.contains(id)) refresh(id);
  }
}

void DiskTab::createFolder() {
  // The buffer is shared by all uses of this dialog in the tab, so it is cleared first; otherwise
  // the previous name would reappear.
  folderName_->set_text("");
  core::Container& container = container_;
  const DiskFolder folder = folder_;
  auto controller = folderName_;
  ui::NameInputDialog::show(
      *this,
      [&container, folder, controller] {
        createFolderIn(container, folder, controller->get_text()).detach();
      },
      kDiskFolderTitle, "", folderName_);
}

void DiskTab::upload() {
  core::Container& container = container_;
  const DiskFolder folder = folder_;
  const DiskLimits limits = page_.limits();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // The coroutine takes its inputs as parameters because those are copied into its frame, whereas
  // captures would live in the local lambda object, which is gone once upload() returns.
  auto run = [](core::Container& c, DiskFolder f, DiskLimits l,
                GtkWindow* parent) -> core::Task<void> {
    // Remembered before the wait: if the user signs out or switches account while the file chooser
    // is open, the chosen files are dropped and not uploaded in the next session.
    const std::int64_t generation = core::sessionGeneration;
    auto picking = pickAnyFile(parent);
    std::vector<PickedFile> picked = co_await std::move(picking);
    if (picked.empty() || !core::isSessionCurrent(generation)) co_return;
    // Read after the chooser closes, so the quota check gets the usage as it stands then, not as
    // it was at the click.
    const std::int64_t used = c.get(diskUsageProvider, f.chatId)->state();
    co_await uploadToDisk(c, std::move(picked), std::move(f), l, used);
  };
  run(container, folder, limits, window ? window->gobj() : nullptr).detach();
}

void DiskTab::onMenuEntry(const DiskItem& item, const std::string& title) {
  if (title != kDiskRename && title != kDiskRemove) return;
  // The right is checked before either dialog opens, so a user without it sees the toast straight
  // away.
  if (!canEditDiskItem(container_, folder_.chatId, folder_.chatType, item)) {
    app::showToast(kDiskNoRight);
    return;
  }
  core::Container& container = container_;
  const DiskFolder folder = folder_;
  if (title == kDiskRename) {
    // A fresh buffer per rename, unlike createFolder(). The current name is passed as the initial
    // text.
    auto controller = Gtk::EntryBuffer::create();
    ui::NameInputDialog::show(
        *this,
        [&container, folder, item, controller] {
          renameItemIn(container, folder, item, controller->get_text()).detach();
        },
        kDiskRenameTitle, diskItemText(item, "name"), controller);
    return;
  }
  ui::ItemConfirmDialog::show(
      *this, diskItemText(item, "name"), kDiskRemoveAction,
      [&container, folder, item] { removeItemFrom(container, folder, item).detach(); });
}

void DiskTab::onRowTap(const DiskItem& item) { onDiskItemTap(page_, *this, item); }

ChatDiskPage::ChatDiskPage(core::Container& container, std::int64_t folderId,
                           ui::DialogRoute* route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      folderId_(folderId),
      route_(route) {
  ui::ensureKitCss("files-disk-page", diskPageCss);
  get_style_context()->add_class("disk-page");
  set_size_request(kDiskPageWidth, kDiskPageHeight);
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow& row) {
                   // The current chat's row also changes for reasons other than a switch;
                   // comparing ids keeps those from rebuilding the tabs. No row counts as the
                   // empty id.
                   if ((row ? row->chatId : std::string()) != chatId_) rebuild();
                 });
  rebuild();
}

// Destroying alive_ expires the weak pointer held by a membership query still on its way, which
// then leaves the page alone.
ChatDiskPage::~ChatDiskPage() = default;

DiskLimits ChatDiskPage::limits() const {
  return diskLimits(core::currentUser.isvip() == 1, ownerIsVip_ == 1);
}

// An answer without a usable value, or with the value already held, ends here without a repaint.
void ChatDiskPage::applyOwnerVip(const std::string& answer) {
  const std::optional<int> vip = ownerVipOfAnswer(answer);
  if (!vip || *vip == ownerIsVip_) return;
  ownerIsVip_ = *vip;
  if (DiskTab* tab = diskTab()) tab->showUsage();
}

void ChatDiskPage::close() {
  if (route_) route_->pop();
}

// Relies on rebuild() adding the disk tab first, at index 0. Gives null without a chat, or when
// that view is not a DiskTab.
DiskTab* ChatDiskPage::diskTab() const {
  return tabs_ ? dynamic_cast<DiskTab*>(tabs_->view(0)) : nullptr;
}

// Replaces the whole tab view. It runs from the constructor, from a change of chat and from a
// change of the group's mounts, and asks for the owner's membership again whenever there is a
// chat.
void ChatDiskPage::rebuild() {
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  const std::string chatId = chat ? chat->chatId : std::string();
  // The mounts subscription moves only when the chat differs. When rebuild() is called by that
  // very subscription, the ids are equal and it is left untouched while it is notifying.
  if (chatId != chatId_) {
    chatId_ = chatId;
    mountsSub_ = {};
    if (!chatId_.empty()) {
      mountsSub_ = container_.get(groupMountsProvider, chatId_)
                       ->listen([this](const std::vector<MountSetting>&) { rebuild(); });
    }
  }
  // Read before the old view is discarded below, since the index is lost with it.
  const int selected = tabs_ ? tabs_->selectedIndex() : 0;
  if (tabs_) {
    ui::discardChild(*this, *tabs_);
    tabs_ = nullptr;
  }
  if (chatId_.empty()) return;

  const DiskFolder folder{chatId_, static_cast<int>(chat->chatType), folderId_};
  // No captures here either: the lambda is a temporary that dies at the end of this statement,
  // while the coroutine goes on waiting with its own copies of the parameters.
  [](std::weak_ptr<bool> alive, ChatDiskPage* self, std::string groupId) -> core::Task<void> {
    auto asking = checkGroupOwnerVip(groupId);
    const std::string answer = co_await std::move(asking);
    // The page is still there and still shows that group.
    if (alive.lock() && self->chatId() == groupId) self->applyOwnerVip(answer);
  }(alive_, this, chatId_)
                                                                                .detach();

  std::vector<ui::TabBarView::Tab> tabs;
  tabs.push_back({kDiskTabTitle, [this, folder] {
                    return Gtk::make_managed<DiskTab>(container_, *this, folder);
                  }});
  for (const MountSetting& mount : container_.get(groupMountsProvider, chatId_)->state()) {
    auto text = [&mount](const char* key) {
      const auto found = mount.find(key);
      return found != mount.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    // The strings are copied into the builder at once, because mount refers to the provider's
    // state, which may have changed by the time the tab is first built.
    tabs.push_back(
        {text("mountName"), [url = text("webdavUrl"), user = text("webdavUserName"),
                             password = text("webdavPassword"), root = text("webdavRootPath")] {
           return Gtk::make_managed<WebdavBrowserPage>(url, user, password, root);
         }});
  }
  tabs.push_back({kMountsTabTitle, [this] {
                    auto* panel = Gtk::make_managed<WebdavMountsPanel>(container_, chatId_);
                    panel->set_size_request(-1, -1);  // the dialog gives it its size
                    return panel;
                  }});
  // Counted before the vector is moved into the view.
  const int count = static_cast<int>(tabs.size());
  // Rebuilt for the same chat: stay on the tab shown when it is still there, else the disk.
  tabs_ = Gtk::make_managed<ui::TabBarView>(std::move(tabs), 0);  // the disk tab loads
  // With two mounts there are four tabs, so index 3 is kept. If one mount is gone there are three,
  // 3 < 3 fails, and the disk tab stays selected.
  if (selected > 0 && selected < count) tabs_->select(selected);
  pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);
  tabs_->show_all();
}

// The page subscribes to the mounts and rebuilds when they arrive, so the dialog opens without
// waiting for them. chatId selects whose mounts are loaded; the page itself shows the current
// chat. Folder id 0 is the root.
std::shared_ptr<ui::DialogRoute> openChatCloudDisk(Gtk::Widget& context, core::Container& container,
                                                   const std::string& chatId) {
  startGroupMountsLoad(container, chatId);
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) {
        return Gtk::make_managed<ChatDiskPage>(container, 0, &route);
      },
      {.barrierDismissible = true, .maxWidth = kDiskPageWidth, .maxHeight = kDiskPageHeight});
}

void onDiskItemTap(ChatDiskPage& page, Gtk::Widget& context, const DiskItem& item) {
  const std::int64_t type = diskItemInt(item, "objectType");
  if (type == kDiskFolder) {
    const std::int64_t id = diskItemInt(item, "id");
    // Id 0 stands for the root folder, so a folder item without a real id would otherwise open the
    // root again as if it were a subfolder.
    if (id == 0) return;
    core::Container& container = page.container();
    ui::pushDialog(context,
                   [&container, id](ui::DialogRoute& route) {
                     return Gtk::make_managed<ChatDiskPage>(container, id, &route);
                   },
                   {.barrierDismissible = true,
                    .barrierColor = kSubFolderBarrier,
                    .maxWidth = kDiskPageWidth,
                    .maxHeight = kDiskPageHeight});
    return;
  }
  if (type == kDiskFile) onDiskFileTap(page.container(), context, item);
}

}  // namespace files
