// The receiving side of a direct transfer: the peer's path made safe, the file being
// written below the download folder, and the one thread that writes.
//
//   auto parts = files::safeReceiveParts(frame["fileName"]);   // {"docs", "x.txt"}
//   auto file = files::ReceiveFile::open(downloadDir, parts);   // null on failure
//   writer.post([file, bytes] { file->append(bytes); });
//   writer.post([file] { std::string name = file->finish(); ... });
//
// The peer chooses the path: every folder is made and entered relative to its parent's
// descriptor without following a link, and the file is written hidden and renamed at the
// end to the first free name, never replacing one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "features/files/download_names.h"

namespace files {

// The parts split again at "/" and "\"; empty, ".", ".." and parts holding a control
// character are dropped.
std::vector<std::string> safeReceiveParts(const std::vector<std::string>& parts);

class ReceiveFile {
 public:
  // Makes the missing folders of parts[0..n-2] below `downloadDir` and a hidden file for
  // the last part; null when a folder is a link or anything fails.
  static std::shared_ptr<ReceiveFile> open(const std::string& downloadDir,
                                           const std::vector<std::string>& parts);
  ~ReceiveFile();
  ReceiveFile(const ReceiveFile&) = delete;
  ReceiveFile& operator=(const ReceiveFile&) = delete;

  // Any thread: later appends write nothing (a cancelled file's queued chunks go quickly).
  void abandon() { abandoned_.store(true, std::memory_order_relaxed); }
  // Writer thread only, from here on.
  bool append(const std::uint8_t* data, std::size_t size);
  // Closes and renames to the first free name; that name's full path, "" on failure (the
  // temporary file is then removed).
  std::string finish();
  // Closes and removes the temporary file.
  void discard();

 private:
  ReceiveFile(std::unique_ptr<DownloadFolder> folder, int fd, std::string temporary,
              std::string name);
  std::unique_ptr<DownloadFolder> folder_;
  int fd_ = -1;
  bool failed_ = false;
  std::atomic<bool> abandoned_{false};
  std::string temporary_;
  std::string name_;
};

// One thread running posted jobs in order; joined when destroyed after the jobs already
// posted ran.
class ReceiveWriter {
 public:
  // Test hook: every writer waits this long before each job (0: not at all).
  static void setPauseForTesting(std::chrono::microseconds pause);

  ReceiveWriter();
  ~ReceiveWriter();
  ReceiveWriter(const ReceiveWriter&) = delete;
  ReceiveWriter& operator=(const ReceiveWriter&) = delete;
  void post(std::function<void()> job);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace files
