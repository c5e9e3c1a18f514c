#include "core/prefs/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "core/async/launch.h"
#include "core/prefs/atomic_file.h"
#include "tests/support/loop.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Preferences, TheDataFolderIsOnlyTheUsersEvenWhenItExistedWider) {
  // XDG_DATA_HOME points into the build folder (CMakeLists.txt).
  const std::string dir = std::string(g_get_user_data_dir()) + "/larkbay";
  ASSERT_EQ(g_mkdir_with_parents(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  EXPECT_EQ(core::dataDirectory(), dir);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Preferences, AFileLeftReadableByOthersIsNarrowedWhenOpened) {
  testsupport::TempDir dir;
  const std::string path = dir.file("preferences.json");
  ASSERT_EQ(core::writeFileAtomically(path, "{\"secureToken\":\"abc=\"}", 0644), "");
  auto prefs = core::blockOn(core::Preferences::open(path));
  EXPECT_EQ(prefs->getString("secureToken"), "abc=");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Preferences, KeepsEveryKindAcrossReopening) {
  testsupport::TempDir dir;
  const std::string path = dir.file("preferences.json");
  {
    auto prefs = core::blockOn(core::Preferences::open(path));
    EXPECT_TRUE(prefs->keys().empty());
    prefs->setBool("gifAvatarStatic", true);
    prefs->setInt("darkMode", 1);
    prefs->setDouble("scale", 1.25);
    prefs->setString("secureToken", "abc=");
    prefs->setStringList("SEARCH_HISTORY_KEY", {"甲", "乙"});
    prefs->setString("gone", "x");
    prefs->remove("gone");
    core::blockOn(prefs->flush());
    EXPECT_EQ(prefs->lastWriteError(), "");
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto again = core::blockOn(core::Preferences::open(path));
  EXPECT_EQ(again->getBool("gifAvatarStatic"), true);
  EXPECT_EQ(again->getInt("darkMode"), 1);
  EXPECT_EQ(again->getDouble("scale"), 1.25);
  EXPECT_EQ(again->getString("secureToken"), "abc=");
  EXPECT_EQ(again->getStringList("SEARCH_HISTORY_KEY"), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_FALSE(again->containsKey("gone"));
  // A value of another kind reads as absent, not as a converted value.
  EXPECT_EQ(again->getInt("secureToken"), std::nullopt);
  EXPECT_EQ(again->getString("darkMode"), std::nullopt);

  again->clear();
  core::blockOn(again->flush());
  auto cleared = core::blockOn(core::Preferences::open(path));
  EXPECT_TRUE(cleared->keys().empty());
}

TEST(Preferences, ManyQuickChangesEndWithTheLastState) {
  testsupport::TempDir dir;
  const std::string path = dir.file("preferences.json");
  auto prefs = core::blockOn(core::Preferences::open(path));
  for (int i = 0; i < 200; ++i) prefs->setInt("n", i);
  core::blockOn(prefs->flush());
  auto again = core::blockOn(core::Preferences::open(path));
  EXPECT_EQ(again->getInt("n"), 199);
}

TEST(Preferences, CorruptFileIsMovedAsideNotLost) {
  testsupport::TempDir dir;
  const std::string path = dir.file("preferences.json");
  std::ofstream(path) << "{\"secureToken\": \"abc";
  auto prefs = core::blockOn(core::Preferences::open(path));
  EXPECT_TRUE(prefs->keys().empty());
  EXPECT_EQ(readAll(path + ".corrupt"), "{\"secureToken\": \"abc");
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

TEST(Preferences, CrashBetweenWriteAndRenameKeepsTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("preferences.json");
  ASSERT_EQ(core::writeFileAtomically(path, "{\"secureToken\":\"old\"}", 0600), "");

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer dies after writing the new contents, before renaming them into place.
    core::setAtomicWriteHookForTest([] { raise(SIGKILL); });
    core::writeFileAtomically(path, "{\"secureToken\":\"new\"}", 0600);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  auto prefs = core::blockOn(core::Preferences::open(path));
  EXPECT_EQ(prefs->getString("secureToken"), "old");
}

TEST(Preferences, WriteFailureIsReported) {
  testsupport::TempDir dir;
  auto prefs = core::blockOn(core::Preferences::open(dir.file("missing/folder/preferences.json")));
  prefs->setBool("k", true);
  core::blockOn(prefs->flush());
  EXPECT_NE(prefs->lastWriteError(), "");
  EXPECT_EQ(prefs->getBool("k"), true);  // the value stays in memory
}

TEST(Preferences, BadBytesAreMendedOnReadAndOnWriteNotCountedAsCorruption) {
  testsupport::TempDir dir;
  const std::string path = dir.file("preferences.json");
  std::ofstream(path) << "{\"nickname\": \"a\xFF\", \"n\": 3}";
  auto prefs = core::blockOn(core::Preferences::open(path));
  EXPECT_EQ(prefs->getString("nickname"), "a\xEF\xBF\xBD");
  EXPECT_EQ(prefs->getInt("n"), 3);
  EXPECT_FALSE(g_file_test((path + ".corrupt").c_str(), G_FILE_TEST_EXISTS));

  // A value that breaks the rule is still written, and the file stays readable.
  prefs->setString("draft", std::string("x\0y\xED\xA0\x80", 6));
  core::blockOn(prefs->flush());
  EXPECT_TRUE(prefs->lastWriteError().empty());
  auto again = core::blockOn(core::Preferences::open(path));
  EXPECT_EQ(again->getString("draft"), "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(again->getInt("n"), 3);
}

}  // namespace
