#include "features/files/upload_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/async/launch.h"
#include "core/session/session.h"
#include "features/files/file_uploader.h"
#include "features/files/upload_key.h"
#include "features/files/upload_manager.h"
#include "tests/features/files/store_test_env.h"

namespace {

using files::UploadManager;
using files::UploadService;
using filestest::kMiB;

class UploadServiceTest : public filestest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UploadManager::instance().clear();
    core::sessionToken = "session-token-not-for-the-store";
  }
  void TearDown() override {
    core::sessionToken.clear();
    UploadManager::instance().clear();
    StoreTest::TearDown();
  }
  std::string fileOf(const std::string& name, std::int64_t size) {
    return filestest::writePatternFile(dir_.file(name), size);
  }
};

TEST_F(UploadServiceTest, EachOperationAsksItsOwnTokenAndStores) {
  store_->serveTokenEndpoints();
  const std::string path = fileOf("a.png", 2000);
  struct Case {
    const char* endpoint;
    std::function<core::Task<files::PutResult>(std::string key)> run;
  } cases[] = {
      {"v1/misc/qiniu-token",
       [&](std::string k) { return UploadService::uploadWithToken(path, k); }},
      {"v1/misc/qiniu-token",
       [&](std::string k) { return UploadService::uploadImageMessageFile(path, k, "m1"); }},
      {"v1/misc/qiniu-token-video",
       [&](std::string k) { return UploadService::uploadVideoMessageFile(path, k, "m2"); }},
      {"v1/misc/qiniu-token2",
       [&](std::string k) { return UploadService::uploadFileMessageFile(path, k, "m3"); }},
      {"v1/misc/qiniu-token2",
       [&](std::string k) { return UploadService::uploadStickerPackFile(path, k); }},
      {"v1/misc/qiniu-token-sticker",
       [&](std::string k) { return UploadService::uploadSticker(path, k); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    service_->clearRequests();
    const std::string key = "key-" + std::to_string(n++) + ".png";
    files::PutResult r = core::blockOn(c.run(key));
    EXPECT_EQ(r.key, key) << c.endpoint;
    EXPECT_EQ(r.fsize, 2000);
    EXPECT_EQ(service_->requestsTo(c.endpoint).size(), 1u) << c.endpoint;
    EXPECT_EQ(store_->objects().at(key).md5, files::md5HexOfFile(path));
    // The object store never sees the service's session token.
    for (const auto& req : service_->requestsTo("")) EXPECT_EQ(req.header("token"), "");
  }
  EXPECT_EQ(UploadManager::instance().uploaderCount(), 0u);
  EXPECT_TRUE(store_->violations().empty());
}

TEST_F(UploadServiceTest, TokenAnswerWithoutTokenFailsBeforeAnythingIsRegisteredOrPut) {
  const std::string path = fileOf("a.png", 100);
  auto stream = UploadManager::instance().progressFor("m1");
  // No token endpoint: the request fails and the answer is "".
  EXPECT_THROW(core::blockOn(UploadService::uploadImageMessageFile(path, "a.png", "m1")),
               files::UploadError);
  service_->onJson("GET", "v1/misc/qiniu-token", nlohmann::json{{"other", 1}});
  EXPECT_THROW(core::blockOn(UploadService::uploadImageMessageFile(path, "a.png", "m1")),
               files::UploadError);
  EXPECT_EQ(UploadManager::instance().uploaderCount(), 0u);
  EXPECT_EQ(store_->formUploads(), 0);
  EXPECT_EQ(requestsTo("POST", ""), 0);
  EXPECT_EQ(requestsTo("GET", "v4/query"), 0);
  // The stream the composer asked for stays, as nothing registered.
  EXPECT_EQ(UploadManager::instance().progressOf("m1"), stream);
}

TEST_F(UploadServiceTest, TokenWithAnotherCodeStillUploads) {
  service_->onJson("GET", "v1/misc/qiniu-token", nlohmann::json{{"token", store_->makeToken()}}, 0,
                   "whatever");
  const std::string path = fileOf("b.png", 100);
  EXPECT_EQ(core::blockOn(UploadService::uploadWithToken(path, "b.png")).key, "b.png");
}

TEST_F(UploadServiceTest, MessageUploadReportsProgressAndLeavesTheManager) {
  store_->serveTokenEndpoints();
  store_->expectKey("big.bin");
  const std::string path = fileOf("big.bin", 10 * kMiB);
  auto& manager = UploadManager::instance();
  auto stream = manager.progressFor("m1");
  std::vector<double> seen;
  bool closed = false;
  auto sub = stream->listen([&](double p) { seen.push_back(p); }, [&] { closed = true; });

  auto run = core::launch(UploadService::uploadFileMessageFile(path, "big.bin", "m1"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return manager.uploaderFor("m1") != nullptr; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  EXPECT_EQ(run.get().fsize, 10 * kMiB);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed; }));
  EXPECT_EQ(manager.uploaderCount(), 0u);
  EXPECT_EQ(manager.progressOf("m1"), nullptr);
  ASSERT_GT(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

TEST_F(UploadServiceTest, FailedPutFinishesOnceAndLeavesTheManager) {
  // A token for another key: the store refuses the put after registration.
  service_->onJson("GET", "v1/misc/qiniu-token",
                   nlohmann::json{{"token", store_->makeToken(std::string("other"))}});
  const std::string path = fileOf("c.png", 100);
  auto stream = UploadManager::instance().progressFor("m9");
  bool closed = false;
  auto sub = stream->listen([](double) {}, [&] { closed = true; });
  EXPECT_THROW(core::blockOn(UploadService::uploadImageMessageFile(path, "c.png", "m9")),
               files::ObjectStoreError);
  EXPECT_EQ(UploadManager::instance().uploaderCount(), 0u);
  EXPECT_EQ(UploadManager::instance().progressOf("m9"), nullptr);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return closed; }));
}

TEST_F(UploadServiceTest, FinishRunsExactlyOnceHoweverTheUploadEnds) {
  const std::string path = fileOf("d.bin", 10 * kMiB);
  store_->expectKey("d.bin");
  auto& manager = UploadManager::instance();
  auto registered = [&](const std::string& id, int* finishes) {
    auto uploader = files::newFileUploader();
    uploader->token = store_->makeToken();
    manager.registerUpload(id, uploader);
    auto inner = uploader->onFinish;
    uploader->onFinish = [inner, finishes] {
      ++*finishes;
      inner();
    };
    return uploader;
  };

  int failed = 0;
  auto bad = registered("fail", &failed);
  bad->token = "broken";
  EXPECT_THROW(core::blockOn(bad->uploadWithProgress(path, "d.bin")), files::ObjectStoreError);
  EXPECT_EQ(failed, 1);

  int cancelled = 0;
  auto uploader = registered("cancel", &cancelled);
  auto run = core::launch(uploader->uploadWithProgress(path, "d.bin"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return store_->partRequests() > 0; }));
  files::cancelUpload("cancel");
  EXPECT_EQ(manager.uploaderFor("cancel"), nullptr);  // forgotten at once
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  EXPECT_THROW(run.get(), core::Cancelled);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(store_->abortedUploads(), 1);

  int dropped = 0;
  auto other = registered("drop", &dropped);
  const int partsBefore = store_->partRequests();
  auto dropRun = core::launch(other->uploadWithProgress(path, "d.bin"));
  // Once a part arrived the upload has its id at the store, so dropping it must abort it.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return store_->partRequests() > partsBefore; }));
  dropRun.cancel();  // the task is destroyed half-way
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(manager.uploaderCount(), 0u);
  EXPECT_EQ(manager.progressCount(), 0u);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return store_->abortedUploads() == 2; }));
}

TEST_F(UploadServiceTest, StickerTokenFailures) {
  const std::string path = fileOf("s.gif", 10);
  struct Case {
    std::optional<std::string> body;  // none: no endpoint, the request fails
    std::string message;
  } cases[] = {
      {std::nullopt, "获取表情上传凭证失败（接口无响应）"},
      {R"({"code":1,"msg":"没有权限"})", "获取表情上传凭证失败：没有权限"},
      {R"({"code":1})", "获取表情上传凭证失败：未知错误"},
      {R"({"code":0,"msg":"关闭","data":{"token":"x:y:z"}})", "获取表情上传凭证失败：关闭"},
  };
  for (const auto& c : cases) {
    if (c.body) {
      service_->on("GET", "v1/misc/qiniu-token-sticker", [body = *c.body](const auto&) {
        return standin::Reply{200, "application/json", body};
      });
    }
    try {
      core::blockOn(UploadService::uploadSticker(path, "sticker/s.gif"));
      ADD_FAILURE() << "expected a failure: " << c.message;
    } catch (const files::UploadError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(store_->formUploads(), 0);
}

}  // namespace
