// The file transfer service: the one object that owns the direct transfers' signalling. It
// sets up data sessions to the user's other devices and to one friend over the peer session
// manager, offers files and folders, and handles every pushed file_send_message but the
// candidates (the manager's).
//
//   auto& service = files::FileTransferService::ensure();   // throws before the manager
//   co_await service.connectFriendForTransfer(friendInfo);
//
// Who may do what: only the signed-in user's own devices connect unasked; a friend's offer
// is asked about, anyone else's ignored. A reply queues only what this device offered, to
// that user and device, from the path it recorded. An answer or disconnect acts only on a
// session with its poster. Main loop only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/realtime.pb.h"
#include "features/calls/peer_session_manager.h"
#include "core/async/clock.h"
#include "features/files/transfer_frames.h"
#include "features/files/transfer_receive.h"
#include "features/files/transfer_state.h"

typedef struct _GtkWindow GtkWindow;

namespace files {

class SendFile;

inline constexpr char kTransferDone[] = "传输成功";
inline constexpr char kPeerCancelledPrefix[] = "对方取消【";
inline constexpr char kPeerCancelledSuffix[] = "】传输";
inline constexpr auto kNextFilePause = std::chrono::milliseconds(500);
inline constexpr auto kAfterCancelPause = std::chrono::milliseconds(100);

inline constexpr char kAskFriendPrefix[] = "好友【";
inline constexpr char kAskFriendSuffix[] = "】请求文件传输连接，是否同意？";
inline constexpr char kAskReceive[] = "是否接收文件？";
inline constexpr char kPeerRefused[] = "对方拒绝";
inline constexpr char kAwaitingPeer[] = "等待对方应答...";

// Asks one question with "确 认" and "关 闭"; a dialog closed another way calls neither.
using TransferQuestion = std::function<void(const std::string& question,
                                            std::function<void()> onConfirm,
                                            std::function<void()> onCancel)>;

class FileTransferService : public TransferSessions {
 public:
  // Makes the service on first use, over the process's manager.
  static FileTransferService& ensure();
  static FileTransferService* existing();
  // Test hook: the receive window of channels opened from now on.
  static void setReceiveWindowForTesting(std::int64_t bytes);

  // Registers the handlers on `peers`; the holders are reached through `containerRef`
  // (skipped while it gives null) and questions through `ask`.
  FileTransferService(calls::PeerSessionManager& peers, std::function<core::Container*()> containerRef,
                      TransferQuestion ask);
  ~FileTransferService() override;
  FileTransferService(const FileTransferService&) = delete;
  FileTransferService& operator=(const FileTransferService&) = delete;

  core::Task<void> handleFileSendSignal(proto::FileSend signal);
  // Who answers the questions from now on (a headless client answers by itself).
  void setQuestion(TransferQuestion ask) { ask_ = std::move(ask); }

  // The page's "选择文件" (pickFiles) and "选择文件夹".
  core::Task<void> queueFilesForSend(bool connected, std::string userId, std::string deviceId,
                                     bool pickFiles, GtkWindow* parent = nullptr);
  // Offers one description (a fresh uuid is added): the v1/file/send answer text.
  core::Task<std::string> offerItem(nlohmann::ordered_json description, std::string userId,
                                    std::string deviceId);
  // uuid -> the description as offered.
  std::map<std::string, nlohmann::ordered_json> offeredItems() const;

  // True when the service took the offer (code 1).
  core::Task<bool> connectFriendForTransfer(proto::AddressBookInfo friendInfo);
  core::Task<bool> reconnectTransferFriend();

  void onTransferCallState(const calls::SessionPtr& session, calls::CallState state);
  void onTransferChannelOpen(const calls::SessionPtr& session, const calls::ChannelPtr& channel);
  void onTransferChannelMessage(const calls::SessionPtr& session, const calls::ChannelPtr& channel,
                                const core::rtc::DataChannelMessage& message);

  // Starts the first item of the send queue unless a file is in flight (from its START to
  // its EOF, cancel or loss, and the pause after it).
  void sendNextQueued();
  // The sender's cancel of a send-queue row.
  void cancelTransferItem(const TransferQueueItem& item);
  void onSendProgress(double value);

  // TransferSessions.
  std::vector<TransferSessionInfo> dataSessions() const override;
  void closeDataSession(const std::string& sessionId) override;
  core::Task<void> applyOnlineClients(core::Container& container,
                                      proto::UserClientsResponse response) override;

  // Sign-out: forgets the offers and the sessions it made.
  void resetSession();

  std::string receivePath;

 private:
  struct Offered {
    nlohmann::ordered_json description;
    std::string userId;
    std::string deviceId;
  };

  core::Task<void> onAnswer(proto::FileSend signal);
  core::Task<void> onReply(proto::FileSend signal);
  void onOffer(const proto::FileSend& signal);
  void onSend(const proto::FileSend& signal);
  void onDisconnect(const proto::FileSend& signal);
  core::Task<void> acceptTransferOffer(proto::FileSend signal);
  core::Task<void> acceptIncomingFiles(proto::FileSend signal);
  core::Task<bool> offerFriend(proto::AddressBookInfo friendInfo, std::string deviceId);
  core::Task<void> offerDevice(std::string deviceId);
  // Whether a session's channel and state belong to the friend connection; adopts the
  // peer when the connection holds no friend.
  bool routeToFriend(const calls::PeerSession& session);
  void closeWithPeer(const std::string& sessionId);
  calls::SessionPtr sessionOf(const std::string& sessionId) const;
  core::Container* container() const { return containerRef_ ? containerRef_() : nullptr; }

  // The channel an item goes on: only one whose session's peer is the item's user (and,
  // for an own device, that device).
  calls::ChannelPtr channelForItem(const TransferQueueItem& item) const;
  calls::SessionPtr sessionOfChannel(const calls::ChannelPtr& channel) const;
  void sendStartFrame(std::shared_ptr<ChunkSender> sender, std::shared_ptr<SendFile> file,
                      const std::string& uuid, const std::string& relativePath,
                      std::int64_t isDirectory, std::int64_t count, std::int64_t current);
  core::Task<void> sendStart(std::shared_ptr<ChunkSender> sender, std::string frame);
  void watchChannel(const calls::ChannelPtr& channel);
  core::Task<void> runFile(std::shared_ptr<ChunkSender> sender, std::shared_ptr<SendFile> file,
                           std::int64_t isDirectory, std::int64_t count, std::int64_t current);
  // Ends the in-flight file after `pause`, then starts the next.
  void nextAfter(std::chrono::milliseconds pause);
  void stopSending(const std::string& uuid);
  void onStart(const calls::SessionPtr& session, const calls::ChannelPtr& channel,
               const TransferFrame& frame);
  void onEof(const TransferFrame& frame);
  void onCancel(const calls::SessionPtr& session, const TransferFrame& frame);
  void onBytes(const calls::ChannelPtr& channel, const core::rtc::DataChannelMessage& message);
  // A receive window on the channel: chunks hold the peer back until written.
  core::Task<void> holdReceivedChunks(calls::ChannelPtr channel);
  // Drops the open output and its temporary file.
  void closeReceive();
  void releaseHeldStart();
  void onChannelGone(const calls::ChannelPtr& channel);

  calls::PeerSessionManager& peers_;
  std::function<core::Container*()> containerRef_;
  TransferQuestion ask_;
  std::map<std::string, Offered> offered_;
  // Sessions this side offered to each own device, and every session of the friend
  // connection, so that a new offer first closes the old one.
  std::map<std::string, std::string> deviceSessions_;
  std::set<std::string> friendSessions_;
  // Sending: one file in flight for the whole process.
  bool sendBusy_ = false;
  std::int64_t sendingFileNumber_ = 0;
  std::function<void()> pendingReady_;
  calls::ChannelPtr readyChannel_;
  core::TimerHandle nextTimer_;
  // Receiving: one output for all channels; a START from another channel waits for it.
  std::shared_ptr<ReceiveFile> receiveOutput_;
  calls::ChannelPtr receiveChannel_;
  // Counted into the item's progress since this file's START.
  std::int64_t receivedOfFile_ = 0;
  struct HeldStart {
    calls::SessionPtr session;
    calls::ChannelPtr channel;
    TransferFrame frame;
  };
  std::optional<HeldStart> heldStart_;
  // uuid -> the free name its top folder took at the first file.
  std::map<std::string, std::pair<std::string, std::string>> topFolders_;
  std::map<std::string, core::Subscription> channelWatch_;
  std::unique_ptr<ReceiveWriter> writer_ = std::make_unique<ReceiveWriter>();

  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The question over the home frame, as ui::SimpleConfirmDialog.
void askOverHomeFrame(const std::string& question, std::function<void()> onConfirm,
                      std::function<void()> onCancel);

// Fills the dispatcher's ensureFileTransfer and fileSendSignal and the home shell's
// ensureFileTransferService; the state goes with the session.
void installFileTransfer();

}  // namespace files
