#include "features/files/file_uploader.h"

#include <exception>

namespace files {

namespace {

// Ends the upload's bookkeeping when the frame goes, also when a dropped task never
// reaches the code after its suspension.
class FinishGuard {
 public:
  FinishGuard(std::shared_ptr<FileUploader> uploader, std::function<void()> finish)
      : uploader_(std::move(uploader)), finish_(std::move(finish)) {}
  FinishGuard(const FinishGuard&) = delete;
  FinishGuard& operator=(const FinishGuard&) = delete;
  ~FinishGuard() { finish(); }
  void finish() {
    if (auto f = std::exchange(finish_, nullptr)) f();
  }

 private:
  std::shared_ptr<FileUploader> uploader_;
  std::function<void()> finish_;
};

}  // namespace

core::Task<PutResult> FileUploader::uploadWithProgress(std::string path, std::string key) {
  return run(shared_from_this(), std::move(path), std::move(key));
}

void FileUploader::finishOnce() {
  if (finished_) return;
  finished_ = true;
  if (auto callback = onFinish) callback();
}

core::Task<PutResult> FileUploader::run(std::shared_ptr<FileUploader> self, std::string path,
                                        std::string key) {
  std::uint64_t listener = 0;
  if (self->onProgress) listener = self->putController->addProgressListener(self->onProgress);
  FinishGuard guard(self, [self, listener] {
    if (listener) self->putController->removeProgressListener(listener);
    self->finishOnce();
  });

  PutOptions options;
  options.partSize = self->partSize;
  options.maxPartsInFlight = self->maxPartsInFlight;
  options.controller = self->putController;
  std::exception_ptr error;
  PutResult result;
  try {
    result = co_await putFile(path, key, self->token, options);
  } catch (...) {
    error = std::current_exception();
  }
  guard.finish();
  if (error) std::rethrow_exception(error);
  co_return result;
}

std::shared_ptr<FileUploader> newFileUploader() { return std::make_shared<FileUploader>(); }

}  // namespace files
