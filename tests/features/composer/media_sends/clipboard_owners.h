// Other programs that own the X clipboard while they live: a python3-gi owner of several
// targets at once (as a browser or a file manager owns it), and xclip for one target.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace mediatest {

class ClipboardOwnerProcess {
 public:
  // TARGET=VALUE offers; a value "@path" is that file's bytes.
  static std::vector<std::string> pythonOwner(const std::vector<std::string>& offers) {
    const char* source = g_getenv("LARKBAY_SOURCE_DIR");
    std::vector<std::string> args = {
        "/usr/bin/python3",
        std::string(source ? source : ".") + "/tests/features/chat/edit_dialog/clipboard_owner.py"};
    args.insert(args.end(), offers.begin(), offers.end());
    return args;
  }
  static std::vector<std::string> xclip(const std::string& target, const std::string& file) {
    return {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file};
  }

  // Starts the owner and waits until it owns the clipboard (the python owner says "ready")
  // and the clipboard offers `expectTarget`.
  ClipboardOwnerProcess(std::vector<std::string> args, const std::string& expectTarget) {
    const bool saysReady = args.at(0) == "/usr/bin/python3";
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    gint out = -1;
    if (!g_spawn_async_with_pipes(
            nullptr, argv.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    if (saysReady) {
      std::string line;
      char c = 0;
      while (read(out, &c, 1) == 1 && c != '\n') line += c;
      if (line != "ready") {
        close(out);
        ADD_FAILURE() << "the clipboard owner did not start";
        return;
      }
    }
    close(out);
    GdkAtom wanted = gdk_atom_intern(expectTarget.c_str(), FALSE);
    ready_ = testsupport::runLoopUntil([&] {
      GdkAtom* targets = nullptr;
      gint count = 0;
      bool found = false;
      if (gtk_clipboard_wait_for_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &targets,
                                         &count)) {
        for (gint i = 0; i < count; ++i) found = found || targets[i] == wanted;
        g_free(targets);
      }
      return found;
    });
    EXPECT_TRUE(ready_) << "the clipboard owner did not start";
  }
  ~ClipboardOwnerProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  ClipboardOwnerProcess(const ClipboardOwnerProcess&) = delete;
  ClipboardOwnerProcess& operator=(const ClipboardOwnerProcess&) = delete;
  bool ready() const { return ready_; }

 private:
  GPid pid_ = 0;
  bool ready_ = false;
};

}  // namespace mediatest
