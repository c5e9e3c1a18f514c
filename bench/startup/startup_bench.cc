// Start-up of the whole program, measured from outside against the stand-in service, side by
// side with a bare gtkmm window (one Chinese label) started the same way.
//
// Per run: exec -> the window is mapped (seen on the X server) -> the first frame of the
// root view's content at 1040x720 (the program's "LARKBAY_BENCH first-frame" line), then the
// memory after a short idle: private pages (Private_Clean + Private_Dirty of smaps_rollup)
// and RSS, whether the GL stack (Mesa's drivers, LLVM) was loaded and whether GStreamer was
// started (its registry in the cache folder; in the warm profile that of any earlier start).
// Without a DISPLAY a private Xvfb is started.
//
// Two profiles: "fresh" gives every start new data, config and cache folders (a first start:
// no fontconfig or GStreamer user cache), "warm" starts each program once unmeasured and then
// reuses its folders. The program's "LARKBAY_BENCH step" lines give the trace of the start
// from exec; the medians of each step are printed and written to startup_trace_<profile>.txt
// (in $LARKBAY_BENCH_OUT, else the working folder).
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
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace {

constexpr gint64 kTimeoutUs = 30 * G_USEC_PER_SEC;
constexpr gint64 kIdleUs = 2 * G_USEC_PER_SEC;  // settle before memory is read
constexpr int kRuns = 5;
constexpr gint64 kDisplayWaitUs = 10 * G_USEC_PER_SEC;
constexpr gulong kDisplayRetryUs = 100 * 1000;
constexpr double kKbPerMb = 1024.0;

struct Sample {
  double mappedMs = -1;
  double firstFrameMs = -1;
  double privateMb = -1;
  double rssMb = -1;
  bool glLoaded = false;
  bool gstLoaded = false;
  std::vector<std::pair<std::string, double>> steps;  // ms from exec, in the order written
};

enum class Profile { fresh, warm };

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
    // A loaded machine's Xvfb may take a moment to accept clients after naming its display.
    for (gint64 until = g_get_monotonic_time() + kDisplayWaitUs;
         !(display_ = XOpenDisplay(name_.c_str())) && g_get_monotonic_time() < until;) {
      g_usleep(kDisplayRetryUs);
    }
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
  // GDK keeps the visuals it chose through GLX on the root window, and a later GTK client
  // reads them from there instead of opening GLX: each start finds a display as at log-in.
  void forgetGdkVisuals() {
    XDeleteProperty(display_, DefaultRootWindow(display_),
                    XInternAtom(display_, "GDK_VISUALS", False));
    XSync(display_, False);
  }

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

// Whether the GL stack (Mesa's drivers, LLVM) is among the mappings of `pid`.
bool glLoaded(GPid pid) {
  std::istringstream in(readAll("/proc/" + std::to_string(pid) + "/maps"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("libLLVM") != std::string::npos || line.find("/dri/") != std::string::npos ||
        line.find("libGLX_mesa") != std::string::npos ||
        line.find("libEGL_mesa") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The "LARKBAY_BENCH step <name> <us>" lines of `text`, in ms after `startUs`.
std::vector<std::pair<std::string, double>> stepsIn(const std::string& text, gint64 startUs) {
  std::vector<std::pair<std::string, double>> steps;
  const std::string marker = "LARKBAY_BENCH step ";
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    std::istringstream fields(text.substr(at + marker.size(), text.find('\n', at) - at));
    std::string name;
    long long us = 0;
    if (fields >> name >> us) steps.emplace_back(name, (us - startUs) / 1e3);
  }
  return steps;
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

Sample startOnce(Display& display, standin::StandinService& service, const char* program,
                 const std::string& home) {
  Sample s;
  GSubprocessLauncher* l = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  auto set = [&](const char* k, const std::string& v) {
    g_subprocess_launcher_setenv(l, k, v.c_str(), TRUE);
  };
  set("DISPLAY", display.name());
  set("XDG_DATA_HOME", home + "/data");
  set("XDG_CONFIG_HOME", home + "/config");
  set("XDG_CACHE_HOME", home + "/cache");
  set("LARKBAY_CHAT_API_BASE", service.baseUrl());
  set("LARKBAY_WEB_API_BASE", service.baseUrl() + "web/");
  set("LARKBAY_WEBSOCKET_URL", service.websocketUrl());
  set("LARKBAY_BENCH", "1");
  set("NO_AT_BRIDGE", "1");
  const std::string out = home + "/stdout";
  g_subprocess_launcher_set_stdout_file_path(l, out.c_str());
  display.forget();
  display.forgetGdkVisuals();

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
  s.glLoaded = glLoaded(pid);
  // Started, GStreamer writes its plugin registry into the cache folder.
  s.gstLoaded = g_file_test((home + "/cache/gstreamer-1.0").c_str(), G_FILE_TEST_IS_DIR);
  s.steps = stepsIn(readAll(out), start);
  g_subprocess_force_exit(proc);
  g_subprocess_wait(proc, nullptr, nullptr);
  g_object_unref(proc);
  return s;
}

// Medians of each step over the runs, in the order of the first run, then the first frame.
std::string traceOf(const std::vector<Sample>& runs) {
  std::map<std::string, std::vector<double>> byName;
  std::vector<std::string> order;
  for (const Sample& run : runs) {
    for (const auto& [name, ms] : run.steps) {
      if (byName.find(name) == byName.end()) order.push_back(name);
      byName[name].push_back(ms);
    }
  }
  std::vector<double> frames, mapped;
  for (const Sample& run : runs) {
    frames.push_back(run.firstFrameMs);
    mapped.push_back(run.mappedMs);
  }
  auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
  };
  std::ostringstream text;
  text << "exec 0\n";
  for (const std::string& name : order) text << name << " " << mid(byName[name]) << "\n";
  text << "window-mapped " << mid(mapped) << "\n";
  text << "first-frame " << mid(frames) << "\n";
  return text.str();
}

void writeTrace(const char* profile, const std::string& trace) {
  const char* dir = g_getenv("LARKBAY_BENCH_OUT");
  const std::string path =
      std::string(dir && *dir ? dir : ".") + "/startup_trace_" + profile + ".txt";
  std::ofstream(path) << trace;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void BM_StartupSideBySide(benchmark::State& state) {
  const Profile profile = state.range(0) == 0 ? Profile::fresh : Profile::warm;
  const char* profileName = profile == Profile::fresh ? "fresh" : "warm";
  Display display;
  if (!display.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  standin::StandinService service;
  standin::installDemoData(service);
  std::vector<Sample> app, bare;
  std::string appHome, bareHome;
  if (profile == Profile::warm) {
    appHome = makeTempDir();
    bareHome = makeTempDir();
    startOnce(display, service, LARKBAY_BARE_WINDOW, bareHome);
    startOnce(display, service, LARKBAY_PROGRAM, appHome);
  }
  for (auto _ : state) {
    // Alternate so that the system's caches warm both alike.
    const std::string b = profile == Profile::warm ? bareHome : makeTempDir();
    bare.push_back(startOnce(display, service, LARKBAY_BARE_WINDOW, b));
    if (profile == Profile::fresh) removeTree(b);
    const std::string a = profile == Profile::warm ? appHome : makeTempDir();
    app.push_back(startOnce(display, service, LARKBAY_PROGRAM, a));
    if (profile == Profile::fresh) removeTree(a);
    state.SetIterationTime(app.back().firstFrameMs / 1e3);
  }
  if (profile == Profile::warm) {
    removeTree(appHome);
    removeTree(bareHome);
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
  int glRuns = 0, gstRuns = 0;
  for (const Sample& s : app) {
    glRuns += s.glLoaded ? 1 : 0;
    gstRuns += s.gstLoaded ? 1 : 0;
  }
  state.counters["app_runs_with_gl"] = glRuns;
  state.counters["app_runs_with_gstreamer"] = gstRuns;
  std::printf(
      "start-up (%s profile) medians of %zu runs: first frame %.0f ms (bare %.0f ms, ratio %.2f,"
      " goal < 2); private %.1f MB (bare %.1f MB, +%.1f MB, goal < +15 MB); GL stack in %d,"
      " GStreamer in %d runs\n",
      profileName, app.size(), appFrame, bareFrame, bareFrame > 0 ? appFrame / bareFrame : -1,
      appPriv, barePriv, appPriv - barePriv, glRuns, gstRuns);
  const std::string trace = traceOf(app);
  std::printf("trace of the start (%s profile, ms from exec, medians):\n%s", profileName,
              trace.c_str());
  writeTrace(profileName, trace);
}
BENCHMARK(BM_StartupSideBySide)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
