/*
 * Writes files a peer sends into the download folder. safeReceiveParts reduces the peer's path to
 * plain names, ReceiveFile::open walks those names folder by folder and creates a temporary file,
 * and append, finish and discard then work on that file's descriptor. ReceiveWriter supplies the
 * thread for these calls: its jobs run in posting order, so a finish posted after the appends sees
 * all their bytes.
 */
#include "features/files/transfer_receive.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/log/log.h"

namespace files {

namespace {

constexpr mode_t kFolderMode = 0755;

std::atomic<std::int64_t> gWriterPauseUs{0};

// The cast matters where char is signed: the bytes of a UTF-8 letter are 0x80 and up, would read
// as negative and so count as below 0x20.
bool hasControl(const std::string& part) {
  for (char c : part) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

// A ".." is dropped, not resolved: {"docs/../a", "x.txt"} gives {"docs", "a", "x.txt"}. The result
// is empty when no piece passes, which callers must check.
std::vector<std::string> safeReceiveParts(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) {
    std::size_t start = 0;
    // An end at the part's size moves start past it and ends the loop, so an empty part takes one
    // round and adds nothing.
    while (start <= part.size()) {
      std::size_t end = part.find_first_of("/\\", start);
      if (end == std::string::npos) end = part.size();
      std::string piece = part.substr(start, end - start);
      if (!piece.empty() && piece != "." && piece != ".." && !hasControl(piece)) {
        out.push_back(std::move(piece));
      }
      start = end + 1;
    }
  }
  return out;
}

std::shared_ptr<ReceiveFile> ReceiveFile::open(const std::string& downloadDir,
                                               const std::vector<std::string>& parts) {
  if (parts.empty() || downloadDir.empty()) return nullptr;
  g_mkdir_with_parents(downloadDir.c_str(), kFolderMode);
  int dirFd = ::open(downloadDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return nullptr;
  std::string path = downloadDir;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // EEXIST is accepted whatever the existing entry is; the openat below decides, failing on a
    // link or on a plain file.
    if (::mkdirat(dirFd, parts[i].c_str(), kFolderMode) != 0 && errno != EEXIST) {
      ::close(dirFd);
      return nullptr;
    }
    const int next = ::openat(dirFd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dirFd);
    if (next < 0) {
      core::appLog("[transfer] a received folder that is no folder: " + parts[i]);
      return nullptr;
    }
    dirFd = next;
    path += "/" + parts[i];
  }
  // From here on this function no longer closes dirFd; it has been handed to the DownloadFolder.
  auto folder = std::make_unique<DownloadFolder>(dirFd, path);
  std::string temporary;
  const int fd = folder->createTemporary(parts.back(), temporary);
  if (fd < 0) return nullptr;
  return std::shared_ptr<ReceiveFile>(
      new ReceiveFile(std::move(folder), fd, std::move(temporary), parts.back()));
}

ReceiveFile::ReceiveFile(std::unique_ptr<DownloadFolder> folder, int fd, std::string temporary,
                         std::string name)
    : folder_(std::move(folder)), fd_(fd), temporary_(std::move(temporary)), name_(std::move(name)) {}

// An open descriptor here means neither finish nor discard ran, so the unfinished temporary file
// is removed.
ReceiveFile::~ReceiveFile() {
  if (fd_ >= 0) discard();
}

// write may take fewer bytes than asked, so the loop goes on with the rest. A failure sticks in
// failed_: later chunks are refused, and finish drops the file instead of publishing one with a
// gap.
bool ReceiveFile::append(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0 || failed_ || abandoned_.load(std::memory_order_relaxed)) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      core::appLog("[transfer] writing a received file failed");
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReceiveFile::finish() {
  if (fd_ < 0) return "";
  // Some file systems report a failed write only at close, so its result counts like a failed
  // append.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed || failed_) {
    folder_->remove(temporary_);
    return "";
  }
  const std::string name = folder_->publish(temporary_, name_);
  if (name.empty()) {
    folder_->remove(temporary_);
    return "";
  }
  return folder_->pathOf(name);
}

void ReceiveFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_->remove(temporary_);
}

void ReceiveWriter::setPauseForTesting(std::chrono::microseconds pause) {
  gWriterPauseUs.store(pause.count(), std::memory_order_relaxed);
}

// thread_ is the last member declared, so the mutex, the condition and the queue exist before run
// starts using them.
ReceiveWriter::ReceiveWriter() : thread_([this] { run(); }) {}

ReceiveWriter::~ReceiveWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ReceiveWriter::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ReceiveWriter::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Leaving depends on the queue being empty, not on stopping_ alone, so jobs posted before
      // destruction still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (const std::int64_t pause = gWriterPauseUs.load(std::memory_order_relaxed); pause > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
    // Runs without the lock, so post does not wait for the disk. The job is destroyed at the end
    // of this round, which releases what it captured before the next one is taken.
    job();
  }
}

}  // namespace files
