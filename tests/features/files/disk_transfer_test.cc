/*
 * Checks the disk's size limits as plain functions, then runs uploads and downloads without
 * opening the disk page. An upload derives a key from the local file, asks whether the content is
 * known, fetches a token and stores the bytes if it is not, then registers the file and reloads
 * the folder. A tap on a file may be refused, open an existing copy, or ask first and then fetch
 * into the download folder and open the result. Usage, the folder's list, progress and cancel
 * tokens live in the fixture's container, where the tests read them. Registration and downloads
 * finish after the starting call returns, so results are awaited through toasts, lists or opened
 * files.
 */
#include "features/files/disk_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "features/files/chat_download.h"
#include "features/files/upload_key.h"
#include "features/files/upload_limits.h"
#include "tests/features/files/disk_test_env.h"
#include "tests/features/files/hostile_names.h"
#include "tests/features/files/media_test_env.h"

namespace {

using namespace std::chrono_literals;
using webdavtest::kGroup;

// Limits count in units of 1048576 bytes, so a 100 MB file may have 104857600 bytes.
constexpr std::int64_t kMB = 1048576;

TEST(DiskLimits, FileAndTotalLimitsInMegabytes) {
  // The first flag is the user's own membership and sets the file limit; the second is the group
  // owner's and sets the total.
  const files::DiskLimits plain = files::diskLimits(false, false);
  const files::DiskLimits member = files::diskLimits(true, false);
  const files::DiskLimits vipOwner = files::diskLimits(false, true);
  const std::string fileRefusal = "文件a.bin大小超过限制，请选择小于100M文件";
  // Both limits are inclusive. With 500 MB used, a 12 MB file makes exactly 512 MB and passes,
  // while one byte more is refused. With a member as owner, 900 + 100 = 1000 MB still fits into
  // 1024. An empty refusal means the file is accepted.
  struct Case {
    files::DiskLimits limits;
    std::int64_t size;
    std::int64_t used;
    std::optional<std::string> refusal;
  } cases[] = {
      {plain, 100 * kMB, 0, std::nullopt},
      {plain, 100 * kMB + 1, 0, fileRefusal},
      {plain, 12 * kMB, 500 * kMB, std::nullopt},
      {plain, 12 * kMB + 1, 500 * kMB, std::string(files::kDiskTotalExceeded)},
      // A member's large file passes its own limit and then meets the group's total.
      {member, 600 * kMB, 0, std::string(files::kDiskTotalExceeded)},
      {member, 512 * kMB, 0, std::nullopt},
      // The owner's membership raises the total, not a plain user's file limit.
      {vipOwner, 101 * kMB, 0, "文件a.bin大小超过限制，请选择小于100M文件"},
      {vipOwner, 100 * kMB, 900 * kMB, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files::diskSizeRefusal("a.bin", c.size, c.used, c.limits), c.refusal)
        << c.size << " " << c.used;
  }
  EXPECT_EQ(files::diskUsageLine(0, 512), "云盘使用情况： 0 B / 512.0 MB ");
  EXPECT_EQ(files::diskUsageLine(0, 1024), "云盘使用情况： 0 B / 1.0 GB ");
}

class DiskTransferTest : public disktest::DiskTest {
 protected:
  files::DiskFolder root() const { return {kGroup, proto::CT_GROUP, 0}; }
  std::string localFile(const std::string& name, std::int64_t size) {
    const std::string path = dir_.file(name);
    std::ofstream out(path, std::ios::binary);
    // The pattern repeats every 251 bytes, out of step with block sizes that are powers of two, so
    // a shifted or swapped block changes the content. The stream closes on return, before a caller
    // reads the file.
    for (std::int64_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 13 % 251));
    return path;
  }
  // Returning from here does not mean the file is registered: the tests wait for a toast before
  // they look at the registration. The limits are those of a plain user in a plain owner's group.
  void upload(const std::string& path, const std::string& name, std::int64_t used = 0) {
    core::blockOn(files::uploadToDisk(*container_, {{name, path, 0}}, root(),
                                      files::diskLimits(false, false), used));
  }
  std::int64_t usage() {
    return container_->get(files::diskUsageProvider, std::string(kGroup))->state();
  }
  // Call this again after a reload instead of keeping the reference, since it reads the provider's
  // current state.
  const std::vector<files::DiskItem>& listed() {
    return container_->get(files::diskFileListProvider, files::diskListKey(kGroup, 0))->state();
  }
  // No page is open to load the folder, so tests that need a starting list ask for it themselves.
  void loadRoot() {
    reloads(0, [&] { files::startDiskFileListLoad(*container_, root()); });
  }
  // For a download, the key is the full address to fetch, the form in which the folder's list
  // delivers it.
  files::DiskItem fileItem(std::int64_t id, const std::string& name, const std::string& key) {
    return {{"id", id}, {"name", name}, {"objectType", 2}, {"qiniuKey", key}};
  }
  // The size given here replaces the one in the body; the body's other fields control how the file
  // is streamed, such as where it is cut or how slowly it is sent.
  std::string serve(const std::string& path, std::int64_t size, standin::StreamedBody body = {}) {
    body.size = size;
    cdn_->serveFile(path, body);
    return cdn_->url(path);
  }
  void tap(const files::DiskItem& item) {
    files::onDiskFileTap(*container_, *anchor_, item);
    uitest::settle();
  }
  // The open question's button.
  bool press(const std::string& label) {
    // False means either no dialog or no such button, so asserting the result also proves that the
    // question was asked.
    auto open = ui::openDialogs(*anchor_);
    if (open.empty()) return false;
    auto* button = uitest::findButton(*open.back()->content(), label);
    if (!button) return false;
    static_cast<Gtk::Button*>(button)->clicked();
    uitest::settle();
    return true;
  }
  std::size_t cdnRequests(const std::string& path) const {
    return world_->service.requestsTo(path).size();
  }
};

TEST_F(DiskTransferTest, KnownContentIsRegisteredWithoutAnUpload) {
  const std::string path = localFile("会议.pdf", 5000);
  const std::string key = core::blockOn(files::uploadKeyForFile(path));
  ASSERT_TRUE(key.ends_with(".pdf"));
  // The content has to be known before the upload starts, because the upload asks about it first.
  disk_->knowContent(key, "etag-known", "disk/" + key);
  upload(path, "会议.pdf");
  ASSERT_TRUE(waitForToast(files::kDiskUploaded));
  EXPECT_EQ(requests(standin::kDiskTokenEndpoint), 0u);
  // Uploads in one form and uploads in parts are counted separately; a sum of zero rules out both.
  EXPECT_EQ(store_->formUploads() + store_->initiatedUploads(), 0);
  const nlohmann::json body = lastBody(standin::kDiskRegisterEndpoint);
  EXPECT_EQ(body["fileMd5"], key);
  // The etag and stored key registered are those of the known copy, not values from a new upload.
  EXPECT_EQ(body["fileEtag"], "etag-known");
  EXPECT_EQ(body["qiniuKey"], "disk/" + key);
  EXPECT_EQ(body["fileSize"], 5000);
  EXPECT_EQ(body["folderId"], 0);
  EXPECT_EQ(usage(), 0);  // nothing new was stored
}

TEST_F(DiskTransferTest, AnUploadLandsUnderDiskAndIsListed) {
  const std::string path = localFile("设计.pdf", 300 * 1024);
  const std::string key = core::blockOn(files::uploadKeyForFile(path));
  // The 1000 bytes passed as used do not enter the stored usage: it reads 307200 afterwards, not
  // 308200.
  upload(path, "设计.pdf", 1000);
  EXPECT_EQ(requests(standin::kDiskTokenEndpoint), 1u);
  ASSERT_TRUE(store_->objects().contains("disk/" + key));
  EXPECT_EQ(store_->objects().at("disk/" + key).size, 300 * 1024);
  EXPECT_TRUE(store_->violations().empty());
  EXPECT_EQ(usage(), 300 * 1024);  // grown before the registration answers
  ASSERT_TRUE(waitForToast(files::kDiskUploaded));
  const nlohmann::json body = lastBody(standin::kDiskRegisterEndpoint);
  EXPECT_EQ(body["qiniuKey"], "disk/" + key);
  // The etag registered is the hash the object store holds for the stored bytes.
  EXPECT_EQ(body["fileEtag"], store_->objects().at("disk/" + key).hash);
  EXPECT_EQ(body["fileName"], "设计.pdf");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return listed().size() == 1; }));
  // The list gives the stored key as a CDN address, and the CDN serves what was put.
  const std::string url = listed().front().value("qiniuKey", "");
  EXPECT_EQ(url, world_->service.baseUrl() + disktest::kCdnFiles + "disk/" + key);

  // What it uploaded, it downloads again.
  tap(listed().front());
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return opened_.size() == 1; }));
  // Compares the whole content, so the file must survive upload, storage and download byte for
  // byte.
  EXPECT_EQ(filestest::readFile(downloads_ + "/设计.pdf"), filestest::readFile(path));
  EXPECT_TRUE(diskProgress().empty());
}

TEST_F(DiskTransferTest, FailuresSayUploadFailedAndKeepTheList) {
  disk_->addFile(kGroup, 0, "已有.txt", 10, "disk/old.txt", "u-other", "别人");
  loadRoot();
  ASSERT_EQ(listed().size(), 1u);
  const std::string path = localFile("新.txt", 2000);

  // The service's own message is not what the user sees: the toast awaited is the general upload
  // failure.
  disk_->refuse(standin::kDiskRegisterEndpoint, 0, "登记失败");
  upload(path, "新.txt");
  ASSERT_TRUE(waitForToast(files::kDiskUploadFailed));
  testsupport::drainLoop();
  // The reload at the put's end keeps the folder shown; the refused file is not in it.
  EXPECT_EQ(listed().size(), 1u);
  disk_->clearFailures();

  // Both steps come before registration, so a failure in either must leave the number of
  // registrations unchanged.
  for (const char* endpoint : {standin::kDiskExistEndpoint, standin::kDiskTokenEndpoint}) {
    // Without this, the toast of the previous failure would satisfy the wait below.
    toasts_->closeAll();
    disk_->failHttp(endpoint);
    const std::size_t registered = requests(standin::kDiskRegisterEndpoint);
    upload(localFile(std::string("x") + std::to_string(registered) + ".txt", 100), "x.txt");
    EXPECT_TRUE(waitForToast(files::kDiskUploadFailed)) << endpoint;
    EXPECT_EQ(requests(standin::kDiskRegisterEndpoint), registered) << endpoint;
    disk_->clearFailures();
  }
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(DiskTransferTest, WhatIsAskedBeforeADownload) {
  // A chat download running: the disk waits its turn.
  controller()->setRunningChatDownload("m-1");
  const std::string url = serve("cdn/file/a.pdf", 64);
  tap(fileItem(1, "a.pdf", url));
  EXPECT_TRUE(waitForToast(files::kOtherDownloadRunning));
  // The refusal comes before any question, so no dialog is open.
  EXPECT_EQ(dialogs(), 0u);
  controller()->setRunningChatDownload("");

  // Executables by their last extension only.
  tap(fileItem(2, "setup.EXE", serve("cdn/file/setup", 64)));
  EXPECT_NE(uitest::findLabel(window(), files::kExeWarningTitle), nullptr);
  ASSERT_TRUE(press(files::kExeWarningCancel));
  // The last extension is zip, so the ordinary download question appears instead of the warning.
  tap(fileItem(3, "setup.exe.zip", serve("cdn/file/setupzip", 64)));
  EXPECT_EQ(uitest::findLabel(window(), files::kExeWarningTitle), nullptr);
  EXPECT_NE(uitest::findLabel(window(), files::kDiskDownloadQuestion), nullptr);
  ASSERT_TRUE(press("取消"));
  // Both questions were cancelled, so neither file may have been requested.
  EXPECT_EQ(cdnRequests("cdn/file/setup") + cdnRequests("cdn/file/setupzip"), 0u);

  // A file that is already there opens at once.
  g_mkdir_with_parents(downloads_.c_str(), 0700);
  std::ofstream(downloads_ + "/a.pdf") << "earlier";
  tap(fileItem(1, "a.pdf", url));
  // The existing file is recognised by name: its 7 bytes are neither the size nor the content of
  // the 64 served.
  EXPECT_EQ(dialogs(), 0u);
  EXPECT_EQ(opened_, std::vector<std::string>{downloads_ + "/a.pdf"});
  EXPECT_EQ(cdnRequests("cdn/file/a.pdf"), 0u);

  // An address that is not http(s) opens nothing.
  for (const char* key : {"/etc/hostname", "file:///etc/hostname", "ftp://127.0.0.1/x"}) {
    tap(fileItem(4, "hostname", key));
    EXPECT_EQ(dialogs(), 0u) << key;
  }
  // The one opened file is still a.pdf from the step before.
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(DiskTransferTest, HostileNamesStayInsideTheDownloadFolder) {
  const std::string url = serve("cdn/file/evil", 32);
  // Only the last part of the path is kept, so the two steps upwards are dropped and evil.txt
  // lands in the download folder.
  tap(fileItem(5, "../../evil.txt", url));
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return opened_.size() == 1; }));
  EXPECT_EQ(opened_.front(), downloads_ + "/evil.txt");
  const auto outside = filestest::namesIn(dir_.path());
  EXPECT_EQ(std::count(outside.begin(), outside.end(), "evil.txt"), 0);
  EXPECT_EQ(filestest::namesIn(downloads_), std::vector<std::string>{"evil.txt"});
}

TEST_F(DiskTransferTest, AttackNamesAreSavedUnderSafeNamesBesideTheExistingFile) {
  filestest::placeExistingFile(downloads_);
  const std::string url = serve("cdn/file/attack", 48);
  // Rebuilds the 48 bytes the CDN serves, to compare with each saved file.
  std::string body;
  for (std::int64_t i = 0; i < 48; ++i) body += standin::patternByte(i);
  // Taken before the first tap, so a file written beside the download folder changes the list
  // compared at the end.
  const auto outside = filestest::namesBesidePreferences(dir_.path());
  std::int64_t id = 100;
  for (const auto& c : filestest::hostileNames()) {
    // Each name gets its own id, and with it its own fallback name: the first is 101 and falls
    // back to disk-101.
    ++id;
    tap(fileItem(id, c.name, url));
    if (c.collides) {
      // The disk takes a file it finds under the name for its own (and opens it when it is a
      // document): it asks nothing and writes nothing.
      EXPECT_EQ(dialogs(), 0u);
      EXPECT_EQ(filestest::namesIn(downloads_), std::vector<std::string>{filestest::kExistingName});
      continue;
    }
    ASSERT_TRUE(press("确定"));
    const std::string fallback = "disk-" + std::to_string(id);
    ASSERT_TRUE(filestest::waitForSaved(c, fallback, downloads_)) << c.name.substr(0, 40);
    // The saved file can be in place while the download still counts as running, so its end is
    // awaited before the folder is cleared.
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return !files::isDiskDownloadRunning(*container_, id); }));
    filestest::expectSavedAndClear(c, fallback, downloads_, body);
  }
  EXPECT_EQ(filestest::namesBesidePreferences(dir_.path()), outside);
}

TEST_F(DiskTransferTest, ACutOffDownloadLeavesNothingAndIsTriedAgain) {
  standin::StreamedBody cut;
  // The connection ends after 102400 of 409600 bytes.
  cut.cutAfter = 100 * 1024;
  const std::string url = serve("cdn/file/cut.pdf", 400 * 1024, cut);
  tap(fileItem(6, "cut.pdf", url));
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(waitForToast(files::kFileDownloadFailed));
  // Pending work runs out here, so the checks below see the state after the failed download has
  // been tidied up.
  testsupport::drainLoop();
  EXPECT_TRUE(filestest::namesIn(downloads_).empty());
  EXPECT_FALSE(diskProgress().contains(6));
  EXPECT_FALSE(files::isDiskDownloadRunning(*container_, 6));
  EXPECT_TRUE(opened_.empty());
  // The next tap asks and downloads again rather than cancelling.
  tap(fileItem(6, "cut.pdf", url));
  EXPECT_NE(uitest::findLabel(window(), files::kDiskDownloadQuestion), nullptr);
  // The question is cancelled, so no second download is running when the test ends.
  ASSERT_TRUE(press("取消"));
}

TEST_F(DiskTransferTest, EachDownloadStopsOnlyByItsOwnRow) {
  standin::StreamedBody slow;
  // At 16 KB every 20 ms the 4 MB file takes 256 chunks, about 5 seconds, and the 256 KB file 16
  // chunks, about a third of a second. That leaves time for both to be running and for the first
  // to be cancelled midway.
  slow.chunkDelay = 20ms;
  slow.chunkBytes = 16 * 1024;
  const files::DiskItem first = fileItem(7, "一.txt", serve("cdn/file/one", 4 * 1024 * 1024, slow));
  const files::DiskItem second = fileItem(8, "二.txt", serve("cdn/file/two", 256 * 1024, slow));
  tap(first);
  ASSERT_TRUE(press("确定"));
  tap(second);
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return diskProgress().contains(7) && diskProgress().contains(8); }));
  // A chat download starts meanwhile; its token is not the disk's.
  core::CancelToken chatToken;
  controller()->setChatCancelToken(chatToken);

  {
    // The manual clock covers the cancellation alone: once it has moved 10 ms, the cancelled entry
    // must be gone. The block ends before the second download is awaited.
    core::ScopedManualClock clock;
    tap(first);  // downloading: the tap cancels it
    ASSERT_TRUE(waitForToast(files::kDownloadCancelled));
    clock.advance(10ms);
    EXPECT_FALSE(diskProgress().contains(7));
  }
  EXPECT_FALSE(chatToken.isCancelled());
  // The second goes on to its end and opens.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return opened_.size() == 1; }));
  EXPECT_EQ(opened_.front(), downloads_ + "/二.txt");
  // The cancelled download leaves no partial file behind.
  EXPECT_EQ(filestest::namesIn(downloads_), std::vector<std::string>{"二.txt"});
  EXPECT_TRUE(diskProgress().empty());
  // The cancel tokens are gone for both ids, whether the download was cancelled or ran to its end.
  EXPECT_FALSE(controller()->diskCancelToken(7));
  EXPECT_FALSE(controller()->diskCancelToken(8));
}

}  // namespace
