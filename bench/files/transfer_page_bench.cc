// The file transfer page during a transfer: 5,000 progress events a second (half on each
// side's stream, through the queues' own operations, as the data channel reports them)
// while the page shows a connected device, a friend, both queues and 20 finished rows each.
//
//   BM_TransferPageLoopShare   3 s of events with GTK drawing the page itself:
//                              loop_share_pct (UI thread CPU / wall time; goal under 10),
//                              page_refreshes (how often the rows' values were set),
//                              and the same share without the page for comparison
//   BM_TransferPageFrames      a laid-out and painted frame every 16 ms while the events
//                              flow: frame_p50_ms / frame_p99_ms (goal p99 under 8 ms) and
//                              cpu_p50_ms / cpu_p99_ms
//
// Run under Xvfb:
//   dbus-run-session -- tests/support/own_display.sh build/bench/files_transfer_page_bench
#include <benchmark/benchmark.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <memory>

#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/calls/peer_session_manager.h"
#include "features/files/progress_stream.h"
#include "features/files/transfer_service.h"
#include "features/files/views/transfer_page.h"
#include "tests/support/standin_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Progress events are pushed through the transfer queues at a fixed rate to see what they cost the
// UI thread. fill() puts devices, a friend, queue entries and finished rows into the container,
// and EventSource then advances entries s0 and r0 from a timeout on the main loop. Events, page
// updates and measurements therefore share one thread, and events flow only while the benchmark
// keeps turning that loop. runShare() compares CPU time with wall time, while the frame benchmark
// paints into an image surface and times each frame.
constexpr int kEventsPerSecond = 5000;
constexpr auto kRun = std::chrono::seconds(3);
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr int kFinishedRows = 20;
// 1099511627776 bytes, so that r0 stays unfinished. The two 3 s runs of the share benchmark add
// about 15,000 chunks to it, and each would have to be some 73 MB to fill it.
constexpr std::int64_t kBigFile = std::int64_t{1} << 40;
constexpr char kMe[] = "10001";

// The uuid is the key by which later progress calls find the entry; the device is the "dev-b" that
// fill() lists as connected.
std::shared_ptr<files::TransferQueueItem> item(const std::string& uuid, const std::string& name,
                                               const std::string& userId) {
  auto entry = std::make_shared<files::TransferQueueItem>();
  entry->userId = userId;
  entry->deviceId = "dev-b";
  entry->item = {{"uuid", uuid}, {"name", name},   {"path", "/tmp/" + name}, {"size", kBigFile},
                 {"isDirectory", 0}, {"count", 1}, {"current", 1}};
  return entry;
}

// The holders as during a transfer between two own devices and with a friend.
void fill(core::Container& c) {
  files::TransferDeviceList devices;
  // The first element spells out std::pair so that the list's type can be deduced; the other
  // braces convert to it. The ids are plain char pointers, which is why the comparison below goes
  // through std::string to compare text.
  for (const auto& [id, platform] : {std::pair{"dev-me", "linux"}, {"dev-b", "android"}, {"dev-c", "windows"}}) {
    auto d = std::make_shared<files::TransferDevice>();
    d->client.set_deviceid(id);
    d->client.set_platform(platform);
    d->client.set_logintime(1709600823);
    d->status = files::kTransferConnected;
    d->isThisDevice = std::string(id) == "dev-me";
    devices.push_back(d);
  }
  c.get(files::transferDevicesProvider)->publish(devices);
  proto::AddressBookInfo friendInfo;
  friendInfo.set_id("100001");
  friendInfo.set_name("李明");
  c.get(files::transferFriendProvider)->replace({friendInfo, nullptr, "dev-f", files::kTransferConnected});
  // Three entries wait in each queue, but only number 0 of each receives progress; the others stay
  // as they were added.
  for (int i = 0; i < 3; ++i) {
    c.get(files::sendQueueProvider)->addItem(item("s" + std::to_string(i), "发送" + std::to_string(i) + ".bin", kMe));
    c.get(files::receiveQueueProvider)->addItem(item("r" + std::to_string(i), "接收" + std::to_string(i) + ".bin", kMe));
  }
  for (int i = 0; i < kFinishedRows; ++i) {
    c.get(files::sentListProvider)->addItem(item("sd" + std::to_string(i), "已发" + std::to_string(i) + ".txt", kMe));
    c.get(files::receivedListProvider)->addItem(item("rd" + std::to_string(i), "已收" + std::to_string(i) + ".txt", kMe));
  }
  // These must name the entries that EventSource::fire() updates, and both must have been added to
  // the queues above.
  files::transferCurrent().currentSendUuid = "s0";
  files::transferCurrent().currentReceiveUuid = "r0";
}

// Events at the rate, by the wall clock: every due one is sent when the loop gets to it.
class EventSource {
 public:
  explicit EventSource(core::Container& c) : container_(c), start_(Clock::now()) {
    // The callback holds a bare this pointer, so the destructor has to disconnect it before the
    // object goes.
    timer_ = Glib::signal_timeout().connect([this] { return fire(); }, 1);
  }
  ~EventSource() { timer_.disconnect(); }
  long sent() const { return sent_; }

 private:
  bool fire() {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // Due events are worked out from the total elapsed time, so a late timer loses none. After 10
    // ms 50 are due; if the loop is then held up for 40 ms, the next call sends the 200 that have
    // built up.
    const long due = static_cast<long>(elapsed * kEventsPerSecond);
    auto send = container_.get(files::sendQueueProvider);
    auto receive = container_.get(files::receiveQueueProvider);
    for (; sent_ < due; ++sent_) {
      // Even numbers go to the receiving side and odd ones to the sending side, 2,500 a second
      // each.
      if (sent_ % 2 == 0) {
        receive->addReceivedBytes("r0", files::kTransferChunkSize);
      } else {
        // A tiny step gives each event a new, higher value while the total stays low: 7,500 steps
        // in 3 s reach 0.0075. A new EventSource starts again from 0, whereas the bytes added to
        // r0 carry over.
        sendProgress_ += 1e-6;
        files::sendProgressStream().add(sendProgress_);
        send->updateSendProgress("s0", sendProgress_);
      }
    }
    // Returning true keeps the timeout installed.
    return true;
  }

  core::Container& container_;
  Clock::time_point start_;
  long sent_ = 0;
  double sendProgress_ = 0;
  sigc::connection timer_;
};

// The service refers to peers and hands out the container's address, so it is declared after both
// and destroyed before them. The constructor body runs once all members exist, which fill() relies
// on.
struct World {
  World() {
    core::currentUser.set_userid(kMe);
    fill(container);
  }
  standin::StandinService standin;
  core::Container container;
  calls::PeerSessionManager peers{kMe};
  files::FileTransferService service{peers, [this] { return &container; },
                                     [](const std::string&, std::function<void()>, std::function<void()>) {}};
};

double runShare(World& world) {
  EventSource events(world.container);
  // The clocks start after the event source is set up. The loop below blocks when idle, so waiting
  // adds wall time but hardly any CPU time, and the source's 1 ms timeout wakes it often enough to
  // notice the end of the run.
  const double cpu0 = benchsupport::threadCpuMs();
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < kRun) g_main_context_iteration(nullptr, TRUE);
  // Measured rather than taken as kRun, since the last turn of the loop can overrun. 150 ms of CPU
  // over 3000 ms gives 5 percent.
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return 100.0 * (benchsupport::threadCpuMs() - cpu0) / wall;
}

void BM_TransferPageLoopShare(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  World world;
  benchsupport::useStandin(world.standin.baseUrl());
  for (auto _ : state) {
    // Runs before the page exists and so shows the cost of the events alone, which is also
    // contained in loop_share_pct.
    state.counters["share_without_page_pct"] = runShare(world);
    Gtk::Window window;
    window.set_default_size(974, 720);
    auto* page = Gtk::make_managed<files::FileTransferPage>(world.container, &world.service);
    window.add(*page);
    window.show_all();
    benchsupport::pump();
    // Remembered so that refreshes made while the page was being built and shown are left out of
    // the count.
    const int refreshes = page->queueRefreshes();
    state.counters["loop_share_pct"] = runShare(world);
    state.counters["page_refreshes"] = page->queueRefreshes() - refreshes;
    state.counters["load_avg"] = benchsupport::loadAverage();
    window.remove();
  }
}
BENCHMARK(BM_TransferPageLoopShare)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TransferPageFrames(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  World world;
  benchsupport::useStandin(world.standin.baseUrl());
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(974, 720);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 974, 720);
    auto* page = Gtk::make_managed<files::FileTransferPage>(world.container, &world.service);
    window.add(*page);
    window.show_all();
    // Takes the first layout and paint out of the samples; events start only afterwards.
    benchsupport::frame(window, surface);
    EventSource events(world.container);
    std::vector<double> wall, cpu;
    const auto t0 = Clock::now();
    auto next = t0 + kFrameInterval;
    while (Clock::now() - t0 < kRun) {
      g_main_context_iteration(nullptr, TRUE);
      if (Clock::now() < next) continue;
      // Advances from the planned time, not from now, so a slow frame is caught up. If the frame
      // due at 16 ms ends at 56 ms, those due at 32 and 48 ms follow with just one turn of the
      // loop before each.
      next += kFrameInterval;
      const double c0 = benchsupport::threadCpuMs();
      const auto f0 = Clock::now();
      benchsupport::frame(window, surface);
      wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
      cpu.push_back(benchsupport::threadCpuMs() - c0);
    }
    // Should be near 15,000 for 3 s; a clearly lower number means that the loop was held up
    // towards the end and the load was not fully delivered.
    state.counters["events"] = static_cast<double>(events.sent());
    benchsupport::reportFrames(state, wall, 0);
    benchsupport::reportCpu(state, cpu);
    state.counters["load_avg"] = benchsupport::loadAverage();
    window.remove();
  }
}
BENCHMARK(BM_TransferPageFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
