// Helpers that drive the GLib main loop from a test without sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// Iterates the default main context until `done` is true or `timeout` passes.
// Returns whether `done` became true. The default is generous: under the sanitizers on a
// loaded machine a step of milliseconds can take seconds, and a wait that holds returns at
// once anyway.
bool runLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Iterates the default main context while events are pending, at most `maxRounds` times.
void drainLoop(int maxRounds = 1000);

// True when a display can be opened (the test main initialised GTK).
bool haveDisplay();

// A port on 127.0.0.1 free a moment ago (TCP, or UDP with `udp`); 0 when none is.
int freeLoopbackPort(bool udp = false);

// A fresh empty directory under $TMPDIR, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testsupport
