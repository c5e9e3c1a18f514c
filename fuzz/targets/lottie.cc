// Animated sticker files: gzip or plain Lottie JSON within the size cap; nothing larger
// than the cap comes out, and broken data fails with StickerDecodeError only.
#include <cstddef>
#include <cstdint>

#include "support/fuzz_support.h"
#include "ui/sticker/tgs_decode.h"

namespace {

// Small, so that the fuzzer reaches it with short inputs.
constexpr std::size_t kFuzzCap = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string bytes = fuzz::bytesOf(data, size);
  try {
    const std::string doc = ui::stickerDocument(bytes, kFuzzCap);
    fuzz::check(doc.size() <= kFuzzCap, "a document larger than the cap");
  } catch (const ui::StickerDecodeError&) {
  }
  if (ui::isGzip(bytes)) {
    try {
      fuzz::check(ui::gunzipCapped(bytes, kFuzzCap).size() <= kFuzzCap, "inflated past the cap");
    } catch (const ui::StickerDecodeError&) {
    }
  }
  return 0;
}
