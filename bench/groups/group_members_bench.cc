// The member list of a group of 10,000 members from the stand-in service (on a thread of its
// own), in a 300 x 720 window.
//
//   BM_AppendPages   200 pages of 50: the UI loop's CPU time from a page request until its
//                    rows are in the list (append_cpu_p50_ms, _p99_ms, _max_ms), and the frame
//                    that lays them out and draws them (append_frame_p50_ms, _p99_ms); the
//                    pages after the first once its rows' avatars are in
//   BM_ScrollMembers scrolls the 10,000 rows from the top to the end, 60 px a frame
//                    (frame_p50_ms, frame_p99_ms, cpu_*), rss_mb
//   BM_FriendFilter  the invitation filter over 10,000 friends, one keystroke at a time
//                    (keystroke_p50_ms, keystroke_max_ms; open_max_ms: the first list shown)
// Run under Xvfb: xvfb-run -a build/bin/group_members_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/cdn_pictures.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "bench/support/standin_thread.h"
#include "core/async/launch.h"
#include "core/config/media_urls.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/group.pb.h"
#include "core/session/session.h"
#include "features/groups/group_members.h"
#include "features/groups/views/group_invite_pages.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_members_rows.h"
#include "tests/support/standin_group_members.h"
#include "ui/images/cached_image.h"

namespace {

constexpr int kMembers = 10000;
constexpr int kPages = kMembers / groups::kMemberPageSize;
constexpr int kWidth = 300;
constexpr int kHeight = 720;
constexpr char kBenchGroup[] = "g-bench";

std::vector<proto::GroupMember> benchMembers() {
  std::vector<proto::GroupMember> list;
  list.reserve(kMembers);
  for (int i = 0; i < kMembers; ++i) {
    auto m = standin::groupMember(kBenchGroup, std::to_string(500000 + i),
                                  "成员 " + std::to_string(i) + " · 产品组", i == 0 ? 100 : (i < 5 ? 2 : 0));
    m.mutable_user()->set_isvip(i % 9 == 0 ? 1 : 0);
    m.set_isgagging(i % 17 == 0 ? 9999999999 : 0);
    list.push_back(std::move(m));
  }
  return list;
}

struct MemberWindow {
  std::shared_ptr<groups::GroupMembersNotifier> members =
      core::makeHolder<groups::GroupMembersNotifier>(kBenchGroup);
  Gtk::Window window;
  groups::MemberListView* view = nullptr;
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  int created = 0;

  MemberWindow() {
    groups::addGroupMembersCss();
    window.set_default_size(kWidth, kHeight);
    view = Gtk::make_managed<groups::MemberListView>(
        members,
        [this]() -> Gtk::Widget* {
          ++created;
          return Gtk::make_managed<groups::MemberRow>(true);
        },
        [](Gtk::Widget& row, const proto::GroupMember& m) {
          static_cast<groups::MemberRow&>(row).bind(m);
        });
    window.add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
  }

  // One page requested, answered and applied: the UI thread's CPU ms; `frameMs` gets the
  // frame that lays it out and draws it.
  double appendPage(int page, double* frameMs = nullptr) {
    const double cpuStart = benchsupport::threadCpuMs();
    std::optional<int> got;
    bool done = false;
    auto load = [&]() -> core::Task<void> {
      auto call = members->loadGroupMembersInto("", page);
      got = co_await std::move(call);
      done = true;
    };
    load().detach();
    while (!done) g_main_context_iteration(nullptr, TRUE);
    const double applied = benchsupport::threadCpuMs() - cpuStart;
    const double frameStart = benchsupport::threadCpuMs();
    benchsupport::frame(window, surface);
    if (frameMs) *frameMs = benchsupport::threadCpuMs() - frameStart;
    return applied;
  }
};

// Picture requests the stand-in's CDN has answered (on its own thread).
std::atomic<int> picturesServed{0};

// The members have no avatar of their own: they show the CDN's default one, which the
// stand-in serves as the real CDN does.
std::unique_ptr<benchsupport::StandinThread> startService() {
  const std::string avatar = core::defaultAvatarUrl();
  const std::size_t scheme = avatar.find("://");
  const std::string avatarPath =
      avatar.substr(avatar.find('/', scheme == std::string::npos ? 0 : scheme + 3) + 1);
  auto service =
      std::make_unique<benchsupport::StandinThread>([avatarPath](standin::StandinService& s) {
        standin::GroupMembersStandin members(s);
        members.putMembers(kBenchGroup, benchMembers());
        s.onPrefix("GET", avatarPath, [](const standin::RecordedRequest&) {
          ++picturesServed;
          return standin::Reply{200, "image/png", benchsupport::benchPng(1)};
        });
      });
  benchsupport::useStandin(service->service().baseUrl());
  return service;
}

// The first page's rows fetch their avatars as the list opens and fade them in; a user sees
// that before scrolling to the end, so the pages appended after it are timed once it is over.
void settleOpening(MemberWindow& w) {
  constexpr int kQuietSteps = 40;
  constexpr auto kStep = std::chrono::milliseconds(5);
  int served = -1;
  for (int quiet = 0; quiet < kQuietSteps;) {
    benchsupport::pump();
    std::this_thread::sleep_for(kStep);
    const int now = picturesServed.load();
    quiet = now == served ? quiet + 1 : 0;
    served = now;
  }
  const auto faded = std::chrono::steady_clock::now() + ui::kPlaceholderFadeOut + 10 * kStep;
  while (std::chrono::steady_clock::now() < faded) {
    benchsupport::pump();
    std::this_thread::sleep_for(kStep);
  }
  benchsupport::frame(w.window, w.surface);
}

std::vector<double> sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

double at(const std::vector<double>& v, double q) {
  return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * (v.size() - 1))];
}

void BM_AppendPages(benchmark::State& state) {
  std::vector<double> cpu;
  std::vector<double> frames;
  for (auto _ : state) {
    auto service = startService();
    MemberWindow w;
    for (int page = 1; page <= kPages; ++page) {
      double frameMs = 0;
      cpu.push_back(w.appendPage(page, &frameMs));
      frames.push_back(frameMs);
      if (page == 1) settleOpening(w);
    }
    state.counters["rows"] = static_cast<double>(w.members->state().size());
    state.counters["rows_created"] = w.created;
  }
  cpu = sorted(std::move(cpu));
  state.counters["append_cpu_p50_ms"] = at(cpu, 0.5);
  state.counters["append_cpu_p99_ms"] = at(cpu, 0.99);
  state.counters["append_cpu_max_ms"] = cpu.empty() ? 0.0 : cpu.back();
  frames = sorted(std::move(frames));
  state.counters["append_frame_p50_ms"] = at(frames, 0.5);
  state.counters["append_frame_p99_ms"] = at(frames, 0.99);
  state.counters["load_avg"] = benchsupport::loadAverage();
}

void BM_ScrollMembers(benchmark::State& state) {
  std::vector<double> frames;
  std::vector<double> cpu;
  const double rssBefore = benchsupport::rssMb();
  int created = 0;
  for (auto _ : state) {
    auto service = startService();
    MemberWindow w;
    for (int page = 1; page <= kPages; ++page) w.appendPage(page);
    auto adjustment = w.view->get_vadjustment();
    adjustment->set_value(0);
    benchsupport::frame(w.window, w.surface);
    const double top = adjustment->get_upper() - adjustment->get_page_size();
    for (double v = 60; v <= top; v += 60) {
      const double c0 = benchsupport::threadCpuMs();
      frames.push_back(
          benchsupport::timedFrame(w.window, w.surface, [&] { adjustment->set_value(v); }));
      cpu.push_back(benchsupport::threadCpuMs() - c0);
    }
    created = w.created;
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  benchsupport::reportCpu(state, cpu);
  state.counters["rows_created"] = created;
  state.counters["load_avg"] = benchsupport::loadAverage();
}

void BM_FriendFilter(benchmark::State& state) {
  auto friends = std::make_shared<groups::BookList>();
  for (int i = 0; i < kMembers; ++i) {
    proto::AddressBookInfo f;
    f.set_id(std::to_string(100000 + i));
    f.set_name((i % 3 ? "好友" : "Friend ") + std::to_string(i));
    f.set_nickname(i % 2 ? "Nick Name " + std::to_string(i) : "");
    friends->push_back(std::move(f));
  }
  std::shared_ptr<const groups::BookList> book = friends;
  const std::string typed = "nick name 12";
  std::vector<double> keystrokes;
  std::vector<double> opens;
  for (auto _ : state) {
    groups::FriendFilter filter;
    const auto open = std::chrono::steady_clock::now();
    auto all = filter.matching(book, "");  // the page opens: every friend
    benchmark::DoNotOptimize(all);
    opens.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - open).count());
    for (std::size_t n = 1; n <= typed.size(); ++n) {
      const auto start = std::chrono::steady_clock::now();
      auto found = filter.matching(book, typed.substr(0, n));
      benchmark::DoNotOptimize(found);
      keystrokes.push_back(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start)
                               .count());
    }
  }
  keystrokes = sorted(std::move(keystrokes));
  state.counters["keystroke_p50_ms"] = at(keystrokes, 0.5);
  state.counters["keystroke_max_ms"] = keystrokes.empty() ? 0.0 : keystrokes.back();
  opens = sorted(std::move(opens));
  state.counters["open_max_ms"] = opens.empty() ? 0.0 : opens.back();
}

BENCHMARK(BM_AppendPages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollMembers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FriendFilter)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
