// Streamed replies of the stand-in service: a body produced while it is sent, for files too
// large to hold, served slowly, cut off mid-body or sent without a Content-Length.
//
//   auto body = std::make_shared<standin::StreamedBody>();
//   body->size = 200 * 1024 * 1024;  body->chunkDelay = std::chrono::milliseconds(5);
//   return standin::Reply{.contentType = "application/pdf", .stream = body};
//
// The connection is taken over from the HTTP server and the answer written by hand, so any
// framing can be sent, the broken ones included. Main loop only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _SoupServerMessage SoupServerMessage;

namespace standin {

struct Reply;

struct StreamedBody {
  std::int64_t size = 0;
  // >= 0: the connection closes after this many body bytes (a Content-Length of `size` is
  // still announced).
  std::int64_t cutAfter = -1;
  // false: chunked transfer coding, no Content-Length.
  bool announceLength = true;
  std::size_t chunkBytes = 64 * 1024;
  std::chrono::milliseconds chunkDelay{0};  // between two chunks
  // Writes n bytes of the body from `offset` into `out`; empty: patternByte().
  std::function<void(std::int64_t offset, char* out, std::size_t n)> fill = {};
};

// The byte at `offset` of the default body: a pattern that repeats every 251 bytes.
inline char patternByte(std::int64_t offset) { return static_cast<char>(offset * 7 % 251); }

// Answers `msg` with `reply`'s status, type, headers and streamed body.
void sendStreamedReply(SoupServerMessage* msg, const Reply& reply, std::weak_ptr<const bool> alive);

}  // namespace standin
