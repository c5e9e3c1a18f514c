// The awaitable halves of a streamed libsoup exchange, shared by the clients that read a body
// chunk by chunk (stored media, WebDAV):
//
//   core::SoupStreamOutcome sent = co_await core::sendForStream(session, message, cancellable);
//   core::SoupChunkOutcome chunk = co_await core::readStreamChunk(sent.value.get(), cancellable);
//
// Each outcome owns its value and error, so one that nobody awaits any more (the awaiting task
// was destroyed) is still freed. Main loop only.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "core/async/task.h"

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace core {

inline constexpr gsize kSoupReadChunk = 64 * 1024;

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct BytesUnref {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

template <class Ptr>
struct SoupOutcome {
  Ptr value;
  ErrorPtr error;
};
using SoupStreamOutcome = SoupOutcome<GPtr<GInputStream>>;
using SoupChunkOutcome = SoupOutcome<BytesPtr>;

// soup_session_send_async: the body stream once the answer's head arrived, or the error.
Task<SoupStreamOutcome> sendForStream(SoupSession* session, SoupMessage* message,
                                      GCancellable* cancellable);
// One chunk of at most kSoupReadChunk bytes; an empty chunk ends the body.
Task<SoupChunkOutcome> readStreamChunk(GInputStream* stream, GCancellable* cancellable);

}  // namespace core
