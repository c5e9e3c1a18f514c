// A helper process spoken to in JSON lines: commands on its stdin, events read from its
// stdout as the main loop turns (the WebRTC tests' aiortc and browser peers).
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace testsupport {

class LinePeer {
 public:
  explicit LinePeer(const std::vector<std::string>& argv) {
    std::vector<const gchar*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_newv(args.data(),
                                 GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                  G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                 &error);
    if (!process_) {
      ADD_FAILURE() << "cannot start " << argv.front() << ": " << error->message;
      g_clear_error(&error);
      return;
    }
    lines_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    cancel_ = g_cancellable_new();
    readNext();
  }
  ~LinePeer() {
    if (!process_) return;
    send({{"cmd", "quit"}});
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
    // A peer that does not leave within a few seconds is ended.
    runLoopUntil([&] { return exited_; }, std::chrono::seconds(5));
    g_cancellable_cancel(cancel_);
    if (!exited_) g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    drainLoop();
    g_object_unref(lines_);
    g_object_unref(cancel_);
    g_object_unref(process_);
  }
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;

  // Ends the process at once (SIGKILL): it says goodbye to nobody.
  void kill() {
    if (!process_ || exited_) return;
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    runLoopUntil([&] { return exited_; }, std::chrono::seconds(5));
  }

  void send(const nlohmann::json& command) {
    if (!process_ || exited_) return;  // a write to a gone reader would raise SIGPIPE
    const std::string line = command.dump() + "\n";
    g_output_stream_write_all(g_subprocess_get_stdin_pipe(process_), line.data(), line.size(),
                              nullptr, nullptr, nullptr);
  }

  // The first event not taken yet that matches; waits for it. Null json on time-out.
  nlohmann::json take(const std::string& event,
                      const std::function<bool(const nlohmann::json&)>& match = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    nlohmann::json found;
    runLoopUntil(
        [&] {
          for (auto it = events_.begin(); it != events_.end(); ++it) {
            if ((*it)["event"] == event && (!match || match(*it))) {
              found = *it;
              events_.erase(it);
              return true;
            }
          }
          return exited_;
        },
        timeout);
    if (found.is_null()) ADD_FAILURE() << "no event " << event << " from the peer" << errors();
    return found;
  }
  // Sees the events kept so far, then each as it comes; an event it returns true for is not
  // kept for take(). A peer's first candidates may come before the listener is set.
  void setListener(std::function<bool(const nlohmann::json&)> listener) {
    listener_ = std::move(listener);
    if (listener_) std::erase_if(events_, [this](const nlohmann::json& e) { return listener_(e); });
  }

  // Every event seen so far of that name, kept.
  std::vector<nlohmann::json> seen(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e["event"] == event) out.push_back(e);
    }
    return out;
  }
  std::string errors() const {
    std::string out;
    for (const auto& e : events_) {
      if (e["event"] == "error") out += "\n  peer: " + e.value("message", std::string());
    }
    return out;
  }

 private:
  void readNext() {
    g_data_input_stream_read_line_async(
        lines_, G_PRIORITY_DEFAULT, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          gsize length = 0;
          gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                             &length, &error);
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_clear_error(&error);
            return;
          }
          auto* self = static_cast<LinePeer*>(data);
          g_clear_error(&error);
          if (!line) {
            self->exited_ = true;
            return;
          }
          auto parsed = nlohmann::json::parse(line, nullptr, false);
          g_free(line);
          if (!parsed.is_discarded() && !(self->listener_ && self->listener_(parsed))) {
            self->events_.push_back(std::move(parsed));
          }
          self->readNext();
        },
        this);
  }

  GSubprocess* process_ = nullptr;
  GDataInputStream* lines_ = nullptr;
  GCancellable* cancel_ = nullptr;
  std::deque<nlohmann::json> events_;
  std::function<bool(const nlohmann::json&)> listener_;
  bool exited_ = false;
};

}  // namespace testsupport
