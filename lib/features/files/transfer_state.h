// What direct file transfer remembers while the app runs: the queued and finished items,
// the user's own devices, the one friend connection, the two progress streams and the
// service-wide current values, with the small operations that change them.
//
//   auto queue = container.get(files::receiveQueueProvider);
//   queue->addReceivedBytes(files::transferCurrent().currentReceiveUuid, bytes.size());
//
// Lists are published as new vectors; their entries are shared and their progress fields
// change in place, so a progress report publishes nothing but a stream value. Nothing is
// kept on disk. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/user.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
namespace rtc {
class DataChannel;
}
}  // namespace core

namespace files {

class ProgressStream;
class ChunkSender;

using TransferChannel = std::shared_ptr<core::rtc::DataChannel>;

inline constexpr char kTransferChannelLabel[] = "fileTransfer";
// Every progress report counts as one chunk of this size.
inline constexpr std::int64_t kTransferChunkSize = 20480;

// Connection codes of a device or the friend.
inline constexpr int kTransferIdle = -1;
inline constexpr int kTransferRequested = 0;
inline constexpr int kTransferAnswered = 1;
inline constexpr int kTransferConnected = 2;
inline constexpr int kTransferFailed = 3;
inline constexpr int kTransferLost = 4;

// A failure of something that was connected (or already lost) reads as lost.
int transferStatusAfter(int current, int reported);

struct TransferQueueItem {
  std::string userId;
  std::string deviceId;
  // The description exchanged with the peer: uuid, name, path, size, isDirectory, count,
  // current (and pathList on the sending side of a folder).
  nlohmann::ordered_json item;
  double progress = 0;
  double speed = 0;
  std::int64_t speedWindowStart = 0;
  std::int64_t speedWindowBytes = 0;

  std::string uuid() const;
};
using TransferQueue = std::vector<std::shared_ptr<TransferQueueItem>>;

struct TransferDevice {
  // As listed, without its session token.
  proto::WSUserLoginData client;
  TransferChannel channel;
  int status = kTransferRequested;
  bool isThisDevice = false;
};
using TransferDeviceList = std::vector<std::shared_ptr<TransferDevice>>;

struct FriendConnectionState {
  std::optional<proto::AddressBookInfo> friendInfo;
  TransferChannel channel;
  std::string deviceId;
  int status = kTransferIdle;
};

// One step of the speed window on core::clock().
void advanceSpeedWindow(TransferQueueItem& entry);

class TransferListNotifier : public core::Notifier<TransferQueue> {
 public:
  explicit TransferListNotifier(core::Container& container)
      : Notifier({}, "传输列表销毁"), container_(container) {}
  void addItem(std::shared_ptr<TransferQueueItem> item);
  // A copy without the first item of that uuid; an equal copy when none has it.
  void removeItem(const std::string& uuid);
  std::shared_ptr<TransferQueueItem> find(const std::string& uuid) const;

 protected:
  core::Container& container_;
};

class SentListNotifier : public TransferListNotifier {
  using TransferListNotifier::TransferListNotifier;
};
class ReceivedListNotifier : public TransferListNotifier {
  using TransferListNotifier::TransferListNotifier;
};

class SendQueueNotifier : public TransferListNotifier {
 public:
  using TransferListNotifier::TransferListNotifier;
  void updateSendProgress(const std::string& uuid, double value);
  void completeSentFile(const std::string& uuid, std::int64_t fileNumber);
};

class ReceiveQueueNotifier : public TransferListNotifier {
 public:
  using TransferListNotifier::TransferListNotifier;
  void addReceivedBytes(const std::string& uuid, std::int64_t length);
  void completeReceivedFile(const std::string& uuid, std::int64_t fileNumber);
};

class TransferDevicesNotifier : public core::Notifier<TransferDeviceList> {
 public:
  explicit TransferDevicesNotifier(core::Container& container)
      : Notifier({}, "设备列表销毁"), container_(container) {}
  TransferChannel channelOfDevice(const std::string& deviceId) const;
  void setDeviceStatus(const std::string& deviceId, int code);
  void setDeviceChannel(const std::string& deviceId, TransferChannel channel);
  // Records the connected ids, then lists the online clients and hands them to the
  // sessions' owner; a failed request leaves the list as it was.
  core::Task<void> buildDeviceTargets();
  void startBuildDeviceTargets();
  const std::vector<std::string>& connectedDeviceIds() const { return connectedDeviceIds_; }
  // The list as the service rebuilds it.
  void publish(TransferDeviceList devices) { setState(std::move(devices)); }

 private:
  core::Container& container_;
  std::vector<std::string> connectedDeviceIds_;
};

class TransferFriendNotifier : public core::Notifier<FriendConnectionState> {
 public:
  explicit TransferFriendNotifier(core::Container& container)
      : Notifier({}, "好友连接销毁"), container_(container) {}
  void setFriendStatus(int code);
  void setFriendChannel(TransferChannel channel);
  // Closes the friend's sessions (those of its device id), tells the peer, and returns to
  // idle without a friend.
  void disconnectFriend();
  void replace(FriendConnectionState next) { setState(std::move(next)); }

 private:
  core::Container& container_;
};

extern const core::Provider<SendQueueNotifier> sendQueueProvider;
extern const core::Provider<ReceiveQueueNotifier> receiveQueueProvider;
extern const core::Provider<SentListNotifier> sentListProvider;
extern const core::Provider<ReceivedListNotifier> receivedListProvider;
extern const core::Provider<TransferDevicesNotifier> transferDevicesProvider;
extern const core::Provider<TransferFriendNotifier> transferFriendProvider;

// Process-wide, never closed; late listeners get no replay.
ProgressStream& sendProgressStream();
ProgressStream& receiveProgressStream();

struct TransferCurrent {
  std::string currentSendUuid;
  std::string currentReceiveUuid;
  std::shared_ptr<ChunkSender> currentChunkSender;
};
TransferCurrent& transferCurrent();

// A data session as the transfer sees it.
struct TransferSessionInfo {
  std::string sessionId;
  std::string peerId;
  std::string deviceId;
  TransferChannel channel;
};

// What the transfer state asks of the service that owns the data sessions. Set when the
// service is made; transferSessions() throws the manager's not-initialised error before.
class TransferSessions {
 public:
  virtual ~TransferSessions() = default;
  virtual std::vector<TransferSessionInfo> dataSessions() const = 0;
  // Starts closing that one session (not waited for).
  virtual void closeDataSession(const std::string& sessionId) = 0;
  virtual core::Task<void> applyOnlineClients(core::Container& container,
                                              proto::UserClientsResponse response) = 0;
};
TransferSessions& transferSessions();
// Null: none. Returns the previous one.
TransferSessions* setTransferSessions(TransferSessions* sessions);

// The receiver's cancel of a receive-queue row: removes it and sends CANCEL "receive" on
// the device's channel, or the friend's when the peer is not the signed-in user.
void cancelIncomingItem(core::Container& container, const TransferQueueItem& entry);

// A relative path's segments at "/", and back.
std::vector<std::string> splitPath(const std::string& relativePath);
std::string joinPathParts(const std::vector<std::string>& segments);

// Drops every transfer holder (sign-out).
void discardTransferState(core::Container& container);

}  // namespace files
