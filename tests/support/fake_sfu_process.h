// The fake SFU (tests/support/fake_sfu) as a child process of a test, with its /control
// endpoint: scripted events and what each participant sent.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace testsupport {

class FakeSfu {
  static constexpr auto kStopWait = std::chrono::seconds(10);

 public:
  // Runs the fake SFU with one room and one virtual participant ("ID:NAME") in it;
  // `moreArgs` go on its command line (more --virtual ones, --video).
  FakeSfu(const std::string& protoDir, std::string room, const std::string& virtualOne,
          const std::vector<std::string>& moreArgs = {})
      : room_(std::move(room)) {
    const char* root = std::getenv("LARKBAY_SOURCE_DIR");
    const std::string script = std::string(root ? root : ".") + "/tests/support/fake_sfu";
    std::vector<std::string> args{"/usr/bin/python3", script,     "--proto-dir", protoDir,
                                  "--room",           room_,      "--virtual",   virtualOne};
    args.insert(args.end(), moreArgs.begin(), moreArgs.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process_) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
      return;
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    url_ = line ? line : "";
    g_free(line);
    g_object_unref(lines);
    EXPECT_EQ(url_.rfind("ws://127.0.0.1:", 0), 0u) << url_;
    session_ = soup_session_new();
  }
  ~FakeSfu() {
    if (session_) g_object_unref(session_);
    if (!process_) return;
    // Asked to stop; one that still serves a closing link after a while is ended.
    bool exited = false;
    g_subprocess_wait_async(
        process_, nullptr,
        +[](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &exited);
    g_subprocess_send_signal(process_, SIGTERM);
    if (!runLoopUntil([&] { return exited; }, kStopWait)) g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    runLoopUntil([&] { return exited; }, kStopWait);
    g_object_unref(process_);
  }
  const std::string& url() const { return url_; }
  // Ends the server at once (SIGKILL): its links drop without a word.
  void kill() {
    if (!process_) return;
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
  }

  // One scripted event or the room's state, through /control.
  nlohmann::json control(const std::map<std::string, std::string>& query) {
    std::string address = "http" + url_.substr(2) + "/control?room=" + room_;
    for (const auto& [k, v] : query) {
      char* e = g_uri_escape_string(v.c_str(), nullptr, FALSE);
      address += "&" + k + "=" + e;
      g_free(e);
    }
    SoupMessage* message = soup_message_new("GET", address.c_str());
    GBytes* body = soup_session_send_and_read(session_, message, nullptr, nullptr);
    g_object_unref(message);
    if (!body) return {};
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    nlohmann::json out = nlohmann::json::parse(std::string(data, size), nullptr, false);
    g_bytes_unref(body);
    return out;
  }
  nlohmann::json participant(const std::string& identity) {
    return control({{"cmd", "state"}})["participants"][identity];
  }
  // The records of what `identity` sent of one type.
  std::vector<nlohmann::json> sent(const std::string& identity, const std::string& type) {
    std::vector<nlohmann::json> out;
    const nlohmann::json me = participant(identity);
    for (const nlohmann::json& r : me["sent"]) {
      if (r.value("type", "") == type) out.push_back(r);
    }
    return out;
  }

 private:
  GSubprocess* process_ = nullptr;
  SoupSession* session_ = nullptr;
  std::string room_;
  std::string url_;
};

}  // namespace testsupport
