#include "ui/format/file_size.h"

#include <cstdio>

namespace ui {

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = kKiB * 1024;
constexpr std::int64_t kGiB = kMiB * 1024;

std::string oneDecimal(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

}  // namespace

std::string formatFileSize(std::int64_t bytes) {
  if (bytes < 0) return "";
  if (bytes < kKiB) return std::to_string(bytes) + " B";
  if (bytes < kMiB) return oneDecimal(static_cast<double>(bytes) / kKiB, "KB");
  if (bytes < kGiB) return oneDecimal(static_cast<double>(bytes) / kMiB, "MB");
  return oneDecimal(static_cast<double>(bytes) / kGiB, "GB");
}

}  // namespace ui
