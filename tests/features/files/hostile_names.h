// The names a sender, a cloud disk entry or a WebDAV listing may give a download, and the
// name each must be saved under directly inside the download folder. The folder holds
// kExistingName (kExistingContent) before the first download: it must stay as it is.
#pragma once

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/features/files/webdav_browser_env.h"

namespace filestest {

inline constexpr char kExistingName[] = "passwd";
inline constexpr char kExistingContent[] = "mine";

struct HostileName {
  std::string name;
  std::string saved;      // "" : the download's fallback name
  bool collides = false;  // its safe name is kExistingName's
};

inline std::string repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

inline std::vector<HostileName> hostileNames() {
  return {
      {"../../.config/autostart/x.desktop", "x.desktop"},
      {"/etc/passwd", "passwd(1)", true},
      {"a/../../x", "x"},
      {"..", ""},
      {std::string("x.desktop\0.pdf", 14), "x.desktop.pdf"},
      {std::string("\0\0", 2), ""},
      {"C:\\Users\\x\\report.pdf", "report.pdf"},
      // Reserved on another system, ordinary names here.
      {"CON", "CON"},
      {"NUL.txt", "NUL.txt"},
      {"com1.pdf", "com1.pdf"},
      // 255 bytes, and longer: cut to leave room for a number and the temporary marks.
      {std::string(251, 'a') + ".pdf", std::string(196, 'a') + ".pdf"},
      {repeated("文", 300) + ".txt", repeated("文", 65) + ".txt"},
      // Too long an extension is dropped; what stays must still be a name.
      {"." + std::string(300, 'b'), ""},
      {"..." + std::string(198, 'c'), ""},
  };
}

// What `dir` holds besides the preferences file (whose atomic writes come and go).
inline std::vector<std::string> namesBesidePreferences(const std::string& dir) {
  std::vector<std::string> names = webdavtest::folderNames(dir);
  names.erase(
      std::remove_if(names.begin(), names.end(),
                     [](const std::string& n) { return n.starts_with("preferences.json"); }),
      names.end());
  return names;
}

// Before the first download.
inline void placeExistingFile(const std::string& downloads) {
  ASSERT_EQ(g_mkdir_with_parents(downloads.c_str(), 0755), 0);
  ASSERT_TRUE(g_file_set_contents((downloads + "/" + kExistingName).c_str(), kExistingContent, -1,
                                  nullptr));
}

inline std::string savedName(const HostileName& c, const std::string& fallback) {
  return c.saved.empty() ? fallback : c.saved;
}

// What the folder holds once the download of `c` is done, sorted as folderNames gives it.
inline std::vector<std::string> folderAfter(const HostileName& c, const std::string& fallback) {
  std::vector<std::string> names = {kExistingName, savedName(c, fallback)};
  std::sort(names.begin(), names.end());
  return names;
}

// Until the download of `c` has left the folder as folderAfter says (no temporary file).
inline bool waitForSaved(const HostileName& c, const std::string& fallback,
                         const std::string& downloads) {
  return testsupport::runLoopUntil(
      [&] { return webdavtest::folderNames(downloads) == folderAfter(c, fallback); });
}

// After the download of `c`: its file alone was added, directly in the folder, with the
// served bytes, and the existing file is untouched. The new file is removed again, so that
// every case meets the same folder.
inline void expectSavedAndClear(const HostileName& c, const std::string& fallback,
                                const std::string& downloads, const std::string& body) {
  const std::string saved = savedName(c, fallback);
  EXPECT_EQ(webdavtest::folderNames(downloads), folderAfter(c, fallback)) << c.name.substr(0, 40);
  EXPECT_EQ(webdavtest::readWhole(downloads + "/" + saved), body) << saved;
  EXPECT_EQ(webdavtest::readWhole(downloads + "/" + kExistingName), kExistingContent);
  g_remove((downloads + "/" + saved).c_str());
}

}  // namespace filestest
