// Internal: the two ways a file reaches the object store.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "features/files/object_store_client.h"
#include "features/files/object_store_http.h"

namespace files::detail {

struct UploadTarget {
  std::string host;  // no trailing slash
  std::string bucket;
  std::string token;
  std::string key;
  std::string path;
  std::int64_t size = 0;
};

// Counts body bytes as they go out and tells the controller the fraction, once per
// thousandth so that a large upload does not flood the loop.
class SentBytes {
 public:
  SentBytes(std::int64_t total, std::shared_ptr<PutController> controller)
      : total_(total), controller_(std::move(controller)) {}
  void setTotal(std::int64_t total) { total_ = total; }
  void add(std::int64_t n);
  void finish();

 private:
  std::int64_t total_;
  std::int64_t sent_ = 0;
  std::int64_t lastStep_ = -1;
  std::shared_ptr<PutController> controller_;
};

// Reads up to `length` bytes at `offset`; throws FileReadError, also for a short read
// (the file changed under the upload). Blocking.
std::string readFileRange(const std::string& path, std::int64_t offset, std::int64_t length);

core::Task<nlohmann::json> formUpload(UploadTarget target, std::shared_ptr<SentBytes> sent,
                                      core::CancelToken cancel);
core::Task<nlohmann::json> multipartUpload(UploadTarget target, PutOptions options,
                                           std::shared_ptr<SentBytes> sent,
                                           core::CancelToken cancel);

// The JSON object of a 2xx answer, or an ObjectStoreError naming `what`.
nlohmann::json answerObject(const std::string& what, const StoreResponse& response);

}  // namespace files::detail
