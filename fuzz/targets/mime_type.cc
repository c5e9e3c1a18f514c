// detectMimeType's lookup: a file name (the input's first line) and leading bytes (the
// rest, cut to what a file read gives); a type when there is one, never a generic one.
#include "features/files/mime_type.h"

#include <cstddef>
#include <cstdint>

#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string input = fuzz::bytesOf(data, size);
  const std::size_t newline = input.find('\n');
  const std::string name = newline == std::string::npos ? input : input.substr(0, newline);
  std::string leading = newline == std::string::npos ? "" : input.substr(newline + 1);
  if (leading.size() > files::kMimeSniffBytes) leading.resize(files::kMimeSniffBytes);
  auto type = files::mimeTypeFor(name, leading);
  if (type) {
    fuzz::check(!type->empty(), "an empty type");
    fuzz::check(*type != "application/octet-stream", "the generic type");
  }
  return 0;
}
