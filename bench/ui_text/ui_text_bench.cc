// What users feel of the rich-text kit: a long Markdown text parsed and laid out, a chat's
// worth of mixed messages built and laid out, and opening the emoji panel.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include <clocale>
#include <memory>
#include <string>

#include "ui/emoji/emoji_panel_view.h"
#include "ui/text/html_view.h"
#include "ui/text/lazy_blocks.h"
#include "ui/text/linkified_text.h"
#include "ui/text/markdown_parse.h"
#include "ui/text/markdown_view.h"

namespace {

constexpr size_t kLongTextBytes = 100 * 1024;
constexpr int kMessages = 500;
constexpr int kMessageWidth = 520;

const char* kMarkdownChunk =
    "## 第 N 节\n\n"
    "这是一段 **加粗** 和 *斜体* 的文字，带有 `行内代码` 和 [链接](https://example.com/a)。"
    "Some English words to wrap across the line as well.\n\n"
    "- 列表项一\n- 列表项二 https://auto.example.com\n\n"
    "```dart\nvoid main() {\n  print('hello $name');\n}\n```\n\n"
    "| 名称 | 数量 |\n|---|---|\n| 苹果 | 3 |\n\n"
    "> 引用的内容\n\n";

std::string longMarkdown() {
  std::string text;
  while (text.size() < kLongTextBytes) text += kMarkdownChunk;
  return text;
}

// Lays `widget` out at the message width, as a list row is when it comes into view:
// measured (Pango lays out every text) and allocated. Nothing is drawn.
int layOut(Gtk::Widget& widget) {
  widget.show_all();
  int minimum = 0, natural = 0, minWidth = 0, natWidth = 0;
  widget.get_preferred_width(minWidth, natWidth);
  widget.get_preferred_height_for_width(kMessageWidth, minimum, natural);
  Gtk::Allocation a(0, 0, kMessageWidth, natural);
  widget.size_allocate(a);
  return natural;
}

void BM_ParseMarkdown100KB(benchmark::State& state) {
  const std::string text = longMarkdown();
  const ui::MarkdownConfig config = ui::appMarkdownConfig(false);
  for (auto _ : state) {
    ui::RichDocument doc = ui::parseMarkdown(text, config);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkdown100KB)->Unit(benchmark::kMillisecond);

// Every block of the long text built and laid out at once (what showing it used to cost;
// a body in a scrolled window now builds only the blocks near the view).
void BM_ParseAndLayOutMarkdown100KB(benchmark::State& state) {
  const std::string text = longMarkdown();
  for (auto _ : state) {
    auto* body = new ui::MarkdownBody(text, false);
    while (!body->ready()) g_main_context_iteration(nullptr, TRUE);
    if (ui::LazyBlocks* blocks = body->lazyBlocks()) blocks->buildAll();
    benchmark::DoNotOptimize(layOut(*body));
    delete body;
  }
}
BENCHMARK(BM_ParseAndLayOutMarkdown100KB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FiveHundredMixedMessages(benchmark::State& state) {
  for (auto _ : state) {
    int total = 0;
    for (int i = 0; i < kMessages; ++i) {
      const std::string n = std::to_string(i);
      Gtk::Widget* row = nullptr;
      switch (i % 3) {
        case 0:
          row = new ui::MarkdownBody(
              "**消息 " + n + "** 带 `代码` 和 [链接](https://a.cn/" + n + ")\n\n- 一\n- 二",
              false);
          break;
        case 1:
          row = new ui::HtmlView(
              "<p>HTML 消息 " + n + " <b>加粗</b> <a href=\"https://b.cn\">链接</a></p>", false);
          break;
        default:
          row = new ui::LinkifiedText("普通消息 " + n + " 见 https://example.com/p/" + n + " 谢谢",
                                      ui::TextStyle{.size = 14});
      }
      total += layOut(*row);
      delete row;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_FiveHundredMixedMessages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EmojiPanelOpen(benchmark::State& state) {
  Gtk::OffscreenWindow window;
  window.set_size_request(400, 360);
  for (auto _ : state) {
    auto picker = std::make_shared<ui::EmojiPickerState>(ui::EmojiPickerState::load());
    auto* panel = new ui::EmojiPanelView(picker);
    window.add(*panel);
    window.show_all();
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
    // The first frame: draw the visible part once.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 360);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(panel->gobj()), cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    window.remove();
    delete panel;
  }
}
BENCHMARK(BM_EmojiPanelOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (!gtk_init_check(&argc, &argv)) return 1;
  Gtk::Main::init_gtkmm_internals();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
