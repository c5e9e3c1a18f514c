/*
 * Writes an HTTP answer by hand onto a connection stolen from the libsoup server.
 * sendStreamedReply pauses the message and queues an idle callback, which takes the stream and
 * starts a loop: writeNext fills one buffer and sends it, onWritten calls writeNext again, at once
 * or after a delay, and finish closes the stream and deletes the job. One write is in flight at a
 * time, and an expired alive pointer ends the loop at its next step.
 */
#include "tests/support/standin_stream.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/standin_service.h"

namespace standin {

namespace {

// One streamed answer on a connection taken over from the server; frees itself at the end.
struct StreamJob {
  SoupServerMessage* msg = nullptr;
  GIOStream* io = nullptr;
  std::string head;
  std::shared_ptr<const StreamedBody> body;
  bool headOnly = false;
  std::int64_t sent = 0;
  bool trailerSent = false;
  // Holds the bytes of the write in flight. GIO does not copy them, so the string must stay
  // unchanged until onWritten runs.
  std::string buffer;
  std::weak_ptr<const bool> alive;

  ~StreamJob() {
    if (io) g_object_unref(io);
    if (msg) g_object_unref(msg);
  }
  // The number of body bytes to send: with size 100, cutAfter 40 gives 40, and cutAfter 500 still
  // gives 100.
  std::int64_t end() const {
    return body->cutAfter >= 0 ? std::min(body->cutAfter, body->size) : body->size;
  }
};

void finish(StreamJob* job) {
  if (!job->io) {
    delete job;
    return;
  }
  // The job owns the stream's reference, so it is deleted only once the close has completed.
  g_io_stream_close_async(
      job->io, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
        delete static_cast<StreamJob*>(data);
      },
      job);
}

void writeNext(StreamJob* job);

void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<StreamJob*>(data);
  GError* error = nullptr;
  const bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
  if (error) g_error_free(error);
  // The client went away, or the service did: nothing more to send.
  if (!ok || job->alive.expired()) {
    finish(job);
    return;
  }
  const auto delay = job->body->chunkDelay;
  // Waits only between body chunks: sent is still 0 after the head and equals end() after the last
  // chunk.
  if (delay.count() > 0 && job->sent > 0 && job->sent < job->end()) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer p) -> gboolean {
          writeNext(static_cast<StreamJob*>(p));
          return G_SOURCE_REMOVE;
        },
        job, nullptr);
    return;
  }
  writeNext(job);
}

void writeNext(StreamJob* job) {
  if (job->alive.expired()) {
    finish(job);
    return;
  }
  const StreamedBody& body = *job->body;
  job->buffer.clear();
  if (!job->head.empty()) {
    job->buffer = std::move(job->head);
    // An empty head marks it as sent, and a moved-from string is not guaranteed to be empty.
    job->head.clear();
  } else if (job->headOnly) {
    finish(job);
    return;
  } else if (job->sent < job->end()) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(body.chunkBytes), job->end() - job->sent));
    std::string chunk(n, '\0');
    if (body.fill) {
      body.fill(job->sent, chunk.data(), n);
    } else {
      for (std::size_t i = 0; i < n; ++i) chunk[i] = patternByte(job->sent + static_cast<std::int64_t>(i));
    }
    job->sent += static_cast<std::int64_t>(n);
    if (body.announceLength) {
      job->buffer = std::move(chunk);
    } else {
      // Chunked coding puts the length in hex before the data: 65536 bytes are announced as 10000.
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", n);
      job->buffer = size + chunk + "\r\n";
    }
  } else if (!body.announceLength && body.cutAfter < 0 && !job->trailerSent) {
    // The zero-length chunk ends a complete chunked body. With cutAfter set it is left out, so the
    // client sees the body break off.
    job->trailerSent = true;
    job->buffer = "0\r\n\r\n";
  } else {
    finish(job);
    return;
  }
  g_output_stream_write_all_async(g_io_stream_get_output_stream(job->io), job->buffer.data(),
                                  job->buffer.size(), G_PRIORITY_DEFAULT, nullptr, &onWritten,
                                  job);
}

std::string headOf(const Reply& reply, const StreamedBody& body) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     soup_status_get_phrase(static_cast<guint>(reply.status)) + "\r\n";
  head += "Content-Type: " + reply.contentType + "\r\n";
  if (body.announceLength) {
    head += "Content-Length: " + std::to_string(body.size) + "\r\n";
  } else {
    head += "Transfer-Encoding: chunked\r\n";
  }
  for (const auto& [name, value] : reply.headers) {
    // The framing is settled above, and a second length could contradict it.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) continue;
    head += name + ": " + value + "\r\n";
  }
  return head + "\r\n";
}

}  // namespace

void sendStreamedReply(SoupServerMessage* msg, const Reply& reply, std::weak_ptr<const bool> alive) {
  auto* job = new StreamJob();
  // Keeps the message alive until the idle callback runs; ~StreamJob gives the reference back.
  job->msg = static_cast<SoupServerMessage*>(g_object_ref(msg));
  job->body = reply.stream;
  job->head = headOf(reply, *reply.stream);
  job->headOnly = g_strcmp0(soup_server_message_get_method(msg), "HEAD") == 0;
  job->alive = std::move(alive);
  // Taken over once the server's handler has returned, never from inside it.
  soup_server_message_pause(msg);
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* j = static_cast<StreamJob*>(p);
        if (j->alive.expired()) {
          delete j;
          return G_SOURCE_REMOVE;
        }
        j->io = soup_server_message_steal_connection(j->msg);
        if (!j->io) {
          delete j;
          return G_SOURCE_REMOVE;
        }
        writeNext(j);
        return G_SOURCE_REMOVE;
      },
      job);
}

}  // namespace standin
