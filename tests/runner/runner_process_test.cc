// Starts the real larkbay program on a display with a window manager (openbox).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/loop.h"
#include "tests/support/private_bus.h"

namespace {

std::string binDir() { return g_getenv("LARKBAY_BIN_DIR"); }
std::string larkbay() { return binDir() + "/larkbay"; }
std::string probeLibrary() { return binDir() + "/lib/librunner_probe_app.so"; }

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome runToEnd(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
  for (const auto& [k, v] : env) g_subprocess_launcher_setenv(launcher, k.c_str(), v.c_str(), TRUE);
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* proc = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  Outcome out;
  if (!proc) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return out;
  }
  gchar* err = nullptr;
  g_subprocess_communicate_utf8(proc, nullptr, nullptr, nullptr, &err, nullptr);
  out.err = err ? err : "";
  g_free(err);
  out.status = g_subprocess_get_if_exited(proc) ? g_subprocess_get_exit_status(proc) : -1;
  g_object_unref(proc);
  return out;
}

std::multimap<std::string, std::string> readReport(const std::string& path) {
  std::multimap<std::string, std::string> report;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) report.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return report;
}

std::string one(const std::multimap<std::string, std::string>& r, const std::string& key) {
  auto it = r.find(key);
  return it == r.end() ? "(absent)" : it->second;
}

class RunnerProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "no dbus-daemon"; }
  // The program on this test's own session bus: one instance runs per bus.
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) {
    more["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    return more;
  }
  std::multimap<std::string, std::string> runProbe(const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv{larkbay()};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    const std::string out = dir_.file("report");
    Outcome o =
        runToEnd(argv, env({{"LARKBAY_APP_LIBRARY", probeLibrary()}, {"LARKBAY_PROBE_OUT", out}}));
    EXPECT_EQ(o.status, 0) << o.err;
    return readReport(out);
  }
  testsupport::PrivateSessionBus bus_;
  testsupport::TempDir dir_;
};

TEST_F(RunnerProcess, HandsTheArgumentsLessTheProgramName) {
  auto r = runProbe({"--foo", "bar"});
  EXPECT_EQ(one(r, "argc"), "2");
  std::vector<std::string> args;
  for (auto [it, end] = r.equal_range("arg"); it != end; ++it) args.push_back(it->second);
  EXPECT_EQ(args, (std::vector<std::string>{"--foo", "bar"}));

  auto none = runProbe({});
  EXPECT_EQ(one(none, "argc"), "0");
  EXPECT_EQ(none.count("arg"), 0u);
}

TEST_F(RunnerProcess, StartLinkReachesTheAppThroughTheLinksPlugin) {
  auto r = runProbe({"--foo", "liqiao://share?ct=1&id=5"});
  EXPECT_EQ(one(r, "start_link"), "liqiao://share?ct=1&id=5");
  EXPECT_EQ(one(runProbe({"bar"}), "start_link"), "(none)");
}

TEST_F(RunnerProcess, WindowUnderOpenbox) {
  auto r = runProbe({});
  EXPECT_EQ(one(r, "title"), "larkbay");
  EXPECT_EQ(one(r, "titlebar"), "none");
  EXPECT_EQ(one(r, "size"), "1280x720");
  EXPECT_EQ(one(r, "view_is_child"), "1");
  EXPECT_EQ(one(r, "view_has_focus"), "1");
}

TEST_F(RunnerProcess, RegistersPluginsInTheFixedOrder) {
  auto r = runProbe({});
  EXPECT_EQ(one(r, "plugins"),
            "app_links,audio_player,emoji_picker,file_saver,device_info,webrtc,video_player,"
            "livekit_client,screen_retriever,crash_reporter,native_extensions,unique_device_id,"
            "url_launcher,window_manager");
}

TEST_F(RunnerProcess, MissingLibraryOrEntryExitsWithStatusOne) {
  Outcome missing = runToEnd({larkbay()}, env({{"LARKBAY_APP_LIBRARY", dir_.file("absent.so")}}));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot load the application library"), std::string::npos)
      << missing.err;

  Outcome noEntry =
      runToEnd({larkbay()}, env({{"LARKBAY_APP_LIBRARY", binDir() + "/lib/libengine.so"}}));
  EXPECT_EQ(noEntry.status, 1);
  EXPECT_NE(noEntry.err.find("has no entry larkbay_app_entry"), std::string::npos) << noEntry.err;
}

std::vector<std::string> windowsOf(GPid pid) {
  std::string cmd =
      "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^larkbay$'";
  gchar* out = nullptr;
  g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, nullptr, nullptr);
  std::vector<std::string> ids;
  std::istringstream in(out ? out : "");
  g_free(out);
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A link opened while the program runs (here hidden, as in the tray) goes to the running
// instance, which hands it to the app and brings its window back; the later start ends at
// once with status 0 and opens no window of its own.
TEST_F(RunnerProcess, ASecondStartHandsItsLinkToTheRunningOneAndExits) {
  const std::string out = dir_.file("stay");
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  for (const auto& [k, v] : env({{"LARKBAY_APP_LIBRARY", probeLibrary()},
                                 {"LARKBAY_PROBE_OUT", out},
                                 {"LARKBAY_PROBE_STAY", "1"}})) {
    g_subprocess_launcher_setenv(launcher, k.c_str(), v.c_str(), TRUE);
  }
  GSubprocess* first = g_subprocess_launcher_spawn(launcher, nullptr, larkbay().c_str(), nullptr);
  g_object_unref(launcher);
  ASSERT_TRUE(first);
  const GPid pid = std::stoi(g_subprocess_get_identifier(first));
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return readAll(out).find("hidden=1") != std::string::npos; },
                                std::chrono::seconds(20)));

  const std::string link = "liqiao://share?ct=1&id=5";
  Outcome second = runToEnd({larkbay(), link}, env({{"LARKBAY_APP_LIBRARY", probeLibrary()},
                                                    {"LARKBAY_PROBE_OUT", dir_.file("other")}}));
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(readAll(dir_.file("other")).empty()) << "the second start ran no app";
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return readAll(out).find("visible=1") != std::string::npos; },
                                std::chrono::seconds(20)))
      << readAll(out);
  EXPECT_NE(readAll(out).find("link=" + link + "\n"), std::string::npos) << readAll(out);
  EXPECT_EQ(windowsOf(pid).size(), 1u);

  // A start without a link only brings the running window forward.
  Outcome plain = runToEnd({larkbay()}, env({{"LARKBAY_APP_LIBRARY", probeLibrary()}}));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(windowsOf(pid).size(), 1u);

  g_subprocess_force_exit(first);
  g_subprocess_wait(first, nullptr, nullptr);
  g_object_unref(first);
}

}  // namespace
