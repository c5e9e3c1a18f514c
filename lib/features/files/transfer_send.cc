/*
 * Sends one opened file over a data channel and builds the text frames around it. streamFileChunks
 * reads blocks on a worker, cuts them into chunks and waits for each send; the EOF frame follows
 * the last chunk. ChunkSender is the state shared with the caller: the caller sets cancelled or
 * lost, the loop sees them between its steps, and progress and eofSent report how it ended. The
 * START frame is built here, but sending it and waiting for READY are left to the caller.
 */
#include "features/files/transfer_send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/async/sleep.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "core/rtc/rtc.h"
#include "core/text/json_text.h"

namespace files {

namespace {

using json = nlohmann::ordered_json;

// The file is read off the UI loop, this much per trip: a read that misses the page cache
// (or the kernel's read-ahead behind it) would otherwise stall the loop.
constexpr std::int64_t kReadBlock = 16 * ChunkSender::chunkSize;

bool channelGone(const ChunkSender& sender) {
  const std::string& state = sender.channel->state();
  return sender.cancelled || sender.lost || state == "closing" || state == "closed";
}

}  // namespace

std::unique_ptr<SendFile> SendFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checked on the open descriptor, not on the path, so type and length belong to the very file
  // that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SendFile>(new SendFile(fd, static_cast<std::int64_t>(st.st_size)));
}

SendFile::~SendFile() { ::close(fd_); }

// pread takes the offset with each call and leaves the file position alone, so reads do not depend
// on one another. A zero result before size bytes means the file is shorter than when it was
// opened.
bool SendFile::read(std::int64_t offset, std::size_t size, std::vector<std::uint8_t>& out) const {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, out.data() + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Runs on the main loop; just the disk reads go to a worker. Every early end but an exception goes
// back to the top of the loop by continue, where one check reports progress 0 and clears sending.
// The shared pointers keep the sender and the file alive across the waits.
core::Task<void> streamFileChunks(std::shared_ptr<ChunkSender> sender, std::shared_ptr<SendFile> file,
                                  std::int64_t isDirectory, std::int64_t count, std::int64_t current) {
  sender->sending = true;
  const std::int64_t length = file->length();
  std::shared_ptr<const std::vector<std::uint8_t>> block;
  std::int64_t blockStart = 0;
  std::int64_t blockEnd = 0;
  try {
    for (std::int64_t offset = 0; offset < length;) {
      if (channelGone(*sender)) {
        sender->progress(0.0);
        sender->sending = false;
        co_return;
      }
      for (;;) {
        auto reading = sender->channel->bufferedAmount();
        const std::int64_t buffered = co_await std::move(reading);
        if (buffered < kMaxBufferedBytes || channelGone(*sender)) break;
        auto pause = core::sleepFor(kBufferedPoll);
        co_await std::move(pause);
      }
      if (channelGone(*sender)) continue;
      const std::int64_t end = std::min(offset + ChunkSender::chunkSize, length);
      // A block starts at a chunk's offset and holds 16 chunks, or what is left, so no chunk spans
      // two blocks. Chunk 0 causes a read, chunks 1 to 15 come from memory, and chunk 16 reads
      // again.
      if (end > blockEnd) {
        const auto size = static_cast<std::size_t>(std::min(kReadBlock, length - offset));
        auto job = [file, offset, size]() -> std::shared_ptr<const std::vector<std::uint8_t>> {
          auto out = std::make_shared<std::vector<std::uint8_t>>();
          if (!file->read(offset, size, *out)) return nullptr;
          return out;
        };
        auto reading = core::runOnWorker(std::move(job));
        block = co_await std::move(reading);
        if (!block) {
          core::appLog("[transfer] reading the file being sent failed");
          sender->lost = true;
          continue;
        }
        blockStart = offset;
        blockEnd = offset + static_cast<std::int64_t>(size);
        // A cancel or a lost channel during the read is seen before the chunk goes.
        if (channelGone(*sender)) continue;
      }
      const auto from = block->begin() + (offset - blockStart);
      auto sending = sender->channel->send(engine::Bytes(from, from + (end - offset)));
      co_await std::move(sending);
      // The last chunk reports nothing, because a progress of 1.0 stands for a finished file and
      // EOF is still to go.
      if (end != length) sender->progress(static_cast<double>(end) / static_cast<double>(length));
      offset = end;
    }
    // An empty file skips the loop above and comes straight here, so the peer still gets its EOF.
    if (!sender->eofSent) {
      if (channelGone(*sender)) {
        sender->progress(0.0);
        sender->sending = false;
        co_return;
      }
      auto sending = sender->channel->send(eofFrame(count, current, isDirectory));
      co_await std::move(sending);
      sender->eofSent = true;
      sender->progress(1.0);
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("[transfer] sending stopped: ") + e.what());
    sender->progress(0.0);
  }
  sender->sending = false;
}

std::string startFrame(const std::string& uuid, const std::vector<std::string>& parts) {
  json frame;
  frame["type"] = "START";
  frame["uuid"] = uuid;
  frame["fileName"] = parts;
  return core::dumpJson(frame);
}

std::string eofFrame(std::int64_t count, std::int64_t current, std::int64_t isDirectory) {
  json frame;
  frame["type"] = "EOF";
  frame["count"] = count;
  frame["current"] = current;
  frame["isDirectory"] = isDirectory;
  return core::dumpJson(frame);
}

// fileName is one text here, while START carries an array of parts under the same key; the reader
// tells them apart by the frame type.
std::string cancelFrame(const std::string& uuid, const std::string& action, const std::string& name) {
  json frame;
  frame["type"] = "CANCEL";
  frame["uuid"] = uuid;
  frame["action"] = action;
  frame["fileName"] = name;
  return core::dumpJson(frame);
}

}  // namespace files
