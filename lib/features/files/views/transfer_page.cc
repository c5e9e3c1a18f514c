/*
 * Builds one scrolling column of sections and keeps it in step with the state holders and two
 * progress streams. The constructor lays out the sections, asks for the service, subscribes, fills
 * the sections once and then calls openTransferPage. Holder changes go to showFriend, showDevices,
 * showQueue or showFinished, which add and delete widgets. Stream values take a lighter path:
 * onStreamValue stores them in the rows, and scheduleRefresh has a frame tick show them. Transfer
 * work runs as tasks owned by tasks_, and callbacks that may come late test alive_ before they
 * touch the page.
 */
#include "features/files/views/transfer_page.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <exception>
#include <stdexcept>

#include "app/home/home_registry.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/files/progress_stream.h"
#include "features/files/transfer_page_logic.h"
#include "features/files/transfer_service.h"
#include "features/files/views/select_friend_dialog.h"
#include "features/files/views/transfer_page_rows.h"

namespace files {

namespace {

constexpr int kSectionSpacing = 10;
constexpr int kRowSpacing = 8;
// The shown values of the file in transit change at most this often (and once a frame).
constexpr std::int64_t kRefreshIntervalUs = 50000;

void clearBox(Gtk::Box& box) {
  // get_children returns a separate vector, so removing children does not disturb the loop.
  for (Gtk::Widget* child : box.get_children()) {
    box.remove(*child);
    // Built with make_managed: removed from its parent, nothing else holds it.
    delete child;
  }
}

GtkWindow* windowOf(Gtk::Widget& widget) {
  auto* top = widget.get_toplevel();
  // get_toplevel returns the topmost ancestor even when that is no window, as for a page not yet
  // placed in one; such a case gives null.
  return top && top->get_is_toplevel() ? GTK_WINDOW(top->gobj()) : nullptr;
}

Gtk::Button* headerButton(const std::string& label, const char* icon, bool iconAfter,
                          std::function<void()> onPressed) {
  auto* button = transferTextButton(label, std::move(onPressed));
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  // Without this, the desktop's settings may hide the icon of a button that also has a label.
  button->set_always_show_image(true);
  button->set_image_position(iconAfter ? Gtk::POS_RIGHT : Gtk::POS_LEFT);
  return button;
}

}  // namespace

FileTransferPage::FileTransferPage(core::Container& container, FileTransferService* service)
    : container_(container), service_(service) {
  addTransferPageCss();
  get_style_context()->add_class("transfer-page");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
  content_->get_style_context()->add_class("transfer-content");
  add(*content_);

  // section appends to content_, so the order of these calls is the order on the page. The devices
  // get no plain title because their header row carries it.
  friend_ = section(kFriendSection);
  devices_ = section(nullptr);
  sendQueue_.sending = true;
  sendQueue_.box = section(kSendQueueSection);
  sent_ = section(kSentSection);
  receiveQueue_.box = section(kReceiveQueueSection);
  received_ = section(kReceivedSection);

  // The devices' header: its title with the refresh, then the page's two actions.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  header->pack_start(*transferSectionTitle(kDevicesSection), Gtk::PACK_SHRINK);
  auto* refresh = Gtk::make_managed<Gtk::Button>();
  refresh->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refresh->set_relief(Gtk::RELIEF_NONE);
  refresh->set_tooltip_text("刷新");
  refresh->get_style_context()->add_class("transfer-primary-icon");
  refresh->signal_clicked().connect(
      [this] { container_.get(transferDevicesProvider)->startBuildDeviceTargets(); });
  header->pack_start(*refresh, Gtk::PACK_SHRINK);
  // pack_end fills from the right: this button ends up outermost and the usage notes to its left.
  header->pack_end(*headerButton(kSendToFriend, "document-send-symbolic", false,
                                 [this] { chooseFriend(); }),
                   Gtk::PACK_SHRINK);
  header->pack_end(*headerButton(kUsageNotes, "help-about-symbolic", true,
                                 [this] { showUsageNotes(*this); }),
                   Gtk::PACK_SHRINK);
  devices_->pack_start(*header, Gtk::PACK_SHRINK);
  deviceRows_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRowSpacing);
  devices_->pack_start(*deviceRows_, Gtk::PACK_SHRINK);
  // The rows get a box of their own below the title, so showQueue can treat a child's position in
  // it as its index in the queue.
  for (QueueSection* queue : {&sendQueue_, &receiveQueue_}) {
    queue->list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRowSpacing);
    queue->box->pack_start(*queue->list, Gtk::PACK_SHRINK);
  }
  show_all();

  // Before the first refresh the service must own the sessions the devices go to.
  this->service();
  auto friendHolder = container_.get(transferFriendProvider);
  auto devices = container_.get(transferDevicesProvider);
  auto sendQueue = container_.get(sendQueueProvider);
  auto sentList = container_.get(sentListProvider);
  auto receiveQueue = container_.get(receiveQueueProvider);
  auto receivedList = container_.get(receivedListProvider);
  // The listeners capture a bare this; they are valid because the destructor drops the
  // subscriptions first.
  subscriptions_.push_back(friendHolder->listen([this](const FriendConnectionState&) { showFriend(); }));
  subscriptions_.push_back(devices->listen([this](const TransferDeviceList&) { showDevices(); }));
  subscriptions_.push_back(
      sendQueue->listen([this](const TransferQueue& q) { showQueue(sendQueue_, q); }));
  subscriptions_.push_back(
      sentList->listen([this](const TransferQueue& l) { showFinished(*sent_, l, true); }));
  subscriptions_.push_back(
      receiveQueue->listen([this](const TransferQueue& q) { showQueue(receiveQueue_, q); }));
  subscriptions_.push_back(
      receivedList->listen([this](const TransferQueue& l) { showFinished(*received_, l, false); }));
  subscriptions_.push_back(
      sendProgressStream().listen([this](double v) { onStreamValue(sendQueue_, v); }));
  subscriptions_.push_back(
      receiveProgressStream().listen([this](double v) { onStreamValue(receiveQueue_, v); }));
  // Fills the sections from the state the holders have now, without waiting for a change.
  showFriend();
  showDevices();
  showQueue(sendQueue_, sendQueue->state());
  showFinished(*sent_, sentList->state(), true);
  showQueue(receiveQueue_, receiveQueue->state());
  showFinished(*received_, receivedList->state(), false);
  // Picks up values that came while the page was unmapped, when scheduleRefresh set dirty_ but
  // started no tick.
  signal_map().connect([this] {
    if (dirty_) scheduleRefresh();
  });

  // Comes after the subscriptions, so what it changes in the holders reaches the sections.
  openTransferPage(container_);
}

FileTransferPage::~FileTransferPage() {
  *alive_ = false;
  subscriptions_.clear();
  tasks_.cancelAll();
  // The tick callback captures this, so a pending one must go; tick_ is 0 when none is pending.
  if (tick_) remove_tick_callback(tick_);
  // Leaving the page ends what it said ("等待对方应答..." among them).
  app::closeAllToasts();
}

// Prefers the service given to the constructor, else asks for the process's one. Returns null when
// that throws, so callers that use the result must check it.
FileTransferService* FileTransferPage::service() {
  if (service_) return service_;
  try {
    return &FileTransferService::ensure();
  } catch (const std::exception& e) {
    core::appLog(std::string("[transfer] no transfer service: ") + e.what());
    return nullptr;
  }
}

Gtk::Box* FileTransferPage::section(const char* title) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kSectionSpacing);
  box->get_style_context()->add_class("transfer-section");
  if (title) box->pack_start(*transferSectionTitle(title), Gtk::PACK_SHRINK);
  content_->pack_start(*box, Gtk::PACK_SHRINK);
  return box;
}

void FileTransferPage::showFriend() {
  const FriendConnectionState& state = container_.get(transferFriendProvider)->state();
  auto children = friend_->get_children();
  // The title is the first child; a second one is the card from the previous call.
  if (children.size() > 1) {
    Gtk::Widget* card = children.back();
    friend_->remove(*card);
    delete card;
  }
  if (!state.friendInfo) {
    friend_->hide();
    return;
  }
  FriendCardActions actions;
  std::weak_ptr<bool> alive = alive_;
  // The card is rebuilt by what its buttons do: not from inside their own handlers.
  auto later = [alive](std::function<void()> action) {
    return [alive, action = std::move(action)] {
      Glib::signal_idle().connect_once([alive, action] {
        // Two tests: the lock fails once the page is gone, and the flag is false from the moment
        // its destructor begins.
        if (alive.lock() && *alive.lock()) action();
      });
    };
  };
  actions.connect = later([this] {
    if (FileTransferService* s = service()) {
      // The service is passed as a parameter because a coroutine copies its parameters into its
      // frame. A capture would live in the temporary lambda, which is gone when the task resumes.
      tasks_.spawn([](FileTransferService* s) -> core::Task<void> {
        co_await s->reconnectTransferFriend();
      }(s));
    }
  });
  actions.disconnect = later([this] { disconnectFriend(); });
  actions.pick = [this](bool pickFiles) {
    // Reads the state at the time of the press, as the friend may have changed or gone since the
    // card was built.
    const FriendConnectionState& now = container_.get(transferFriendProvider)->state();
    if (!now.friendInfo) return;
    pick(now.status == kTransferConnected, now.friendInfo->id(), now.deviceId, pickFiles);
  };
  friend_->pack_start(*buildFriendCard(state, actions), Gtk::PACK_SHRINK);
  friend_->show();
}

void FileTransferPage::disconnectFriend() {
  try {
    container_.get(transferFriendProvider)->disconnectFriend();
  } catch (const std::exception& e) {
    core::appLog(std::string("[transfer] disconnect: ") + e.what());
  }
}

void FileTransferPage::showDevices() {
  clearBox(*deviceRows_);
  const TransferDeviceList& devices = container_.get(transferDevicesProvider)->state();
  if (devices.empty()) {
    deviceRows_->pack_start(*transferEmptyBand(kNoOtherDevices), Gtk::PACK_SHRINK);
  }
  for (const auto& device : devices) {
    // Copied into the handler, which outlives this loop and must not depend on the list entry.
    const std::string deviceId = device->client.deviceid();
    const bool connected = device->status == kTransferConnected;
    deviceRows_->pack_start(*buildDeviceRow(*device,
                                            [this, connected, deviceId](bool pickFiles) {
                                              pick(connected, core::currentUser.userid(), deviceId,
                                                   pickFiles);
                                            }),
                            Gtk::PACK_SHRINK);
  }
  deviceRows_->show_all();
}

// Matches the queue against the rows by item address. Take rows for A, B, C and a new queue C, A,
// D: C and A move from byItem to kept, D gets a new row, and B, the one left in byItem, is
// deleted. The rows are then reordered to C, A, D. Reusing rows also preserves the stream value
// stored in them.
void FileTransferPage::showQueue(QueueSection& section, const TransferQueue& queue) {
  // Rows of items still queued stay as they are; only the others come and go.
  std::map<TransferQueueItem*, QueueRow*> kept;
  std::vector<QueueRow*> rows;
  for (const auto& item : queue) {
    auto it = section.byItem.find(item.get());
    QueueRow* row = nullptr;
    if (it != section.byItem.end()) {
      row = it->second;
      section.byItem.erase(it);
    } else {
      std::weak_ptr<bool> alive = alive_;
      const bool sending = section.sending;
      row = Gtk::make_managed<QueueRow>(item, sending, [this, alive, item, sending] {
        // Cancelling can change the queue, and showQueue would then delete the row whose handler
        // is still running; hence the idle call. The handler holds its own copy of item for that
        // time.
        Glib::signal_idle().connect_once([this, alive, item, sending] {
          if (!alive.lock() || !*alive.lock()) return;
          if (!sending) {
            cancelIncomingItem(container_, *item);
          } else if (FileTransferService* s = service()) {
            s->cancelTransferItem(*item);
          }
        });
      });
    }
    kept[item.get()] = row;
    rows.push_back(row);
  }
  for (auto& [item, gone] : section.byItem) {
    section.list->remove(*gone);
    delete gone;
  }
  // What is not a QueueRow is the band shown for an empty queue; it has to go before rows appear,
  // and is made anew below if there are none.
  for (Gtk::Widget* child : section.list->get_children()) {
    if (!dynamic_cast<QueueRow*>(child)) {
      section.list->remove(*child);
      delete child;
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Kept rows already sit in the list; just the new ones need packing before all are put in
    // order.
    if (rows[i]->get_parent() != section.list) section.list->pack_start(*rows[i], Gtk::PACK_SHRINK);
    section.list->reorder_child(*rows[i], static_cast<int>(i));
  }
  if (rows.empty()) {
    auto* empty = transferEmptyBand(section.sending ? kNoSendQueue : kNoReceiveQueue);
    section.list->pack_start(*empty, Gtk::PACK_SHRINK);
    empty->show();
  }
  // From here on byItem and rows name live widgets again; until then byItem still holds pointers
  // to the deleted rows.
  section.byItem = std::move(kept);
  section.rows = std::move(rows);
  refreshSection(section);
}

void FileTransferPage::showFinished(Gtk::Box& section, const TransferQueue& list, bool sent) {
  auto children = section.get_children();
  // Child 0 is the title and stays; the box of rows after it is rebuilt on every change. An empty
  // list hides the whole section, title included.
  for (std::size_t i = 1; i < children.size(); ++i) {
    section.remove(*children[i]);
    delete children[i];
  }
  if (list.empty()) {
    section.hide();
    return;
  }
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRowSpacing);
  for (const auto& item : list) {
    rows->pack_start(*buildFinishedRow(*item, sent, [] { openDownloadFolder(); }), Gtk::PACK_SHRINK);
  }
  section.pack_start(*rows, Gtk::PACK_SHRINK);
  section.show_all();
}

void FileTransferPage::onStreamValue(QueueSection& section, double value) {
  // The stream gives a bare number without an item, so every row of the section stores it and
  // refreshSection decides which row shows it. If A is in transit and 0.4 arrives, A shows 0.4
  // while B shows its item's own progress.
  for (QueueRow* row : section.rows) row->streamValue = value;
  scheduleRefresh();
}

void FileTransferPage::scheduleRefresh() {
  dirty_ = true;
  // Off screen nothing is drawn: the values wait for the page to show again.
  if (tick_ || !get_mapped()) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Faster than this nobody reads the numbers; every refresh costs a layout and a paint.
    const std::int64_t now = clock->get_frame_time();
    // Returning true keeps the callback for the next frame, so the last value is delayed, not
    // lost. After a refresh at 1,000,000 µs, a frame at 1,033,000 waits and one at 1,050,000
    // refreshes. Zero means there was no refresh yet.
    if (lastRefresh_ != 0 && now - lastRefresh_ < kRefreshIntervalUs) return true;
    lastRefresh_ = now;
    // Returning false removes the callback, so its id must be forgotten: otherwise no later value
    // could schedule a tick, and the destructor would remove an id that no longer exists.
    tick_ = 0;
    refreshQueues();
    return false;
  });
}

void FileTransferPage::refreshQueues() {
  dirty_ = false;
  ++refreshes_;
  refreshSection(sendQueue_);
  refreshSection(receiveQueue_);
}

void FileTransferPage::refreshSection(QueueSection& section) {
  const std::string& current = section.sending ? transferCurrent().currentSendUuid
                                               : transferCurrent().currentReceiveUuid;
  for (QueueRow* row : section.rows) {
    // The test for an empty uuid keeps an item without one from counting as in transit when
    // nothing is.
    const bool inTransit = !current.empty() && row->item()->uuid() == current;
    row->refresh(inTransit ? row->streamValue : row->item()->progress);
  }
}

void FileTransferPage::pick(bool connected, std::string userId, std::string deviceId,
                            bool pickFiles) {
  FileTransferService* s = service();
  if (!s) return;
  // Spawned in tasks_, so leaving the page cancels it. The window is null while the page is not
  // inside one.
  tasks_.spawn(s->queueFilesForSend(connected, std::move(userId), std::move(deviceId), pickFiles,
                                    windowOf(*this)));
}

void FileTransferPage::chooseFriend() {
  std::weak_ptr<bool> alive = alive_;
  pushSelectFriendDialog(*this, [this, alive](std::optional<proto::AddressBookInfo> chosen) {
    // None was chosen, or the page was left while the dialog was open.
    if (!chosen || !alive.lock() || !*alive.lock()) return;
    FileTransferService* s = service();
    if (!s) return;
    // Service and friend are parameters for the same reason as in showFriend: the coroutine's
    // frame then owns its copies after this callback returns.
    tasks_.spawn([](FileTransferService* s, proto::AddressBookInfo f) -> core::Task<void> {
      co_await s->connectFriendForTransfer(std::move(f));
    }(s, *chosen));
  });
}

void installFileTransferPage() {
  app::registerCoverPage(app::HomeCover::file, [](core::Container& c) {
    // No service is passed, so the page falls back to FileTransferService::ensure.
    return std::make_unique<FileTransferPage>(c);
  });
}

}  // namespace files
