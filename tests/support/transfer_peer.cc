// A second client for the direct-transfer tests and the demo: the app's own transfer
// service, peer session manager and WebRTC engine plugin, headless, signed in as the given
// user and device against a stand-in. It answers its two questions by --answer (accept,
// refuse, ignore) and acts on JSON-line commands on stdin; what changes is printed as JSON
// lines on stdout (LinePeer reads them).
//
//   transfer_peer --api http://127.0.0.1:P/ --ws ws://127.0.0.1:P/ws --user 1 --device d-b
//                 --token t-b --answer accept
//   {"cmd":"refresh"}                                   offers every own device
//   {"cmd":"connectFriend","id":"2","name":"小明"}      {"cmd":"reconnect"}
//   {"cmd":"offer","userId":"1","deviceId":"d-a","path":"/tmp/x"}   a file or a folder
//   {"cmd":"disconnectFriend"}  {"cmd":"cancel","uuid":"..."}  {"cmd":"quit"}
//   {"cmd":"cancelSend","uuid":"..."}                   the sender's cancel of a queued item
//   {"cmd":"report"}                                    the queues and devices as they are now
//   {"cmd":"stats"}                                     this process's resident size, the
//                                                       first items' progress, the most a
//                                                       data channel holds unsent, and
//   {"cmd":"probe"}                                     from now on how late the UI loop
//                                                       wakes (bench/push_load/loop_probe.h)
// Events: ready, devices, friend, sendQueue, receiveQueue, sent, received, asked, offered,
// report, stats, progress (of the file being sent or received: its first and last values and
// every 5 per cent between), error. --downloads DIR receives into DIR; --slow-writer-us N
// pauses the receiving writer N microseconds before each chunk; --receive-window-kb K holds
// the sender back once K KiB of received chunks wait to be written; --quiet-progress 1 tells
// the queues only when their items change (benchmarks: no line per chunk).
// For the demo, unattended: --refresh-every S offers the own devices every S seconds until
// one is connected; --connect-friend ID [--friend-name N] asks that friend again every
// --retry S seconds until one of its devices answers, at most --asks N times; --friend-answer
// answers a friend's request apart from the rest; --keep-running 1 runs on after stdin ends;
// --offer-folder P offers P once to the first own device that connects.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/home/home_keys.h"
#include "bench/push_load/loop_probe.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/sleep.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/prefs/preferences.h"
#include "core/push/realtime_link.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/calls/peer_session_manager.h"
#include "features/contacts/address_book_cache.h"
#include "features/files/progress_stream.h"
#include "features/files/transfer_folder.h"
#include "features/files/transfer_service.h"
#include "features/files/transfer_state.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/realtime_fixture.h"

namespace {

using json = nlohmann::json;

constexpr double kProgressStep = 0.05;

void emit(json event) {
  // One line each; the service's own prints (a finished uuid) are not JSON and are skipped.
  std::cout << event.dump() << std::endl;
}

json devicesOf(const files::TransferDeviceList& list) {
  json out = json::array();
  for (const auto& d : list) {
    out.push_back({{"deviceId", d->client.deviceid()},
                   {"token", d->client.token()},
                   {"status", d->status},
                   {"channel", static_cast<bool>(d->channel)},
                   {"self", d->isThisDevice}});
  }
  return out;
}

json queueOf(const files::TransferQueue& queue) {
  json out = json::array();
  for (const auto& e : queue) {
    out.push_back({{"userId", e->userId}, {"deviceId", e->deviceId}, {"item", e->item},
                   {"progress", e->progress}});
  }
  return out;
}

json friendOf(const files::FriendConnectionState& state) {
  return {{"friend", state.friendInfo ? state.friendInfo->id() : ""},
          {"channel", static_cast<bool>(state.channel)},
          {"deviceId", state.deviceId},
          {"status", state.status}};
}

struct Peer {
  core::Container container;
  std::string answer = "accept";
  std::string friendAnswer = "accept";  // to a friend's request to connect
  std::vector<core::Subscription> subscriptions;
  GMainLoop* loop = nullptr;
  GDataInputStream* input = nullptr;
  bool keepRunning = false;  // past the end of stdin (the demo)
  std::string offerFolder;
  bool folderOffered = false;
  GCancellable* reading = g_cancellable_new();
  std::unique_ptr<pushload::LoopProbe> probe;
  bool quietProgress = false;
  json lastSendQueue, lastReceiveQueue;

  files::FileTransferService& service() { return files::FileTransferService::ensure(); }

  void watch() {
    subscriptions.push_back(container.get(files::transferDevicesProvider)->listen(
        [this](const files::TransferDeviceList& l) {
          emit({{"event", "devices"}, {"list", devicesOf(l)}});
          offerOnceConnected(l);
        }));
    subscriptions.push_back(container.get(files::transferFriendProvider)->listen(
        [](const files::FriendConnectionState& s) {
          json e = friendOf(s);
          e["event"] = "friend";
          emit(e);
        }));
    subscriptions.push_back(container.get(files::sendQueueProvider)->listen(
        [this](const files::TransferQueue& q) { emitQueue("sendQueue", q, lastSendQueue); }));
    subscriptions.push_back(container.get(files::receiveQueueProvider)->listen(
        [this](const files::TransferQueue& q) { emitQueue("receiveQueue", q, lastReceiveQueue); }));
    subscriptions.push_back(container.get(files::sentListProvider)->listen(
        [](const files::TransferQueue& q) { emit({{"event", "sent"}, {"items", queueOf(q)}}); }));
    subscriptions.push_back(container.get(files::receivedListProvider)->listen(
        [](const files::TransferQueue& q) { emit({{"event", "received"}, {"items", queueOf(q)}}); }));
    watchProgress(files::sendProgressStream(), "send");
    watchProgress(files::receiveProgressStream(), "receive");
  }

  // A progress stream told in steps: every value at 0 or 1, others 5 per cent apart.
  void watchProgress(files::ProgressStream& stream, const char* side) {
    auto last = std::make_shared<double>(0);
    subscriptions.push_back(stream.listen([side, last](double value) {
      const bool edge = value <= 0 || value >= 1 || *last <= 0 || *last >= 1;
      if (!edge && value - *last < kProgressStep) return;
      *last = value;
      emit({{"event", "progress"}, {"side", side}, {"value", value}});
    }));
  }

  // Quiet, a queue is told only when its items change, not at each chunk's progress.
  void emitQueue(const char* name, const files::TransferQueue& q, json& last) {
    json items = queueOf(q);
    // The items less their progress: each chunk changes that, and it is told by "progress".
    json shape = items;
    for (json& item : shape) item.erase("progress");
    if (quietProgress && shape == last) return;
    emit({{"event", name}, {"items", items}});
    last = std::move(shape);
  }

  void ask(const std::string& question, std::function<void()> yes, std::function<void()> no) {
    emit({{"event", "asked"}, {"question", question}});
    const std::string& choice =
        question.rfind(files::kAskFriendPrefix, 0) == 0 ? friendAnswer : answer;
    if (choice == "accept") yes();
    if (choice == "refuse") no();
  }

  core::Task<void> stats() {
    json out = {{"event", "stats"}, {"rssKb", testsupport::residentKb()}};
    const auto progressOf = [](const files::TransferQueue& q) {
      return q.empty() ? 0.0 : q.front()->progress;
    };
    out["sendProgress"] = progressOf(container.get(files::sendQueueProvider)->state());
    out["receiveProgress"] = progressOf(container.get(files::receiveQueueProvider)->state());
    std::int64_t buffered = 0;
    for (const auto& session : service().dataSessions()) {
      if (!session.channel) continue;
      try {
        auto reading = session.channel->bufferedAmount();
        buffered = std::max(buffered, co_await std::move(reading));
      } catch (const core::PlatformError&) {
      }
    }
    out["buffered"] = buffered;
    if (probe) {
      const auto f = probe->figures();
      out["loop"] = {{"maxMs", f.maxMs}, {"p99Ms", f.p99Ms}, {"cpuOfMaxMs", f.cpuOfMaxMs},
                     {"cpuMaxMs", f.cpuMaxMs}, {"samples", f.samples}};
    }
    emit(out);
  }

  core::Task<void> offer(json command) {
    const std::string path = command.value("path", "");
    nlohmann::ordered_json description;
    GFile* file = g_file_new_for_path(path.c_str());
    const bool folder = g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) ==
                        G_FILE_TYPE_DIRECTORY;
    if (folder) {
      auto describing = files::describeFolder(path);
      files::FolderDescription d = co_await std::move(describing);
      description = {{"path", d.path}, {"name", d.name}, {"size", d.size}, {"count", d.count},
                     {"isDirectory", 1}, {"current", 1}};
    } else {
      GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE,
                                          nullptr, nullptr);
      gchar* name = g_file_get_basename(file);
      description = {{"path", path}, {"size", info ? g_file_info_get_size(info) : 0},
                     {"name", name}, {"isDirectory", 0}, {"count", 1}, {"current", 1}};
      g_free(name);
      if (info) g_object_unref(info);
    }
    g_object_unref(file);
    auto offering = service().offerItem(description, command.value("userId", ""),
                                        command.value("deviceId", ""));
    std::string body = co_await std::move(offering);
    json offered = {{"event", "offered"}, {"answer", body}};
    for (const auto& [uuid, item] : service().offeredItems()) offered["uuids"].push_back(uuid);
    emit(offered);
  }

  void run(const json& command) {
    const std::string cmd = command.value("cmd", "");
    try {
      if (cmd == "quit") {
        g_main_loop_quit(loop);
      } else if (cmd == "refresh") {
        container.get(files::transferDevicesProvider)->startBuildDeviceTargets();
      } else if (cmd == "connectFriend") {
        proto::AddressBookInfo info;
        info.set_id(command.value("id", ""));
        info.set_name(command.value("name", ""));
        service().connectFriendForTransfer(info).detach();
      } else if (cmd == "reconnect") {
        service().reconnectTransferFriend().detach();
      } else if (cmd == "disconnectFriend") {
        container.get(files::transferFriendProvider)->disconnectFriend();
      } else if (cmd == "offer") {
        offer(command).detach();
      } else if (cmd == "stats") {
        stats().detach();
      } else if (cmd == "probe") {
        probe = std::make_unique<pushload::LoopProbe>();
        if (command.contains("traceMs")) probe->traceBusyGaps(command.value("traceMs", 0.0));
        probe->start();
      } else if (cmd == "cancel") {
        auto queue = container.get(files::receiveQueueProvider);
        if (auto entry = queue->find(command.value("uuid", ""))) files::cancelIncomingItem(container, *entry);
      } else if (cmd == "report") {
        emit({{"event", "report"},
              {"sendQueue", queueOf(container.get(files::sendQueueProvider)->state())},
              {"receiveQueue", queueOf(container.get(files::receiveQueueProvider)->state())},
              {"devices", devicesOf(container.get(files::transferDevicesProvider)->state())}});
      } else if (cmd == "cancelSend") {
        auto queue = container.get(files::sendQueueProvider);
        if (auto entry = queue->find(command.value("uuid", ""))) service().cancelTransferItem(*entry);
      }
    } catch (const std::exception& e) {
      emit({{"event", "error"}, {"message", e.what()}});
    }
  }

  void offerOnceConnected(const files::TransferDeviceList& list) {
    if (offerFolder.empty() || folderOffered) return;
    for (const auto& d : list) {
      if (d->isThisDevice || d->status != files::kTransferConnected || !d->channel) continue;
      folderOffered = true;
      offer({{"cmd", "offer"}, {"userId", core::currentUser.userid()},
             {"deviceId", d->client.deviceid()}, {"path", offerFolder}})
          .detach();
      return;
    }
  }

  bool anyDeviceConnected() {
    for (const auto& d : container.get(files::transferDevicesProvider)->state()) {
      if (d->status == files::kTransferConnected) return true;
    }
    return false;
  }

  // Asks again after each pause until a device of the friend answered, at most `asks` times
  // (0: no limit): a declined question is not told to the asker.
  core::Task<void> askFriendUntilAnswered(proto::AddressBookInfo info, int retrySeconds,
                                          int asks) {
    for (int asked = 0; asks <= 0 || asked < asks; ++asked) {
      const int status = container.get(files::transferFriendProvider)->state().status;
      if (status == files::kTransferAnswered || status == files::kTransferConnected) co_return;
      auto offering = service().connectFriendForTransfer(info);
      co_await std::move(offering);
      auto pause = core::sleepFor(std::chrono::seconds(retrySeconds));
      co_await std::move(pause);
    }
  }

  void readNext() {
    g_data_input_stream_read_line_async(
        input, G_PRIORITY_DEFAULT, reading,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          gsize length = 0;
          GError* error = nullptr;
          gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                             &length, &error);
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;
          }
          g_clear_error(&error);
          auto* self = static_cast<Peer*>(data);
          if (!line) {  // the test is gone
            if (!self->keepRunning) g_main_loop_quit(self->loop);
            return;
          }
          const json command = json::parse(line, nullptr, false);
          g_free(line);
          if (command.is_object()) self->run(command);
          self->readNext();
        },
        this);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  if (!args.count("--api") || !args.count("--ws") || !args.count("--user") || !args.count("--device")) {
    std::fprintf(stderr, "transfer_peer --api URL --ws URL --user ID --device ID [--token T] "
                         "[--answer accept|refuse|ignore]\n");
    return 2;
  }
  core::Settings settings = core::settings();
  settings.chatApiBase = args["--api"];
  settings.websocketUrl = args["--ws"];
  core::setSettings(settings);
  core::ApiClient::instance().reloadBases();
  core::sessionToken = args.count("--token") ? args["--token"] : "t-" + args["--device"];
  core::sessionGeneration = 1;
  core::currentUser.set_userid(args["--user"]);
  core::deviceIdValue() = args["--device"];

  Peer peer;
  if (args.count("--answer")) peer.answer = args["--answer"];
  peer.friendAnswer = args.count("--friend-answer") ? args["--friend-answer"] : peer.answer;
  peer.keepRunning = args.count("--keep-running") > 0;
  peer.quietProgress = args.count("--quiet-progress") > 0;
  if (args.count("--offer-folder")) peer.offerFolder = args["--offer-folder"];
  if (args.count("--receive-window-kb")) {
    files::FileTransferService::setReceiveWindowForTesting(
        std::atoll(args["--receive-window-kb"].c_str()) * 1024);
  }
  if (args.count("--slow-writer-us")) {
    files::ReceiveWriter::setPauseForTesting(
        std::chrono::microseconds(std::atoll(args["--slow-writer-us"].c_str())));
  }
  peer.loop = g_main_loop_new(nullptr, FALSE);
  auto messenger = engine::Messenger::create();
  core::setPlatformMessenger(messenger);
  plugins::WebRtcPlugin webrtc(messenger);
  try {
    core::blockOn(core::rtc::configureEngine());
    core::blockOn(contacts::reloadAddressBookCache());
  } catch (const std::exception& e) {
    emit({{"event", "error"}, {"message", e.what()}});
  }
  std::shared_ptr<core::Preferences> prefs;
  if (args.count("--downloads")) {
    prefs = core::blockOn(core::Preferences::open(args["--downloads"] + ".preferences.json"));
    prefs->setString("fileStoragePath", args["--downloads"]);
    core::setPreferencesStore(prefs);
  }
  app::recordHomeFrameRef(&peer.container);
  calls::ensurePeerSessionManager();
  files::installFileTransfer();
  peer.service().setQuestion([&peer](const std::string& q, std::function<void()> yes,
                                     std::function<void()> no) { peer.ask(q, yes, no); });
  peer.watch();

  testsupport::RealtimeClient link(settings.websocketUrl);
  core::startRealtimeLink(link.link());
  if (!link.connect()) {
    emit({{"event", "error"}, {"message", "the realtime link did not connect"}});
    return 1;
  }
  emit({{"event", "ready"}});

  GInputStream* stdinStream = g_unix_input_stream_new(0, FALSE);
  peer.input = g_data_input_stream_new(stdinStream);
  g_object_unref(stdinStream);
  if (args.count("--refresh-every")) {
    g_timeout_add_seconds(
        std::max(1, std::atoi(args["--refresh-every"].c_str())),
        +[](gpointer data) -> gboolean {
          auto* p = static_cast<Peer*>(data);
          if (!p->anyDeviceConnected()) p->container.get(files::transferDevicesProvider)->startBuildDeviceTargets();
          return G_SOURCE_CONTINUE;
        },
        &peer);
  }
  if (args.count("--connect-friend")) {
    proto::AddressBookInfo info;
    info.set_id(args["--connect-friend"]);
    info.set_name(args.count("--friend-name") ? args["--friend-name"] : "");
    // The stand-in serves one address book to every user, and it does not hold the friend this
    // peer plays against: that friend joins this peer's own, so its offers are a friend's.
    proto::AddressBookResponse book;
    auto* friends = book.add_list();
    friends->set_chattype(proto::CT_P2P);
    for (const auto& entry : *contacts::cachedFriends()) *friends->add_list() = entry;
    *friends->add_list() = info;
    contacts::rebuildAddressBookCache(book);
    const int retry = args.count("--retry") ? std::max(1, std::atoi(args["--retry"].c_str())) : 5;
    const int asks = args.count("--asks") ? std::atoi(args["--asks"].c_str()) : 0;
    peer.askFriendUntilAnswered(info, retry, asks).detach();
  }
  peer.readNext();
  g_main_loop_run(peer.loop);
  g_cancellable_cancel(peer.reading);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(peer.reading);
  peer.subscriptions.clear();
  g_object_unref(peer.input);
  g_main_loop_unref(peer.loop);
  if (prefs) core::setPreferencesStore(nullptr);
  core::setPlatformMessenger(nullptr);
  return 0;
}
