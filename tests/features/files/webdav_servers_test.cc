// The browser against real WebDAV servers: apache2 (mod_dav_fs) and rclone, started by the
// webdav_servers fixture over the same tree.
#include <gtest/gtest.h>

#include <fstream>

#include "features/files/chat_download.h"
#include "tests/features/files/webdav_browser_env.h"

namespace {

using webdavtest::folderNames;
using webdavtest::showsName;

constexpr char kDavUser[] = "dav";
constexpr char kDavPassword[] = "dav-secret-7";

// Reads the port from "<server>.port" in the fixture's state directory. If the file is missing,
// the extraction fails and the result stays empty, which callers assert against.
std::string portOf(const std::string& server) {
  std::ifstream in(std::string(WEBDAV_SERVERS_STATE) + "/" + server + ".port");
  std::string port;
  in >> port;
  return port;
}

// The parameter is the server's name, so both servers must pass the same expectations.
class WebdavServersTest : public webdavtest::BrowserTest,
                          public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // Without a display the base SetUp skips and leaves world_ null.
    if (!world_) return;
    const std::string port = portOf(GetParam());
    ASSERT_FALSE(port.empty()) << "the webdav_servers fixture is not running";
    url_ = "http://127.0.0.1:" + port;
  }
  std::string url_;
};

// Walks down two folders and back, then downloads. The root is listed as "/dav" when opened but as
// "/dav/" on return from "/dav/sub/"; the back row must be hidden for both spellings.
TEST_P(WebdavServersTest, BrowsesAndDownloads) {
  auto& page = open(url_, kDavUser, kDavPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  EXPECT_FALSE(page.backRow().get_visible());
  EXPECT_TRUE(showsName(page, "#note.txt"));
  EXPECT_TRUE(showsName(page, "资料 2026"));
  EXPECT_TRUE(showsName(page, "report.pdf"));
  EXPECT_FALSE(showsName(page, "#recycle"));
  EXPECT_FALSE(showsName(page, "dav"));  // the folder itself is no row

  tapRow("sub");
  ASSERT_TRUE(waitListing("/dav/sub/"));
  uitest::settle();
  EXPECT_TRUE(page.backRow().get_visible());
  EXPECT_TRUE(showsName(page, "深层 目录"));
  tapRow("深层 目录");
  ASSERT_TRUE(waitListing("/dav/sub/深层 目录/"));
  EXPECT_TRUE(showsName(page, "deep.txt"));
  page.backRow().clicked();
  ASSERT_TRUE(waitListing("/dav/sub/"));
  page.backRow().clicked();
  ASSERT_TRUE(waitListing("/dav/"));
  uitest::settle();
  EXPECT_FALSE(page.backRow().get_visible());

  download("report.pdf");
  ASSERT_TRUE(waitSaved("report.pdf"));
  // The name is taken by now, so the second copy must land beside the first as "report(1).pdf".
  download("report.pdf");
  ASSERT_TRUE(waitSaved("report(1).pdf"));
  download("#note.txt");
  ASSERT_TRUE(waitSaved("#note.txt"));
  // A bare '#' in a URL starts the fragment and would cut the name off; the content shows that the
  // right file was fetched.
  EXPECT_EQ(webdavtest::readWhole(downloads_ + "/#note.txt"), "note\n");
  download("run.sh");
  ASSERT_TRUE(waitSaved("run.sh"));
  download("launch.desktop");
  ASSERT_TRUE(waitSaved("launch.desktop"));
  ASSERT_TRUE(waitIdle());
  // Five files are saved but three are opened: run.sh and launch.desktop must reach the disk
  // without being handed to the launcher.
  EXPECT_EQ(opened_, (std::vector<std::string>{downloads_ + "/report.pdf",
                                               downloads_ + "/report(1).pdf",
                                               downloads_ + "/#note.txt"}));
  EXPECT_EQ(folderNames(downloads_).size(), 5u);
  uitest::writeSnapshot(page, std::string("webdav_browser_") + GetParam(), ui::palette().background);
}

TEST_P(WebdavServersTest, AWrongPasswordShowsAnEmptyList) {
  auto& page = open(url_, kDavUser, "not-the-password", "/dav");
  ASSERT_TRUE(waitStatus(files::kWebdavEmpty));
  EXPECT_TRUE(page.shownEntries().empty());
}

// The names also select the port file and end the snapshot's file name.
INSTANTIATE_TEST_SUITE_P(Servers, WebdavServersTest, ::testing::Values("apache", "rclone"));

// apache2's Redirect lines: one inside the share, one to the rclone server, which refuses the
// request that comes without credentials.
class ApacheRedirectTest : public webdavtest::BrowserTest {};

TEST_F(ApacheRedirectTest, FollowsOnceWithCredentialsAtHomeOnly) {
  const std::string port = portOf("apache");
  ASSERT_FALSE(port.empty()) << "the webdav_servers fixture is not running";
  open("http://127.0.0.1:" + port, kDavUser, kDavPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  // Calls the page directly with an entry made here, so the download does not depend on a row in
  // the listing.
  page_->confirmWebdavDownload({.path = "/dav/moved.pdf", .name = "moved.pdf", .size = 0});
  answer("确定");
  ASSERT_TRUE(waitSaved("moved.pdf"));
  // The first eight bytes show that the redirect's target was saved, not the redirect answer.
  EXPECT_EQ(webdavtest::readWhole(downloads_ + "/moved.pdf").substr(0, 8), "%PDF-1.4");

  page_->confirmWebdavDownload({.path = "/dav/elsewhere.pdf", .name = "elsewhere.pdf", .size = 0});
  answer("确定");
  EXPECT_TRUE(waitForToast(files::kFileDownloadFailed));
  ASSERT_TRUE(waitIdle());
  // The refused download must leave no file behind, not even a partial one.
  EXPECT_EQ(folderNames(downloads_), std::vector<std::string>{"moved.pdf"});
}

}  // namespace
