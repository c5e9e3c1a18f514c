// WebDAV PROPFIND answers (XML) from any server: a listing or a WebdavError, never another
// failure or an expansion that runs away; every entry lies in the listed folder and has a
// name of one segment; the folder rule gives one path with slashes at both ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "features/files/webdav_client.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const std::string folder = files::webdavFolderPath("/dav/sub");
  try {
    for (const auto& entry : files::parseWebdavListing(text, folder)) {
      fuzz::check(!entry.name.empty() && entry.name != "." && entry.name != "..",
                  "an entry without a name of its own");
      fuzz::check(entry.name.find('/') == std::string::npos, "an entry name that is a path");
      fuzz::check(entry.path.rfind(folder, 0) == 0, "an entry outside the listed folder");
      fuzz::check(entry.isDirectory == (entry.path.back() == '/'), "a folder without its slash");
      fuzz::check(!entry.isDirectory || entry.size == 0, "a folder with a size");
    }
  } catch (const files::WebdavError&) {
  }
  const std::string path = files::webdavFolderPath(text.substr(0, 256));
  fuzz::check(!path.empty() && path.front() == '/' && path.back() == '/',
              "a folder path without its slashes");
  fuzz::check(path.find("//") == std::string::npos || text.find("//") != std::string::npos,
              "a doubled slash the path did not have");
  return 0;
}
