/*
 * Runs direct transfers from end to end. Pushed signals set up peer sessions and carry offers of
 * files and the replies to them; accepted items land in the send or receive queue. For each queued
 * file the sender sends START, waits for READY, streams the bytes and ends with EOF, while the
 * receiver hands the bytes to a writer thread. One file goes out and one comes in at a time,
 * guarded by sendBusy_ and receiveOutput_. State is touched on the main loop, and code resuming
 * after a wait checks alive_ before it uses the service.
 */
#include "features/files/transfer_service.h"

#include <gtkmm/widget.h>

#include <chrono>
#include <exception>

#include "app/home/home_keys.h"
#include "app/nav/nav_state.h"
#include "app/nav/session_reset.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/async/main_context.h"
#include "core/log/log.h"
#include "core/push/push_handlers.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/account/devices_api.h"
#include "features/contacts/address_book_cache.h"
#include "features/files/chat_download.h"
#include "features/files/file_pickers.h"
#include "features/files/transfer_api.h"
#include "features/files/progress_stream.h"
#include "features/files/transfer_folder.h"
#include "features/files/transfer_frames.h"
#include "features/calls/signal_bodies.h"
#include "features/files/transfer_send.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/format/ids.h"
#include "ui/theme/palette.h"

namespace files {

namespace {

using json = nlohmann::ordered_json;

constexpr auto kRefusedToast = std::chrono::milliseconds(2000);
constexpr auto kAwaitingToast = std::chrono::milliseconds(2000);
// Received chunks not yet written before the engine stops reading the peer: enough for the
// writer's hiccups, small beside the sender's 10 MiB.
constexpr std::int64_t kReceiveWindow = 4 * 1024 * 1024;
// Read when a channel opens, so a changed value applies to channels opened afterwards.
std::int64_t gReceiveWindow = kReceiveWindow;

std::unique_ptr<FileTransferService> gService;

// The checks for the user's own devices in onOffer, onSend and the channel handlers first test
// this for empty, or an empty peer id would count as the user's own.
const std::string& selfId() { return core::currentUser.userid(); }

// The JSON answer of a signalling request: its msg as a toast unless code is 1; an empty
// body (a failed request, already logged) shows nothing.
bool answerSucceeded(const std::string& body) {
  if (body.empty()) return false;
  const json answer = core::parseOrderedJson(body);
  if (!answer.is_object()) {
    core::appLog("[transfer] an answer that is not JSON");
    return false;
  }
  if (core::answerCode(answer) == 1) return true;
  if (auto msg = answer.find("msg"); msg != answer.end() && msg->is_string()) {
    app::showToast(msg->get<std::string>());
  }
  return false;
}

// Takes over the request, so a caller can spawn it and go on without waiting for the answer.
core::Task<void> postAndShow(core::Task<std::string> request) {
  std::string body = co_await std::move(request);
  answerSucceeded(body);
}

// An offer without a description is sent as JSON null, not as an empty text.
std::string descriptionText(const json& offer) {
  auto it = offer.find("description");
  return core::dumpJson(it == offer.end() ? json(nullptr) : *it);
}

// Returns a copy, so the result does not depend on the friend map staying as it is. None as well
// when there is no friend map, which makes onOffer and onSend ignore other users for that time.
std::optional<proto::AddressBookInfo> friendOf(const std::string& userId) {
  auto friends = contacts::friendsById();
  if (!friends) return std::nullopt;
  auto it = friends->find(userId);
  if (it == friends->end()) return std::nullopt;
  return it->second;
}

}  // namespace

// The first call creates the service, and its constructor hooks it to the peer sessions. Nothing
// locks gService, so this belongs on the main loop.
FileTransferService& FileTransferService::ensure() {
  if (!gService) {
    gService = std::make_unique<FileTransferService>(calls::PeerSessionManager::instance(),
                                                     &app::homeFrameRef, &askOverHomeFrame);
  }
  return *gService;
}

FileTransferService* FileTransferService::existing() { return gService.get(); }

void FileTransferService::setReceiveWindowForTesting(std::int64_t bytes) { gReceiveWindow = bytes; }

// The handlers capture this and fill the manager's single slots, so a service created later takes
// them over. The destructor has to empty them again before the object is gone.
FileTransferService::FileTransferService(calls::PeerSessionManager& peers,
                                         std::function<core::Container*()> containerRef,
                                         TransferQuestion ask)
    : peers_(peers), containerRef_(std::move(containerRef)), ask_(std::move(ask)) {
  receivePath = "";
  peers_.onDataChannel = [this](calls::SessionPtr session, calls::ChannelPtr channel) {
    onTransferChannelOpen(session, channel);
  };
  peers_.onDataCallStateChange = [this](calls::SessionPtr session, calls::CallState state) {
    onTransferCallState(session, state);
  };
  peers_.onDataChannelMessage = [this](calls::SessionPtr session, calls::ChannelPtr channel,
                                       const core::rtc::DataChannelMessage& message) {
    onTransferChannelMessage(session, channel, message);
  };
  setTransferSessions(this);
}

// Clearing the flag stops coroutines and callbacks that still hold a weak pointer to it. Their
// double test covers both moments: the flag is false while members are being destroyed, and lock
// gives null once alive_ itself is gone.
FileTransferService::~FileTransferService() {
  *alive_ = false;
  peers_.onDataChannel = nullptr;
  peers_.onDataCallStateChange = nullptr;
  peers_.onDataChannelMessage = nullptr;
  // Has to run while writer_ exists, since the removal of a half received file is posted to it.
  closeReceive();
  // The call clears the registration and tells who held it. If another service registered after
  // this one, that one is put back, so destroying the old service does not unhook the new.
  if (TransferSessions* previous = setTransferSessions(nullptr); previous != this) {
    setTransferSessions(previous);
  }
}

std::map<std::string, json> FileTransferService::offeredItems() const {
  std::map<std::string, json> out;
  for (const auto& [uuid, offer] : offered_) out[uuid] = offer.description;
  return out;
}

// With offered_ empty, a late reply matches no uuid and sends nothing. The maps hold session ids
// alone; the sessions themselves are not closed here.
void FileTransferService::resetSession() {
  offered_.clear();
  deviceSessions_.clear();
  friendSessions_.clear();
}

calls::SessionPtr FileTransferService::sessionOf(const std::string& sessionId) const {
  auto it = peers_.sessions.find(sessionId);
  return it == peers_.sessions.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------
// Pushed signals

core::Task<void> FileTransferService::handleFileSendSignal(proto::FileSend signal) {
  // The signal is a parameter by value, so this reference stays valid across the waits below.
  // Offers and sends are not awaited: they may put a question to the user and go on from its
  // callback. An unknown type is ignored.
  const std::string& typ = signal.typ();
  if (typ == "answer") {
    auto answer = onAnswer(signal);
    co_await std::move(answer);
  } else if (typ == "reply") {
    app::closeAllToasts();
    auto reply = onReply(signal);
    co_await std::move(reply);
  } else if (typ == "offer") {
    onOffer(signal);
  } else if (typ == "send") {
    onSend(signal);
  } else if (typ == "disconnect") {
    onDisconnect(signal);
  }
}

core::Task<void> FileTransferService::onAnswer(proto::FileSend signal) {
  // The poster of an answer is chatId; it must be the peer this side offered to.
  calls::SessionPtr session = sessionOf(signal.sessionid());
  if (!session || session->media != calls::kMediaData || session->peerId != signal.chatid()) {
    co_return;
  }
  // Only the first device of a friend to answer is taken.
  if (session->deviceId && !session->deviceId->empty() && *session->deviceId != signal.senddid()) {
    co_return;
  }
  if (core::Container* c = container()) {
    auto friendConnection = c->get(transferFriendProvider);
    const auto& state = friendConnection->state();
    // The user may have switched to another friend since the offer, so the state changes only if
    // the answering friend is still the one shown.
    if (state.friendInfo && state.friendInfo->id() == signal.chatid()) {
      friendConnection->replace({state.friendInfo, state.channel, signal.senddid(),
                                 kTransferAnswered});
    }
  }
  const auto description = calls::readSessionDescription(signal.data());
  if (!description) co_return;
  // Set before the wait below. If a friend's devices A and B both answer, A is stored here and B
  // fails the device check above, even while A's description is still being applied.
  session->deviceId = signal.senddid();
  if (!session->peerConnection) co_return;
  std::weak_ptr<bool> alive = alive_;
  auto setting = session->peerConnection->setRemoteDescription(*description);
  co_await std::move(setting);
  if (!alive.lock() || !*alive.lock()) co_return;
  // WebRTC takes remote candidates only after the remote description, so the ones held back are
  // applied after the wait.
  peers_.flushRemoteCandidates(session);
}

// The user's own devices connect without a question, a friend needs a yes, and anybody else is
// ignored without an answer.
void FileTransferService::onOffer(const proto::FileSend& signal) {
  // Unasked only from the signed-in user's own devices.
  if (!selfId().empty() && signal.userid() == selfId()) {
    tasks_.spawn(acceptTransferOffer(signal));
    return;
  }
  auto friendInfo = friendOf(signal.userid());
  if (!friendInfo) return;
  std::weak_ptr<bool> alive = alive_;
  // The question may be answered long after this call returned, so the callback owns a copy of the
  // signal and checks that the service still exists. Declining sends the peer nothing.
  ask_(kAskFriendPrefix + friendInfo->name() + kAskFriendSuffix,
       [this, alive, signal] {
         if (alive.lock() && *alive.lock()) tasks_.spawn(acceptTransferOffer(signal));
       },
       [] {});
}

// The steps follow the order WebRTC asks for: create the session, set the remote description,
// apply the candidates, then create the answer. Each wait may outlast the service, so alive is
// checked before members are used again.
core::Task<void> FileTransferService::acceptTransferOffer(proto::FileSend signal) {
  const auto description = calls::readSessionDescription(signal.data());
  if (!description) co_return;
  const std::string sessionId = signal.sessionid();
  calls::SessionPtr existing = sessionOf(sessionId);
  // A live session under that id is somebody else's; only a pending one is taken over.
  if (existing && existing->peerConnection) co_return;
  std::weak_ptr<bool> alive = alive_;
  auto creating = peers_.createSession(existing, calls::kMediaData, signal.userid(), sessionId);
  calls::SessionPtr session = co_await std::move(creating);
  if (!alive.lock() || !*alive.lock()) co_return;
  session->deviceId = signal.senddid();
  // Registered before createAnswer, which is given just the id and not the session.
  peers_.sessions[sessionId] = session;
  auto setting = session->peerConnection->setRemoteDescription(*description);
  co_await std::move(setting);
  if (!alive.lock() || !*alive.lock()) co_return;
  peers_.flushRemoteCandidates(session);
  auto answering = peers_.createAnswer(sessionId, calls::kMediaData);
  json answer = co_await std::move(answering);
  if (!alive.lock() || !*alive.lock()) co_return;
  auto posting = postFileAnswer(signal.senddid(), descriptionText(answer), signal.userid(), sessionId);
  std::string body = co_await std::move(posting);
  answerSucceeded(body);
}

// Unlike an offer, a send is put to the user even when it comes from one of their own devices. A
// refusal is posted to the peer; it uses nothing of the service, so it needs no alive check.
void FileTransferService::onSend(const proto::FileSend& signal) {
  const bool own = !selfId().empty() && signal.userid() == selfId();
  if (!own && !friendOf(signal.userid())) return;
  std::weak_ptr<bool> alive = alive_;
  ask_(
      kAskReceive,
      [this, alive, signal] {
        if (alive.lock() && *alive.lock()) tasks_.spawn(acceptIncomingFiles(signal));
      },
      [signal] {
        postFileReply(signal.senddid(), false, signal.userid(), "").detach();
      });
}

core::Task<void> FileTransferService::acceptIncomingFiles(proto::FileSend signal) {
  const auto items = transferItemsOf(signal.data());
  if (!items) co_return;
  if (core::Container* c = container()) {
    auto queue = c->get(receiveQueueProvider);
    // The items are queued before the reply goes out. The peer may send START as soon as it has
    // the reply, and onStart turns away a uuid that is not in the receive queue.
    for (const auto& item : *items) {
      auto entry = std::make_shared<TransferQueueItem>();
      entry->userId = signal.userid();
      entry->deviceId = signal.senddid();
      entry->item = item;
      queue->addItem(std::move(entry));
    }
  }
  std::weak_ptr<bool> alive = alive_;
  // The data goes back as it came, so the peer finds its own uuids again in offered_.
  auto posting = postFileReply(signal.senddid(), true, signal.userid(), signal.data());
  std::string body = co_await std::move(posting);
  if (!alive.lock() || !*alive.lock()) co_return;
  if (!answerSucceeded(body)) co_return;
  if (core::Container* c = container()) {
    // Cleared before the cover opens: with no friend in the arguments, preselectTransferFriend
    // leaves the present connection alone.
    c->get(app::homeCoverArgsProvider)->set(json::object());
    c->get(app::homeCoverProvider)->set(app::HomeCover::file);
  }
}

// Data "0" is the peer's refusal. Otherwise it repeats the offered items, of which just the uuid
// is used.
core::Task<void> FileTransferService::onReply(proto::FileSend signal) {
  if (signal.data() == "0") {
    app::showToast(kPeerRefused, kRefusedToast);
    co_return;
  }
  const auto items = transferItemsOf(signal.data());
  if (!items) co_return;
  // The poster of a reply is chatId; only what was offered to that user (and device) is
  // sent, and always from the path recorded when it was offered.
  std::vector<Offered> taken;
  for (const auto& item : *items) {
    auto it = offered_.find(transferText(item, "uuid"));
    if (it == offered_.end()) continue;
    // A mismatch of user or device skips the item but leaves the offer in place for the peer it
    // was made to. A match is copied out before the erase that ends this reference, and a uuid
    // repeated in the reply then finds nothing.
    const Offered& offer = it->second;
    if (offer.userId != signal.chatid()) continue;
    if (!offer.deviceId.empty() && offer.deviceId != signal.senddid()) continue;
    taken.push_back(offer);
    offered_.erase(it);
  }
  std::weak_ptr<bool> alive = alive_;
  // Folders are listed now, not when offered, and pathList is what sendNextQueued indexes with
  // current. It may differ in length from the offered count if the folder changed in between. The
  // queue is filled after every listing is done, so the items keep the order of the reply.
  for (auto& offer : taken) {
    if (offer.description.value("isDirectory", 0) == 1) {
      auto listing = listFolderFiles(transferText(offer.description, "path"));
      std::vector<std::string> paths = co_await std::move(listing);
      if (!alive.lock() || !*alive.lock()) co_return;
      offer.description["pathList"] = paths;
    }
  }
  core::Container* c = container();
  if (!c) co_return;
  auto queue = c->get(sendQueueProvider);
  for (auto& offer : taken) {
    auto entry = std::make_shared<TransferQueueItem>();
    entry->userId = signal.chatid();
    entry->deviceId = signal.senddid();
    entry->item = std::move(offer.description);
    queue->addItem(std::move(entry));
  }
  sendNextQueued();
}

// Knowing a session id is not enough to end a session: the poster must be its peer, and sessions
// of other media are left alone.
void FileTransferService::onDisconnect(const proto::FileSend& signal) {
  calls::SessionPtr session = sessionOf(signal.sessionid());
  if (!session || session->media != calls::kMediaData || session->peerId != signal.chatid()) return;
  peers_.closeSessionById(signal.sessionid());
}

// ---------------------------------------------------------------------------------------
// Offering files

core::Task<void> FileTransferService::queueFilesForSend(bool connected, std::string userId,
                                                        std::string deviceId, bool pickFiles,
                                                        GtkWindow* parent) {
  // Both branches build the same description, so the peer and the queue treat a file and a folder
  // alike. A single file is 1 of 1; a folder carries its number of files and starts at current 1,
  // as files are counted from one. A closed picker ends here without a message.
  if (!connected) co_return;
  std::weak_ptr<bool> alive = alive_;
  json description;
  if (pickFiles) {
    auto picking = pickAnyFile(parent);
    std::vector<PickedFile> picked = co_await std::move(picking);
    if (picked.empty()) co_return;
    const PickedFile& file = picked.front();
    description["path"] = file.path;
    description["size"] = file.size;
    description["name"] = file.name;
    description["isDirectory"] = 0;
    description["count"] = 1;
    description["current"] = 1;
  } else {
    auto picking = pickDirectoryPath(parent);
    std::optional<std::string> folder = co_await std::move(picking);
    if (!folder) co_return;
    FolderDescription d;
    try {
      auto describing = describeFolder(*folder);
      d = co_await std::move(describing);
    } catch (const std::exception& e) {
      app::showToast(e.what());
      co_return;
    }
    description["path"] = d.path;
    description["name"] = d.name;
    description["size"] = d.size;
    description["count"] = d.count;
    description["isDirectory"] = 1;
    description["current"] = 1;
  }
  // The first use of a member after the pickers, which may stay open for any length of time.
  if (!alive.lock() || !*alive.lock()) co_return;
  auto offering = offerItem(std::move(description), userId, deviceId);
  std::string body = co_await std::move(offering);
  if (!alive.lock() || !*alive.lock()) co_return;
  if (answerSucceeded(body)) app::showToast(kAwaitingPeer, kAwaitingToast);
}

// The offer is recorded before it is posted, because a reply can arrive before the answer to the
// post does. The uuid goes into the description first, so the recorded copy and the posted one
// carry the same id.
core::Task<std::string> FileTransferService::offerItem(json description, std::string userId,
                                                       std::string deviceId) {
  const std::string uuid = ui::compactUuid();
  description["uuid"] = uuid;
  offered_[uuid] = Offered{description, userId, deviceId};
  auto posting = postFileSend(userId, deviceId, core::dumpJson(description));
  std::string body = co_await std::move(posting);
  co_return body;
}

// ---------------------------------------------------------------------------------------
// Connections

void FileTransferService::closeWithPeer(const std::string& sessionId) {
  // The peer is told without waiting for the answer, so a slow or failed request does not hold up
  // the local close. An unknown id does nothing.
  calls::SessionPtr session = sessionOf(sessionId);
  if (!session) return;
  postFileDisconnect(session->deviceId.value_or(""), session->peerId, sessionId).detach();
  peers_.closeSessionById(sessionId);
}

core::Task<bool> FileTransferService::connectFriendForTransfer(proto::AddressBookInfo friendInfo) {
  auto offering = offerFriend(std::move(friendInfo), "");
  co_return co_await std::move(offering);
}

core::Task<bool> FileTransferService::reconnectTransferFriend() {
  core::Container* c = container();
  if (!c) co_return false;
  // A copy, because offerFriend replaces the provider's state with a fresh one.
  const FriendConnectionState state = c->get(transferFriendProvider)->state();
  if (!state.friendInfo) co_return false;
  auto offering = offerFriend(*state.friendInfo, state.deviceId);
  co_return co_await std::move(offering);
}

// Starts a new friend connection and ends the ones before it. The invitation and the offer both
// name no device, so any device of the friend may answer; deviceId goes into the shown state
// alone.
core::Task<bool> FileTransferService::offerFriend(proto::AddressBookInfo friendInfo,
                                                  std::string deviceId) {
  if (core::Container* c = container()) {
    c->get(transferFriendProvider)->replace({friendInfo, nullptr, deviceId, kTransferRequested});
  }
  // Every earlier session of the friend connection ends before the new offer.
  const std::set<std::string> earlier = std::exchange(friendSessions_, {});
  for (const auto& sessionId : earlier) closeWithPeer(sessionId);
  const std::string sessionId = ui::compactUuid();
  // Noted before the waits: another call made during the invitation finds this id and closes it,
  // instead of leaving two sessions for one friend.
  friendSessions_.insert(sessionId);
  std::weak_ptr<bool> alive = alive_;
  auto inviting = peers_.invitePeer(friendInfo.id(), calls::kMediaData, "", sessionId);
  json offer = co_await std::move(inviting);
  if (!alive.lock() || !*alive.lock()) co_return false;
  auto posting = postFileOffer("", descriptionText(offer), friendInfo.id(), sessionId);
  std::string body = co_await std::move(posting);
  co_return answerSucceeded(body);
}

// deviceSessions_ holds offers that have not connected yet. If the list is refreshed while an
// offer to device A is pending, that session is closed and a new one offered; once A connects,
// onTransferCallState removes the entry and the session is left alone.
core::Task<void> FileTransferService::offerDevice(std::string deviceId) {
  // The session offered to this device before, unless it connected, ends first.
  if (auto it = deviceSessions_.find(deviceId); it != deviceSessions_.end()) {
    const std::string earlier = it->second;
    deviceSessions_.erase(it);
    closeWithPeer(earlier);
  }
  const std::string sessionId = ui::compactUuid();
  deviceSessions_[deviceId] = sessionId;
  const std::string self = selfId();
  std::weak_ptr<bool> alive = alive_;
  auto inviting = peers_.invitePeer(self, calls::kMediaData, deviceId, sessionId);
  json offer = co_await std::move(inviting);
  if (!alive.lock() || !*alive.lock()) co_return;
  // Posted as a task of its own, so applyOnlineClients goes on to the next device without waiting
  // for the server's answer.
  tasks_.spawn(postAndShow(postFileOffer(deviceId, descriptionText(offer), self, sessionId)));
}

// Publishes the device list and then offers a session to each other device that is not connected.
// The second loop walks its own list, so a refresh that publishes another one during a wait does
// not disturb it. If the device id cannot be had, no entry is marked as this device.
core::Task<void> FileTransferService::applyOnlineClients(core::Container& container,
                                                         proto::UserClientsResponse response) {
  auto devicesHolder = container.get(transferDevicesProvider);
  std::string thisDevice;
  try {
    auto asking = core::getDeviceId();
    thisDevice = co_await std::move(asking);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  TransferDeviceList list;
  for (auto& client : *response.mutable_wsuserlogindata()) {
    auto device = std::make_shared<TransferDevice>();
    // Saved and put back around eraseSecrets, so the user id is kept whatever that call clears.
    const std::string userId = client.userid();
    account::eraseSecrets(client);
    client.set_userid(userId);
    device->client = client;
    device->isThisDevice = !thisDevice.empty() && client.deviceid() == thisDevice;
    if (device->isThisDevice) {
      list.insert(list.begin(), std::move(device));
    } else {
      list.push_back(std::move(device));
    }
  }
  devicesHolder->publish(list);
  const std::vector<std::string> connected = devicesHolder->connectedDeviceIds();
  std::weak_ptr<bool> alive = alive_;
  for (const auto& device : list) {
    if (device->isThisDevice || device->client.deviceid().empty()) continue;
    const std::string id = device->client.deviceid();
    // The published entries are new objects, so a connected device gets its status and channel set
    // again here. Offering to it as well would open a second session beside the live one.
    if (std::find(connected.begin(), connected.end(), id) != connected.end()) {
      devicesHolder->setDeviceStatus(id, kTransferConnected);
      for (const auto& session : dataSessions()) {
        if (session.peerId == selfId() && session.deviceId == id && session.channel) {
          devicesHolder->setDeviceChannel(id, session.channel);
        }
      }
      continue;
    }
    auto offering = offerDevice(id);
    co_await std::move(offering);
    if (!alive.lock() || !*alive.lock()) co_return;
  }
}

// Tells whether the session belongs to the friend connection. While a friend is set, sessions with
// other peers are turned away. With none set, the peer is adopted and the channel and status
// already there are kept; a peer missing from the friend list is known by id alone.
bool FileTransferService::routeToFriend(const calls::PeerSession& session) {
  core::Container* c = container();
  if (!c) return false;
  auto friendConnection = c->get(transferFriendProvider);
  const FriendConnectionState& state = friendConnection->state();
  if (state.friendInfo) return state.friendInfo->id() == session.peerId;
  // The side that accepted the offer: the connection takes that peer.
  proto::AddressBookInfo peer;
  if (auto known = friendOf(session.peerId)) {
    peer = *known;
  } else {
    peer.set_id(session.peerId);
  }
  friendConnection->replace({peer, state.channel, session.deviceId.value_or(""), state.status});
  return true;
}

// Stores the channel where channelForItem will look for it, under the device for the user's own
// sessions and in the friend connection for others. Storing comes before sendNextQueued, which
// would otherwise find no channel and return.
void FileTransferService::onTransferChannelOpen(const calls::SessionPtr& session,
                                                const calls::ChannelPtr& channel) {
  if (!session) return;
  core::Container* c = container();
  if (!c) return;
  watchChannel(channel);
  if (channel) holdReceivedChunks(channel).detach();
  if (!selfId().empty() && session->peerId == selfId()) {
    c->get(transferDevicesProvider)->setDeviceChannel(session->deviceId.value_or(""), channel);
  } else if (routeToFriend(*session)) {
    // Sessions accepted from the friend are noted too, so a later offerFriend ends them along with
    // the ones offered from here.
    friendSessions_.insert(session->sessionId);
    c->get(transferFriendProvider)->setFriendChannel(channel);
  } else {
    return;
  }
  // The answering side is handed its channel already open: no "open" follows.
  if (channel && channel->state() == "open") sendNextQueued();
}

core::Task<void> FileTransferService::holdReceivedChunks(calls::ChannelPtr channel) {
  try {
    auto setting = channel->setReceiveWindow(gReceiveWindow);
    co_await std::move(setting);
  } catch (const std::exception& e) {
    core::appLog(std::string("[transfer] no receive window: ") + e.what());
  }
}

// The handler holds the channel weakly, since a strong pointer inside the channel's own handler
// could keep it alive. The id is copied because it is needed as the key later. Watching the same
// id again replaces the earlier entry.
void FileTransferService::watchChannel(const calls::ChannelPtr& channel) {
  if (!channel) return;
  std::weak_ptr<core::rtc::DataChannel> weak = channel;
  const std::string id = channel->id();
  // Queued items wait for an open channel; a closing one ends its files.
  channelWatch_[id] = channel->onState([this, weak, id](const std::string& state) {
    auto channel = weak.lock();
    if (!channel) return;
    if (state == "open") {
      sendNextQueued();
    } else if (state == "closing" || state == "closed") {
      onChannelGone(channel);
      if (state == "closed") channelWatch_.erase(id);
    }
  });
}

void FileTransferService::onTransferCallState(const calls::SessionPtr& session,
                                              calls::CallState state) {
  // Reduces the call states to the two codes shown; others return early and leave the present
  // status as it is.
  int code = 0;
  // The engine may report ICE "completed" without "connected" before it: both connect.
  if (state == calls::CallState::CallStateConnected || state == calls::CallState::CallStateCompleted) {
    code = kTransferConnected;
  } else if (state == calls::CallState::CallStateFailed) {
    code = kTransferFailed;
  } else {
    return;
  }
  if (!session) return;
  // A failed session ends its files as a closed channel does.
  if (code == kTransferFailed) onChannelGone(session->dataChannel);
  core::Container* c = container();
  if (!c) return;
  if (!selfId().empty() && session->peerId == selfId()) {
    const std::string deviceId = session->deviceId.value_or("");
    // A connected device keeps its session: a later refresh must not close it.
    if (code == kTransferConnected) {
      // The session id is compared as well: an older session that connects late must not remove
      // the entry of a newer offer to the same device.
      if (auto it = deviceSessions_.find(deviceId);
          it != deviceSessions_.end() && it->second == session->sessionId) {
        deviceSessions_.erase(it);
      }
    }
    c->get(transferDevicesProvider)->setDeviceStatus(deviceId, code);
    return;
  }
  if (!routeToFriend(*session)) return;
  c->get(transferFriendProvider)->setFriendStatus(code);
}

// ---------------------------------------------------------------------------------------
// The data-channel protocol: sending

namespace {

// The peer's session must be the item's user, and for an own device that device.
bool itemOfPeer(const TransferQueueItem& entry, const calls::PeerSession& session) {
  // All of the user's devices share one user id, so for them the device id has to decide. For a
  // friend the user id is enough, whichever device answered.
  if (entry.userId != session.peerId) return false;
  return entry.userId != selfId() || entry.deviceId == session.deviceId.value_or("");
}

// A folder's file below the folder, as sent: "name/below".
std::string relativeInFolder(const json& item, const std::string& file) {
  // With path "/data/docs/" and name "docs", the file "/data/docs/sub/x.txt" gives
  // "docs/sub/x.txt". The test for a slash after the prefix keeps "/data/docs2/x.txt" from
  // counting as inside; such a file is sent under its last part, "docs/x.txt".
  std::string folder = transferText(item, "path");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string below = file;
  if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
      file[folder.size()] == '/') {
    below = file.substr(folder.size() + 1);
  } else if (auto slash = file.rfind('/'); slash != std::string::npos) {
    below = file.substr(slash + 1);
  }
  return transferText(item, "name") + "/" + below;
}

}  // namespace

// Matches by pointer, so a channel that its session has since replaced finds no session.
calls::SessionPtr FileTransferService::sessionOfChannel(const calls::ChannelPtr& channel) const {
  if (!channel) return nullptr;
  for (const auto& [id, session] : peers_.sessions) {
    if (session && session->dataChannel == channel) return session;
  }
  return nullptr;
}

// Gives a channel only if its session still exists, belongs to the item's user (and device, for
// the user's own) and is open. A null channel finds no session, so the state is not asked of it.
// Null means not now: the item stays queued.
calls::ChannelPtr FileTransferService::channelForItem(const TransferQueueItem& item) const {
  core::Container* c = container();
  if (!c) return nullptr;
  const bool own = !selfId().empty() && item.userId == selfId();
  calls::ChannelPtr channel = own ? c->get(transferDevicesProvider)->channelOfDevice(item.deviceId)
                                  : c->get(transferFriendProvider)->state().channel;
  calls::SessionPtr session = sessionOfChannel(channel);
  if (!session || !itemOfPeer(item, *session) || channel->state() != "open") return nullptr;
  return channel;
}

// Starts the first queued file that can be sent. Replies, opening channels and the timer all call
// this freely, because sendBusy_ turns a call away while a file is under way. The loop goes round
// again just for items it gave up on.
void FileTransferService::sendNextQueued() {
  if (sendBusy_) return;
  core::Container* c = container();
  if (!c) return;
  auto queue = c->get(sendQueueProvider);
  std::weak_ptr<bool> alive = alive_;
  for (;;) {
    if (queue->state().empty()) return;
    // Held by a shared pointer, because completing or removing the item below may drop it from the
    // queue while item still refers into it.
    const std::shared_ptr<TransferQueueItem> entry = queue->state().front();
    const std::string uuid = entry->uuid();
    const json& item = entry->item;
    const std::int64_t isDirectory = transferInt(item, "isDirectory");
    const std::int64_t count = transferInt(item, "count");
    const std::int64_t current = transferInt(item, "current");
    std::string path;
    std::string relative;
    if (isDirectory == 1) {
      // current counts from one, so the file is at current - 1. If the folder had 5 files when
      // offered but 3 when listed, current 4 exceeds 3 and the item is completed with its count. A
      // missing list gives listed 0, which fails the range test before the list is touched.
      auto list = item.find("pathList");
      const std::size_t listed = list != item.end() && list->is_array() ? list->size() : 0;
      if (current < 1 || static_cast<std::size_t>(current) > listed ||
          !(*list)[current - 1].is_string()) {
        // The folder's list ended early: the item is done at its end.
        core::appLog("[transfer] a folder list shorter than its count");
        queue->completeSentFile(uuid, count);
        continue;
      }
      path = (*list)[current - 1].get<std::string>();
      relative = relativeInFolder(item, path);
    } else {
      path = transferText(item, "path");
      relative = transferText(item, "name");
    }
    calls::ChannelPtr channel = channelForItem(*entry);
    // The item keeps its place at the front; the next opening of a channel calls this again.
    if (!channel) return;
    std::shared_ptr<SendFile> file = SendFile::open(path);
    if (!file) {
      // A file that can no longer be read must not block the queue.
      core::appLog("[transfer] a queued file that cannot be read");
      // Lets the receiver drop the item from its queue too, which its onCancel does for the action
      // "send".
      channel->send(cancelFrame(uuid, "send", transferText(item, "name"))).detach();
      queue->removeItem(uuid);
      continue;
    }
    // These fields describe the file under way and are set before START leaves, since progress, a
    // cancel or a lost channel is matched against them. From sendBusy_ on, one of three ways frees
    // the queue: the timer of nextAfter, the end of runFile, or onChannelGone.
    transferCurrent().currentSendUuid = uuid;
    sendingFileNumber_ = current;
    auto sender = std::make_shared<ChunkSender>(channel, [this, alive](double value) {
      if (alive.lock() && *alive.lock()) onSendProgress(value);
    });
    transferCurrent().currentChunkSender = sender;
    sendBusy_ = true;
    sendStartFrame(sender, std::move(file), uuid, relative, isDirectory, count, current);
    return;
  }
}

void FileTransferService::sendStartFrame(std::shared_ptr<ChunkSender> sender,
                                         std::shared_ptr<SendFile> file, const std::string& uuid,
                                         const std::string& relativePath, std::int64_t isDirectory,
                                         std::int64_t count, std::int64_t current) {
  if (sender->sending) return;
  // The continuation is stored before START is sent, so a READY finds it however early it comes.
  // It holds the sender and the open file until READY arrives or it is cleared; no file bytes go
  // before that.
  readyChannel_ = sender->channel;
  pendingReady_ = [this, sender, file, isDirectory, count, current] {
    tasks_.spawn(runFile(sender, file, isDirectory, count, current));
  };
  tasks_.spawn(sendStart(sender, startFrame(uuid, splitPath(relativePath))));
}

// If START cannot be sent no READY will come, and the queue would stay busy. The failure is
// therefore handled like a lost channel, but only if this sender is still the current one and has
// not begun to stream, as either may have changed during the wait.
core::Task<void> FileTransferService::sendStart(std::shared_ptr<ChunkSender> sender, std::string frame) {
  std::weak_ptr<bool> alive = alive_;
  try {
    auto sending = sender->channel->send(std::move(frame));
    co_await std::move(sending);
  } catch (const std::exception& e) {
    core::appLog(std::string("[transfer] START not sent: ") + e.what());
    if (!alive.lock() || !*alive.lock()) co_return;
    // The file ends as on a lost channel: it stays queued for the next try.
    if (transferCurrent().currentChunkSender == sender && !sender->sending) onChannelGone(sender->channel);
  }
}

core::Task<void> FileTransferService::runFile(std::shared_ptr<ChunkSender> sender,
                                              std::shared_ptr<SendFile> file,
                                              std::int64_t isDirectory, std::int64_t count,
                                              std::int64_t current) {
  // Streaming ends in one of three ways. After EOF, onSendProgress has already set the timer for
  // the next file; after a cancel, stopSending has. In the remaining case nobody else would clear
  // sendBusy_, so it is done below, and the queue moves again when a channel opens.
  std::weak_ptr<bool> alive = alive_;
  auto streaming = streamFileChunks(sender, std::move(file), isDirectory, count, current);
  co_await std::move(streaming);
  if (!alive.lock() || !*alive.lock()) co_return;
  // A cancel starts the next item by its own pause; a closed or lost channel leaves the
  // item queued.
  if (transferCurrent().currentChunkSender == sender && !sender->eofSent && !sender->cancelled) {
    sendBusy_ = false;
  }
}

// The sender's progress callback. A value of 1.0 comes only after EOF went out, so it marks the
// file as sent, under the number it was started with; 0.0 resets the display after a stop and
// completes nothing.
void FileTransferService::onSendProgress(double value) {
  sendProgressStream().add(value);
  core::Container* c = container();
  if (!c) return;
  const std::string uuid = transferCurrent().currentSendUuid;
  auto queue = c->get(sendQueueProvider);
  queue->updateSendProgress(uuid, value);
  if (value >= 1.0) {
    queue->completeSentFile(uuid, sendingFileNumber_);
    nextAfter(kNextFilePause);
  }
}

// sendBusy_ stays set during the pause, so a reply or an opening channel cannot start a file
// early. It is cleared just before the next attempt.
void FileTransferService::nextAfter(std::chrono::milliseconds pause) {
  nextTimer_ = core::clock().schedule(pause, [this] {
    sendBusy_ = false;
    sendNextQueued();
  });
}

// Shared by a cancel made here and one from the peer. For the file under way it marks the sender
// and moves on after a pause; an item still waiting is simply removed.
void FileTransferService::stopSending(const std::string& uuid) {
  core::Container* c = container();
  TransferCurrent& current = transferCurrent();
  if (uuid == current.currentSendUuid && current.currentChunkSender) {
    current.currentChunkSender->cancelled = true;
    // A file awaiting READY has no loop to see the mark, so its continuation is dropped and a late
    // READY starts nothing. A streaming one stops by itself at its next check.
    if (!current.currentChunkSender->sending) pendingReady_ = nullptr;
    if (c) c->get(sendQueueProvider)->removeItem(uuid);
    sendBusy_ = true;
    nextAfter(kAfterCancelPause);
    return;
  }
  if (c) c->get(sendQueueProvider)->removeItem(uuid);
}

// The peer is told only when a channel to it is open, but the item is dropped here either way. The
// uuid is copied first and the item read before stopSending removes it from the queue.
void FileTransferService::cancelTransferItem(const TransferQueueItem& item) {
  const std::string uuid = item.uuid();
  if (calls::ChannelPtr channel = channelForItem(item)) {
    channel->send(cancelFrame(uuid, "send", transferText(item.item, "name"))).detach();
  }
  stopSending(uuid);
}

// Called for "closing", for "closed" and for a failed session, so it may run more than once for a
// channel. The second run finds the sender no longer busy or merely marks it lost again, and the
// receive part finds its file already closed.
void FileTransferService::onChannelGone(const calls::ChannelPtr& channel) {
  if (!channel) return;
  TransferCurrent& current = transferCurrent();
  if (auto sender = current.currentChunkSender; sendBusy_ && sender && sender->channel == channel) {
    sender->lost = true;
    // Streaming ends by itself before its next chunk; a file still awaiting READY ends here.
    if (!sender->sending && !sender->eofSent && !sender->cancelled) {
      // State is cleared before progress is reported, and 0.0 does not complete the item, so it
      // stays queued for the next open channel.
      pendingReady_ = nullptr;
      readyChannel_ = nullptr;
      sendBusy_ = false;
      onSendProgress(0.0);
    }
  }
  // The held START came over the channel that is gone, so a READY could not be sent back on it.
  if (heldStart_ && heldStart_->channel == channel) heldStart_.reset();
  if (receiveOutput_ && receiveChannel_ == channel) {
    // The half file is dropped, so its bytes no longer count: a new START begins afresh.
    if (core::Container* c = container()) {
      // If 3 MiB of a 10 MiB file had arrived, -3 MiB is added. Otherwise the file sent again from
      // its first byte would be counted twice in part.
      c->get(receiveQueueProvider)
          ->addReceivedBytes(transferCurrent().currentReceiveUuid, -receivedOfFile_);
    }
    closeReceive();
    releaseHeldStart();
  }
}

// ---------------------------------------------------------------------------------------
// The data-channel protocol: receiving

void FileTransferService::onTransferChannelMessage(const calls::SessionPtr& session,
                                                   const calls::ChannelPtr& channel,
                                                   const core::rtc::DataChannelMessage& message) {
  // Binary messages are file bytes, texts are frames. READY and EOF are tied to the channel of the
  // file they concern, while START and CANCEL name an item and are checked against the session's
  // peer.
  if (!session || !channel) return;
  if (message.binary) {
    onBytes(channel, message);
    return;
  }
  const std::optional<TransferFrame> frame = readTransferFrame(message.text);
  if (!frame) return;
  switch (frame->type) {
    case TransferFrame::Type::start:
      onStart(session, channel, *frame);
      break;
    case TransferFrame::Type::ready:
      // Only from the channel the START went to, and once.
      if (pendingReady_ && channel == readyChannel_) std::exchange(pendingReady_, nullptr)();
      break;
    case TransferFrame::Type::eof:
      // An EOF from another channel would close the open file before its last bytes.
      if (receiveOutput_ && channel == receiveChannel_) onEof(*frame);
      break;
    case TransferFrame::Type::cancel:
      onCancel(session, *frame);
      break;
    case TransferFrame::Type::other:
      break;
  }
}

void FileTransferService::onBytes(const calls::ChannelPtr& channel,
                                  const core::rtc::DataChannelMessage& message) {
  const engine::Bytes& data = message.data;
  // While a file is being received, bytes of other channels are dropped. With no receiving channel
  // set they pass this line and end at the missing output below.
  if (channel != receiveChannel_ && receiveChannel_) return;
  const std::string uuid = transferCurrent().currentReceiveUuid;
  if (core::Container* c = container(); c && channel == receiveChannel_) {
    c->get(receiveQueueProvider)->addReceivedBytes(uuid, static_cast<std::int64_t>(data.size()));
    // Counts just the open file's bytes, so onChannelGone can take back exactly those and leave
    // earlier files of a folder counted.
    if (receiveOutput_) receivedOfFile_ += static_cast<std::int64_t>(data.size());
  }
  if (!receiveOutput_) {
    core::appLog("ERROR sink is null");
    return;
  }
  // Copied because the message belongs to the caller and the write happens later on another
  // thread.
  auto chunk = std::make_shared<engine::Bytes>(data);
  // The chunk's credit goes back once it is written: the peer is held while too many wait.
  writer_->post([file = receiveOutput_, chunk, credit = message.credit] {
    file->append(chunk->data(), chunk->size());
  });
}

void FileTransferService::onStart(const calls::SessionPtr& session, const calls::ChannelPtr& channel,
                                  const TransferFrame& frame) {
  // Checks run from cheap to costly: the item must have been accepted, the path must leave usable
  // names, a download folder must exist, and the file must open. READY goes out only when all of
  // that holds, since the sender streams as soon as it gets it.
  core::Container* c = container();
  if (!c) return;
  // One file at a time for all channels: another channel's START waits for its end.
  if (receiveOutput_ && receiveChannel_ != channel) {
    heldStart_ = HeldStart{session, channel, frame};
    return;
  }
  const std::string uuid = frame.uuid;
  // A uuid the user did not accept, or one accepted from another peer, is logged and gets no
  // reply.
  auto entry = c->get(receiveQueueProvider)->find(uuid);
  if (!entry || !itemOfPeer(*entry, *session)) {
    core::appLog("[transfer] a START for nothing accepted from this peer");
    return;
  }
  std::vector<std::string> parts = safeReceiveParts(frame.fileName);
  const std::string dir = resolveDownloadDirectory();
  // Unanswered, the sender would wait for READY for ever: refuse the item so it goes on.
  auto refuse = [&](const char* why) {
    core::appLog(std::string("[transfer] ") + why);
    cancelIncomingItem(*c, *entry);
    app::showToast(kFileDownloadFailed);
  };
  if (parts.empty()) return refuse("a START naming no file that may be written");
  if (dir.empty()) return refuse("no download folder to receive into");
  // Here the open file is from the same channel: its sender started anew without an EOF, so the
  // unfinished file is dropped.
  if (receiveOutput_) closeReceive();
  transferCurrent().currentReceiveUuid = uuid;
  // A folder's top folder takes the first free name at its first file, and keeps it.
  if (parts.size() > 1 && transferInt(entry->item, "isDirectory") == 1) {
    // The pair keeps the peer's folder name and the free name chosen for it. If "docs" is taken,
    // the first file picks another name and later files of this uuid are put under it too; asking
    // again for each file would find that new folder taken and scatter the files.
    auto [it, first] = topFolders_.try_emplace(uuid);
    if (first) it->second = {parts[0], DownloadFolder(dir).freeName(parts[0])};
    if (parts[0] == it->second.first) parts[0] = it->second.second;
  }
  std::shared_ptr<ReceiveFile> file = ReceiveFile::open(dir, parts);
  if (!file) {
    // Undoes what was set above, so later bytes are not counted for this item and a new try picks
    // its folder name afresh.
    transferCurrent().currentReceiveUuid.clear();
    topFolders_.erase(uuid);
    return refuse("the received file could not be made");
  }
  receivePath = joinPathParts(parts);
  receiveOutput_ = std::move(file);
  receiveChannel_ = channel;
  receivedOfFile_ = 0;
  // Sent last: the peer's bytes may follow at once, and onBytes needs the output and the channel
  // in place.
  channel->send(std::string(kReadyFrame)).detach();
}

// Closes the receiving side at once but leaves the renaming to the writer thread, behind the
// chunks still queued there. The result comes back through the main loop, where the queue and the
// toasts live.
void FileTransferService::onEof(const TransferFrame& frame) {
  const std::int64_t isDirectory = frame.isDirectory;
  const std::int64_t count = frame.count;
  const std::int64_t current = frame.current;
  const std::string uuid = transferCurrent().currentReceiveUuid;
  // A single file is its item's last one. For a folder of 3 files, current 2 is not the last and
  // current 3 is, which ends the folder's kept name and brings up the toast.
  const bool last = isDirectory == 0 || count == current;
  if (last) topFolders_.erase(uuid);
  std::shared_ptr<ReceiveFile> file = std::exchange(receiveOutput_, nullptr);
  receiveChannel_ = nullptr;
  receivePath = "";
  std::weak_ptr<bool> alive = alive_;
  // The job runs on the writer thread and does nothing with the service there; this is used only
  // after the alive check on the main loop.
  writer_->post([this, alive, file, uuid, current, last] {
    const std::string name = file->finish();
    core::postToMain([this, alive, name, uuid, current, last] {
      if (!alive.lock() || !*alive.lock()) return;
      // The queue moves on even when the file could not be kept, so one bad file does not hold up
      // the item; just the toast is left out.
      if (core::Container* c = container()) {
        c->get(receiveQueueProvider)->completeReceivedFile(uuid, current);
      }
      if (name.empty()) {
        core::appLog("[transfer] a received file could not be kept");
      } else if (last) {
        app::showToast(kTransferDone);
      }
    });
  });
  // The next file may begin before this one is renamed, because its chunks queue behind the
  // finish.
  releaseHeldStart();
}

// The action names the side the peer was on: "send" means the peer was sending, so the item is in
// the receive queue here, and "receive" is the reverse. An item of another peer is left untouched,
// and so is an unknown action.
void FileTransferService::onCancel(const calls::SessionPtr& session, const TransferFrame& frame) {
  core::Container* c = container();
  if (!c) return;
  const std::string& uuid = frame.uuid;
  const std::string& action = frame.action;
  if (action == "send") {
    auto queue = c->get(receiveQueueProvider);
    auto entry = queue->find(uuid);
    if (!entry || !itemOfPeer(*entry, *session)) return;
    app::showToast(kPeerCancelledPrefix + frame.cancelName + kPeerCancelledSuffix);
    queue->removeItem(uuid);
    topFolders_.erase(uuid);
    if (uuid == transferCurrent().currentReceiveUuid && receiveOutput_) {
      // Later bytes of this file are counted against nothing and dropped.
      auto channel = receiveChannel_;
      closeReceive();
      // closeReceive cleared the channel; with it back in place and no output, onBytes takes this
      // channel's late chunks as its own and drops them. A held START released next sets its own
      // channel.
      receiveChannel_ = channel;
      releaseHeldStart();
    }
  } else if (action == "receive") {
    auto entry = c->get(sendQueueProvider)->find(uuid);
    if (!entry || !itemOfPeer(*entry, *session)) return;
    app::showToast(kPeerCancelledPrefix + frame.cancelName + kPeerCancelledSuffix);
    stopSending(uuid);
  }
}

// abandon works at once from this thread, so chunks already queued are skipped. discard is posted
// behind them, so the descriptor is not closed while the writer may still be using it.
void FileTransferService::closeReceive() {
  std::shared_ptr<ReceiveFile> file = std::exchange(receiveOutput_, nullptr);
  receiveChannel_ = nullptr;
  receivePath = "";
  if (!file) return;
  // Its queued chunks give their credits back without being written.
  file->abandon();
  writer_->post([file] { file->discard(); });
}

// The held START is moved out and its slot emptied before onStart runs, which may fill the slot
// again. onStart repeats its checks, so an item cancelled while it waited is not received.
void FileTransferService::releaseHeldStart() {
  if (!heldStart_ || receiveOutput_) return;
  HeldStart held = std::move(*heldStart_);
  heldStart_.reset();
  onStart(held.session, held.channel, held.frame);
}

// ---------------------------------------------------------------------------------------
// TransferSessions

std::vector<TransferSessionInfo> FileTransferService::dataSessions() const {
  std::vector<TransferSessionInfo> out;
  for (const auto& [id, session] : peers_.sessions) {
    // The manager's map also holds sessions of other media; transfers must not list or close
    // those.
    if (!session || session->media != calls::kMediaData) continue;
    out.push_back({id, session->peerId, session->deviceId.value_or(""), session->dataChannel});
  }
  return out;
}

// Posts no disconnect of its own, unlike closeWithPeer.
void FileTransferService::closeDataSession(const std::string& sessionId) {
  peers_.closeSessionById(sessionId);
}

// ---------------------------------------------------------------------------------------

void askOverHomeFrame(const std::string& question, std::function<void()> onConfirm,
                      std::function<void()> onCancel) {
  // Without a home frame the question is dropped and neither callback runs, so the peer gets
  // neither a yes nor a no.
  GtkWidget* frame = app::homeFrameContext();
  if (!frame) return;
  ui::SimpleConfirmDialog::show(*Glib::wrap(frame), question, std::move(onConfirm),
                                std::move(onCancel), ui::palette().surface);
}

// Registers the hooks and creates nothing yet: the service comes into being with the first signal
// or when the shell asks for it. The reset step uses existing, so ending a session does not create
// a service just to clear it.
void installFileTransfer() {
  core::pushHandlers().ensureFileTransfer = [] { FileTransferService::ensure(); };
  core::pushHandlers().fileSendSignal = [](const proto::FileSend& signal) {
    FileTransferService::ensure().handleFileSendSignal(signal).detach();
  };
  app::shellSlots().ensureFileTransferService = [] { FileTransferService::ensure(); };
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, [](core::Container& c) {
    discardTransferState(c);
    if (auto* service = FileTransferService::existing()) service->resetSession();
  });
}

}  // namespace files
