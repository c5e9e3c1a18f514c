#include "features/files/object_store_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/launch.h"
#include "features/files/object_store_error.h"
#include "features/files/object_store_token.h"
#include "features/files/upload_key.h"
#include "tests/features/files/store_test_env.h"

namespace {

using filestest::kMiB;

class ObjectStoreClientTest : public filestest::StoreTest {
 protected:
  std::string fileOf(const std::string& name, std::int64_t size) {
    return filestest::writePatternFile(dir_.file(name), size);
  }
  std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ObjectStoreClientTest, SmallFileGoesAsOneFormUpload) {
  const std::string path = fileOf("small.bin", kMiB);
  auto controller = std::make_shared<files::PutController>();
  std::vector<double> progress;
  controller->addProgressListener([&](double p) { progress.push_back(p); });
  files::PutOptions options;
  options.controller = controller;

  files::PutResult r =
      core::blockOn(files::putFile(path, "k/small.bin", store_->makeToken(), options));

  EXPECT_EQ(store_->formUploads(), 1);
  EXPECT_EQ(store_->initiatedUploads(), 0);
  EXPECT_TRUE(store_->violations().empty()) << store_->violations().front();
  ASSERT_EQ(store_->objects().count("k/small.bin"), 1u);
  EXPECT_EQ(store_->objects().at("k/small.bin").md5, files::md5HexOfFile(path));
  EXPECT_EQ(r.key, "k/small.bin");
  EXPECT_EQ(r.fsize, kMiB);
  EXPECT_EQ(r.hash, standin::StandinObjectStore::contentHash(contents(path)));
  EXPECT_EQ(requestsTo("GET", "v4/query"), 1);
  ASSERT_FALSE(progress.empty());
  // The region answer is kept for its time-to-live.
  core::blockOn(files::putFile(path, "k/again.bin", store_->makeToken(), files::PutOptions{}));
  EXPECT_EQ(requestsTo("GET", "v4/query"), 1);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(ObjectStoreClientTest, LargeFileGoesInPartsCompletedInOrder) {
  const std::string path = fileOf("large.bin", 10 * kMiB);
  store_->expectKey("large.bin");

  files::PutResult r =
      core::blockOn(files::putFile(path, "large.bin", store_->makeToken(), files::PutOptions{}));

  EXPECT_EQ(store_->formUploads(), 0);
  EXPECT_EQ(store_->initiatedUploads(), 1);
  EXPECT_EQ(store_->completedUploads(), 1);
  EXPECT_EQ(store_->partRequests(), 3);  // 4 + 4 + 2 MiB
  EXPECT_LE(store_->maxPartsInFlight(), 3);
  EXPECT_TRUE(store_->violations().empty()) << store_->violations().front();
  ASSERT_EQ(store_->objects().count("large.bin"), 1u);
  EXPECT_EQ(store_->objects().at("large.bin").md5, files::md5HexOfFile(path));
  EXPECT_EQ(r.hash, standin::StandinObjectStore::contentHash(contents(path)));
  EXPECT_EQ(r.fsize, 10 * kMiB);
}

TEST_F(ObjectStoreClientTest, AtMostThreePartsInFlight) {
  // Parts answered late, so that parts sent together are seen together at the store even
  // on a slow machine.
  start({.partDelay = std::chrono::milliseconds(400)});
  const std::string path = fileOf("many.bin", 8 * kMiB);
  store_->expectKey("many.bin");
  files::PutOptions options;
  options.partSize = kMiB;

  core::blockOn(files::putFile(path, "many.bin", store_->makeToken(), options));

  EXPECT_EQ(store_->partRequests(), 8);
  EXPECT_LE(store_->maxPartsInFlight(), 3);
  EXPECT_GE(store_->maxPartsInFlight(), 2);  // and they do run side by side
  EXPECT_EQ(store_->completedUploads(), 1);
  EXPECT_TRUE(store_->violations().empty()) << store_->violations().front();
  EXPECT_EQ(store_->objects().at("many.bin").md5, files::md5HexOfFile(path));
}

TEST_F(ObjectStoreClientTest, CancelledResumableUploadIsAborted) {
  const std::string path = fileOf("cancel.bin", 10 * kMiB);
  store_->expectKey("cancel.bin");
  auto controller = std::make_shared<files::PutController>();
  controller->addProgressListener([&](double p) {
    if (p > 0.1) controller->cancel();
  });
  files::PutOptions options;
  options.controller = controller;

  try {
    core::blockOn(files::putFile(path, "cancel.bin", store_->makeToken(), options));
    FAIL() << "the put should have been cancelled";
  } catch (const core::Cancelled& e) {
    EXPECT_EQ(e.reason(), files::kPutCancelled);
  }
  EXPECT_EQ(store_->abortedUploads(), 1);
  EXPECT_EQ(store_->completedUploads(), 0);
  EXPECT_EQ(store_->objects().count("cancel.bin"), 0u);
}

TEST_F(ObjectStoreClientTest, DroppedUploadIsStillAborted) {
  store_->expectKey("dropped.bin");
  const std::string path = fileOf("dropped.bin", 10 * kMiB);
  auto run =
      core::launch(files::putFile(path, "dropped.bin", store_->makeToken(), files::PutOptions{}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return store_->partRequests() > 0; }));
  run.cancel();  // the task is destroyed where it waits
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return store_->abortedUploads() == 1; }));
  EXPECT_EQ(store_->completedUploads(), 0);
}

TEST_F(ObjectStoreClientTest, RefusedPartFailsAndAborts) {
  const std::string path = fileOf("refused.bin", 10 * kMiB);
  store_->expectKey("refused.bin");
  store_->failPart(2, 500);
  try {
    core::blockOn(files::putFile(path, "refused.bin", store_->makeToken(), files::PutOptions{}));
    FAIL() << "the put should have failed";
  } catch (const files::ObjectStoreError& e) {
    EXPECT_EQ(e.status(), 500);
  }
  EXPECT_EQ(store_->abortedUploads(), 1);
  EXPECT_EQ(store_->completedUploads(), 0);
}

TEST_F(ObjectStoreClientTest, StoreRefusalsReachTheCaller) {
  const std::string path = fileOf("scoped.bin", 1000);
  // A token for another key: the store's own check.
  try {
    core::blockOn(files::putFile(path, "scoped.bin", store_->makeToken(std::string("other.bin")),
                                 files::PutOptions{}));
    FAIL() << "the store should have refused";
  } catch (const files::ObjectStoreError& e) {
    EXPECT_EQ(e.status(), 401);
    EXPECT_NE(std::string(e.what()).find("scope"), std::string::npos);
  }
  // A token that is not one: refused before any request.
  service_->clearRequests();
  EXPECT_THROW(core::blockOn(files::putFile(path, "x", "not-a-token", files::PutOptions{})),
               files::ObjectStoreError);
  EXPECT_TRUE(service_->requests().empty());
  // A missing file: the read error, before any request.
  EXPECT_THROW(core::blockOn(files::putFile(dir_.file("gone"), "x", store_->makeToken(),
                                            files::PutOptions{})),
               files::FileReadError);
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(ObjectStoreClientTest, UploadHostSettingSkipsTheRegionQuery) {
  core::Settings s = core::settings();
  s.objectStoreUploadHost = store_->uploadHost() + "/";
  s.objectStoreRegionHost = "http://127.0.0.1:1";  // would fail if asked
  core::setSettings(s);
  const std::string path = fileOf("direct.bin", 100);
  core::blockOn(files::putFile(path, "direct.bin", store_->makeToken(), files::PutOptions{}));
  EXPECT_EQ(store_->formUploads(), 1);
  EXPECT_EQ(requestsTo("GET", "v4/query"), 0);
}

TEST_F(ObjectStoreClientTest, TinyFilesArriveWithTheirExactBytes) {
  // Text files: no NUL byte anywhere in the form that would end a C-string scan of it.
  for (std::int64_t size : {1, 15, 16, 17, 64}) {
    const std::string name = "tiny-" + std::to_string(size) + ".txt";
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'x');
    files::PutResult r =
        core::blockOn(files::putFile(path, name, store_->makeToken(), files::PutOptions{}));
    EXPECT_TRUE(store_->violations().empty()) << size << ": " << store_->violations().front();
    ASSERT_EQ(store_->objects().count(name), 1u) << size;
    EXPECT_EQ(store_->objects().at(name).bytes, contents(path)) << size;
    EXPECT_EQ(r.fsize, size);
  }
  EXPECT_EQ(store_->formUploads(), 5);
}

TEST(UploadToken, BucketAndKeyFromThePolicy) {
  const std::string policy = files::base64UrlEncode(R"({"scope":"media:a/b.png","deadline":1})");
  const auto info = files::parseUploadToken("AK:sign:" + policy);
  EXPECT_EQ(info.accessKey, "AK");
  EXPECT_EQ(info.bucket, "media");
  EXPECT_EQ(info.scopeKey, "a/b.png");
  const auto bucketOnly =
      files::parseUploadToken("AK:s:" + files::base64UrlEncode(R"({"scope":"media"})"));
  EXPECT_EQ(bucketOnly.scopeKey, std::nullopt);
  const std::vector<std::string> bad = {"",
                                        "AK",
                                        "AK:sign",
                                        "AK:s:%%%",
                                        "AK:s:" + files::base64UrlEncode("[]"),
                                        "AK:s:" + files::base64UrlEncode(R"({"scope":""})")};
  for (const auto& token : bad) {
    EXPECT_THROW(files::parseUploadToken(token), files::ObjectStoreError) << token;
  }
}

}  // namespace
