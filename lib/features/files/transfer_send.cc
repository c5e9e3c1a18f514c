#include "features/files/transfer_send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/async/sleep.h"
#include "core/log/log.h"
#include "core/rtc/rtc.h"
#include "core/text/json_text.h"

namespace files {

namespace {

using json = nlohmann::ordered_json;

bool channelGone(const ChunkSender& sender) {
  const std::string& state = sender.channel->state();
  return sender.cancelled || sender.lost || state == "closing" || state == "closed";
}

}  // namespace

std::unique_ptr<SendFile> SendFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SendFile>(new SendFile(fd, static_cast<std::int64_t>(st.st_size)));
}

SendFile::~SendFile() { ::close(fd_); }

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

core::Task<void> streamFileChunks(std::shared_ptr<ChunkSender> sender, std::shared_ptr<SendFile> file,
                                  std::int64_t isDirectory, std::int64_t count, std::int64_t current) {
  sender->sending = true;
  const std::int64_t length = file->length();
  std::vector<std::uint8_t> chunk;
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
      if (!file->read(offset, static_cast<std::size_t>(end - offset), chunk)) {
        core::appLog("[transfer] reading the file being sent failed");
        sender->lost = true;
        continue;
      }
      auto sending = sender->channel->send(engine::Bytes(chunk));
      co_await std::move(sending);
      if (end != length) sender->progress(static_cast<double>(end) / static_cast<double>(length));
      offset = end;
    }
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

std::string cancelFrame(const std::string& uuid, const std::string& action, const std::string& name) {
  json frame;
  frame["type"] = "CANCEL";
  frame["uuid"] = uuid;
  frame["action"] = action;
  frame["fileName"] = name;
  return core::dumpJson(frame);
}

}  // namespace files
