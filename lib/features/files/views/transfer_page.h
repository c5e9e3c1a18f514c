// The file transfer page, the home cover "file": the friend connection, the user's own
// devices with the page's actions, the send and receive queues and the finished lists, one
// column that scrolls as a whole. It keeps no state of its own: every section follows its
// holder and is rebuilt only when that holder changes; the values of the file in transit
// follow the progress streams and are shown at most once per frame, 20 times a second.
//
//   app::registerCoverPage(app::HomeCover::file, [](core::Container& c) {
//     return std::make_unique<files::FileTransferPage>(c);
//   });
//
// Opening refreshes the devices and preselects the cover's friend; leaving closes every
// toast. Main loop only.
#pragma once

#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <vector>

#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/files/transfer_state.h"

namespace Gtk {
class Box;
}

namespace core {
class Container;
}

namespace files {

class FileTransferService;
class QueueRow;

class FileTransferPage : public Gtk::ScrolledWindow {
 public:
  // `service`: the transfers' service; null takes the process's one.
  explicit FileTransferPage(core::Container& container, FileTransferService* service = nullptr);
  ~FileTransferPage() override;

  // The sections in page order (hidden ones included).
  Gtk::Box& friendSection() const { return *friend_; }
  Gtk::Box& deviceSection() const { return *devices_; }
  Gtk::Box& sendQueueSection() const { return *sendQueue_.box; }
  Gtk::Box& sentSection() const { return *sent_; }
  Gtk::Box& receiveQueueSection() const { return *receiveQueue_.box; }
  Gtk::Box& receivedSection() const { return *received_; }
  // The rows of a queue, in order.
  std::vector<QueueRow*> sendQueueRows() const { return sendQueue_.rows; }
  std::vector<QueueRow*> receiveQueueRows() const { return receiveQueue_.rows; }
  // How often the queues' shown values were brought up to date.
  int queueRefreshes() const { return refreshes_; }

 private:
  struct QueueSection {
    bool sending = false;
    Gtk::Box* box = nullptr;
    Gtk::Box* list = nullptr;
    std::vector<QueueRow*> rows;
    std::map<TransferQueueItem*, QueueRow*> byItem;
  };

  FileTransferService* service();
  void showFriend();
  void showDevices();
  void showQueue(QueueSection& section, const TransferQueue& queue);
  void showFinished(Gtk::Box& section, const TransferQueue& list, bool sent);
  void onStreamValue(QueueSection& section, double value);
  void refreshQueues();
  void scheduleRefresh();
  void refreshSection(QueueSection& section);
  void pick(bool connected, std::string userId, std::string deviceId, bool pickFiles);
  void chooseFriend();
  void disconnectFriend();
  Gtk::Box* section(const char* title);

  core::Container& container_;
  FileTransferService* service_;
  Gtk::Box* content_ = nullptr;
  Gtk::Box* friend_ = nullptr;
  Gtk::Box* devices_ = nullptr;
  Gtk::Box* deviceRows_ = nullptr;
  QueueSection sendQueue_;
  Gtk::Box* sent_ = nullptr;
  QueueSection receiveQueue_;
  Gtk::Box* received_ = nullptr;
  guint tick_ = 0;
  std::int64_t lastRefresh_ = 0;  // frame time (µs) of the last refresh
  bool dirty_ = false;
  int refreshes_ = 0;
  std::vector<core::Subscription> subscriptions_;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Places the page as the home cover "file".
void installFileTransferPage();

}  // namespace files
