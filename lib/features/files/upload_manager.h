// UploadManager: the process-wide registry of running message uploads, by message id.
//
//   auto stream = manager.progressFor(msgId);        // before the upload: the bubble listens
//   manager.registerUpload(msgId, uploader);         // before the upload starts
//   files::cancelUpload(msgId);                      // the bubble's cancel
//
// registerUpload reuses the id's progress stream (or makes one), routes the uploader's
// progress into it (capped at 1) and, when the uploader finishes, closes the stream and
// forgets the id. A finish of an uploader that a newer registration under the same id
// replaced leaves the newer one alone. Main loop only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "features/files/file_uploader.h"
#include "features/files/progress_stream.h"

namespace files {

class UploadManager {
 public:
  static UploadManager& instance();

  void registerUpload(const std::string& msgId, std::shared_ptr<FileUploader> uploader);
  // A new stream for the id, replacing an earlier one.
  std::shared_ptr<ProgressStream> progressFor(const std::string& msgId);
  // Cancels the registered uploader's put and forgets the uploader; the stream stays
  // until the uploader finishes. Without one, nothing.
  void cancelUpload(const std::string& msgId);

  // An upload that ended before it could register (no key, no token): its stream closes and
  // the id is forgotten. An id with a registered uploader is left to that uploader.
  void endProgress(const std::string& msgId);
  std::shared_ptr<FileUploader> uploaderFor(const std::string& msgId) const;
  std::shared_ptr<ProgressStream> progressOf(const std::string& msgId) const;
  std::size_t uploaderCount() const { return uploaders_.size(); }
  std::size_t progressCount() const { return progress_.size(); }
  // Forgets everything (tests).
  void clear();

 private:
  void finished(const std::string& msgId, const std::weak_ptr<FileUploader>& uploader,
                const std::shared_ptr<ProgressStream>& stream);

  std::map<std::string, std::shared_ptr<FileUploader>> uploaders_;
  std::map<std::string, std::shared_ptr<ProgressStream>> progress_;
};

void cancelUpload(const std::string& msgId);

}  // namespace files
