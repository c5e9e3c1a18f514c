// The object-store upload client.
//
//   files::PutOptions options;                 // 4 MiB parts, at most 3 in flight
//   options.controller = controller;           // progress listeners and cancel
//   files::PutResult r = co_await files::putFile(path, key, token, options);
//   r.key; r.hash; r.fsize;                    // and the store's whole answer
//
// A file of at most one part goes as one form upload (multipart/form-data POST of token,
// key and file to the upload host); a larger one as a resumable upload: initiate, the
// parts read from the file one by one on a worker thread and PUT in parallel, complete
// with the parts in order. A failed or cancelled resumable upload is aborted at the store.
// Errors: ObjectStoreError, FileReadError, core::Cancelled (kPutCancelled). Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "features/files/object_store_error.h"
#include "features/files/put_controller.h"

namespace files {

inline constexpr std::int64_t kDefaultPartSize = 4 * 1024 * 1024;
inline constexpr int kDefaultPartsInFlight = 3;
// The store's own bounds of a resumable upload.
inline constexpr std::int64_t kMinPartSize = 1024 * 1024;
inline constexpr int kMaxParts = 10000;

struct PutOptions {
  std::int64_t partSize = kDefaultPartSize;
  int maxPartsInFlight = kDefaultPartsInFlight;
  std::shared_ptr<PutController> controller;  // none: the put cannot be cancelled
};

struct PutResult {
  std::string key;
  std::string hash;
  std::int64_t fsize = 0;  // the stored size; the local size when the answer lacks it
  nlohmann::json response;
};

core::Task<PutResult> putFile(std::string path, std::string key, std::string token,
                              PutOptions options);

}  // namespace files
