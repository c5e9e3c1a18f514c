// The contacts list pane with 10,000 friends and 2,000 groups, in a 360 x 720 window.
//
//   BM_ReloadContacts   the UI-loop part of reloadContacts: the address book's answer bytes
//                       decoded, the rows built, the sections published and one frame drawn
//   BM_FilterKeystroke  one keystroke of the search field: filterContacts with the text so
//                       far, then one frame ("好友" expanded)
//   BM_ScrollFriends    the expanded friends scrolled from the top in steps of `step`
//                       pixels (at most kScrollFrames steps, or to the end); one frame = the
//                       adjustment moves, layout, drawing
//
// Counters: frame_p50_ms/frame_p99_ms/frame_max_ms over the timed frames, rss_mb. Run under
// Xvfb: xvfb-run -a build/bench/contacts_list_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/proto/conversation.pb.h"
#include "core/state/container.h"
#include "features/contacts/pages/contacts_page.h"
#include "tests/support/standin_applications.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kBenchFriends = 10000;
constexpr int kBenchGroups = 2000;
constexpr int kBenchWidth = 360;
constexpr int kBenchHeight = 720;
constexpr int kScrollFrames = 600;

std::string addressBookBytes() {
  proto::AddressBookResponse answer;
  auto* friends = answer.add_list();
  friends->set_title("好友");
  friends->set_chattype(proto::CT_P2P);
  for (int i = 0; i < kBenchFriends; ++i) {
    auto* info = friends->add_list();
    info->set_id(std::to_string(1000000 + i));
    info->set_name((i % 3 ? "朋友 " : "Friend ") + std::to_string(i));
    info->set_isvip(i % 7 == 0 ? 1 : 0);
  }
  auto* groups = answer.add_list();
  groups->set_title("我加入的群聊");
  groups->set_chattype(proto::CT_GROUP);
  for (int i = 0; i < kBenchGroups; ++i) {
    auto* info = groups->add_list();
    info->set_id(std::to_string(2000000 + i));
    info->set_name("群聊 " + std::to_string(i));
    info->set_ismine(i % 50 == 0 ? 100 : 0);
  }
  answer.set_hash("bench");
  return answer.SerializeAsString();
}

// A page in a window against an empty stand-in (its own first loads find nothing).
struct BenchPage {
  standin::StandinService service;
  standin::ContactsStandin book{service};
  standin::ApplicationsStandin applications{service};
  core::Container container;
  Gtk::Window window;
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kBenchWidth, kBenchHeight);
  contacts::ContactsPage* page = nullptr;

  BenchPage() {
    benchsupport::useStandin(service.baseUrl());
    window.set_default_size(kBenchWidth, kBenchHeight);
    page = Gtk::make_managed<contacts::ContactsPage>(container);
    window.add(*page);
    window.show_all();
    // Both first loads answered (empty) and published.
    for (int i = 0; i < 200 && applications.pagesAsked().empty(); ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    benchsupport::pump();
    benchsupport::frame(window, surface);
  }
  ~BenchPage() {
    window.remove();
    benchsupport::pump();
  }
  void load(const std::string& bytes) {
    proto::AddressBookResponse answer;
    answer.ParseFromString(bytes);
    page->model().applyAddressBook(answer);
    page->model().publish();
    page->rebuild();
  }
};

void BM_ReloadContacts(benchmark::State& state) {
  const std::string bytes = addressBookBytes();
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> frames;
  BenchPage bench;
  for (auto _ : state) {
    frames.push_back(
        benchsupport::timedFrame(bench.window, bench.surface, [&] { bench.load(bytes); }));
  }
  benchsupport::reportFrames(state, frames, rssBefore);
}
BENCHMARK(BM_ReloadContacts)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FilterKeystroke(benchmark::State& state) {
  const std::string bytes = addressBookBytes();
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> frames;
  BenchPage bench;
  bench.load(bytes);
  bench.page->toggleSection(1);
  benchsupport::frame(bench.window, bench.surface);
  // Typed, then erased, as a user corrects a search.
  const std::vector<std::string> keystrokes = {
      "f",        "fr",        "fri",      "frie",    "frien", "friend", "friend ",
      "friend 9", "friend 99", "friend 9", "friend ", "1",     "12",     "123",
      "",         "朋",        "朋友",     "朋友 5",  ""};
  for (auto _ : state) {
    for (const std::string& text : keystrokes) {
      frames.push_back(benchsupport::timedFrame(bench.window, bench.surface,
                                                [&] { bench.page->filterContacts(text); }));
    }
  }
  benchsupport::reportFrames(state, frames, rssBefore);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFriends(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  const std::string bytes = addressBookBytes();
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> frames;
  BenchPage bench;
  bench.load(bytes);
  bench.page->toggleSection(1);
  benchsupport::frame(bench.window, bench.surface);
  auto adj = bench.page->get_vadjustment();
  for (auto _ : state) {
    frames = benchsupport::scrollFrames(bench.window, bench.surface, adj, step, kScrollFrames);
    adj->set_value(0);
    benchsupport::frame(bench.window, bench.surface);
  }
  benchsupport::reportFrames(state, frames, rssBefore);
}
BENCHMARK(BM_ScrollFriends)->Arg(40)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
