// The developer's own endpoint of the test event tests: Python's http.server on 127.0.0.1 on
// a free port (test_webhook_receiver.py), recording every POST.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace botstest {

class TestWebhookReceiver {
 public:
  TestWebhookReceiver() {
    const std::string record = recordPath();
    const char* argv[] = {"/usr/bin/python3", TEST_WEBHOOK_RECEIVER_SCRIPT, record.c_str(),
                          nullptr};
    gint out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, nullptr,
                                  &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
      return;
    }
    // The first line is the port; the script prints it as soon as it listens.
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    ::close(out);
    port_ = line.empty() ? 0 : std::stoi(line);
    EXPECT_GT(port_, 0) << "the receiver did not start";
  }
  ~TestWebhookReceiver() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
  }
  TestWebhookReceiver(const TestWebhookReceiver&) = delete;
  TestWebhookReceiver& operator=(const TestWebhookReceiver&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Every POST so far, in order of arrival.
  std::vector<nlohmann::json> received() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(recordPath());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }
  bool waitForCount(std::size_t n) const {
    return testsupport::runLoopUntil([&] { return received().size() >= n; });
  }

 private:
  std::string recordPath() const { return dir_.path() + "/received.jsonl"; }

  testsupport::TempDir dir_;
  GPid pid_ = 0;
  int port_ = 0;
};

}  // namespace botstest
