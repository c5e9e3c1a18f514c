// A bench's service side run as this same program in a process of its own (so that its
// work and memory stay out of the client's figures), spoken to over its standard input and
// output: it prints "port <n>" first, then a line per question; "quit" ends it.
#pragma once

#include <glib-unix.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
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

// The server side of the same exchange, in the child: one line to the bench.
inline void replyToBench(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The server side's loop: prints "port <port>", then hands each command line from standard
// input to `onCommand` until "quit" or the end of input.
inline void serveBenchCommands(int port, std::function<void(const std::string&)> onCommand) {
  struct Reader {
    GMainLoop* loop;
    std::function<void(const std::string&)> onCommand;
    std::string pending;
  } reader{g_main_loop_new(nullptr, FALSE), std::move(onCommand), {}};
  g_unix_fd_add(
      STDIN_FILENO, G_IO_IN,
      +[](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto* r = static_cast<Reader*>(data);
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
          g_main_loop_quit(r->loop);
          return G_SOURCE_REMOVE;
        }
        r->pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = r->pending.find('\n'); end != std::string::npos;
             end = r->pending.find('\n')) {
          const std::string command = r->pending.substr(0, end);
          r->pending.erase(0, end + 1);
          if (command == "quit") {
            g_main_loop_quit(r->loop);
            return G_SOURCE_REMOVE;
          }
          r->onCommand(command);
        }
        return G_SOURCE_CONTINUE;
      },
      &reader);
  replyToBench("port " + std::to_string(port));
  g_main_loop_run(reader.loop);
  g_main_loop_unref(reader.loop);
}

}  // namespace benchsupport
