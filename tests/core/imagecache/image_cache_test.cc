#include "core/imagecache/image_cache.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "tests/core/imagecache/cdn_fixture.h"
#include "tests/support/loop.h"

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ImageCache : public ::testing::Test {
 protected:
  ImageCache() : settings_(cdn_) {}

  std::shared_ptr<core::ImageCacheManager> makeCache(core::ImageCacheOptions o = {}) {
    o.directory = dir_.file("cache");
    // The clean-up a cache starts may still run after this test's fixture is gone.
    o.wallClockMillis = [clock = clock_] { return *clock; };
    return std::make_shared<core::ImageCacheManager>(std::move(o));
  }
  std::string url(const std::string& path) const { return cdn_.baseUrl() + path; }
  core::CachedFile get(core::ImageCacheManager& cache, const std::string& path) {
    return core::blockOn(cache.getFile(core::FileRequest{url(path)}));
  }
  std::int64_t count(core::ImageCacheManager& cache) { return core::blockOn(cache.objectCount()); }

  standin::StandinService cdn_;
  testsupport::CdnSettings settings_;
  testsupport::TempDir dir_;
  std::shared_ptr<std::int64_t> clock_ = std::make_shared<std::int64_t>(1'700'000'000'000);
  std::int64_t& nowMs_ = *clock_;
};

TEST_F(ImageCache, DownloadsOnceWithTheRefererAndAnswersLaterUsesFromDisk) {
  testsupport::serveWithReferer(cdn_, "a.png", "PNG-BYTES");
  auto cache = makeCache();

  core::CachedFile first = get(*cache, "a.png");
  EXPECT_FALSE(first.fromCache);
  EXPECT_EQ(readFile(first.path), "PNG-BYTES");
  ASSERT_EQ(cdn_.requestsTo("a.png").size(), 1u);
  EXPECT_EQ(cdn_.requestsTo("a.png")[0].header("referer"), testsupport::kTestWebOrigin);
  EXPECT_EQ(cdn_.requestsTo("a.png")[0].header("token"), "");  // never the session token

  core::CachedFile second = get(*cache, "a.png");
  EXPECT_TRUE(second.fromCache);
  EXPECT_EQ(second.path, first.path);
  EXPECT_EQ(cdn_.requestsTo("a.png").size(), 1u);

  // The index survives the manager.
  cache.reset();
  auto reopened = makeCache();
  EXPECT_TRUE(get(*reopened, "a.png").fromCache);
  EXPECT_EQ(cdn_.requestsTo("a.png").size(), 1u);
}

TEST_F(ImageCache, ARemovedKeyLosesItsFileAndEntryAndIsDownloadedAgain) {
  testsupport::serveWithReferer(cdn_, "a.png", "PNG-BYTES");
  testsupport::serveWithReferer(cdn_, "b.png", "OTHER");
  auto cache = makeCache();
  const core::CachedFile a = get(*cache, "a.png");
  get(*cache, "b.png");
  EXPECT_TRUE(core::blockOn(cache->removeFile(url("a.png"))));
  EXPECT_FALSE(g_file_test(a.path.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(core::blockOn(cache->getFileFromCache(url("a.png"))).has_value());
  EXPECT_EQ(count(*cache), 1);
  EXPECT_FALSE(core::blockOn(cache->removeFile(url("a.png"))));
  EXPECT_FALSE(core::blockOn(cache->removeFile(url("never.png"))));
  // The other key is untouched; the removed one is fetched again.
  EXPECT_TRUE(get(*cache, "b.png").fromCache);
  EXPECT_FALSE(get(*cache, "a.png").fromCache);
  EXPECT_EQ(cdn_.requestsTo("a.png").size(), 2u);
}

TEST_F(ImageCache, TheFolderTheIndexAndTheFilesAreOnlyTheUsers) {
  // A folder an earlier run left readable by everyone is narrowed too.
  ASSERT_EQ(g_mkdir_with_parents(dir_.file("cache").c_str(), 0755), 0);
  ASSERT_EQ(g_chmod(dir_.file("cache").c_str(), 0755), 0);
  testsupport::serveWithReferer(cdn_, "a.png", "PNG-BYTES");
  auto cache = makeCache();
  const core::CachedFile file = get(*cache, "a.png");
  for (const std::string& path : {dir_.file("cache"), dir_.file("cache/index.db"), file.path}) {
    GStatBuf st{};
    ASSERT_EQ(g_stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, path == dir_.file("cache") ? 0700u : 0600u) << path;
  }
}

TEST_F(ImageCache, RequestsWithoutRefererAreRefusedAndNothingIsStored) {
  testsupport::serveWithReferer(cdn_, "a.png", "PNG-BYTES");
  auto cache = makeCache();
  core::FileRequest bare{url("a.png")};
  bare.headers.clear();
  try {
    core::blockOn(cache->getFile(bare));
    FAIL() << "a refused download must fail";
  } catch (const core::MediaHttpError& e) {
    EXPECT_EQ(e.status(), 403);
  }
  EXPECT_EQ(count(*cache), 0);
  EXPECT_FALSE(get(*cache, "a.png").fromCache);
}

TEST_F(ImageCache, ConcurrentRequestsForOneKeyShareOneDownload) {
  cdn_.on("GET", "slow.png", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "image/png", "SLOW", 50ms};
  });
  auto cache = makeCache();
  std::vector<core::LaunchedTask<core::CachedFile>> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(core::launch(cache->getFile({url("slow.png")})));
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    for (auto& r : runs) {
      if (!r.done()) return false;
    }
    return true;
  }));
  for (auto& r : runs) EXPECT_EQ(readFile(r.get().path), "SLOW");
  EXPECT_EQ(cdn_.requestsTo("slow.png").size(), 1u);
}

TEST_F(ImageCache, OnlyWebAddressesAreFetched) {
  auto cache = makeCache();
  for (const std::string bad :
       {"file:///etc/passwd", "data:image/png;base64,AAAA", "a.png", "ftp://127.0.0.1/a.png", ""}) {
    EXPECT_THROW(core::blockOn(cache->getFile({bad})), core::MediaHttpError) << bad;
  }
  EXPECT_TRUE(cdn_.requests().empty());
}

TEST_F(ImageCache, ABodyAboveTheCapFailsAndIsNotKept) {
  // Announced length and an endless-looking body are both caught.
  testsupport::serveWithReferer(cdn_, "big.png", std::string(5000, 'x'));
  auto cache = makeCache();
  core::FileRequest req{url("big.png")};
  req.maxBytes = 4999;
  EXPECT_THROW(core::blockOn(cache->getFile(req)), core::MediaHttpError);
  EXPECT_EQ(count(*cache), 0);
  req.maxBytes = 5000;
  EXPECT_EQ(core::blockOn(cache->getFile(req)).size, 5000);
}

TEST_F(ImageCache, ProgressReportsCountTheBytes) {
  testsupport::serveWithReferer(cdn_, "p.png", std::string(200000, 'p'));
  auto cache = makeCache();
  std::vector<core::MediaProgress> reports;
  core::FileRequest req{url("p.png")};
  req.onProgress = [&](core::MediaProgress p) { reports.push_back(p); };
  core::blockOn(cache->getFile(req));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().received, 200000);
  EXPECT_EQ(reports.back().total, 200000);
}

TEST_F(ImageCache, AMissingFileOrAStaleEntryIsDownloadedAgain) {
  testsupport::serveWithReferer(cdn_, "a.png", "A");
  auto cache = makeCache();
  const std::string path = get(*cache, "a.png").path;
  g_unlink(path.c_str());
  EXPECT_FALSE(get(*cache, "a.png").fromCache);
  EXPECT_EQ(cdn_.requestsTo("a.png").size(), 2u);

  nowMs_ +=
      std::chrono::duration_cast<std::chrono::milliseconds>(core::kImageCacheStalePeriod).count() +
      1;
  EXPECT_FALSE(get(*cache, "a.png").fromCache);
  EXPECT_EQ(cdn_.requestsTo("a.png").size(), 3u);
}

TEST_F(ImageCache, CleanUpRemovesStaleEntriesAndTheLeastRecentlyUsedAboveTheLimit) {
  for (int i = 0; i < 8; ++i) {
    testsupport::serveWithReferer(cdn_, "i" + std::to_string(i) + ".png", "X");
  }
  core::ImageCacheOptions o;
  o.maxObjects = 5;
  o.evictionBatch = 2;  // several passes
  o.cleanUpEveryInserts = 1000;
  auto cache = makeCache(o);
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    nowMs_ += 1000;
    paths.push_back(get(*cache, "i" + std::to_string(i) + ".png").path);
  }
  nowMs_ += 1000;
  EXPECT_TRUE(get(*cache, "i0.png").fromCache);  // i0 is now the most recently used

  EXPECT_EQ(core::blockOn(cache->cleanUp()), 3);
  EXPECT_EQ(count(*cache), 5);
  for (int i : {1, 2, 3}) EXPECT_FALSE(g_file_test(paths[i].c_str(), G_FILE_TEST_EXISTS)) << i;
  for (int i : {0, 4, 7}) EXPECT_TRUE(g_file_test(paths[i].c_str(), G_FILE_TEST_EXISTS)) << i;

  // Half a year later, every entry but the one used since is gone.
  nowMs_ +=
      std::chrono::duration_cast<std::chrono::milliseconds>(core::kImageCacheStalePeriod).count() -
      2000;
  EXPECT_TRUE(get(*cache, "i7.png").fromCache);
  nowMs_ += 5000;
  EXPECT_EQ(core::blockOn(cache->cleanUp()), 4);
  EXPECT_EQ(count(*cache), 1);
  EXPECT_TRUE(get(*cache, "i7.png").fromCache);
}

TEST_F(ImageCache, InsertsTriggerCleanUpOnTheirOwn) {
  for (int i = 0; i < 6; ++i) testsupport::serveWithReferer(cdn_, std::to_string(i), "X");
  core::ImageCacheOptions o;
  o.maxObjects = 3;
  o.cleanUpEveryInserts = 2;
  auto cache = makeCache(o);
  for (int i = 0; i < 6; ++i) {
    nowMs_ += 1000;
    get(*cache, std::to_string(i));
  }
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return count(*cache) <= 3; }));
}

TEST_F(ImageCache, ACancelledWaitEndsWithCancelled) {
  cdn_.on("GET", "slow.png", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "image/png", "SLOW", 200ms};
  });
  auto cache = makeCache();
  core::CancelToken token;
  auto run = core::launch(cache->getFile({url("slow.png")}, token));
  token.cancel("gone");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  EXPECT_THROW(run.get(), core::Cancelled);
}

}  // namespace
