// appLog's replaceable sink.
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/text/utf8.h"
#include "tests/support/bad_text.h"

namespace {

TEST(LogTest, SinkReceivesLinesAndTheDefaultWritesToStandardError) {
  std::vector<std::string> lines;
  auto previous = core::setAppLogSink([&](std::string_view l) { lines.emplace_back(l); });
  core::appLog("[ws] 已连接");
  EXPECT_EQ(lines, std::vector<std::string>{"[ws] 已连接"});

  core::setAppLogSink(nullptr);
  testing::internal::CaptureStderr();
  core::appLog("to stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  core::setAppLogSink(previous);
}

TEST(LogTest, LoggingFromManyThreadsWhileTheSinkIsReplaced) {
  std::atomic<int> first{0}, second{0};
  auto previous = core::setAppLogSink([&](std::string_view) { ++first; });
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kLines; ++i) core::appLog("line");
    });
  }
  core::setAppLogSink([&](std::string_view) { ++second; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(first + second, kThreads * kLines) << "no line lost or doubled";
  core::setAppLogSink(previous);
}

TEST(LogTest, LinesThatBreakTheTextRuleAreMendedForTheSinkAndStandardError) {
  for (const auto& bad : testsupport::badTexts()) {
    SCOPED_TRACE(bad.name);
    std::string seen;
    auto previous = core::setAppLogSink([&](std::string_view l) { seen = l; });
    core::appLog("name: " + bad.bytes);
    EXPECT_EQ(seen, "name: " + core::validText(bad.bytes));

    core::setAppLogSink(nullptr);
    testing::internal::CaptureStderr();
    core::appLog(bad.bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), core::validText(bad.bytes) + "\n");
    core::setAppLogSink(previous);
  }
}

}  // namespace
