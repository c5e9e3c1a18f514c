// The folder walks of a folder offer: counts, sizes and the file list agree, links are
// neither followed nor counted, and a missing folder is told apart from an empty one.
#include "features/files/transfer_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/loop.h"

namespace {

namespace fs = std::filesystem;

void write(const std::string& path, std::size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

TEST(TransferFolder, WalkCountsRegularFilesOnlyAndNeverFollowsLinks) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  write(outside.file("secret.txt"), 1000);
  write(outside.file("deep/more.txt"), 2000);
  const std::string root = dir.file("照片");
  write(root + "/b.txt", 3);
  write(root + "/a/2.bin", 5);
  write(root + "/a/1.bin", 7);
  fs::create_directories(root + "/empty");
  fs::create_symlink(outside.path(), root + "/to-outside");
  fs::create_symlink(outside.file("secret.txt"), root + "/secret-link.txt");

  const files::FolderDescription d = files::describeFolderNow(root);
  EXPECT_EQ(d.path, root);
  EXPECT_EQ(d.name, "照片");
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.size, 15);
  EXPECT_EQ(files::listFolderFilesNow(root),
            (std::vector<std::string>{root + "/a/1.bin", root + "/a/2.bin", root + "/b.txt"}));
}

TEST(TransferFolder, EmptyMissingAndLinkedFolders) {
  testsupport::TempDir dir;
  fs::create_directories(dir.file("空"));
  const auto empty = files::describeFolderNow(dir.file("空"));
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.size, 0);
  EXPECT_TRUE(files::listFolderFilesNow(dir.file("空")).empty());

  fs::create_symlink(dir.file("空"), dir.file("link"));
  for (const std::string& missing : {dir.file("none"), dir.file("link")}) {
    try {
      files::describeFolderNow(missing);
      ADD_FAILURE() << missing << " was described";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), files::kFolderMissing);
    }
    EXPECT_TRUE(files::listFolderFilesNow(missing).empty());
  }
}

}  // namespace
