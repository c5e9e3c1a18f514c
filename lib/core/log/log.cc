#include "core/log/log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/text/utf8.h"

namespace core {

namespace {

void writeLine(std::FILE* out, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const LogSink> sink;  // null: the default
};

SinkSlot& slot() {
  static auto* s = new SinkSlot;  // never destroyed: logging must work during exit
  return *s;
}

}  // namespace

void appLog(std::string_view raw) {
  // A line may quote a file name or a server's words: the log file, the terminal and the
  // crash reports get it under the text rule.
  std::string mended;
  std::string_view line = raw;
  if (!isValidText(raw)) {
    mended = validText(raw);
    line = mended;
  }
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(slot().mutex);
    sink = slot().sink;
  }
  // Called outside the lock so a sink may log or replace itself.
  if (sink) {
    (*sink)(line);
  } else {
    writeLine(stderr, line);
  }
}

LogSink setAppLogSink(LogSink sink) {
  std::shared_ptr<const LogSink> next;
  if (sink) next = std::make_shared<const LogSink>(std::move(sink));
  std::shared_ptr<const LogSink> previous;
  {
    std::lock_guard lock(slot().mutex);
    previous = std::exchange(slot().sink, std::move(next));
  }
  return previous ? *previous : LogSink{};
}

std::string describeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace core
