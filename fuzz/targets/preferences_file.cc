// The preferences file as start-up reads it: any bytes in preferences.json, opened, every
// key read with every getter; a file that does not parse is moved aside, never fatal.
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>

#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  static const std::string path = fuzz::scratchDir() + "/preferences.json";
  fuzz::writeFileOrDie(path, fuzz::bytesOf(data, size));
  std::shared_ptr<core::Preferences> prefs = core::blockOn(core::Preferences::open(path));
  fuzz::check(prefs != nullptr, "open gave no store");
  for (const std::string& key : prefs->keys()) {
    fuzz::check(prefs->containsKey(key), "a listed key is missing");
    (void)prefs->getBool(key);
    (void)prefs->getInt(key);
    (void)prefs->getDouble(key);
    (void)prefs->getString(key);
    (void)prefs->getStringList(key);
  }
  g_remove((path + ".corrupt").c_str());
  return 0;
}
