#include "features/files/upload_manager.h"

#include <algorithm>

namespace files {

UploadManager& UploadManager::instance() {
  static UploadManager manager;
  return manager;
}

void UploadManager::registerUpload(const std::string& msgId,
                                   std::shared_ptr<FileUploader> uploader) {
  uploaders_[msgId] = uploader;
  std::shared_ptr<ProgressStream> stream = progressOf(msgId);
  if (!stream) stream = progressFor(msgId);
  uploader->onProgress = [stream](double value) { stream->add(std::min(value, 1.0)); };
  std::weak_ptr<FileUploader> weak = uploader;
  uploader->onFinish = [this, msgId, weak, stream] { finished(msgId, weak, stream); };
}

void UploadManager::finished(const std::string& msgId, const std::weak_ptr<FileUploader>& uploader,
                             const std::shared_ptr<ProgressStream>& stream) {
  auto it = uploaders_.find(msgId);
  const auto self = uploader.lock();
  // A newer registration under this id owns the id now, and the stream with it.
  if (it != uploaders_.end() && it->second != self) return;
  if (it != uploaders_.end()) uploaders_.erase(it);
  stream->close();
  if (auto p = progress_.find(msgId); p != progress_.end() && p->second == stream) {
    progress_.erase(p);
  }
}

std::shared_ptr<ProgressStream> UploadManager::progressFor(const std::string& msgId) {
  auto stream = ProgressStream::create();
  progress_[msgId] = stream;
  return stream;
}

void UploadManager::cancelUpload(const std::string& msgId) {
  auto it = uploaders_.find(msgId);
  if (it == uploaders_.end()) return;
  std::shared_ptr<FileUploader> uploader = std::move(it->second);
  uploaders_.erase(it);
  uploader->putController->cancel();
}

void UploadManager::endProgress(const std::string& msgId) {
  if (uploaders_.contains(msgId)) return;
  auto it = progress_.find(msgId);
  if (it == progress_.end()) return;
  std::shared_ptr<ProgressStream> stream = std::move(it->second);
  progress_.erase(it);
  stream->close();
}

std::shared_ptr<FileUploader> UploadManager::uploaderFor(const std::string& msgId) const {
  auto it = uploaders_.find(msgId);
  return it == uploaders_.end() ? nullptr : it->second;
}

std::shared_ptr<ProgressStream> UploadManager::progressOf(const std::string& msgId) const {
  auto it = progress_.find(msgId);
  return it == progress_.end() ? nullptr : it->second;
}

void UploadManager::clear() {
  uploaders_.clear();
  progress_.clear();
}

void cancelUpload(const std::string& msgId) { UploadManager::instance().cancelUpload(msgId); }

}  // namespace files
