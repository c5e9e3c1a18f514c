// The sending side of a direct transfer: one file's bytes over a data channel, read from
// the file chunk by chunk as they go, with at most 10 MiB waiting in the channel.
//
//   auto file = files::SendFile::open(path);            // null when it cannot be read
//   auto sender = std::make_shared<files::ChunkSender>(channel, onProgress);
//   co_await files::streamFileChunks(sender, std::move(file), isDirectory, count, current);
//
// Main loop only; every send and buffered-amount read is waited for, so a cancel between
// chunks takes effect before the next one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/files/transfer_state.h"

namespace files {

inline constexpr std::int64_t kMaxBufferedBytes = 10 * 1024 * 1024;
inline constexpr auto kBufferedPoll = std::chrono::milliseconds(1);

// A regular file opened for reading (no link followed at its last part).
class SendFile {
 public:
  static std::unique_ptr<SendFile> open(const std::string& path);
  ~SendFile();
  SendFile(const SendFile&) = delete;
  SendFile& operator=(const SendFile&) = delete;
  std::int64_t length() const { return length_; }
  // Exactly `size` bytes at `offset`; false on an error or a file that shrank.
  bool read(std::int64_t offset, std::size_t size, std::vector<std::uint8_t>& out) const;

 private:
  SendFile(int fd, std::int64_t length) : fd_(fd), length_(length) {}
  int fd_;
  std::int64_t length_;
};

class ChunkSender {
 public:
  ChunkSender(TransferChannel channel, std::function<void(double)> progress)
      : channel(std::move(channel)), progress(std::move(progress)) {}

  TransferChannel channel;
  std::function<void(double)> progress;
  bool cancelled = false;
  bool eofSent = false;
  bool sending = false;
  // Its session failed: ends as a closed channel does.
  bool lost = false;
  static constexpr std::int64_t chunkSize = kTransferChunkSize;
};

// Sends the chunks and EOF; a cancelled sender, a closing or lost channel or a failed read
// ends with progress 0 and no EOF.
core::Task<void> streamFileChunks(std::shared_ptr<ChunkSender> sender, std::shared_ptr<SendFile> file,
                                  std::int64_t isDirectory, std::int64_t count, std::int64_t current);

// The text frames.
std::string startFrame(const std::string& uuid, const std::vector<std::string>& parts);
std::string eofFrame(std::int64_t count, std::int64_t current, std::int64_t isDirectory);
std::string cancelFrame(const std::string& uuid, const std::string& action, const std::string& name);
inline constexpr char kReadyFrame[] = R"({"type":"READY"})";

}  // namespace files
