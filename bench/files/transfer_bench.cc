// Direct transfer between two of our clients (transfer_peer processes: the app's transfer
// service, session manager and engine) signed in as two devices of one user against the
// stand-in, on 127.0.0.1:
// - a 2 GiB file (LARKBAY_TRANSFER_BENCH_MIB): the receiver's MB/s, first byte to the
//   finished file, beside two aiortc peers and two chromium peers measured in the same run
//   (goal: at least aiortc's figure and half chromium's); the resident growth of each side
//   (goal under 64 MB); the longest wake-up delay of each side's UI loop (goal under 16 ms)
//   with the CPU the loop itself used in that gap;
// - a folder of 200 small files: the time per file beyond the 500 ms pause after each one
//   (goal under 20 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/rtc_peer_pair.h"
#include "tests/support/line_peer.h"
#include "tests/support/loop.h"
#include "tests/support/standin_file_transfer.h"
#include "tests/support/standin_service.h"

namespace {

using nlohmann::json;
using testsupport::LinePeer;

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr int kChunk = 20480;
constexpr std::int64_t kPeerBytes = 128 * kMiB;
constexpr int kSmallFiles = 200;
constexpr int kSmallSize = 2048;
constexpr double kPauseSeconds = 0.5;
constexpr char kUser[] = "u-bench";
constexpr auto kLong = std::chrono::seconds(600);

// The variable counts MiB: 64 gives 64 * 1048576 = 67108864 bytes. Unset, the size is 2048 MiB.
std::int64_t fileBytes() {
  const char* mib = std::getenv("LARKBAY_TRANSFER_BENCH_MIB");
  return (mib ? std::atoll(mib) : 2048) * kMiB;
}

struct Side {
  double rssGrowthMb = 0;
  double loopMaxMs = 0;
  double loopCpuOfMaxMs = 0;
  double loopP99Ms = 0;
};

class Pair {
 public:
  explicit Pair(const std::string& root) : root_(root) {
    // The environment has to be complete before start() launches the processes, since a child gets
    // its copy at launch.
    g_setenv("LARKBAY_ICE_LOCAL_ADDRESSES", "127.0.0.1", TRUE);
    for (const char* stun : {"LARKBAY_STUN_HOST1", "LARKBAY_STUN_HOST2", "LARKBAY_STUN_HOST3"}) {
      g_setenv(stun, "127.0.0.1", TRUE);
    }
    g_setenv("LARKBAY_AUDIO_OUTPUT", "none", TRUE);
    std::filesystem::create_directories(root_ + "/down");
    sender_ = start("d-a", {});
    receiver_ = start("d-b", {"--downloads", root_ + "/down"});
  }

  // The receiver is asked only after the sender has seen it connected. Each wait lasts up to 60 s,
  // so a failing pair can take two minutes to return false.
  bool connect() {
    sender_->send({{"cmd", "refresh"}});
    if (!connected(*sender_, "d-b")) return false;
    receiver_->send({{"cmd", "refresh"}});
    return connected(*receiver_, "d-a");
  }

  json stats(LinePeer& p) {
    p.send({{"cmd", "stats"}});
    return p.take("stats");
  }

  LinePeer& sender() { return *sender_; }
  LinePeer& receiver() { return *receiver_; }

  void offer(const std::string& path) {
    sender_->send({{"cmd", "offer"}, {"userId", kUser}, {"deviceId", "d-b"}, {"path", path}});
  }

 private:
  std::unique_ptr<LinePeer> start(const std::string& device, std::vector<std::string> extra) {
    // Counted before the launch, so the wait below sees this device's login and not an earlier
    // one. With one login from the sender already recorded, the receiver's start waits for a
    // second.
    const std::size_t logins = service_.socketLogins().size();
    std::vector<std::string> args{TRANSFER_PEER,
                                  "--api",
                                  service_.baseUrl(),
                                  "--ws",
                                  service_.websocketUrl(),
                                  "--user",
                                  kUser,
                                  "--device",
                                  device,
                                  "--answer",
                                  "accept",
                                  "--quiet-progress",
                                  "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto p = std::make_unique<LinePeer>(args);
    p->take("ready");
    // The "ready" line comes from the process itself; this wait confirms that its socket login has
    // also reached the service.
    testsupport::runLoopUntil([&] { return service_.socketLogins().size() > logins; });
    return p;
  }

  // Device lists are passed over until one holds the device with status 2 and an open channel in
  // the same entry. A null result means that no such list came within the 60 s.
  static bool connected(LinePeer& p, const std::string& device) {
    return !p.take(
                 "devices",
                 [&](const json& e) {
                   for (const auto& d : e["list"]) {
                     if (d["deviceId"] == device && d["status"] == 2 && d["channel"] == true)
                       return true;
                   }
                   return false;
                 },
                 std::chrono::seconds(60))
                .is_null();
  }

  // Declaration order matters here: transfer_ is built on service_, and members are destroyed in
  // reverse, so both processes' handles go before the service they talk to.
  std::string root_;
  standin::StandinService service_;
  standin::FileTransferStandin transfer_{service_};
  std::unique_ptr<LinePeer> sender_, receiver_;
};

// The contains() check must come first, because reading a missing key of a const json object is
// undefined.
bool hasItems(const json& e) { return e.contains("items") && !e["items"].empty(); }

using Clock = std::chrono::steady_clock;

// From the sender's queueing of the offered item (its START goes at once) to the
// receiver's finished list, sampling both sides' resident size on the way.
struct Timed {
  // Stays 0 when the transfer does not finish in time; callers take a value above 0 as success. In
  // the arrays, index 0 is the sender and 1 the receiver.
  double seconds = 0;
  double mostKb[2] = {0, 0};
  json after[2];
};

Timed sendAndWait(Pair& pair, const std::string& path, bool probe) {
  Timed t;
  LinePeer* sides[2] = {&pair.sender(), &pair.receiver()};
  // Sent ahead of the offer so that the probing covers the whole transfer. Only bigFile() asks for
  // it, as it alone reads the loop figures.
  if (probe) {
    for (LinePeer* side : sides) side->send({{"cmd", "probe"}, {"traceMs", 8}});
  }
  pair.offer(path);
  pair.sender().take("sendQueue", hasItems, std::chrono::seconds(30));
  const Clock::time_point start = Clock::now();
  const auto end = start + kLong;
  bool finished = false;
  while (!finished && Clock::now() < end) {
    // The wait ends at once when the receiver has finished, and otherwise after 500 ms, which sets
    // the pace of the memory samples.
    testsupport::runLoopUntil(
        [&] {
          // Goes through the events already seen, so a finished list that came in while stats()
          // was waiting for its reply still counts.
          for (const auto& e : pair.receiver().seen("received")) finished |= hasItems(e);
          return finished;
        },
        std::chrono::milliseconds(500));
    // Leaves before another sampling round, whose round trips would lengthen the measured time.
    if (finished) break;
    for (int i = 0; i < 2; ++i) {
      t.mostKb[i] = std::max(t.mostKb[i], pair.stats(*sides[i]).value("rssKb", 0.0));
    }
  }
  if (!finished) return t;
  // The time is taken before the last stats requests for the same reason. Those requests also give
  // a transfer shorter than 500 ms its one memory sample.
  t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (int i = 0; i < 2; ++i) {
    t.after[i] = pair.stats(*sides[i]);
    t.mostKb[i] = std::max(t.mostKb[i], t.after[i].value("rssKb", 0.0));
  }
  return t;
}

// The path is the same in each run, so leftovers are removed first; an old down/big.bin could
// otherwise pass the size check in bigFile().
std::string benchRoot() {
  const std::string root = std::filesystem::temp_directory_path() / "larkbay-transfer-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/src");
  return root;
}

struct BigRun {
  double mbPerSecond = 0;
  Side sides[2];
};

BigRun bigFile(std::int64_t bytes) {
  BigRun run;
  const std::string root = benchRoot();
  const std::string path = root + "/src/big.bin";
  // Sparse: the sender reads zeros from the page cache, as fast as a warm file.
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes));
  {
    // The inner scope ends the pair before remove_all() deletes the directories it works in.
    Pair pair(root);
    if (!pair.connect()) {
      std::fprintf(stderr, "the two clients did not connect\n");
      return run;
    }
    // Read once both sides are connected, so the growth leaves out start-up and connection set-up.
    const double beforeKb[2] = {pair.stats(pair.sender()).value("rssKb", 0.0),
                                pair.stats(pair.receiver()).value("rssKb", 0.0)};
    const Timed t = sendAndWait(pair, path, true);
    // A speed is reported only if the file also has its full size on disk. MB here means 1e6
    // bytes: 2 GiB in 20 s is 2147483648 / 20 / 1e6, about 107.4 MB/s.
    if (t.seconds > 0 &&
        std::filesystem::file_size(root + "/down/big.bin") == std::uintmax_t(bytes)) {
      run.mbPerSecond = static_cast<double>(bytes) / t.seconds / 1e6;
    }
    for (int i = 0; i < 2; ++i) {
      run.sides[i].rssGrowthMb = (t.mostKb[i] - beforeKb[i]) / 1024.0;
      const json loop = t.after[i].value("loop", json::object());
      run.sides[i].loopMaxMs = loop.value("maxMs", 0.0);
      run.sides[i].loopP99Ms = loop.value("p99Ms", 0.0);
      run.sides[i].loopCpuOfMaxMs = loop.value("cpuOfMaxMs", 0.0);
    }
  }
  std::filesystem::remove_all(root);
  return run;
}

// ms per file beyond the pause after each but the last.
double smallFiles() {
  const std::string root = benchRoot();
  const std::string folder = root + "/src/小文件";
  std::filesystem::create_directories(folder);
  const std::string body(kSmallSize, 'x');
  for (int i = 0; i < kSmallFiles; ++i) {
    std::ofstream(folder + "/f" + std::to_string(i) + ".txt", std::ios::binary) << body;
  }
  double perFileMs = 0;
  {
    Pair pair(root);
    if (!pair.connect()) return 0;
    const Timed t = sendAndWait(pair, folder, false);
    // For 200 files this is 199 * 0.5 = 99.5 s. A run of 102.5 s thus leaves 3 s, or 15 ms a file.
    const double pauses = (kSmallFiles - 1) * kPauseSeconds;
    if (t.seconds > 0) perFileMs = (t.seconds - pauses) / kSmallFiles * 1e3;
  }
  std::filesystem::remove_all(root);
  return perFileMs;
}

void BM_TransferBigFile(benchmark::State& state) {
  for (auto _ : state) {
    // Finished before our own pair starts, so the two measurements do not compete for the
    // processor.
    const auto refs = benchsupport::measureReferencePeers(kPeerBytes, kChunk);
    const double load = benchsupport::loadAverage();
    const BigRun run = bigFile(fileBytes());
    benchsupport::countAgainstReferences(state, "ours", run.mbPerSecond, refs);
    const char* names[2] = {"sender", "receiver"};
    for (int i = 0; i < 2; ++i) {
      const std::string n = names[i];
      state.counters[n + "_rss_growth_mb"] = run.sides[i].rssGrowthMb;
      state.counters[n + "_loop_max_ms"] = run.sides[i].loopMaxMs;
      state.counters[n + "_loop_p99_ms"] = run.sides[i].loopP99Ms;
      state.counters[n + "_loop_cpu_of_max_ms"] = run.sides[i].loopCpuOfMaxMs;
    }
    state.counters["load_before"] = load;
    state.counters["load_after"] = benchsupport::loadAverage();
  }
}

void BM_TransferSmallFiles(benchmark::State& state) {
  for (auto _ : state) {
    state.counters["ms_per_file_beyond_pause"] = smallFiles();
    state.counters["load"] = benchsupport::loadAverage();
  }
}

// One iteration is a whole transfer, and the counters are assigned, not summed, so with more
// iterations only the last would show. Real time is used because the work happens largely in the
// child processes.
BENCHMARK(BM_TransferBigFile)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TransferSmallFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
