#include "features/files/upload_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/async/launch.h"
#include "tests/support/loop.h"

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The reference digest, from the system's own tool.
std::string md5sum(const std::string& path) {
  const std::string command = "md5sum '" + path + "'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  char line[128] = {};
  if (!pipe || !fgets(line, sizeof line, pipe.get())) return "";
  return std::string(line, 32);
}

TEST(UploadKey, DigestMatchesMd5sumWithExtensionRules) {
  testsupport::TempDir dir;
  // A file larger than one read block, so that the streaming joins blocks correctly.
  std::string big(3 * (1 << 20) + 123, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  struct Case {
    std::string name;
    std::string bytes;
    std::string extension;
  } cases[] = {
      {"photo.png", "not really a png", ".png"},
      {"empty.txt", "", ".txt"},
      {"archive.tar.gz", big, ".gz"},
      {".hidden", "x", ""},
      {"README", "y", ""},
      {"trailing.", "z", "."},
      {"Mixed.JPG", "w", ".JPG"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    writeFile(path, c.bytes);
    const std::string key = core::blockOn(files::uploadKeyForFile(path));
    EXPECT_EQ(key, md5sum(path) + c.extension) << c.name;
  }
  EXPECT_EQ(core::blockOn(files::uploadKeyForFile(dir.file("empty.txt"))),
            "d41d8cd98f00b204e9800998ecf8427e.txt");
}

TEST(UploadKey, ExtensionLooksAtTheLastSegmentOnly) {
  EXPECT_EQ(files::fileExtension("/a.dir/file"), "");
  EXPECT_EQ(files::fileExtension("/a.dir/.bashrc"), "");
  EXPECT_EQ(files::fileExtension("/a/b.c.d"), ".d");
}

TEST(UploadKey, UnreadableFileFailsWithTheReadErrorOrGivesAnEmptyKey) {
  testsupport::TempDir dir;
  const std::string missing = dir.file("missing.png");
  try {
    core::blockOn(files::uploadKeyForFile(missing));
    FAIL() << "expected a read error";
  } catch (const files::FileReadError& e) {
    EXPECT_EQ(e.path(), missing);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
  }
  // A folder opens but cannot be read.
  EXPECT_THROW(core::blockOn(files::uploadKeyForFile(dir.path())), files::FileReadError);
  EXPECT_EQ(core::blockOn(files::uploadKeyOrEmpty(missing)), "");
}

TEST(DroppedItem, OnlyLocalFileUrisGiveAPath) {
  EXPECT_EQ(files::pathOfDroppedItem("file:///tmp/a%20b.png"), "/tmp/a b.png");
  EXPECT_EQ(files::pathOfDroppedItem("file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(files::pathOfDroppedItem("file://otherhost/tmp/x"), std::nullopt);
  EXPECT_EQ(files::pathOfDroppedItem("FILE:///tmp/x"), std::nullopt);
  EXPECT_EQ(files::pathOfDroppedItem("https://host/x.png"), std::nullopt);
  EXPECT_EQ(files::pathOfDroppedItem("/tmp/plain/path"), std::nullopt);
  EXPECT_EQ(files::pathOfDroppedItem(""), std::nullopt);
}

}  // namespace
