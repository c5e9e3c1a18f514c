/*
 * Checks the bookkeeping around file transfers without moving a file over the network. The
 * download tests drive the controller directly and read the chat and disk progress maps back
 * through the container, with a manual clock deciding when delayed removals happen. The upload
 * tests register uploaders with the shared manager and fire their callbacks by hand, draining the
 * loop where delivery is asynchronous. The storage tests replace the global preferences store and
 * URI launcher, and put them back or clear them before they end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/async/race.h"
#include "core/async/sleep.h"
#include "core/prefs/preferences.h"
#include "features/files/download_controller.h"
#include "features/files/file_storage.h"
#include "features/files/upload_manager.h"
#include "tests/support/loop.h"

namespace {

using namespace std::chrono_literals;
using files::ChatDownloadProgress;
using files::DiskDownloadProgress;

// The clock is declared first, so it is in place before the controller exists and is removed after
// the container is gone. The controller comes from that same container, so the maps it writes are
// the ones chat() and disk() read.
class DownloadControllerTest : public ::testing::Test {
 protected:
  core::ScopedManualClock clock_;
  core::Container container_;
  std::shared_ptr<files::DownloadController> controller_ =
      container_.get(files::downloadControllerProvider);
  // The provider is looked up on each call, so after a discard this reads the fresh map and not
  // the old one.
  const ChatDownloadProgress& chat() {
    return container_.get(files::chatDownloadProgressProvider)->get();
  }
  const DiskDownloadProgress& disk() {
    return container_.get(files::diskDownloadProgressProvider)->get();
  }
};

TEST_F(DownloadControllerTest, ProgressCallbacks) {
  int published = 0;
  // The subscription must be kept in a variable for the length of the test, as the count below
  // depends on it.
  auto sub = container_.get(files::chatDownloadProgressProvider)->listen([&](const auto&) {
    ++published;
  });
  controller_->trackDownloadProgress("m1", 50, 200);
  // Chat progress is a percentage: 50 of 200 gives 25.
  EXPECT_DOUBLE_EQ(chat().at("m1"), 25);
  controller_->trackDownloadProgress("m1", 10, -1);  // no size: nothing changes
  controller_->trackDownloadProgress("m1", 10, 0);   // nor for an empty total
  EXPECT_DOUBLE_EQ(chat().at("m1"), 25);
  // One change was published for three calls, so calls without a usable total do not even wake the
  // listeners.
  EXPECT_EQ(published, 1);
  controller_->trackDownloadProgress("m2", 300, 300);
  EXPECT_DOUBLE_EQ(chat().at("m2"), 100);
  EXPECT_EQ(chat().size(), 2u);

  controller_->trackDiskDownloadProgress(7, 300, 300);
  controller_->trackDiskDownloadProgress(8, 1, 4);
  controller_->trackDiskDownloadProgress(8, 2, -1);
  // Disk progress is a fraction, unlike the chat map's percentage: 300 of 300 gives 1.0 and 1 of 4
  // gives 0.25. The later call for item 8 with total -1 leaves its 0.25 as it was.
  EXPECT_EQ(disk(), (DiskDownloadProgress{{7, 1.0}, {8, 0.25}}));
}

TEST_F(DownloadControllerTest, CancelEmptiesTheMapTenMillisecondsLater) {
  controller_->trackDownloadProgress("m1", 1, 2);
  controller_->trackDownloadProgress("m2", 1, 2);
  controller_->cancelDownload();  // no download was started: only the map goes
  // Time moves only through advance(), so the limit is checked exactly: both entries are there at
  // 9 ms and gone at 10 ms.
  clock_.advance(9ms);
  EXPECT_EQ(chat().size(), 2u);
  clock_.advance(1ms);
  EXPECT_TRUE(chat().empty());
}

TEST_F(DownloadControllerTest, CancellingTheDiskDownloadLeavesTheChatDownloadRunning) {
  core::CancelToken chatToken, diskToken;
  // Two running downloads, each waiting under its own token.
  auto running = [](core::CancelToken token) -> core::Task<void> {
    // The hour is measured on the manual clock, which this test moves by 10 ms, so nothing but the
    // token can end the wait.
    auto wait = core::sleepFor(1h);
    co_await core::withCancel(std::move(wait), token);
  };
  controller_->setDiskCancelToken(5, diskToken);
  auto diskRun = core::launch(running(diskToken));
  controller_->setChatCancelToken(chatToken);  // the chat download starts after it
  auto chatRun = core::launch(running(chatToken));
  controller_->trackDownloadProgress("m1", 1, 4);
  controller_->trackDiskDownloadProgress(5, 1, 4);

  controller_->cancelDiskDownload(5);
  // Cancelling only signals the token; the waiting coroutine ends when the loop resumes it.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return diskRun.done(); }));
  clock_.advance(10ms);
  try {
    // get() rethrows what ended the task, so the catch below can check the reason carried by the
    // cancellation.
    diskRun.get();
    FAIL() << "the disk download should have been cancelled";
  } catch (const core::Cancelled& e) {
    EXPECT_EQ(e.reason(), "取消下载");
  }
  EXPECT_FALSE(chatRun.done());
  EXPECT_FALSE(chatToken.isCancelled());
  // The disk token is forgotten and the disk entry removed, while the chat side keeps its token
  // and its entry. Starting the chat download last shows that cancelling goes by kind and not by
  // the latest token.
  EXPECT_EQ(controller_->diskCancelToken(5), std::nullopt);
  EXPECT_TRUE(controller_->chatCancelToken().has_value());
  EXPECT_TRUE(disk().empty());
  EXPECT_EQ(chat().size(), 1u);

  controller_->cancelDownload();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return chatRun.done(); }));
  EXPECT_THROW(chatRun.get(), core::Cancelled);
}

TEST_F(DownloadControllerTest, EachDiskDownloadIsCancelledByItsOwnItem) {
  auto running = [](core::CancelToken token) -> core::Task<void> {
    auto wait = core::sleepFor(1h);
    co_await core::withCancel(std::move(wait), token);
  };
  core::CancelToken first, second;
  controller_->setDiskCancelToken(1, first);
  auto firstRun = core::launch(running(first));
  controller_->setDiskCancelToken(2, second);  // started last
  auto secondRun = core::launch(running(second));
  controller_->trackDiskDownloadProgress(1, 1, 4);
  controller_->trackDiskDownloadProgress(2, 1, 2);

  controller_->cancelDiskDownload(1);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return firstRun.done(); }));
  EXPECT_FALSE(secondRun.done());
  clock_.advance(9ms);
  // Item 1 is already cancelled, yet its entry stays until the tenth millisecond, as in the chat
  // map.
  EXPECT_EQ(disk().size(), 2u);
  clock_.advance(1ms);
  EXPECT_EQ(disk(), (DiskDownloadProgress{{2, 0.5}}));  // only the tapped item's entry goes

  controller_->cancelDiskDownload(2);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return secondRun.done(); }));
  clock_.advance(10ms);
  EXPECT_TRUE(disk().empty());
}

TEST_F(DownloadControllerTest, SessionResetGivesFreshMapsToTheSameController) {
  controller_->trackDownloadProgress("m1", 1, 2);
  // Discarding drops the map while the fixture still holds the controller. The entry for m2 then
  // appears in the new map, so the controller must not hold on to the map it first saw.
  container_.discard(files::chatDownloadProgressProvider);
  EXPECT_TRUE(chat().empty());
  controller_->trackDownloadProgress("m2", 1, 2);
  EXPECT_EQ(chat().size(), 1u);
}

class UploadManagerTest : public ::testing::Test {
 protected:
  // The manager is one object for the whole process, so it is cleared on both sides of a test to
  // keep ids such as m1 from leaking into the next.
  void SetUp() override { manager_.clear(); }
  void TearDown() override { manager_.clear(); }
  files::UploadManager& manager_ = files::UploadManager::instance();
};

TEST_F(UploadManagerTest, ProgressIsCappedAndDeliveredLater) {
  // The stream is requested before the upload is registered, so registration has to feed the
  // stream a listener already has.
  auto stream = manager_.progressFor("m1");
  std::vector<double> seen;
  auto sub = stream->listen([&](double p) { seen.push_back(p); });
  auto uploader = files::newFileUploader();
  manager_.registerUpload("m1", uploader);
  uploader->onProgress(0.5);
  uploader->onProgress(1.3);
  EXPECT_TRUE(seen.empty());  // asynchronous delivery
  testsupport::drainLoop();
  // The values arrive in order once the loop runs, and 1.3 has been capped to 1.0.
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0}));
}

TEST_F(UploadManagerTest, SecondRegistrationReusesTheStreamAndOwnsTheId) {
  auto stream = manager_.progressFor("m1");
  bool closed = false;
  auto sub = stream->listen([](double) {}, [&] { closed = true; });
  auto first = files::newFileUploader();
  auto second = files::newFileUploader();
  manager_.registerUpload("m1", first);
  manager_.registerUpload("m1", second);
  // Registering the same id again swaps the uploader but keeps the stream, so a listener attached
  // earlier goes on receiving progress.
  EXPECT_EQ(manager_.progressOf("m1"), stream);
  EXPECT_EQ(manager_.uploaderFor("m1"), second);

  first->onFinish();  // the replaced upload ends: the newer one keeps the id and the stream
  testsupport::drainLoop();
  EXPECT_EQ(manager_.uploaderFor("m1"), second);
  EXPECT_FALSE(closed);

  // The current owner's finish releases the id: the uploader and the stream are removed, and
  // listeners are told that the stream closed.
  second->onFinish();
  testsupport::drainLoop();
  EXPECT_EQ(manager_.uploaderCount(), 0u);
  EXPECT_EQ(manager_.progressOf("m1"), nullptr);
  EXPECT_TRUE(closed);
}

TEST_F(UploadManagerTest, CancelUploadCancelsThePutAndForgetsTheUploader) {
  files::cancelUpload("nobody");  // nothing registered: nothing happens
  auto uploader = files::newFileUploader();
  manager_.registerUpload("m1", uploader);
  auto stream = manager_.progressOf("m1");
  files::cancelUpload("m1");
  // Cancelling reaches the running request through the uploader's own controller, while the
  // manager drops the uploader at once.
  EXPECT_TRUE(uploader->putController->isCancelled());
  EXPECT_EQ(manager_.uploaderFor("m1"), nullptr);
  EXPECT_EQ(manager_.progressOf("m1"), stream);  // until the upload finishes
  uploader->onFinish();
  EXPECT_EQ(manager_.progressOf("m1"), nullptr);
}

TEST(FileStorage, StoragePathPreference) {
  // Without a store the read gives no value and does not fail; an open store without the key gives
  // the same result.
  core::setPreferencesStore(nullptr);
  EXPECT_EQ(files::readFileStoragePath(), std::nullopt);
  testsupport::TempDir dir;
  auto prefs = core::blockOn(core::Preferences::open(dir.file("preferences.json")));
  core::setPreferencesStore(prefs);
  EXPECT_EQ(files::readFileStoragePath(), std::nullopt);
  prefs->setString("fileStoragePath", "/home/u/下载");
  EXPECT_EQ(files::readFileStoragePath(), "/home/u/下载");
  // The write is finished before the store is dropped and the temporary folder goes away.
  core::blockOn(prefs->flush());
  core::setPreferencesStore(nullptr);
}

TEST(FileStorage, OpensOnlyTheNineExtensionsAsFileUris) {
  std::vector<std::string> launched;
  // The launcher is global and this one captures a local vector, so the previous one is put back
  // before the vector goes out of scope.
  auto previous = files::setUriLauncher([&](const std::string& uri) { launched.push_back(uri); });
  for (const char* path :
       {"/d/report.pdf", "/d/report.PDF", "/d/a.docx", "/d/a.doc.exe", "/d/song.mp3",
        "/d/table.csv", "/d/movie.mkv", "/d/a b;rm -rf ~.txt", "relative.txt"}) {
    files::openWithSystemApp(path);
  }
  files::setUriLauncher(previous);
  // Five of the nine paths are launched. The upper-case PDF, a.doc.exe by its last extension, the
  // mkv and the relative path are dropped. In the last URI the space becomes %20 and the semicolon
  // %3B, so the name stays a single argument.
  EXPECT_EQ(launched, (std::vector<std::string>{"file:///d/report.pdf", "file:///d/a.docx",
                                                "file:///d/song.mp3", "file:///d/table.csv",
                                                "file:///d/a%20b%3Brm%20-rf%20~.txt"}));
}

}  // namespace
