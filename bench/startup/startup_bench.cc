// Start-up of the whole program, measured from outside against the stand-in service, side by
// side with a bare gtkmm window (one Chinese label) started the same way.
//
// Per run: exec -> the window is mapped (seen on the X server) -> the first frame of the
// root view's content at 1040x720 (the program's "LARKBAY_BENCH first-frame" line), then the
// memory after a short idle: private pages (Private_Clean + Private_Dirty of smaps_rollup)
// and RSS. Without a DISPLAY a private Xvfb is started.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace {

constexpr gint64 kTimeoutUs = 30 * G_USEC_PER_SEC;
constexpr gint64 kIdleUs = 2 * G_USEC_PER_SEC;  // settle before memory is read
constexpr int kRuns = 5;
constexpr double kKbPerMb = 1024.0;

struct Sample {
  double mappedMs = -1;
  double firstFrameMs = -1;
  double privateMb = -1;
  double rssMb = -1;
};

// The X server the programs run on: $DISPLAY, or a private Xvfb for the whole run.
class Display {
 public:
  Display() {
    const char* env = g_getenv("DISPLAY");
    if (env && *env) {
      name_ = env;
    } else {
      startXvfb();
    }
    display_ = XOpenDisplay(name_.c_str());
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pidAtom_ = display_ ? XInternAtom(display_, "_NET_WM_PID", False) : None;
  }
  ~Display() {
    if (display_) XCloseDisplay(display_);
    if (xvfb_) {
      g_subprocess_force_exit(xvfb_);
      g_subprocess_wait(xvfb_, nullptr, nullptr);
      g_object_unref(xvfb_);
    }
  }
  bool ok() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }

  // True once a window of `pid` (a top-level or its frame's child) has been mapped.
  bool sawMapOf(GPid pid) {
    while (XPending(display_)) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == MapNotify) mapped_.push_back(ev.xmap.window);
    }
    for (Window w : mapped_) {
      if (ownedBy(w, pid)) return true;
    }
    return false;
  }
  void forget() { mapped_.clear(); }

 private:
  void startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    GSubprocessLauncher* l = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    g_subprocess_launcher_take_fd(l, fds[1], 3);
    xvfb_ = g_subprocess_launcher_spawn(l, nullptr, "Xvfb", "-displayfd", "3", "-screen", "0",
                                        "1920x1080x24", "-nolisten", "tcp", nullptr);
    g_object_unref(l);
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) {
      // Built by count and range: copying from a literal trips a g++ 12 -Wrestrict false
      // positive at -O2.
      const std::string line(buf, static_cast<size_t>(n));
      name_.assign(1, ':');
      name_.append(line, 0, line.find('\n'));
    }
  }

  bool ownedBy(Window w, GPid pid) {
    if (pidOf(w) == pid) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i) found = pidOf(children[i]) == pid;
    if (children) XFree(children);
    return found;
  }

  long pidOf(Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1) {
      pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
  }

  std::string name_;
  GSubprocess* xvfb_ = nullptr;
  ::Display* display_ = nullptr;
  Atom pidAtom_ = None;
  std::vector<Window> mapped_;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Private_Clean + Private_Dirty and Rss of smaps_rollup, in MB.
std::pair<double, double> memoryOf(GPid pid) {
  std::istringstream in(readAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  double priv = 0, rss = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    double kb = 0;
    fields >> key >> kb;
    if (key == "Private_Clean:" || key == "Private_Dirty:") priv += kb;
    if (key == "Rss:") rss = kb;
  }
  return {priv / kKbPerMb, rss / kKbPerMb};
}

std::string makeTempDir() {
  gchar* dir = g_dir_make_tmp("larkbay-bench-XXXXXX", nullptr);
  std::string path = dir ? dir : "/tmp";
  g_free(dir);
  return path;
}

void removeTree(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  (void)std::system(cmd.c_str());
}

Sample startOnce(Display& display, standin::StandinService& service, const char* program) {
  Sample s;
  const std::string home = makeTempDir();
  GSubprocessLauncher* l = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  auto set = [&](const char* k, const std::string& v) {
    g_subprocess_launcher_setenv(l, k, v.c_str(), TRUE);
  };
  set("DISPLAY", display.name());
  set("XDG_DATA_HOME", home + "/data");
  set("XDG_CONFIG_HOME", home + "/config");
  set("LARKBAY_CHAT_API_BASE", service.baseUrl());
  set("LARKBAY_WEB_API_BASE", service.baseUrl() + "web/");
  set("LARKBAY_WEBSOCKET_URL", service.websocketUrl());
  set("LARKBAY_BENCH", "1");
  set("NO_AT_BRIDGE", "1");
  const std::string out = home + "/stdout";
  g_subprocess_launcher_set_stdout_file_path(l, out.c_str());
  display.forget();

  const gint64 start = g_get_monotonic_time();
  GSubprocess* proc = g_subprocess_launcher_spawn(l, nullptr, program, nullptr);
  g_object_unref(l);
  if (!proc) return s;
  const GPid pid = std::stoi(g_subprocess_get_identifier(proc));
  const std::string marker = "LARKBAY_BENCH first-frame ";
  while (g_get_monotonic_time() - start < kTimeoutUs && (s.mappedMs < 0 || s.firstFrameMs < 0)) {
    g_main_context_iteration(nullptr, FALSE);  // the stand-in answers from this loop
    if (s.mappedMs < 0 && display.sawMapOf(pid))
      s.mappedMs = (g_get_monotonic_time() - start) / 1e3;
    if (s.firstFrameMs < 0) {
      const std::string text = readAll(out);
      if (auto at = text.find(marker); at != std::string::npos) {
        s.firstFrameMs = (std::stoll(text.substr(at + marker.size())) - start) / 1e3;
      }
    }
    g_usleep(500);
  }
  const gint64 idleUntil = g_get_monotonic_time() + kIdleUs;
  while (g_get_monotonic_time() < idleUntil) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  std::tie(s.privateMb, s.rssMb) = memoryOf(pid);
  g_subprocess_force_exit(proc);
  g_subprocess_wait(proc, nullptr, nullptr);
  g_object_unref(proc);
  removeTree(home);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void BM_StartupSideBySide(benchmark::State& state) {
  Display display;
  if (!display.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  standin::StandinService service;
  standin::installDemoData(service);
  std::vector<Sample> app, bare;
  for (auto _ : state) {
    // Alternate so that caches warm both alike.
    bare.push_back(startOnce(display, service, LARKBAY_BARE_WINDOW));
    app.push_back(startOnce(display, service, LARKBAY_PROGRAM));
    state.SetIterationTime(app.back().firstFrameMs / 1e3);
  }
  auto med = [](const std::vector<Sample>& v, double Sample::*f) {
    std::vector<double> xs;
    for (const auto& s : v) xs.push_back(s.*f);
    return median(xs);
  };
  const double appFrame = med(app, &Sample::firstFrameMs),
               bareFrame = med(bare, &Sample::firstFrameMs);
  const double appPriv = med(app, &Sample::privateMb), barePriv = med(bare, &Sample::privateMb);
  state.counters["app_mapped_ms"] = med(app, &Sample::mappedMs);
  state.counters["app_first_frame_ms"] = appFrame;
  state.counters["bare_mapped_ms"] = med(bare, &Sample::mappedMs);
  state.counters["bare_first_frame_ms"] = bareFrame;
  state.counters["frame_ratio"] = bareFrame > 0 ? appFrame / bareFrame : -1;
  state.counters["app_private_MB"] = appPriv;
  state.counters["bare_private_MB"] = barePriv;
  state.counters["private_extra_MB"] = appPriv - barePriv;
  state.counters["app_rss_MB"] = med(app, &Sample::rssMb);
  state.counters["bare_rss_MB"] = med(bare, &Sample::rssMb);
  std::printf(
      "start-up medians of %zu runs: first frame %.0f ms (bare %.0f ms, ratio %.2f, goal < 2);"
      " private %.1f MB (bare %.1f MB, +%.1f MB, goal < +25 MB)\n",
      app.size(), appFrame, bareFrame, bareFrame > 0 ? appFrame / bareFrame : -1, appPriv, barePriv,
      appPriv - barePriv);
}
BENCHMARK(BM_StartupSideBySide)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
