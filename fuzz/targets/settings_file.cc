// The settings file: any bytes in settings.json give the built-in values or the file's
// texts, with at most one warning line.
#include <cstddef>
#include <cstdint>

#include "core/config/settings.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  static const std::string path = fuzz::scratchDir() + "/settings.json";
  fuzz::writeFileOrDie(path, fuzz::bytesOf(data, size));
  int warnings = 0;
  auto noEnv = [](const char*) -> const char* { return nullptr; };
  auto warn = [&](const std::string&) { ++warnings; };
  core::Settings s = core::loadSettings(path, noEnv, warn);
  fuzz::check(warnings <= 1, "more than one warning for one file");
  (void)s;
  return 0;
}
