// The chart and drawing painters of agent cards on an image surface (no display needed):
//
//   BM_CanvasShapes     5,000 shape elements (lines, paths, circles, rects, arcs, polygons)
//                       painted onto a 1,024 x 1,024 surface; paint_ms per paint (goal < 16).
//                       The painter splits them in bands over threads: paint_cpu_ms is the
//                       CPU time of all threads per paint, paint_cpu_p50_ms its median.
//   BM_CanvasTexts      1,000 text elements laid out through Pango and painted; paint_ms.
//   BM_LineChart        a line chart of 1,000 points at the size of a card; paint_ms (< 16).
//   BM_CanvasUnchanged  a card's canvas rebuilt with unchanged data: the properties parsed
//                       again and the repaint test against the last painter; rebuild_ms and
//                       paints (0: nothing is drawn again).
//
// Run:  build/bench/agent_canvas_bench
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "features/agent_cards/canvas_painter.h"
#include "features/agent_cards/canvas_spec.h"
#include "features/agent_cards/chart_data.h"
#include "features/agent_cards/chart_paint.h"

namespace {

// Four benchmarks build canvas or chart input as JSON, turn it into the painters' own structures
// and time the result on a cairo image surface. The three painting ones prepare everything first
// and hand a callback to timePaints(), which times just the drawing and publishes the counters.
// The fourth draws nothing: it times parsing and the repaint test together. The input is generated
// by fixed formulas, so runs are comparable.
constexpr int kCanvasBenchSide = 1024;
constexpr int kShapeElements = 5000;
constexpr int kTextElements = 1000;
constexpr int kChartPoints = 1000;
constexpr int kChartWidth = 688;
constexpr int kChartHeight = 268;

using json = nlohmann::json;

// The index modulo 6 picks both kind and colour, so a kind has one colour throughout. 5,000 = 6 x
// 833 + 2, which gives 834 lines and 834 paths and 833 of each other kind.
json shapeElements() {
  json elements = json::array();
  const char* colours[] = {"red", "#802196F3", "green", "#FF9800", "purple", "cyan"};
  for (int i = 0; i < kShapeElements; ++i) {
    // Spreads the shapes over the canvas without random numbers: i = 30 gives x = 1110 % 1000 =
    // 110 and y = 1590 % 1000 = 590. The pair repeats after 1,000 elements, so five shapes share
    // each origin and overlap there.
    const double x = (i * 37) % 1000, y = (i * 53) % 1000;
    const char* colour = colours[i % 6];
    switch (i % 6) {
      case 0:
        elements.push_back(
            {{"type", "line"},
             {"strokeColor", colour},
             {"properties", {{"x1", x}, {"y1", y}, {"x2", x + 20}, {"y2", y + 15}}}});
        break;
      case 1:
        elements.push_back({{"type", "path"},
                            {"strokeColor", colour},
                            {"properties",
                             {{"smooth", true},
                              {"points", json::array({{{"x", x}, {"y", y}},
                                                      {{"x", x + 10}, {"y", y + 20}},
                                                      {{"x", x + 25}, {"y", y}},
                                                      {{"x", x + 30}, {"y", y + 12}}})}}}});
        break;
      case 2:
        elements.push_back({{"type", "circle"},
                            {"fillColor", colour},
                            {"strokeColor", "black"},
                            {"properties", {{"cx", x}, {"cy", y}, {"radius", 12}}}});
        break;
      case 3:
        elements.push_back(
            {{"type", "rect"},
             {"fillColor", colour},
             {"properties",
              {{"x", x}, {"y", y}, {"width", 24}, {"height", 16}, {"borderRadius", 4}}}});
        break;
      case 4:
        elements.push_back(
            {{"type", "arc"},
             {"fillColor", colour},
             {"strokeColor", "black"},
             {"properties",
              {{"cx", x}, {"cy", y}, {"radius", 14}, {"sweepAngle", 240}, {"useCenter", true}}}});
        break;
      // Reached for a remainder of 5 alone; as the default it also closes the switch.
      default:
        elements.push_back({{"type", "polygon"},
                            {"fillColor", colour},
                            {"properties",
                             {{"points", json::array({{{"x", x}, {"y", y}},
                                                      {{"x", x + 18}, {"y", y + 4}},
                                                      {{"x", x + 8}, {"y", y + 16}}})}}}});
    }
  }
  return elements;
}

// The number makes each string different, so no text can reuse the layout of an equal one. Sizes
// run from 12 to 17 and the weight alternates, which varies the fonts as well. x stays below 960
// to leave room for the text before the right edge at 1,024.
json textElements() {
  json elements = json::array();
  for (int i = 0; i < kTextElements; ++i) {
    elements.push_back({{"type", "text"},
                        {"properties",
                         {{"text", "标签 " + std::to_string(i)},
                          {"x", (i * 37) % 960},
                          {"y", (i * 53) % 1000},
                          {"fontSize", 12 + i % 6},
                          {"fontWeight", i % 2 ? "bold" : "400"},
                          {"color", "#333333"}}}});
  }
  return elements;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Paints `paint` onto a fresh surface per iteration; the mean wall time per paint and the
// CPU time of all threads per paint.
template <class Paint>
void timePaints(benchmark::State& state, int width, int height, Paint paint) {
  // One surface serves the whole run and each iteration gets a new context on it, so later paints
  // go over what earlier ones left.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  double total = 0;
  std::vector<double> cpu;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    const auto start = std::chrono::steady_clock::now();
    // CPU time is read for the process, not the thread, because the shape painter works on several
    // threads. It can therefore exceed the wall time of the same paint.
    const double cpuStart = benchsupport::processCpuMs();
    paint(cr);
    // The flush is inside the timed span so that drawing cairo still has pending is counted with
    // the paint.
    cairo_surface_flush(surface);
    cpu.push_back(benchsupport::processCpuMs() - cpuStart);
    total += msSince(start);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
  double cpuTotal = 0;
  for (double ms : cpu) cpuTotal += ms;
  // Needed for the median alone; the sum does not depend on order. With 20 samples the median is
  // index 10, the upper of the two middle ones.
  std::sort(cpu.begin(), cpu.end());
  // cpu.size() doubles as the number of paints; the check avoids dividing by zero when no
  // iteration ran.
  state.counters["paint_ms"] = cpu.empty() ? 0 : total / static_cast<double>(cpu.size());
  state.counters["paint_cpu_ms"] = cpu.empty() ? 0 : cpuTotal / static_cast<double>(cpu.size());
  state.counters["paint_cpu_p50_ms"] = cpu.empty() ? 0 : cpu[cpu.size() / 2];
  state.counters["load_avg"] = benchsupport::loadAverage();
}

void BM_CanvasShapes(benchmark::State& state) {
  // Parsing and making the painter happen before timePaints(), so paint_ms holds painting alone.
  // The same painter serves all iterations, so anything it keeps from one paint is there for the
  // next.
  auto spec = std::make_shared<const agent_cards::CanvasSpec>(agent_cards::parseCanvasSpec(
      {{"width", kCanvasBenchSide}, {"height", kCanvasBenchSide}, {"elements", shapeElements()}}));
  agent_cards::CanvasElementPainter painter(spec);
  timePaints(state, kCanvasBenchSide, kCanvasBenchSide, [&](cairo_t* cr) { painter.paint(cr); });
}
BENCHMARK(BM_CanvasShapes)->Unit(benchmark::kMillisecond)->Iterations(20);

// Same set-up as for the shapes, but with a fifth of the elements and half the iterations.
void BM_CanvasTexts(benchmark::State& state) {
  auto spec = std::make_shared<const agent_cards::CanvasSpec>(agent_cards::parseCanvasSpec(
      {{"width", kCanvasBenchSide}, {"height", kCanvasBenchSide}, {"elements", textElements()}}));
  agent_cards::CanvasElementPainter painter(spec);
  timePaints(state, kCanvasBenchSide, kCanvasBenchSide, [&](cairo_t* cr) { painter.paint(cr); });
}
BENCHMARK(BM_CanvasTexts)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LineChart(benchmark::State& state) {
  json data = json::array();
  for (int i = 0; i < kChartPoints; ++i) {
    // A sine wave around 50 with a sawtooth of 0 to 6 on top keeps y between 20 and 86. i / 25.0
    // runs to about 40 radians, a little over six waves, and the sawtooth keeps neighbouring
    // points from lying on a smooth line.
    data.push_back(
        {{"x", "第" + std::to_string(i) + "天"}, {"y", 50 + 30 * std::sin(i / 25.0) + i % 7}});
  }
  // The layout is computed once, ahead of the timing, so the figure covers paintLineChart() and
  // not the parsing of points.
  const agent_cards::LineChartLayout layout =
      agent_cards::lineChartLayout(agent_cards::parseChartPoints(data));
  timePaints(state, kChartWidth, kChartHeight, [&](cairo_t* cr) {
    agent_cards::paintLineChart(cr, kChartWidth, kChartHeight, layout, {});
  });
}
BENCHMARK(BM_LineChart)->Unit(benchmark::kMillisecond)->Iterations(20);

// Each round compares a new painter with the same first one, both parsed from the same JSON. The
// parsing is timed on purpose, since a rebuild pays for it even when nothing is redrawn. The new
// painter is destroyed after the clock is read, so its release is not included.
void BM_CanvasUnchanged(benchmark::State& state) {
  const json props = {
      {"width", kCanvasBenchSide}, {"height", kCanvasBenchSide}, {"elements", shapeElements()}};
  agent_cards::CanvasElementPainter last(
      std::make_shared<const agent_cards::CanvasSpec>(agent_cards::parseCanvasSpec(props)));
  double total = 0;
  int runs = 0, paints = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    agent_cards::CanvasElementPainter next(
        std::make_shared<const agent_cards::CanvasSpec>(agent_cards::parseCanvasSpec(props)));
    // Counts the answers without painting, so a result above 0 shows that equal data was taken for
    // a change.
    if (next.shouldRepaint(last)) ++paints;
    total += msSince(start);
    ++runs;
  }
  state.counters["rebuild_ms"] = runs ? total / runs : 0;
  state.counters["paints"] = paints;
  state.counters["load_avg"] = benchsupport::loadAverage();
}
BENCHMARK(BM_CanvasUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
