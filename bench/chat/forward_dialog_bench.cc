// The forward dialog over an address book of 5,000 friends (and 200 groups, 50 bots), in a
// 1000 x 700 window.
//
//   BM_OpenForwardDialog       open_p50_ms / open_max_ms: the dialog built (three tabs, each
//                              filtering its whole list for its first page) up to its first
//                              frame
//   BM_ForwardSearchKeystroke  one frame per keystroke: the friends' search text changes
//                              (typed forward, then erased; not debounced), the whole list is
//                              filtered again and the redrawn rows painted; goal p99 < 4 ms;
//                              idle_frame_p50_ms: a frame of the same window with no change
//
// Counters as reportFrames (frame_p50_ms, frame_p99_ms, frame_max_ms, rss_mb). The book's
// refresh that the dialog starts is answered by a local stand-in with the same entries.
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/chat_forward_dialog_bench
#include <benchmark/benchmark.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/proto/conversation.pb.h"
#include "core/state/container.h"
#include "features/chat/forward_dialog.h"
#include "features/contacts/address_book_cache.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_service.h"
#include "ui/dialogs/dialog_host.h"

namespace {

constexpr int kBenchFriends = 5000;
constexpr int kBenchGroups = 200;
constexpr int kBenchBots = 50;
constexpr int kBenchWidth = 1000;
constexpr int kBenchHeight = 700;
constexpr int kBenchOpens = 30;
constexpr int kBenchKeystrokeRounds = 10;
// Typed one character at a time: matches get fewer, then more as it is erased.
const std::vector<std::string> kBenchQuery = {"a", "ab", "abc", "abc1"};

const char* const kBenchSyllables[] = {"li", "wang", "Zhang", "liu", "Chen", "yang", "ab",
                                       "Zhao", "huang", "zhou", "WU", "xu",   "sun",  "ma"};

std::vector<standin::BookEntry> benchEntries(const std::string& prefix, int count) {
  std::vector<standin::BookEntry> out;
  for (int i = 0; i < count; ++i) {
    std::string name = kBenchSyllables[i % 14];
    name += kBenchSyllables[(i / 14) % 14];
    name += i % 3 == 0 ? "好友" : "c";
    name += std::to_string(i);
    out.push_back({prefix + std::to_string(i), name});
  }
  return out;
}

proto::AddressBookResponse benchBook(const std::vector<standin::BookItem>& items) {
  proto::AddressBookResponse answer;
  for (const auto& item : items) {
    auto* group = answer.add_list();
    group->set_title(item.title);
    group->set_chattype(static_cast<proto::ChatType>(item.chatType));
    for (const auto& e : item.entries) {
      auto* info = group->add_list();
      info->set_id(e.id);
      info->set_name(e.name);
    }
  }
  return answer;
}

struct ForwardBenchWorld {
  ForwardBenchWorld() {
    standin::serveDefaultAvatar(service);
    benchsupport::useStandin(service.baseUrl());
    auto items = standin::addressBookOf(benchEntries("u-", kBenchFriends),
                                        benchEntries("g-", kBenchGroups),
                                        benchEntries("b-", kBenchBots));
    contacts::rebuildAddressBookCache(benchBook(items));
    book = std::make_unique<standin::ContactsStandin>(service);
    book->setAddressBook(items);
    window.set_default_size(kBenchWidth, kBenchHeight);
    window.add(content);
    window.show_all();
    surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kBenchWidth, kBenchHeight);
    benchsupport::frame(window, surface);
  }

  standin::StandinService service;
  std::unique_ptr<standin::ContactsStandin> book;
  core::Container container;
  Gtk::Window window;
  Gtk::Box content;
  Cairo::RefPtr<Cairo::ImageSurface> surface;
};

// A group's card, as the share card opens the dialog.
chat::ForwardArgs cardArgs() {
  chat::ForwardArgs args;
  args.chatId = "g-1";
  args.chatType = proto::CT_GROUP;
  return args;
}

ForwardBenchWorld& world() {
  static ForwardBenchWorld w;
  return w;
}

// Lets the book's refresh come back and settle, so it is not timed in the next frame.
void settleRefresh(ForwardBenchWorld& w) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) benchsupport::frame(w.window, w.surface);
}

void BM_OpenForwardDialog(benchmark::State& state) {
  ForwardBenchWorld& w = world();
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> opens;
  for (auto _ : state) {
    for (int i = 0; i < kBenchOpens; ++i) {
      std::shared_ptr<ui::DialogRoute> route;
      opens.push_back(benchsupport::timedFrame(w.window, w.surface, [&] {
        route = chat::pushForwardDialog(w.content, w.container, cardArgs());
      }));
      settleRefresh(w);
      route->pop();
      benchsupport::frame(w.window, w.surface);
    }
  }
  benchsupport::reportFrames(state, opens, rssBefore);
  std::sort(opens.begin(), opens.end());
  state.counters["open_p50_ms"] = opens[opens.size() / 2];
  state.counters["open_max_ms"] = opens.back();
}

void BM_ForwardSearchKeystroke(benchmark::State& state) {
  ForwardBenchWorld& w = world();
  const double rssBefore = benchsupport::rssMb();
  auto route = chat::pushForwardDialog(w.content, w.container, cardArgs());
  settleRefresh(w);
  // The dialog widget is inside the app dialog's shell.
  chat::ForwardDialog* dialog = nullptr;
  std::vector<Gtk::Widget*> stack = {route->content()};
  while (!dialog && !stack.empty()) {
    Gtk::Widget* at = stack.back();
    stack.pop_back();
    dialog = dynamic_cast<chat::ForwardDialog*>(at);
    if (auto* c = dynamic_cast<Gtk::Container*>(at)) {
      for (auto* child : c->get_children()) stack.push_back(child);
    }
  }
  if (!dialog) {
    state.SkipWithError("no forward dialog");
    return;
  }
  std::vector<double> frames;
  for (auto _ : state) {
    for (int round = 0; round < kBenchKeystrokeRounds; ++round) {
      std::vector<std::string> texts = kBenchQuery;
      for (auto it = kBenchQuery.rbegin() + 1; it != kBenchQuery.rend(); ++it) texts.push_back(*it);
      texts.push_back("");
      for (const auto& text : texts) {
        frames.push_back(benchsupport::timedFrame(
            w.window, w.surface, [&] { dialog->searchField(0).set_text(text); }));
      }
    }
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  // The same frame with nothing changed: what painting the window costs on its own.
  std::vector<double> idle;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    idle.push_back(benchsupport::timedFrame(w.window, w.surface, [&] { w.window.queue_draw(); }));
  }
  std::sort(idle.begin(), idle.end());
  state.counters["idle_frame_p50_ms"] = idle[idle.size() / 2];
  route->pop();
  benchsupport::frame(w.window, w.surface);
}

BENCHMARK(BM_OpenForwardDialog)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardSearchKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 0;
  return benchsupport::runBenchmarks(argc, argv);
}
