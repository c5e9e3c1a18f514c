// The real program, started the way a user starts it, against the stand-in service: what
// the window manager sees of its window.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/support/loop.h"
#include "tests/support/private_bus.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kQuitLimit = std::chrono::seconds(15);

std::string run(const std::string& cmd) {
  gchar* out = nullptr;
  g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AppProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_ = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    auto set = [&](const char* k, const std::string& v) {
      g_subprocess_launcher_setenv(launcher_, k, v.c_str(), TRUE);
    };
    set("XDG_DATA_HOME", dir_.file("data"));
    set("XDG_CONFIG_HOME", dir_.file("config"));
    set("LARKBAY_CHAT_API_BASE", service_.baseUrl());
    set("LARKBAY_WEB_API_BASE", service_.baseUrl() + "web/");
    set("LARKBAY_WEBSOCKET_URL", service_.websocketUrl());
    set("LARKBAY_BENCH", "1");
    // One client runs per session bus: another test's client must not get this start.
    ASSERT_FALSE(bus_.address().empty()) << "no dbus-daemon";
    set("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    g_subprocess_launcher_set_stdout_file_path(launcher_, dir_.file("out").c_str());
  }
  void TearDown() override {
    if (proc_) {
      g_subprocess_force_exit(proc_);
      g_subprocess_wait(proc_, nullptr, nullptr);
      g_object_unref(proc_);
    }
    g_object_unref(launcher_);
  }

  void start() {
    const std::string program = std::string(g_getenv("LARKBAY_BIN_DIR")) + "/larkbay";
    // The last run's output must not count as this one's first frame.
    g_unlink(dir_.file("out").c_str());
    GError* error = nullptr;
    proc_ = g_subprocess_launcher_spawn(launcher_, &error, program.c_str(), nullptr);
    ASSERT_TRUE(proc_) << (error ? error->message : "");
    pid_ = g_subprocess_get_identifier(proc_);
  }

  bool firstFrameShown() {
    return readFile(dir_.file("out")).find("LARKBAY_BENCH first-frame") != std::string::npos;
  }

  // Sends `signal` and waits for the process to end; its exit status, -1 when it was killed
  // or did not end in time.
  int endWith(int signal) {
    bool ended = false;
    g_subprocess_wait_async(
        proc_, nullptr,
        [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &ended);
    g_subprocess_send_signal(proc_, signal);
    if (!testsupport::runLoopUntil([&] { return ended; }, kQuitLimit)) return -1;
    const int status = g_subprocess_get_if_exited(proc_) ? g_subprocess_get_exit_status(proc_) : -1;
    g_object_unref(proc_);
    proc_ = nullptr;
    return status;
  }

  std::string windowId() {
    std::istringstream ids(run("xdotool search --all --onlyvisible --pid " + pid_));
    std::string id;
    ids >> id;
    return id;
  }

  testsupport::PrivateSessionBus bus_;
  testsupport::TempDir dir_;
  standin::StandinService service_;
  GSubprocessLauncher* launcher_ = nullptr;
  GSubprocess* proc_ = nullptr;
  std::string pid_;
};

TEST_F(AppProcessTest, TheWindowOpensAt1040By720CentredWithItsMinimumAndTheProgramsName) {
  start();
  // The app marks its first frame at the start-up size.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return firstFrameShown(); }, kStartLimit))
      << readFile(dir_.file("out"));
  std::string id;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !(id = windowId()).empty(); }));

  const std::string geometry = run("xwininfo -id " + id);
  auto field = [&](const std::string& name) {
    const auto at = geometry.find(name);
    return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size()));
  };
  EXPECT_EQ(field("Width: "), 1040) << geometry;
  EXPECT_EQ(field("Height: "), 720) << geometry;
  const int x = field("Absolute upper-left X: "), y = field("Absolute upper-left Y: ");
  EXPECT_LE(std::abs(x + 520 - kScreenWidth / 2), 20) << geometry;
  EXPECT_LE(std::abs(y + 360 - kScreenHeight / 2), 40) << geometry;

  const std::string hints = run("xprop -id " + id + " WM_NORMAL_HINTS _NET_WM_NAME _NET_WM_STATE");
  EXPECT_NE(hints.find("minimum size: 800 by 620"), std::string::npos) << hints;
  // Window lists and task switchers name it.
  EXPECT_NE(hints.find("_NET_WM_NAME(UTF8_STRING) = \"larkbay\"\n"), std::string::npos) << hints;
  EXPECT_EQ(hints.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << hints;
  // The start-up's settings requests reached the service.
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return !service_.requestsTo("v1/misc/setting").empty(); }));
}

TEST_F(AppProcessTest, SigtermAndSigintQuitWithStatusZeroAfterClosingTheDatabase) {
  const std::string chatDb = dir_.file("data") + "/larkbay/chat.db";
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    start();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return firstFrameShown(); }, kStartLimit))
        << readFile(dir_.file("out"));
    ASSERT_TRUE(g_file_test(chatDb.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(endWith(signal), 0);
    // Closed, its log folded back: none is left, or an empty one.
    struct stat st {};
    EXPECT_TRUE(stat((chatDb + "-wal").c_str(), &st) != 0 || st.st_size == 0);
  }
}

// Diagnostics go to the app's log; standard output carries nothing but the bench markers
// a measuring run asks for.
TEST_F(AppProcessTest, StandardOutputStaysEmptyFromStartToTheSignInPageAndQuit) {
  for (const bool bench : {true, false}) {
    SCOPED_TRACE(bench ? "with bench markers" : "without bench markers");
    if (!bench) g_subprocess_launcher_unsetenv(launcher_, "LARKBAY_BENCH");
    start();
    if (bench) {
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return firstFrameShown(); }, kStartLimit))
          << readFile(dir_.file("out"));
    } else {
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return !windowId().empty(); }, kStartLimit));
    }
    // Signed out, the sign-in page is up once the start-up's requests have gone out.
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !service_.requestsTo("v1/misc/setting").empty() &&
             !service_.requestsTo("v1/misc/configure-distribution").empty();
    }));
    testsupport::drainLoop();
    EXPECT_EQ(endWith(SIGTERM), 0);

    std::istringstream out(readFile(dir_.file("out")));
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
      EXPECT_EQ(line.rfind("LARKBAY_BENCH ", 0), 0u) << line;
    }
    if (!bench) EXPECT_EQ(lines, 0);
    service_.clearRequests();
  }
}

}  // namespace
