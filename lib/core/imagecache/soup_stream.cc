#include "core/imagecache/soup_stream.h"

#include <libsoup/soup.h>

#include "core/async/completer.h"

namespace core {

namespace {

// The completer of one GIO call; it travels through user_data and is freed there.
template <class T>
struct SoupPending {
  Completer<T> done;
};

}  // namespace

Task<SoupStreamOutcome> sendForStream(SoupSession* session, SoupMessage* message,
                                      GCancellable* cancellable) {
  auto* pending = new SoupPending<SoupStreamOutcome>();
  auto result = pending->done.task();
  soup_session_send_async(
      session, message, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<SoupPending<SoupStreamOutcome>> p(
            static_cast<SoupPending<SoupStreamOutcome>*>(data));
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), res, &error);
        p->done.complete(SoupStreamOutcome{GPtr<GInputStream>(stream), ErrorPtr(error)});
      },
      pending);
  co_return co_await std::move(result);
}

Task<SoupChunkOutcome> readStreamChunk(GInputStream* stream, GCancellable* cancellable) {
  auto* pending = new SoupPending<SoupChunkOutcome>();
  auto result = pending->done.task();
  g_input_stream_read_bytes_async(
      stream, kSoupReadChunk, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<SoupPending<SoupChunkOutcome>> p(
            static_cast<SoupPending<SoupChunkOutcome>*>(data));
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
        p->done.complete(SoupChunkOutcome{BytesPtr(bytes), ErrorPtr(error)});
      },
      pending);
  co_return co_await std::move(result);
}

}  // namespace core
