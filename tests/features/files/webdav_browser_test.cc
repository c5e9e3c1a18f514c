#include <gtest/gtest.h>

#include "core/async/manual_clock.h"
#include "features/files/chat_download.h"
#include "features/files/views/webdav_browser_page.h"
#include "tests/features/files/hostile_names.h"
#include "tests/features/files/webdav_browser_env.h"
#include "tests/support/standin_stream.h"
#include "ui/lists/lazy_list.h"

namespace {

using namespace std::chrono_literals;
using webdavtest::folderNames;
using webdavtest::showsName;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "dav-pass-9";

class WebdavBrowserTest : public webdavtest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    if (!world_) return;
    tree_ = std::make_unique<standin::DavTreeStandin>(dav_, "store/", kUser, kPassword);
    tree_->addFolder("/dav/sub/深层 目录");
    tree_->addFolder("/dav/#recycle");
    tree_->addFile("/dav/#note.txt", "note");
    tree_->addFile("/dav/report.pdf", "%PDF-1.4 report");
    tree_->addFile("/dav/资料 2026.txt", "中文");
    tree_->addFile("/dav/sub/inner.txt", "inner");
    tree_->addFile("/dav/launch.desktop", "[Desktop Entry]\nExec=false\n");
    tree_->addFile("/dav/run.sh", "#!/bin/sh\nexit 1\n");
  }
  std::string base() const { return dav_.baseUrl() + "store"; }  // no "/": the client adds it

  standin::StandinService dav_;
  std::unique_ptr<standin::DavTreeStandin> tree_;
};

TEST_F(WebdavBrowserTest, WalksDownAndBackWhateverTheNamespacePrefix) {
  for (const char* prefix : {"D", "lp1", ""}) {
    tree_->setPrefix(prefix);
    auto& page = open(base(), kUser, kPassword, "/dav");
    ASSERT_TRUE(waitListing("/dav")) << prefix;
    EXPECT_FALSE(page.backRow().get_visible());
    EXPECT_TRUE(showsName(page, "#note.txt"));
    EXPECT_TRUE(showsName(page, "资料 2026.txt"));
    EXPECT_FALSE(showsName(page, "#recycle"));

    tapRow("sub");
    ASSERT_TRUE(waitListing("/dav/sub/")) << prefix;
    uitest::settle();
    EXPECT_TRUE(page.backRow().get_visible());
    EXPECT_TRUE(showsName(page, "深层 目录"));
    EXPECT_TRUE(showsName(page, "inner.txt"));

    page.backRow().clicked();
    ASSERT_TRUE(waitListing("/dav/")) << prefix;
    uitest::settle();
    EXPECT_FALSE(page.backRow().get_visible());
  }
  uitest::writeSnapshot(*page_, "webdav_browser_light", ui::palette().background);
}

TEST(WebdavPaths, ParentAndBackRowRules) {
  struct Case {
    std::string current;
    std::optional<std::string> parent;
  } parents[] = {{"/", std::nullopt}, {"", std::nullopt}, {"dav", "/"}, {"/a/b/", "/a/"},
                 {"/a/b", "/"},       {"/dav/sub/x/", "/dav/sub/"}};
  for (const auto& c : parents) EXPECT_EQ(files::webdavParentPath(c.current), c.parent) << c.current;
  EXPECT_FALSE(files::webdavBackRowShown("/dav", "/dav"));
  EXPECT_FALSE(files::webdavBackRowShown("/dav/", "/dav"));
  EXPECT_FALSE(files::webdavBackRowShown("/", "/dav"));
  EXPECT_TRUE(files::webdavBackRowShown("/dav/sub/", "/dav"));
}

TEST_F(WebdavBrowserTest, AWrongPasswordAndASilentServer) {
  auto& refused = open(base(), kUser, "wrong", "/dav");
  ASSERT_TRUE(waitStatus(files::kWebdavEmpty));
  uitest::settle();
  EXPECT_TRUE(refused.statusLabel().get_mapped());
  EXPECT_EQ(refused.statusLabel().get_text(), files::kWebdavEmpty);
  EXPECT_EQ(refused.currentPath(), "/dav");

  core::ScopedManualClock clock;
  tree_->setDelay(1h);
  auto& silent = open(base(), kUser, kPassword, "/dav");
  testsupport::drainLoop();
  EXPECT_EQ(silent.statusText(), files::kWebdavConnecting);
  clock.advance(files::kWebdavTimeout - 1s);
  testsupport::drainLoop();
  EXPECT_EQ(silent.statusText(), files::kWebdavConnecting);
  clock.advance(2s);
  ASSERT_TRUE(waitStatus(files::kWebdavTimedOut));
  uitest::settle();
  EXPECT_EQ(silent.statusLabel().get_text(), files::kWebdavTimedOut);
}

TEST_F(WebdavBrowserTest, DownloadsNumberOpenDocumentsAndNeverLaunchPrograms) {
  open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  download("report.pdf");
  ASSERT_TRUE(waitSaved("report.pdf"));
  download("report.pdf");
  ASSERT_TRUE(waitSaved("report(1).pdf"));
  EXPECT_EQ(webdavtest::readWhole(downloads_ + "/report(1).pdf"), "%PDF-1.4 report");
  EXPECT_EQ(opened_, (std::vector<std::string>{downloads_ + "/report.pdf",
                                               downloads_ + "/report(1).pdf"}));
  download("launch.desktop");
  ASSERT_TRUE(waitSaved("launch.desktop"));
  download("run.sh");
  ASSERT_TRUE(waitSaved("run.sh"));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(opened_.size(), 2u);
  // Nothing but the finished files: no temporary file left behind.
  EXPECT_EQ(folderNames(downloads_), (std::vector<std::string>{"launch.desktop", "report(1).pdf",
                                                               "report.pdf", "run.sh"}));
  // The question's cancel downloads nothing.
  tapRow("#note.txt");
  answer("取消");
  testsupport::drainLoop();
  EXPECT_EQ(folderNames(downloads_).size(), 4u);
}

TEST_F(WebdavBrowserTest, ProgressWithoutEntityTagsShowsOnTheDownloadingRowOnly) {
  tree_->setEtags(false);
  tree_->addFile("/dav/big.bin", std::string(24 * 1024 * 1024, 'x'));
  auto& page = open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  download("big.bin");
  bool sawProgress = false;
  bool leaked = false;
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    for (const auto& e : page.shownEntries()) {
      const auto p = page.progressOf(e.path);
      if (e.name == "big.bin") {
        sawProgress = sawProgress || (p && *p > 0 && *p < 1);
      } else if (p) {
        leaked = true;
      }
    }
    return folderNames(downloads_) == std::vector<std::string>{"big.bin"};
  }));
  EXPECT_TRUE(sawProgress);
  EXPECT_FALSE(leaked);
  EXPECT_FALSE(page.progressOf("/dav/big.bin").has_value());
}

TEST_F(WebdavBrowserTest, RedirectsKeepCredentialsAtHomeOnly) {
  standin::StandinService elsewhere;
  elsewhere.on("GET", "other/report.pdf", [](const standin::RecordedRequest&) {
    return standin::Reply{.contentType = "application/pdf", .body = "%PDF elsewhere"};
  });
  tree_->addFile("/dav/moved.pdf", "");
  tree_->addFile("/dav/far.pdf", "");
  tree_->addFile("/dav/file.pdf", "");
  tree_->addRedirect("/dav/moved.pdf", "/store/dav/report.pdf");
  tree_->addRedirect("/dav/far.pdf", elsewhere.baseUrl() + "other/report.pdf");
  tree_->addRedirect("/dav/file.pdf", "file:///etc/passwd");
  open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));

  download("moved.pdf");  // same origin: authenticated again, so it succeeds
  ASSERT_TRUE(waitSaved("moved.pdf"));
  EXPECT_EQ(webdavtest::readWhole(downloads_ + "/moved.pdf"), "%PDF-1.4 report");

  download("far.pdf");
  ASSERT_TRUE(waitSaved("far.pdf"));
  EXPECT_EQ(webdavtest::readWhole(downloads_ + "/far.pdf"), "%PDF elsewhere");
  const auto far = elsewhere.requestsTo("other/report.pdf");
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].header("authorization"), "");

  download("file.pdf");
  EXPECT_TRUE(waitForToast(files::kFileDownloadFailed));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(folderNames(downloads_), (std::vector<std::string>{"far.pdf", "moved.pdf"}));
}

TEST_F(WebdavBrowserTest, AttackNamesAreSavedUnderSafeNamesBesideTheExistingFile) {
  filestest::placeExistingFile(downloads_);
  open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  const auto outside = filestest::namesBesidePreferences(dir_.path());
  for (const auto& c : filestest::hostileNames()) {
    page_->confirmWebdavDownload({.path = "/dav/report.pdf", .name = c.name, .size = 15});
    answer("确定");
    ASSERT_TRUE(filestest::waitForSaved(c, "download", downloads_)) << c.name.substr(0, 40);
    ASSERT_TRUE(waitIdle());
    filestest::expectSavedAndClear(c, "download", downloads_, "%PDF-1.4 report");
  }
  EXPECT_EQ(filestest::namesBesidePreferences(dir_.path()), outside);
}

TEST_F(WebdavBrowserTest, ACutConnectionLeavesNoFileThatLooksComplete) {
  struct Case {
    const char* name;
    bool announceLength;
  } cases[] = {{"announced.bin", true}, {"chunked.bin", false}};
  for (const Case& c : cases) {
    auto body = std::make_shared<standin::StreamedBody>();
    body->size = 512 * 1024;
    body->cutAfter = 200 * 1024;
    body->announceLength = c.announceLength;
    dav_.on("GET", std::string("cut/") + c.name, [body](const standin::RecordedRequest&) {
      return standin::Reply{.contentType = "application/octet-stream", .stream = body};
    });
    // Listed at its whole size; the GET goes to the stream that is cut.
    tree_->addFile(std::string("/dav/") + c.name, std::string(512 * 1024, 'x'));
    tree_->addRedirect(std::string("/dav/") + c.name, std::string("/cut/") + c.name);
  }
  open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts_->closeAll();
    download(c.name);
    EXPECT_TRUE(waitForToast(files::kFileDownloadFailed));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dav_.requestsTo(std::string("cut/") + c.name).size(), 1u);
    EXPECT_TRUE(folderNames(downloads_).empty());
  }
  EXPECT_TRUE(opened_.empty());
}

// Another host name for this very server, or the same address in disguise, is another
// origin: the request goes there without the credentials (and is refused for it).
TEST_F(WebdavBrowserTest, RedirectsToAnotherHostGetNoCredentials) {
  const std::string port = std::to_string(dav_.port());
  const std::string target = "/store/dav/target.pdf";
  const std::string locations[] = {
      "http://localhost:" + port + target,
      "//localhost:" + port + target,
      "http://127.0.0.1:" + port + "@localhost:" + port + target,
  };
  tree_->addFile("/dav/target.pdf", "%PDF target");
  int n = 0;
  for (const auto& location : locations) {
    const std::string name = "hop" + std::to_string(++n) + ".pdf";
    tree_->addFile("/dav/" + name, "");
    tree_->addRedirect("/dav/" + name, location);
  }
  open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  for (int i = 1; i <= n; ++i) {
    SCOPED_TRACE(locations[i - 1]);
    toasts_->closeAll();
    download("hop" + std::to_string(i) + ".pdf");
    EXPECT_TRUE(waitForToast(files::kFileDownloadFailed));
    ASSERT_TRUE(waitIdle());
    const auto asked = dav_.requestsTo(target.substr(1));
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(i));
    EXPECT_EQ(asked.back().header("authorization"), "");
  }
  EXPECT_TRUE(folderNames(downloads_).empty());
}

// A listing whose hrefs decode to more than one segment (or to a dot folder) does not lead
// the browser out of the folder it lists: those entries are left out.
TEST(WebdavListing, NamesThatAreNotOneSegmentAreLeftOut) {
  auto response = [](const std::string& href, bool folder) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           (folder ? "<D:collection/>" : "") +
           "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
           "</D:response>";
  };
  const std::string body =
      R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">)" + response("/dav/", true) +
      response("/dav/..%2F..%2F.config%2Fautostart%2Fx.desktop", false) +
      response("/dav/a%2F..%2F..%2Fetc/", true) + response("/dav/%2E%2E/", true) +
      response("/dav/./", true) + response("/dav/report%2Epdf", false) +
      response("/dav/..%2F", false) + "</D:multistatus>";
  const auto entries = files::parseWebdavListing(body, "/dav/");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "report.pdf");
  EXPECT_EQ(entries[0].path, "/dav/report.pdf");
}

TEST_F(WebdavBrowserTest, AFailedDownloadToastsAndDropsItsProgress) {
  auto& page = open(base(), kUser, kPassword, "/dav");
  ASSERT_TRUE(waitListing("/dav"));
  tree_.reset();  // the server forgets its tree: the GET finds nothing
  tree_ = std::make_unique<standin::DavTreeStandin>(dav_, "store/", kUser, kPassword);
  download("report.pdf");
  EXPECT_TRUE(waitForToast(files::kFileDownloadFailed));
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(page.progressOf("/dav/report.pdf").has_value());
  EXPECT_TRUE(folderNames(downloads_).empty());
}

}  // namespace
