// The audio CDN of the voice tests: nginx on 127.0.0.1 serving voice fixtures made by
// gst-launch-1.0 (MP3, M4A, Opus), answering Range requests and refusing any request
// whose Referer is not the web site's (kWebOrigin). Its access log records each request's
// status, Range and Referer. Started once per test program; the object stops it.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace voicetest {

// Encodes three test tones to disk, then serves them from a child nginx process that the
// destructor signals to end. The constructor makes the fixtures, picks the port, writes the
// configuration and starts the server in that order, and stops at the first step that fails, so
// callers check ready() before they use base(). One private directory holds the audio, the
// configuration and the access log, which requests() reads back from disk.
inline constexpr char kWebOrigin[] = "https://www.larkbay.test";
// nginx matches a Referer without its scheme, so its rule takes the bare host. This must stay the
// host part of kWebOrigin.
inline constexpr char kWebHost[] = "www.larkbay.test";
// Each fixture plays this long.
inline constexpr int kFixtureSeconds = 2;

class VoiceCdn {
 public:
  VoiceCdn() {
    // The "audio" level mirrors the URL: with the root at www, /audio/voice.mp3 is read from
    // www/audio/voice.mp3.
    www_ = dir_.path() + "/www/audio";
    g_mkdir_with_parents((www_ + "/demo").c_str(), 0700);
    if (!makeFixture("voice.mp3", "audioconvert ! lamemp3enc") ||
        !makeFixture("demo/voice.m4a", "audioconvert ! avenc_aac ! mp4mux") ||
        !makeFixture("voice.opus", "audioconvert ! audioresample ! opusenc ! oggmux")) {
      return;
    }
    // The port is chosen before the configuration is written because the listen line contains it.
    port_ = testsupport::freeLoopbackPort();
    if (port_ == 0 || !writeConfig() || !startNginx()) return;
    ready_ = true;
  }

  ~VoiceCdn() {
    // pid_ stays 0 when nothing was spawned, and kill() with 0 would signal the test's own process
    // group. A server that was spawned but did not answer in time is still stopped here.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      g_spawn_close_pid(pid_);
    }
  }

  VoiceCdn(const VoiceCdn&) = delete;
  VoiceCdn& operator=(const VoiceCdn&) = delete;

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  // "http://127.0.0.1:PORT/audio/": the audio base voice keys are joined to.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/audio/"; }
  // One line per request: "GET /audio/x 206 range=bytes=.. referer=..".
  std::vector<std::string> requests() const {
    // If the log does not exist, the first getline fails and the result is empty.
    std::ifstream in(dir_.file("access.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  bool makeFixture(const std::string& name, const std::string& encode) {
    // With 2 seconds this asks for 200 buffers of 441 samples, which is 88200 samples, or 2 s at
    // 44100 Hz. GLib splits the command itself without a shell, so "!" needs no quoting, but a
    // space in the path would split it.
    const std::string pipeline = "gst-launch-1.0 -q audiotestsrc num-buffers=" +
                                 std::to_string(kFixtureSeconds * 100) +
                                 " samplesperbuffer=441 ! audio/x-raw,rate=44100 ! " + encode +
                                 " ! filesink location=" + www_ + "/" + name;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean ran =
        g_spawn_command_line_sync(pipeline.c_str(), nullptr, &err, &status, &error);
    // A successful spawn says nothing about the encoding, so the exit status is checked as well.
    const bool ok = ran && g_spawn_check_wait_status(status, nullptr);
    if (!ok) why_ = "gst-launch-1.0 failed for " + name + ": " + (err ? err : "") +
                    (error ? error->message : "");
    g_free(err);
    g_clear_error(&error);
    return ok;
  }

  bool writeConfig() {
    const std::string d = dir_.path();
    std::ostringstream conf;
    // Staying in the foreground as a single process makes pid_ the server itself, the one the
    // destructor signals.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 64; }\nhttp {\n"
         << "  log_format cdn '$request_method $uri $status range=$http_range "
            "referer=$http_referer';\n"
         << "  access_log " << d << "/access.log cdn;\n";
    // nginx creates these directories at start, so they are moved to where the test may write.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      conf << "  " << temp << "_temp_path " << d << "/" << temp << ";\n";
    }
    // The referer list does not include "none", so a request without a Referer gets 403 just like
    // one from another host.
    conf << "  types { audio/mpeg mp3; audio/mp4 m4a; audio/ogg opus; }\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << d << "/www;\n"
         << "    location /audio/ {\n      valid_referers " << kWebHost << ";\n"
         << "      if ($invalid_referer) { return 403; }\n    }\n  }\n}\n";
    return g_file_set_contents(dir_.file("nginx.conf").c_str(), conf.str().c_str(), -1, nullptr);
  }

  bool startNginx() {
    const std::string conf = dir_.file("nginx.conf");
    const std::string prefix = dir_.path();
    // The array borrows the text of conf and prefix, so both must outlive the spawn call. The null
    // ends the list.
    std::vector<const gchar*> argv = {"nginx", "-c", conf.c_str(), "-p", prefix.c_str(), nullptr};
    GError* error = nullptr;
    // Without the do-not-reap flag GLib would collect the child itself, and pid_ could no longer
    // be relied on to name it.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid_, &error)) {
      why_ = std::string("nginx did not start: ") + (error ? error->message : "");
      g_clear_error(&error);
      return false;
    }
    // Up once it accepts connections.
    GSocketClient* client = g_socket_client_new();
    bool up = false;
    // Up to 250 tries with 20 ms between them give nginx about 5 s to come up.
    for (int attempt = 0; attempt < 250 && !up; ++attempt) {
      GSocketConnection* c = g_socket_client_connect_to_host(
          client, "127.0.0.1", static_cast<guint16>(port_), nullptr, nullptr);
      if (c) {
        up = true;
        g_object_unref(c);
      } else {
        g_usleep(20000);
      }
    }
    g_object_unref(client);
    if (!up) why_ = "nginx did not listen on " + std::to_string(port_);
    return up;
  }

  testsupport::TempDir dir_;
  std::string www_;
  int port_ = 0;
  GPid pid_ = 0;
  bool ready_ = false;
  std::string why_;
};

}  // namespace voicetest
