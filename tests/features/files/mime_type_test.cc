#include "features/files/mime_type.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "core/async/launch.h"
#include "features/files/upload_key.h"
#include "tests/support/loop.h"

namespace {

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
const std::string kMp4(
    "\0\0\0\x20"
    "ftypisom\0\0\x02\0isomiso2mp41",
    28);
const std::string kZip("PK\x03\x04\x14\0\0\0", 8);
const std::string kNoise("\x01\xfe\x33\x00\x99\x12\x00\x07", 8);

TEST(DetectMimeType, FixedTable) {
  testsupport::TempDir dir;
  // 600 text bytes then binary: only the first 512 are looked at, so it reads as text.
  const std::string textThenBinary = std::string(600, 'a') + kNoise;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;
  } cases[] = {
      {"photo.png", kPng, "image/png"},
      {"photo.jpg", kPng, "image/png"},  // the bytes overrule a wrong extension
      {"clip.txt", kMp4, "video/mp4"},
      {"paste.tmp", kJpeg, "image/jpeg"},
      {"empty.png", "", "image/png"},  // an empty file by its name alone
      {"report.pdf", "", "application/pdf"},
      {"letter.docx", kZip,
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"notes.txt", "hello\n", "text/plain"},
      {"notes", textThenBinary, "text/plain"},
      {"blob", kNoise, std::nullopt},  // unknown bytes, no extension
      {"empty.unknownext", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(core::blockOn(files::detectMimeType(path)), c.expected) << c.name;
  }
}

TEST(DetectMimeType, UnreadableFileFails) {
  testsupport::TempDir dir;
  EXPECT_THROW(core::blockOn(files::detectMimeType(dir.file("gone.png"))), files::FileReadError);
  EXPECT_THROW(core::blockOn(files::detectMimeType(dir.path())), files::FileReadError);
}

}  // namespace
