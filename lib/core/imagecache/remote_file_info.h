// fetchRemoteFileInfo: a HEAD request for a remote file's type and size.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"

namespace core {

struct RemoteFileInfo {
  std::string contentType;         // the content-type header, "" when absent
  std::int64_t contentLength = 0;  // the content-length header, 0 when absent or not a number
};

// HEAD of `url` with refererHeaders(), through the image cache's media client. Never fails:
// any error (an unreachable host, a non-web address, an error status) gives "" and 0.
Task<RemoteFileInfo> fetchRemoteFileInfo(std::string url, CancelToken cancel = CancelToken::none());

}  // namespace core
