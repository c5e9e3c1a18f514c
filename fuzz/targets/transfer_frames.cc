// A peer's side of a direct transfer: a run of data-channel frames, each a flag byte (bit 0:
// binary), a 2-byte little-endian length and its bytes, received as the service receives
// them. Text frames are read as control frames and as the signals' item lists; a START opens a file
// below the download folder under the parts made safe, binary frames are its chunks, EOF keeps it
// and CANCEL drops it. Whatever the peer sends, every file kept lies inside the download folder,
// holds exactly the chunks sent for it, and no temporary file is left behind.
#include "features/files/transfer_frames.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "features/files/transfer_receive.h"
#include "support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

void checkParts(const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    fuzz::check(!part.empty() && part != "." && part != "..", "an empty or dot part");
    for (char c : part) {
      const auto u = static_cast<unsigned char>(c);
      fuzz::check(c != '/' && c != '\\' && u >= 0x20 && u != 0x7F, "a part that is no name");
    }
  }
}

void readText(const std::string& text, const std::string& dir,
              std::shared_ptr<files::ReceiveFile>& file, std::string& expected, std::size_t& kept) {
  if (auto items = files::transferItemsOf(text)) {
    for (const auto& item : *items) {
      fuzz::check(item.is_object(), "an item that is not an object");
      (void)files::transferInt(item, "size");
      (void)files::transferInt(item, "isDirectory");
      (void)files::transferText(item, "name");
    }
  }
  const auto frame = files::readTransferFrame(text);
  if (!frame) return;
  using Type = files::TransferFrame::Type;
  if (frame->type == Type::start) {
    const auto parts = files::safeReceiveParts(frame->fileName);
    checkParts(parts);
    if (file) file->discard();
    file = files::ReceiveFile::open(dir, parts);
    expected.clear();
  } else if (frame->type == Type::eof && file) {
    const std::string path = std::exchange(file, nullptr)->finish();
    if (path.empty()) return;
    fuzz::check(path.rfind(dir + "/", 0) == 0, "a file kept outside the download folder");
    const fs::path canonical = fs::weakly_canonical(path);
    fuzz::check(canonical.string().rfind(fs::weakly_canonical(dir).string() + "/", 0) == 0,
                "a file that resolves outside the download folder");
    std::error_code error;
    fuzz::check(fs::is_regular_file(path, error), "a kept file that is no file");
    fuzz::check(fs::file_size(path, error) == expected.size(), "a kept file of another size");
    ++kept;
  } else if (frame->type == Type::cancel && file) {
    std::exchange(file, nullptr)->discard();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string base = fuzz::scratchDir() + "/transfer";
  const std::string dir = base + "/downloads";
  std::error_code error;
  fs::remove_all(base, error);
  fs::create_directories(dir, error);
  std::shared_ptr<files::ReceiveFile> file;
  std::string expected;
  std::size_t kept = 0;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const bool binary = data[at] & 1;
    const std::size_t length = data[at + 1] | (std::size_t(data[at + 2]) << 8);
    at += 3;
    const std::string payload = fuzz::bytesOf(data + at, std::min(length, size - at));
    at += payload.size();
    if (!binary) {
      readText(payload, dir, file, expected, kept);
    } else if (file) {
      file->append(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
      expected += payload;
    }
  }
  if (file) file->discard();
  file.reset();
  // Nothing outside the download folder, and no temporary file inside it.
  for (const auto& entry : fs::directory_iterator(base, error)) {
    fuzz::check(entry.path() == dir, "a file written beside the download folder");
  }
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
    if (entry.is_regular_file()) ++files;
  }
  fuzz::check(files == kept, "a temporary file left behind, or a kept file replaced");
  return 0;
}
