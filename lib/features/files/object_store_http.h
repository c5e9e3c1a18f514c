// The object store's HTTP exchanges: one libsoup session of its own, so the service's
// session token never travels to the store, with a body of bytes, a count of the body
// bytes written as they go out, and cancellation. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"

typedef struct _GBytes GBytes;

namespace files {

struct StoreRequest {
  std::string method;
  std::string url;
  std::map<std::string, std::string> headers;
  std::string contentType;
  std::shared_ptr<GBytes> body;                     // none: no body
  std::function<void(std::int64_t)> onBodyWritten;  // bytes of this chunk, may be empty
};

struct StoreResponse {
  int status = 0;
  std::string body;
};

// Bytes handed to libsoup without a copy.
std::shared_ptr<GBytes> bytesOf(std::string data);

// Any status is returned; a transport failure throws ObjectStoreError, a cancel
// core::Cancelled with the token's reason.
core::Task<StoreResponse> sendToStore(StoreRequest request, core::CancelToken cancel);

// An ObjectStoreError for an answer outside 200..299, with the store's "error" text.
[[noreturn]] void throwStoreStatus(const std::string& what, const StoreResponse& response);

}  // namespace files
