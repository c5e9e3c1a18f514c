// FileUploader: one upload of one file, made fresh for every upload (newFileUploader).
//
//   auto uploader = files::newFileUploader();
//   uploader->token = token;
//   files::UploadManager::instance().registerUpload(msgId, uploader);   // sets the callbacks
//   files::PutResult r = co_await uploader->uploadWithProgress(path, key);
//
// onProgress hears the fraction sent; onFinish runs exactly once when the upload ends,
// with a result, an error, a cancel, or because the upload task was dropped half-way.
// Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/files/object_store_client.h"
#include "features/files/put_controller.h"

namespace files {

class FileUploader : public std::enable_shared_from_this<FileUploader> {
 public:
  std::shared_ptr<PutController> putController = std::make_shared<PutController>();
  std::string token;
  std::function<void(double)> onProgress;
  std::function<void()> onFinish;
  // The put options besides the controller: 4 MiB parts, at most 3 in flight.
  std::int64_t partSize = kDefaultPartSize;
  int maxPartsInFlight = kDefaultPartsInFlight;

  // The upload under the key with the token; completes with the store's answer.
  core::Task<PutResult> uploadWithProgress(std::string path, std::string key);
  // The same for a path (files are passed by path here).
  core::Task<PutResult> uploadPath(std::string path, std::string key) {
    return uploadWithProgress(std::move(path), std::move(key));
  }
  bool finished() const { return finished_; }

 private:
  static core::Task<PutResult> run(std::shared_ptr<FileUploader> self, std::string path,
                                   std::string key);
  void finishOnce();
  bool finished_ = false;
};

// A new uploader: a fresh put controller, token "" and no callbacks.
std::shared_ptr<FileUploader> newFileUploader();

}  // namespace files
