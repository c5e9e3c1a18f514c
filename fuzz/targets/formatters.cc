// The kit's formatters: any number or text gives a text, never a failure.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/fuzz_support.h"
#include "ui/format/color.h"
#include "ui/format/dates.h"
#include "ui/format/file_size.h"

// Cuts the input into two numbers and a text, then hands them to each formatter and drops the
// results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  std::int64_t number = 0;
  std::int64_t now = 0;
  // Copied bytewise because data may be unaligned; an input too short for a number leaves it 0.
  if (size >= 8) std::memcpy(&number, data, 8);
  if (size >= 16) std::memcpy(&now, data + 8, 8);
  // The cap stops size - 16 from wrapping: 12 bytes give offset 12 and an empty text.
  const std::string text =
      fuzz::bytesOf(data + std::min<std::size_t>(size, 16), size - std::min<std::size_t>(size, 16));
  (void)ui::formatFileSize(number);
  (void)ui::isToday(number, now);
  (void)ui::isThisYear(number, now);
  (void)ui::formatRelativeTime(number, now);
  (void)ui::formatShortDate(number, now);
  (void)ui::formatMessageTime(number, now);
  (void)ui::formatTimestampSeconds(number);
  (void)ui::formatTimestampMillis(number);
  (void)ui::formatAsPattern(text, number);
  (void)ui::parseHexColor(text);
  return 0;
}
