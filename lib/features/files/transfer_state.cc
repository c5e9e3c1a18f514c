/*
 * Keeps the in-memory queues, finished lists and connection states of direct file transfer and
 * changes them as files complete, progress is reported and connection codes arrive. List changes
 * copy the vector, edit the copy and publish it with setState, while progress and speed are
 * written into the shared entries without publishing the list. A row goes from its queue to the
 * matching finished list once its last file is done. Closing sessions and applying the online
 * clients go through the registered TransferSessions, which must be set before either is needed.
 */
#include "features/files/transfer_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/async/clock.h"
#include "core/log/log.h"
#include "core/push/push_handlers.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/account/devices_api.h"
#include "features/files/progress_stream.h"
#include "features/files/transfer_api.h"
#include "features/files/transfer_frames.h"
#include "features/files/transfer_send.h"

namespace files {

namespace {

constexpr std::int64_t kSpeedWindowMs = 1000;
constexpr char kPathSeparator = '/';

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             core::clock().now().time_since_epoch())
      .count();
}

// Not owned: whoever registers the object must replace or clear the pointer before that object is
// destroyed.
TransferSessions* gSessions = nullptr;

// Moves one finished file of an item on: the next file of a folder, or the item off the
// queue into its finished list.
void completeFile(TransferListNotifier& queue, TransferListNotifier& finished,
                  const std::string& uuid, std::int64_t fileNumber) {
  TransferQueue next = queue.state();
  auto it = std::find_if(next.begin(), next.end(),
                         [&](const auto& entry) { return entry->uuid() == uuid; });
  if (it != next.end()) {
    auto entry = *it;
    // A folder with count 3 that finishes file 1 stays queued with current 2, and moves to the
    // finished list at file 3. For a plain file the number is not looked at.
    if (transferInt(entry->item, "isDirectory") == 1 && fileNumber != transferInt(entry->item, "count")) {
      entry->item["current"] = fileNumber + 1;
    } else {
      finished.addItem(entry);
      next.erase(it);
    }
  }
  // Published even when no row has the uuid, for example after a cancel; the list is then
  // unchanged.
  queue.setState(std::move(next));
}

}  // namespace

int transferStatusAfter(int current, int reported) {
  // Lost stays lost: a device may have two sessions (each side offered one), and the second
  // to fail must not make it read as never connected.
  const bool wasConnected = current == kTransferConnected || current == kTransferLost;
  // Connected (2) followed by failed (3) gives lost (4), while requested (0) followed by failed
  // stays failed. Any other report replaces the current code, so a lost peer can become connected
  // again.
  return reported == kTransferFailed && wasConnected ? kTransferLost : reported;
}

std::string TransferQueueItem::uuid() const { return transferText(item, "uuid"); }

void advanceSpeedWindow(TransferQueueItem& entry) {
  const std::int64_t now = nowMs();
  // Zero marks a row that has had no report yet; its first report opens the window and already
  // counts as one chunk.
  if (entry.speedWindowStart == 0) {
    entry.speedWindowStart = now;
    entry.speedWindowBytes = kTransferChunkSize;
  } else if (now - entry.speedWindowStart <= kSpeedWindowMs) {
    entry.speedWindowBytes += kTransferChunkSize;
  } else {
    // Bytes per second over the time that really passed: 50 reports in the window, closed at 1250
    // ms, give 1024000 / 1.25 = 819200. This branch runs only past 1000 ms, so the divisor cannot
    // be zero.
    entry.speed = static_cast<double>(entry.speedWindowBytes) /
                  (static_cast<double>(now - entry.speedWindowStart) / 1000.0);
    entry.speedWindowStart = now;
    entry.speedWindowBytes = 0;
  }
}

void TransferListNotifier::addItem(std::shared_ptr<TransferQueueItem> item) {
  TransferQueue next = state();
  next.push_back(std::move(item));
  setState(std::move(next));
}

void TransferListNotifier::removeItem(const std::string& uuid) {
  TransferQueue next = state();
  auto it = std::find_if(next.begin(), next.end(),
                         [&](const auto& entry) { return entry->uuid() == uuid; });
  if (it != next.end()) next.erase(it);
  setState(std::move(next));
}

std::shared_ptr<TransferQueueItem> TransferListNotifier::find(const std::string& uuid) const {
  for (const auto& entry : state()) {
    if (entry->uuid() == uuid) return entry;
  }
  return nullptr;
}

void SendQueueNotifier::updateSendProgress(const std::string& uuid, double value) {
  auto entry = find(uuid);
  if (!entry) return;
  // The value replaces the old progress, unlike the receiving side, which adds fractions. Reports
  // for a row already removed end at the check above.
  entry->progress = value;
  advanceSpeedWindow(*entry);
}

void SendQueueNotifier::completeSentFile(const std::string& uuid, std::int64_t fileNumber) {
  completeFile(*this, *container_.get(sentListProvider), uuid, fileNumber);
}

void ReceiveQueueNotifier::addReceivedBytes(const std::string& uuid, std::int64_t length) {
  auto entry = find(uuid);
  if (!entry) return;
  const double size = static_cast<double>(transferInt(entry->item, "size"));
  // Each block adds its share of the item's whole size: 20480 bytes of 102400 add 0.2. A size of
  // zero or less would break the division, so one report then fills the bar.
  const double added = size > 0 ? static_cast<double>(length) / size : 1.0;
  entry->progress = std::clamp(entry->progress + added, 0.0, 1.0);
  advanceSpeedWindow(*entry);
  receiveProgressStream().add(entry->progress);
}

void ReceiveQueueNotifier::completeReceivedFile(const std::string& uuid,
                                                std::int64_t fileNumber) {
  std::printf("%s\n", uuid.c_str());
  // A redirected stdout is normally block buffered, so without the flush a reader would get the
  // uuid late. A folder prints its uuid once for every completed file.
  std::fflush(stdout);
  completeFile(*this, *container_.get(receivedListProvider), uuid, fileNumber);
}

// Null means either an unknown device or a listed one without a channel, so callers must test the
// result before sending.
TransferChannel TransferDevicesNotifier::channelOfDevice(const std::string& deviceId) const {
  for (const auto& device : state()) {
    if (device->client.deviceid() == deviceId) return device->channel;
  }
  return nullptr;
}

void TransferDevicesNotifier::setDeviceStatus(const std::string& deviceId, int code) {
  for (const auto& device : state()) {
    if (device->client.deviceid() == deviceId) {
      device->status = transferStatusAfter(device->status, code);
    }
  }
  // The entries were changed in place, so the new vector holds the same pointers and an earlier
  // copy of the list shows the new status too.
  setState(TransferDeviceList(state()));
}

void TransferDevicesNotifier::setDeviceChannel(const std::string& deviceId,
                                               TransferChannel channel) {
  for (const auto& device : state()) {
    if (device->client.deviceid() == deviceId) device->channel = channel;
  }
  setState(TransferDeviceList(state()));
}

core::Task<void> TransferDevicesNotifier::buildDeviceTargets() {
  // Taken before the request is awaited, so the ids describe the list as it stood before
  // applyOnlineClients runs. They are refreshed even when the request then fails.
  connectedDeviceIds_.clear();
  for (const auto& device : state()) {
    if (device->status == kTransferConnected) connectedDeviceIds_.push_back(device->client.deviceid());
  }
  proto::UserClientsResponse clients;
  try {
    auto fetch = account::fetchOnlineClients();
    clients = co_await std::move(fetch);
  } catch (...) {
    core::logApiError(std::current_exception());
    co_return;
  }
  // Outside the try block: a missing service or a failure while applying the clients is not logged
  // here but leaves through the task.
  auto apply = transferSessions().applyOnlineClients(container_, std::move(clients));
  co_await std::move(apply);
}

void TransferDevicesNotifier::startBuildDeviceTargets() { spawn(buildDeviceTargets()); }

void TransferFriendNotifier::setFriendStatus(int code) {
  FriendConnectionState next = state();
  next.status = transferStatusAfter(next.status, code);
  setState(std::move(next));
}

void TransferFriendNotifier::setFriendChannel(TransferChannel channel) {
  FriendConnectionState next = state();
  next.channel = std::move(channel);
  setState(std::move(next));
}

void TransferFriendNotifier::disconnectFriend() {
  // Looked up first, so that with no service registered this throws before any session is closed
  // or the state is reset.
  TransferSessions& sessions = transferSessions();
  const std::string deviceId = state().deviceId;
  // Before the friend answered no session knows its device: nothing to close.
  if (!deviceId.empty()) {
    // dataSessions returns its own vector, so closing a session inside the loop cannot disturb the
    // iteration.
    for (const auto& session : sessions.dataSessions()) {
      if (session.deviceId != deviceId) continue;
      sessions.closeDataSession(session.sessionId);
      // Detached, so the reset to idle below does not wait for the peer to be told.
      postFileDisconnect(session.deviceId, session.peerId, session.sessionId).detach();
    }
  }
  setState(FriendConnectionState{});
}

const core::Provider<SendQueueNotifier> sendQueueProvider{
    "sendQueueProvider", [](core::Container& c) { return core::makeHolder<SendQueueNotifier>(c); }};
const core::Provider<ReceiveQueueNotifier> receiveQueueProvider{
    "receiveQueueProvider",
    [](core::Container& c) { return core::makeHolder<ReceiveQueueNotifier>(c); }};
const core::Provider<SentListNotifier> sentListProvider{
    "sentListProvider", [](core::Container& c) { return core::makeHolder<SentListNotifier>(c); }};
const core::Provider<ReceivedListNotifier> receivedListProvider{
    "receivedListProvider",
    [](core::Container& c) { return core::makeHolder<ReceivedListNotifier>(c); }};
const core::Provider<TransferDevicesNotifier> transferDevicesProvider{
    "transferDevicesProvider",
    [](core::Container& c) { return core::makeHolder<TransferDevicesNotifier>(c); }};
const core::Provider<TransferFriendNotifier> transferFriendProvider{
    "transferFriendProvider",
    [](core::Container& c) { return core::makeHolder<TransferFriendNotifier>(c); }};

ProgressStream& sendProgressStream() {
  static const auto stream = ProgressStream::create();
  return *stream;
}

ProgressStream& receiveProgressStream() {
  static const auto stream = ProgressStream::create();
  return *stream;
}

TransferCurrent& transferCurrent() {
  static TransferCurrent current;
  return current;
}

TransferSessions& transferSessions() {
  // Thrown rather than returning null, so callers can use the reference without a check.
  if (!gSessions) throw std::logic_error(core::kPeerManagerMissing);
  return *gSessions;
}

TransferSessions* setTransferSessions(TransferSessions* sessions) {
  return std::exchange(gSessions, sessions);
}

void cancelIncomingItem(core::Container& container, const TransferQueueItem& entry) {
  // The row is read again after removeItem, which may release the queue's reference to it, so the
  // caller must hold its own reference to the entry for the whole call.
  const std::string uuid = entry.uuid();
  container.get(receiveQueueProvider)->removeItem(uuid);
  TransferChannel channel = entry.userId != core::currentUser.userid()
                                ? container.get(transferFriendProvider)->state().channel
                                : container.get(transferDevicesProvider)->channelOfDevice(entry.deviceId);
  // Without a channel the row is still gone locally, but no cancel frame is sent.
  if (!channel) return;
  channel->send(cancelFrame(uuid, "receive", transferText(entry.item, "name"))).detach();
}

std::vector<std::string> splitPath(const std::string& relativePath) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // Empty segments are skipped: "a//b/" gives "a" and "b", and an empty path gives no segments.
  // The last step sets start past the size, which ends the loop.
  while (start <= relativePath.size()) {
    std::size_t end = relativePath.find(kPathSeparator, start);
    if (end == std::string::npos) end = relativePath.size();
    if (end > start) segments.push_back(relativePath.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Unfit segments are dropped and the rest kept, so "..", "a", "b" becomes "a/b". The result never
// starts with a separator and is empty when nothing usable remains, which callers must allow for.
std::string joinPathParts(const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& segment : segments) {
    // The segments come from the peer: nothing may climb out of the folder or restart at
    // the root.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find(kPathSeparator) != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      continue;
    }
    if (!out.empty()) out += kPathSeparator;
    out += segment;
  }
  return out;
}

// Covers only what lives in the container; the progress streams, transferCurrent() and the
// registered TransferSessions are process-wide and stay as they are.
void discardTransferState(core::Container& container) {
  container.discard(sendQueueProvider);
  container.discard(receiveQueueProvider);
  container.discard(sentListProvider);
  container.discard(receivedListProvider);
  container.discard(transferDevicesProvider);
  container.discard(transferFriendProvider);
}

}  // namespace files
