// Names of downloads that other people choose (a chat file's name, a cloud disk entry, a
// WebDAV listing, the last segment of an address): whatever the bytes, the name kept is one
// path component that a file system takes as a file's name - not empty, not "." or "..", no
// slash, backslash, NUL or other control character, valid UTF-8, short enough to carry the
// number of a taken name and the temporary file's marks.
#include "features/files/download_names.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fuzz_support.h"

namespace {

void checkName(const std::string& name) {
  fuzz::check(!name.empty() && name != "." && name != "..", "an empty or dot name");
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    fuzz::check(c != '/' && c != '\\', "a name with a separator");
    fuzz::check(u >= 0x20 && u != 0x7F, "a name with a control character");
  }
  fuzz::check(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr),
              "a name that is not UTF-8");
  fuzz::check(files::numberedName(name, 9999).size() + 30 <= 255, "a name too long to number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const std::string fallback = text.substr(0, text.size() / 2);
  checkName(files::safeDownloadName(text, fallback));
  checkName(files::safeDownloadName(files::fileNameOfAddress(text), "m-1"));
  const auto [base, extension] = files::splitFileName(text);
  fuzz::check(base + extension == text, "a split that lost bytes");
  return 0;
}
