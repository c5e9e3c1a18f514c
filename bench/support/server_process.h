// A bench's service side run as this same program in a process of its own (so that its
// work and memory stay out of the client's figures), spoken to over its standard input and
// output: it prints "port <n>" first, then a line per question; "quit" ends it.
#pragma once

#include <glib.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchsupport {

class ServerProcess {
 public:
  // This program again with `arguments` (the first names the server side).
  explicit ServerProcess(const std::vector<std::string>& arguments) {
    gchar* link = g_file_read_link("/proc/self/exe", nullptr);
    const std::string self = link ? link : "";
    g_free(link);
    std::vector<char*> argv{const_cast<char*>(self.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in = -1, out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, &in, &out, nullptr, &error)) {
      const std::string message = error ? error->message : "spawn failed";
      g_clear_error(&error);
      throw std::runtime_error(message);
    }
    in_ = fdopen(in, "w");
    out_ = fdopen(out, "r");
    port_ = std::stoi(word(readLine("port"), 1));
  }
  ~ServerProcess() {
    send("quit");
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string websocketUrl() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/ws"; }

  void send(const std::string& command) {
    std::fputs((command + "\n").c_str(), in_);
    std::fflush(in_);
  }
  // The next line, which must start with `tag`.
  std::string readLine(const std::string& tag) {
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, out_)) throw std::runtime_error("server ended");
    std::string line(buffer);
    if (line.rfind(tag, 0) != 0) throw std::runtime_error("server said: " + line);
    return line;
  }
  static std::string word(const std::string& line, int index) {
    std::istringstream in(line);
    std::string w;
    for (int i = 0; i <= index; ++i) in >> w;
    return w;
  }

 private:
  GPid pid_ = 0;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  int port_ = 0;
};

}  // namespace benchsupport
