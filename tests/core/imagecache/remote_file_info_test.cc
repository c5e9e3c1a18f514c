#include "core/imagecache/remote_file_info.h"

#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/imagecache/image_cache.h"
#include "tests/core/imagecache/cdn_fixture.h"
#include "tests/support/loop.h"

namespace {

TEST(RemoteFileInfo, ReadsTypeAndLengthWithTheRefererAndNeverFails) {
  standin::StandinService server;
  testsupport::CdnSettings settings(server);
  testsupport::TempDir dir;
  core::ImageCacheOptions o;
  o.directory = dir.file("cache");
  core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(o));

  constexpr std::int64_t kAnnounced = 26214399;
  server.on("HEAD", "big.png", [](const standin::RecordedRequest&) {
    return standin::Reply{
        200, "image/png", "", {}, {{"Content-Length", std::to_string(kAnnounced)}}};
  });
  server.on("HEAD", "page", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "text/html; charset=utf-8", "<html></html>"};
  });
  server.on("HEAD", "odd", [](const standin::RecordedRequest&) {
    return standin::Reply{200, "application/octet-stream", "", {}, {{"Content-Length", "12abc"}}};
  });

  auto big = core::blockOn(core::fetchRemoteFileInfo(server.baseUrl() + "big.png"));
  EXPECT_EQ(big.contentType, "image/png");
  EXPECT_EQ(big.contentLength, kAnnounced);
  ASSERT_EQ(server.requestsTo("big.png").size(), 1u);
  EXPECT_EQ(server.requestsTo("big.png")[0].method, "HEAD");
  EXPECT_EQ(server.requestsTo("big.png")[0].header("referer"), testsupport::kTestWebOrigin);

  auto page = core::blockOn(core::fetchRemoteFileInfo(server.baseUrl() + "page"));
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.contentLength, 13);

  auto odd = core::blockOn(core::fetchRemoteFileInfo(server.baseUrl() + "odd"));
  EXPECT_EQ(odd.contentLength, 0);

  for (const std::string& failing :
       {server.baseUrl() + "missing", std::string("http://127.0.0.1:1/x"),
        std::string("file:///x")}) {
    auto info = core::blockOn(core::fetchRemoteFileInfo(failing));
    EXPECT_EQ(info.contentType, "") << failing;
    EXPECT_EQ(info.contentLength, 0) << failing;
  }
  core::setImageCacheManager(nullptr);
}

}  // namespace
